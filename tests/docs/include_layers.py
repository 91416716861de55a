#!/usr/bin/env python3
"""Checks that every include in src/ and every link between the desk's libraries
follows the layers platform <- db <- app <- report <- the business folders.

It reads the CMake files the way the build does (from the top-level
CMakeLists.txt through add_subdirectory into src/): each finance_add_library
names its files (by default the *.cpp and *.h of its folder) and what it DEPENDS
on; target_link_libraries and target_sources add to a target. Then:

- links: a library links only libraries of a lower layer, or of its own top
  folder (receipts/stockin links receipts/common); never another business
  folder, never a layer above, never in a circle;
- files: every .h and .cpp under src/ belongs to exactly one target;
- includes: each is resolved as the compiler resolves it ("x": the including
  file's folder first, then the include roots; <x>: the include roots; ../
  parts followed), and the file found must belong to the including file's own
  target or to one it links, directly or through others. An include through a
  macro cannot be checked, so it is refused.

Usage: include_layers.py PROJECT_DIR
"""
import os
import re
import sys

LAYERS = {'platform': 0, 'db': 1, 'app': 2, 'report': 3}
BUSINESS = 4  # receipts, reimbursement, vouchers, payroll, upload
PROGRAM = 5  # src/main.cpp
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp')
# The commands that declare targets, their files, include roots and links.
READ_COMMANDS = {'add_subdirectory', 'set', 'file', 'finance_add_library', 'add_library',
                 'add_executable', 'target_link_libraries', 'target_sources',
                 'target_include_directories'}


class Target:
    def __init__(self, name, kind, folder, where):
        self.name = name
        self.kind = kind  # 'library', 'group' or 'program'
        self.folder = folder  # absolute folder of the CMakeLists.txt declaring it
        self.where = where  # "file:line" of its declaration
        self.sources = []
        self.links = []  # (name, "file:line")
        self.include_dirs = []


def cmake_commands(path):
    """(name, [arguments], line) for each command of a CMake file."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    commands = []
    i, line = 0, 1
    while i < len(text):
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif c == '#':
            end = text.find('\n', i)
            i = len(text) if end < 0 else end
        elif c.isalpha() or c == '_':
            m = re.match(r'(\w+)\s*\(', text[i:])
            if not m:
                i += 1
                continue
            name, start_line = m.group(1).lower(), line
            i += m.end()
            args, word, depth = [], None, 1
            while i < len(text) and depth:
                c = text[i]
                if c == '"':
                    end = i + 1
                    while end < len(text) and text[end] != '"':
                        end += 2 if text[end] == '\\' else 1
                    args.append(text[i + 1:end])
                    line += text[i:end].count('\n')
                    i = end + 1
                    continue
                if c == '#':
                    end = text.find('\n', i)
                    i = len(text) if end < 0 else end
                    continue
                if c in '()':
                    depth += 1 if c == '(' else -1
                    if word is not None:
                        args.append(word)
                        word = None
                elif c.isspace():
                    line += c == '\n'
                    if word is not None:
                        args.append(word)
                        word = None
                else:
                    word = (word or '') + c
                i += 1
            commands.append((name, args, start_line))
        else:
            i += 1
    return commands


class Project:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.src = os.path.join(self.root, 'src')
        self.targets = {}
        self.faults = []
        self.read(self.root)

    def fault(self, text):
        self.faults.append(text)

    def rel(self, path):
        return os.path.relpath(path, self.root)

    def expand(self, word, folder, variables, where, strict):
        def value(m):
            name = m.group(1)
            if name in ('PROJECT_SOURCE_DIR', 'CMAKE_SOURCE_DIR'):
                return self.root
            if name == 'CMAKE_CURRENT_SOURCE_DIR':
                return folder
            return ';'.join(variables.get(name, ['${' + name + '}']))
        words = [w for w in re.sub(r'\$\{(\w+)\}', value, word).split(';') if w]
        if strict and any('${' in w for w in words):
            self.fault(f'{where}: cannot read {word}; name the files and libraries in the call')
            return []
        return words

    def glob(self, folder, patterns):
        files = []
        for pattern in patterns:
            path = pattern if os.path.isabs(pattern) else os.path.join(folder, pattern)
            base, name = os.path.split(path)
            regex = re.compile(re.escape(name).replace(r'\*', '[^/]*') + '$')
            if os.path.isdir(base):
                files += [os.path.join(base, f) for f in sorted(os.listdir(base)) if regex.match(f)]
        return files

    def read(self, folder):
        path = os.path.join(folder, 'CMakeLists.txt')
        variables = {}
        for name, args, line in cmake_commands(path):
            where = f'{self.rel(path)}:{line}'
            if name not in READ_COMMANDS:
                continue
            strict = name not in ('set', 'file')
            words = [w for a in args for w in self.expand(a, folder, variables, where, strict)]
            if name == 'add_subdirectory' and words:
                sub = os.path.normpath(os.path.join(folder, words[0]))
                # The desk's code lives under src/; tests and benchmarks are not layered.
                if (sub + os.sep).startswith(self.src + os.sep) or sub == self.src:
                    self.read(sub)
            elif name == 'set' and words:
                variables[words[0]] = words[1:]
            elif name == 'file' and len(words) > 1 and words[0] == 'GLOB':
                rest = [w for w in words[2:] if w != 'CONFIGURE_DEPENDS']
                if rest[:1] == ['RELATIVE']:
                    rest = rest[2:]
                variables[words[1]] = self.glob(folder, rest)
            elif name == 'finance_add_library' and words:
                self.add_library(words, folder, where)
            elif name == 'add_library' and words:
                self.fault(f'{where}: {words[0]} is made by add_library; use finance_add_library '
                           'so its links can be checked')
            elif name == 'add_executable' and words:
                target = self.new_target(words[0], 'program', folder, where)
                target.sources += [os.path.normpath(os.path.join(folder, w)) for w in words[1:]
                                   if w.endswith(SOURCE_SUFFIXES)]
            elif name == 'target_link_libraries' and words and words[0] in self.targets:
                self.targets[words[0]].links += [(w, where) for w in words[1:]]
            elif name == 'target_sources' and words and words[0] in self.targets:
                self.targets[words[0]].sources += [
                    os.path.normpath(os.path.join(folder, w)) for w in words[1:]
                    if w.endswith(SOURCE_SUFFIXES)]
            elif name == 'target_include_directories' and words and words[0] in self.targets:
                self.targets[words[0]].include_dirs += [
                    os.path.normpath(os.path.join(folder, w)) for w in words[1:]
                    if w not in ('PUBLIC', 'PRIVATE', 'INTERFACE', 'SYSTEM', 'BEFORE', 'AFTER')]

    def new_target(self, name, kind, folder, where):
        if name in self.targets:
            self.fault(f'{where}: {name} is declared twice')
        target = Target(name, kind, folder, where)
        self.targets[name] = target
        return target

    def add_library(self, words, folder, where):
        name, part = words[0], 'SOURCES'
        parts = {'SOURCES': [], 'DEPENDS': [], 'PRIVATE_DEPENDS': []}
        group = False
        for w in words[1:]:
            if w == 'GROUP':
                group = True
            elif w in parts:
                part = w
            else:
                parts[part].append(w)
        target = self.new_target(name, 'group' if group else 'library', folder, where)
        if not group:
            # Every library exports src/ as its include root.
            target.include_dirs.append(self.src)
            target.sources = [os.path.normpath(os.path.join(folder, f)) for f in parts['SOURCES']]
            if not parts['SOURCES']:
                target.sources = self.glob(folder, ['*.cpp', '*.h'])
        target.links = [(w, where) for w in parts['DEPENDS'] + parts['PRIVATE_DEPENDS']]

    # --- layers -----------------------------------------------------------
    def top_folder(self, target):
        rel = os.path.relpath(target.folder, self.src)
        return '' if rel == '.' else rel.split(os.sep)[0]

    def layer(self, target):
        if target.kind == 'program':
            return PROGRAM
        return LAYERS.get(self.top_folder(target), BUSINESS)

    def desk_links(self, target):
        return [(self.targets[n], where) for n, where in target.links if n in self.targets]

    def reach(self, target):
        seen, todo = set(), [target]
        while todo:
            for dep, _ in self.desk_links(todo.pop()):
                if dep.name not in seen:
                    seen.add(dep.name)
                    todo.append(dep)
        return seen

    def check_links(self):
        for target in self.targets.values():
            for dep, where in self.desk_links(target):
                if dep.kind == 'program':
                    self.fault(f'{where}: {target.name} links the program {dep.name}')
                    continue
                mine, theirs = self.layer(target), self.layer(dep)
                same_folder = self.top_folder(target) == self.top_folder(dep)
                if theirs > mine and not same_folder:
                    self.fault(f'{where}: {target.name} ({self.top_folder(target)}/) links '
                               f'{dep.name} ({self.top_folder(dep)}/), a layer above it')
                elif theirs == mine == BUSINESS and not same_folder:
                    self.fault(f'{where}: {target.name} ({self.top_folder(target)}/) links '
                               f'{dep.name} ({self.top_folder(dep)}/), another business folder')
            if target.name in self.reach(target):
                self.fault(f'{target.where}: {target.name} links itself through a circle')

    # --- files and includes -----------------------------------------------
    def owners(self):
        owner, faults = {}, []
        for target in self.targets.values():
            for source in target.sources:
                if source in owner and owner[source] is not target:
                    faults.append(f'{self.rel(source)}: belongs to both {owner[source].name} and '
                                  f'{target.name}')
                owner[source] = target
        for folder, _, files in os.walk(self.src):
            for name in sorted(files):
                path = os.path.join(folder, name)
                if name.endswith(SOURCE_SUFFIXES) and path not in owner:
                    faults.append(f'{self.rel(path)}: belongs to no library')
        self.faults += faults
        return owner

    def resolve(self, including, text, quoted, roots):
        candidates = ([os.path.dirname(including)] if quoted else []) + roots
        for folder in candidates:
            path = os.path.normpath(os.path.join(folder, text))
            if os.path.isfile(path):
                return path
        return None

    def check_includes(self):
        owner = self.owners()
        for path in sorted(owner):
            target = owner[path]
            reach = self.reach(target)
            roots = list(target.include_dirs)
            for name in sorted(reach):
                roots += [d for d in self.targets[name].include_dirs if d not in roots]
            if not os.path.isfile(path):
                self.fault(f'{target.where}: {target.name} names {self.rel(path)}, which is not there')
                continue
            with open(path, encoding='utf-8') as f:
                lines = f.read().splitlines()
            for line_no, line in enumerate(lines, 1):
                m = re.match(r'\s*#\s*include\b\s*(.*?)\s*(//.*|/\*.*)?$', line)
                if not m:
                    continue
                where = f'{self.rel(path)}:{line_no}'
                spec = re.match(r'"([^"]+)"|<([^>]+)>', m.group(1))
                if not spec:
                    self.fault(f'{where}: includes through a macro ({m.group(1)}); name the header')
                    continue
                quoted = spec.group(1) is not None
                text = spec.group(1) or spec.group(2)
                found = self.resolve(path, text, quoted, roots)
                if found is None:
                    continue  # Qt, the standard library or another outside header
                if found in owner:
                    theirs = owner[found]
                    if theirs is not target and theirs.name not in reach:
                        self.fault(f'{where}: {target.name} includes {self.rel(found)} of '
                                   f'{theirs.name}, which it does not link')
                elif (found + os.sep).startswith(self.root + os.sep):
                    if (found + os.sep).startswith(self.src + os.sep):
                        continue  # a file of no library: reported once above
                    self.fault(f'{where}: includes {self.rel(found)}, outside src/')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    project = Project(sys.argv[1])
    project.check_links()
    project.check_includes()
    for fault in project.faults:
        print(fault)
    if project.faults:
        print(f'{len(project.faults)} fault(s) against the layers')
        return 1
    libraries = sum(t.kind == 'library' for t in project.targets.values())
    print(f'{libraries} libraries; every link and include follows the layers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
