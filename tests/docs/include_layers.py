#!/usr/bin/env python3
"""Checks a built tree against the layers platform <- db <- app <- report <- the
business folders (receipts, reimbursement, vouchers, payroll, upload) <- the
program, asking the build rather than reading CMake or C++ text:

- the libraries, their sources, include paths and links come from CMake's file
  API (the codemodel reply in the build folder; the query is written by
  tests/CMakeLists.txt, and when a build has no reply yet the check re-runs
  CMake in it once);
- the headers each unit really opened come from the compiler's dependency
  output that Ninja keeps (ninja -t deps);
- the functions and data each unit uses from outside it come from its object
  file's symbols (nm), so that a call through a declaration of its own, with
  no include and no link, is judged as an include would be.

The platform is built in floors, each a folder of src/platform with its
libraries: base <- rules <- db <- files <- paint. A library of the platform
lies in one of them (files/xlsx is of the files floor) and may use only its own
floor and the floors below it.

A library under src/ may link only libraries of a lower layer or of its own top
folder (receipts/stockin links receipts/common), in the platform of its own or a
lower floor, never one outside src/, never itself through a circle; no include
path of it may hold the folder of a library it may not use; and every header
its units opened must belong to itself or to a library it links and may use,
and so must every library whose units define a symbol its units use. A file
belongs to a library by where it really lies: a symbolic link anywhere in src/
is refused. A header under src/ that no library lists is refused. Each fault
names the file: the unit, the header, the link, or the CMake line.

Rows are read only through the platform: a unit outside src/platform that
uses Qt's QSqlQuery or a model that reads rows with one (QSqlQueryModel and its
subclasses), or calls an engine's own library (sqlite3_*, libpq's PQ*,
unixODBC's SQL*), is refused (a symbol in its object file), as such a read ends
a list short, without a word, when its fetch fails part-way; Database::query's
cursor and Database::readRows fail instead. Files are written only through
the platform (platform/files: written beside, read back, put in place): a unit
outside src/platform that opens a QFile and writes to a device (QFile::open
with QIODevice::write or putChar, and no other device such as a QBuffer or a
socket it could be writing into), or uses QSaveFile or std::ofstream, is
refused.

Usage: include_layers.py SOURCE_DIR BUILD_DIR
"""
import glob
import json
import os
import re
import subprocess
import sys

LAYERS = {'platform': 0, 'db': 1, 'app': 2, 'report': 3}
# The platform's floors, lowest first: the folders of src/platform.
FLOORS = ['base', 'rules', 'db', 'files', 'paint']
BUSINESS = 4  # receipts, reimbursement, vouchers, payroll, upload
PROGRAM = 5  # src/main.cpp
QUERY = os.path.join('.cmake', 'api', 'v1', 'query', 'codemodel-v2')
# A member of QSqlQuery, or of a model reading rows through one, as the
# Itanium and the Microsoft ABI name it.
BARE_QUERY = re.compile(r'^_Z(?:N[KVRO]*|T[VIS])(?:9QSqlQuery|14QSqlQueryModel|14QSqlTableModel'
                        r'|24QSqlRelationalTableModel)|'
                        r'@(?:QSqlQuery|QSqlQueryModel|QSqlTableModel|QSqlRelationalTableModel)@@')
# A function of an engine's own library: SQLite's, libpq's, unixODBC's.
ENGINE_CALL = re.compile(r'^(?:sqlite3_\w+|PQ[a-z]\w*|SQL[A-Z][A-Za-z]+)$')
# Opening a QFile, and writing to a device; what writes a file by its kind.
FILE_OPEN = re.compile(r'^_ZN5QFile4openE|^\?open@QFile@@')
DEVICE_WRITE = re.compile(r'^_ZN9QIODevice(?:5write|7putChar)E|^\?(?:write|putChar)@QIODevice@@')
# A device other than a file that a unit may write into: a buffer in memory, a
# socket, a process. A device write in a unit that opens a QFile and uses one of
# these is not taken for a file write (the symbols do not say which device a
# write went to; a unit reading a file into a buffer is no breach).
OTHER_DEVICE = re.compile(r'^_Z(?:N[KVRO]*|T[VIS])(?:7QBuffer|15QAbstractSocket|10QTcpSocket'
                          r'|10QSslSocket|10QUdpSocket|12QLocalSocket|8QProcess|13QNetworkReply)|'
                          r'@(?:QBuffer|QAbstractSocket|QTcpSocket|QSslSocket|QUdpSocket'
                          r'|QLocalSocket|QProcess|QNetworkReply)@@')
FILE_WRITER = re.compile(r'^_Z(?:N[KVRO]*|T[VIS])(?:9QSaveFile|St14basic_ofstream)|'
                         r'@QSaveFile@@|basic_ofstream@')
REPLY = os.path.join('.cmake', 'api', 'v1', 'reply')


def inside(path, folder):
    return path == folder or path.startswith(folder + os.sep)


class Target:
    def __init__(self, data, source_dir, build_dir):
        self.name = data['name']
        self.type = data['type']
        self.source_dir = os.path.normpath(os.path.join(source_dir, data['paths']['source']))
        self.build_dir = os.path.normpath(os.path.join(build_dir, data['paths']['build']))
        graph = data.get('backtraceGraph', {'nodes': [], 'files': []})
        self.graph = graph
        self.project = source_dir
        self.where = self.backtrace(data.get('backtrace'))
        # Build-order dependencies too; those on custom targets (Qt's
        # generators among them) are weeded out once all targets are read.
        self.links = [(d['id'], self.backtrace(d.get('backtrace')))
                      for d in data.get('dependencies', [])]
        self.sources, self.units = [], []
        # Sources listed through a symbolic link: the file is not the library's
        # own (the link itself is refused).
        self.linked = set()
        for s in data.get('sources', []):
            given = os.path.normpath(os.path.join(source_dir, s['path']))
            path = os.path.realpath(given)
            if given != path and inside(given, source_dir):
                self.linked.add(path)
            self.sources.append((path, s.get('isGenerated', False)))
            if 'compileGroupIndex' in s:
                self.units.append(path)
        self.include_dirs, self.precompiled = [], []
        for group in data.get('compileGroups', []):
            for inc in group.get('includes', []):
                self.include_dirs.append((os.path.realpath(inc['path']),
                                          self.backtrace(inc.get('backtrace'))))
            for pch in group.get('precompileHeaders', []):
                self.precompiled.append(self.backtrace(pch.get('backtrace')))
        self.layer = None
        self.top = None
        self.floor = None

    def backtrace(self, index):
        """file:line of the CMake command behind a backtrace: the innermost one
        written in a CMakeLists.txt rather than in a helper under cmake/."""
        nodes, files = self.graph['nodes'], self.graph['files']
        chain = []
        while index is not None and index < len(nodes):
            chain.append(nodes[index])
            index = nodes[index].get('parent')
        if not chain:
            return '(unknown CMake line)'
        helpers = os.path.join(self.project, 'cmake')
        for node in chain:
            path = os.path.normpath(os.path.join(self.project, files[node['file']]))
            if 'line' in node and not inside(path, helpers):
                return f'{os.path.relpath(path, self.project)}:{node["line"]}'
        node = chain[0]
        path = os.path.normpath(os.path.join(self.project, files[node['file']]))
        return f'{os.path.relpath(path, self.project)}:{node.get("line", 0)}'


class Build:
    def __init__(self, source_dir, build_dir):
        self.root = os.path.realpath(source_dir)
        self.build = os.path.realpath(build_dir)
        self.src = os.path.join(self.root, 'src')
        self.faults = []
        self.targets = {}
        self.read_codemodel()
        self.by_name = {t.name: t for t in self.targets.values()}
        for t in self.targets.values():
            t.links = [(i, where) for i, where in t.links
                       if i in self.targets and self.targets[i].type != 'UTILITY']
        self.place_in_layers()

    def fault(self, text):
        if text not in self.faults:
            self.faults.append(text)

    def rel(self, path):
        if inside(path, self.build):
            return os.path.join(os.path.basename(self.build), os.path.relpath(path, self.build))
        return os.path.relpath(path, self.root)

    # --- the build's own account of its targets -----------------------------
    def cached(self, name, default):
        """A value of the build's CMakeCache.txt."""
        with open(os.path.join(self.build, 'CMakeCache.txt'), encoding='utf-8',
                  errors='replace') as f:
            for line in f:
                if line.split(':', 1)[0] == name and '=' in line:
                    return line.split('=', 1)[1].strip() or default
        return default

    def reply_index(self):
        found = sorted(glob.glob(os.path.join(self.build, REPLY, 'index-*.json')))
        return found[-1] if found else None

    def read_codemodel(self):
        index = self.reply_index()
        if index is None:
            # A build configured before the query was written: CMake answers
            # it on its next run, which changes nothing else in the build.
            query = os.path.join(self.build, QUERY)
            os.makedirs(os.path.dirname(query), exist_ok=True)
            open(query, 'a').close()
            subprocess.run([self.cached('CMAKE_COMMAND', 'cmake'), self.build], check=True,
                           stdout=subprocess.DEVNULL)
            index = self.reply_index()
        if index is None:
            sys.exit(f'{self.build}: CMake wrote no codemodel reply')
        reply = os.path.dirname(index)
        with open(index, encoding='utf-8') as f:
            codemodel = json.load(f)['reply']['codemodel-v2']['jsonFile']
        with open(os.path.join(reply, codemodel), encoding='utf-8') as f:
            configuration = json.load(f)['configurations'][0]
        for entry in configuration['targets']:
            with open(os.path.join(reply, entry['jsonFile']), encoding='utf-8') as f:
                data = json.load(f)
            self.targets[entry['id']] = Target(data, self.root, self.build)

    def place_in_layers(self):
        for t in self.targets.values():
            if t.type == 'UTILITY':
                continue  # custom targets: Qt's generators, nothing linked
            written = [p for p, generated in t.sources if not generated]
            if inside(t.source_dir, self.src) and t.source_dir != self.src:
                top = os.path.relpath(t.source_dir, self.src).split(os.sep)[0]
            elif written and all(inside(p, self.src) for p in written):
                top = ''
            else:
                continue  # tests, benchmarks, anything outside src/: not layered
            t.top = top
            if t.type == 'EXECUTABLE':
                t.layer = PROGRAM
            else:
                t.layer = LAYERS.get(top, BUSINESS)
            if t.layer == LAYERS['platform']:
                parts = os.path.relpath(t.source_dir, self.src).split(os.sep)
                if len(parts) > 1 and parts[1] in FLOORS:
                    t.floor = FLOORS.index(parts[1])
                else:
                    self.fault(f'{t.where}: {t.name} lies in {self.rel(t.source_dir)}/, no floor '
                               f'of the platform (src/platform/ holds {", ".join(FLOORS)})')

    def desk(self, t):
        return t.layer is not None

    def reach(self, t):
        seen, todo = set(), [t]
        while todo:
            for dep_id, _ in todo.pop().links:
                if dep_id in self.targets and dep_id not in seen:
                    seen.add(dep_id)
                    todo.append(self.targets[dep_id])
        return {self.targets[i].name for i in seen}

    def refusal(self, t, other):
        """Why t may not use other, or None when it may."""
        if other is t:
            return None
        if not self.desk(other):
            return 'which is not one of the desk\'s libraries under src/'
        if other.layer == PROGRAM:
            return 'the program'
        if other.layer > t.layer and other.top != t.top:
            return 'a layer above it'
        if other.layer == t.layer == LAYERS['platform'] and None not in (t.floor, other.floor) \
                and other.floor > t.floor:
            return 'a floor of the platform above it'
        if other.layer == t.layer == BUSINESS and other.top != t.top:
            return 'another business folder'
        return None

    def describe(self, t):
        return f'{t.name} ({self.rel(t.source_dir)}/)'

    # --- links ----------------------------------------------------------------
    def check_links(self):
        for t in self.targets.values():
            if not self.desk(t):
                continue
            for dep_id, where in t.links:
                dep = self.targets.get(dep_id)
                if dep is None:
                    continue
                why = self.refusal(t, dep)
                if why:
                    self.fault(f'{where}: {t.name} links {self.describe(dep)}, {why}')
            if t.name in self.reach(t):
                self.fault(f'{t.where}: {t.name} links itself through a circle')

    # --- who owns a file --------------------------------------------------------
    def owners_of_files(self):
        owners = {}
        for t in self.targets.values():
            for path, _ in t.sources:
                if path not in t.linked:
                    owners.setdefault(path, []).append(t)
        return owners

    # --- symbolic links -----------------------------------------------------------
    def check_links_in_src(self):
        """A link in src/ makes a file of one folder a source of another (a
        folder's glob takes it): src/ holds none."""
        for folder, dirs, files in os.walk(self.src):
            for name in sorted(dirs + files):
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    target = os.path.realpath(path)
                    shown = self.rel(target) if inside(target, self.root) else target
                    self.fault(f'{self.rel(path)}: a symbolic link (to {shown}); src/ holds '
                               'no links, a file belongs to the folder it lies in')

    def folder_owner(self, path):
        """The desk library whose source or build folder holds path most
        closely (a folder of two libraries answers both)."""
        best, owners = '', []
        for t in self.targets.values():
            if not self.desk(t) or t.layer == PROGRAM:
                continue
            for folder in (t.source_dir, t.build_dir):
                if folder in (self.src, self.root, self.build) or not inside(path, folder):
                    continue
                if len(folder) > len(best):
                    best, owners = folder, [t]
                elif folder == best and t not in owners:
                    owners.append(t)
        return owners

    def owners(self, path, listed):
        if path in listed:
            return listed[path]
        for part in path.split(os.sep):
            if part.endswith('_autogen') and part[:-len('_autogen')] in self.by_name:
                return [self.by_name[part[:-len('_autogen')]]]
        m = re.search(r'/CMakeFiles/([^/]+)\.dir/', path)
        if m and m.group(1) in self.by_name:
            return [self.by_name[m.group(1)]]
        return self.folder_owner(path) if inside(path, self.build) else []

    # --- include paths ----------------------------------------------------------
    def check_include_dirs(self):
        for t in self.targets.values():
            if not self.desk(t):
                continue
            allowed = self.reach(t) | {t.name}
            for folder, where in t.include_dirs:
                if not (inside(folder, self.root) or inside(folder, self.build)):
                    continue
                if inside(folder, self.root) and not inside(folder, self.build) \
                        and not inside(folder, self.src):
                    self.fault(f'{where}: {t.name}\'s include path holds {self.rel(folder)}, '
                               'outside src/')
                    continue
                why = self.forbidden(t, self.folder_owner(folder), allowed)
                if why:
                    self.fault(f'{where}: {t.name}\'s include path holds {self.rel(folder)}, '
                               f'the folder of {why}')

    def forbidden(self, t, owners, allowed):
        """Why t may use none of owners (None when it may use one, or there
        are none)."""
        reasons = []
        for other in owners:
            why = self.refusal(t, other)
            if not why and other.name not in allowed:
                why = 'which it does not link'
            if not why:
                return None
            reasons.append(f'{self.describe(other)}, {why}')
        return '; '.join(reasons) or None

    # --- the headers each unit opened -------------------------------------------
    def compiler_deps(self):
        """(output, [files]) for every output Ninja holds a dependency list of."""
        if not os.path.isfile(os.path.join(self.build, 'build.ninja')):
            sys.exit(f'{self.build}: not a Ninja build; the check reads the dependency lists '
                     'Ninja keeps')
        program = self.cached('CMAKE_MAKE_PROGRAM', 'ninja')

        def ninja(*tool):
            run = subprocess.run([program, '-C', self.build, '-t'] + list(tool),
                                 capture_output=True, check=True)
            return run.stdout.decode('utf-8', 'surrogateescape').splitlines()
        # The log may still hold outputs the build no longer makes.
        outputs = {line.rsplit(': ', 1)[0] for line in ninja('targets', 'all')}
        entries, current = [], None
        for raw in ninja('deps'):
            if not raw.strip():
                continue
            if raw.startswith((' ', '\t')):
                if current is not None:
                    current[1].append(raw.strip())
            else:
                current = (raw.split(': #deps')[0], [])
                if current[0] in outputs:
                    entries.append(current)
        return entries

    def check_units(self):
        listed = self.owners_of_files()
        seen_units = set()
        unlisted = set()
        objects = []
        for output, files in self.compiler_deps():
            m = re.search(r'(?:^|/)CMakeFiles/([^/]+)\.dir/', output)
            t = self.by_name.get(m.group(1)) if m else None
            if t is None or not self.desk(t) or not files:
                continue
            paths = [os.path.realpath(os.path.join(self.build, f)) for f in files]
            unit = paths[0]
            seen_units.add((t.name, unit))
            objects.append((t, unit, os.path.join(self.build, output)))
            name = self.rel(unit)
            if os.path.basename(unit).startswith('cmake_pch') and t.precompiled:
                # The precompiled header's unit: the CMake line that asked for it.
                name = f'{t.precompiled[0]}: {t.name}\'s precompiled header'
            allowed = self.reach(t) | {t.name}
            for path in paths:
                if not (inside(path, self.root) or inside(path, self.build)):
                    continue  # the system's, Qt's and other outside headers
                owners = self.owners(path, listed)
                if not owners:
                    if inside(path, self.src) and not inside(path, self.build):
                        if path not in unlisted:
                            unlisted.add(path)
                            self.fault(f'{self.rel(path)}: belongs to no library (opened by '
                                       f'{name} of {t.name})')
                    elif inside(path, self.build):
                        self.fault(f'{name}: {t.name} opens the generated '
                                   f'{self.rel(path)}, which belongs to no library')
                    else:
                        self.fault(f'{name}: {t.name} opens {self.rel(path)}, '
                                   'outside src/')
                    continue
                why = self.forbidden(t, owners, allowed)
                if why:
                    self.fault(f'{name}: {t.name} opens {self.rel(path)} of {why}')
        for t in self.targets.values():
            if self.desk(t):
                for unit in t.units:
                    if (t.name, unit) not in seen_units:
                        self.fault(f'{self.rel(unit)}: no dependency list for {t.name} in '
                                   f'{self.build}; build every target before the check')
        self.check_symbols(objects)

    # --- the symbols each unit uses -------------------------------------------------
    def symbols(self, paths):
        """{object: [(name, type)]} of the external symbols nm lists."""
        found = {p: [] for p in paths}
        program = self.cached('CMAKE_NM', 'nm')
        for start in range(0, len(paths), 200):
            batch = paths[start:start + 200]
            run = subprocess.run([program, '-P', '-g', '-A'] + batch, capture_output=True,
                                 check=True)
            for line in run.stdout.decode('utf-8', 'surrogateescape').splitlines():
                path, _, rest = line.partition(': ')
                fields = rest.split()
                if path in found and len(fields) >= 2:
                    found[path].append((fields[0], fields[1]))
        return found

    def check_symbols(self, objects):
        """A unit's call into another library, with or without its header, is
        the use of a library: a symbol the unit leaves undefined and a unit of
        another library defines must come from a library it links and may use.
        In a static build nothing else ever sees such a call (the program's link
        resolves it), and a shared library links with --no-undefined only where
        CMake says so."""
        # (A precompiled header's output is no object file.)
        objects = [(t, unit, o) for t, unit, o in objects
                   if o.endswith(('.o', '.obj')) and os.path.isfile(o)]
        table = self.symbols([o for _, _, o in objects])
        defined, wanted = {}, []
        for t, unit, o in objects:
            for name, kind in table[o]:
                if kind in 'Uwv':
                    if t.layer != PROGRAM:
                        wanted.append((t, unit, name))
                elif kind not in 'WV':
                    # Weak definitions (inline functions, templates) are made
                    # wherever they are used: only a unit's own definitions count.
                    defined.setdefault(name, []).append(t)
        self.check_bare_queries(wanted)
        uses = []
        for t, unit, name in wanted:
            owners = list(dict.fromkeys(defined.get(name, [])))
            if not owners or t in owners:
                continue
            why = self.forbidden(t, owners, self.reach(t) | {t.name})
            if why:
                uses.append((t, unit, name, why))
        readable = self.demangled(sorted({name for _, _, name, _ in uses}))
        for t, unit, name, why in uses:
            self.fault(f'{self.rel(unit)}: {t.name} uses {readable.get(name, name)} of {why}')

    def check_bare_queries(self, wanted):
        """Rows are read through the platform's checked cursor and files are
        written through the platform: no unit above the platform reads rows
        through Qt's queries or an engine's library, or writes a file itself."""
        used = {}
        for t, unit, name in wanted:
            if t.layer != LAYERS['platform']:
                used.setdefault((t, unit), []).append(name)
        faults = []
        for (t, unit), names in used.items():
            queries = [n for n in names if BARE_QUERY.search(n)]
            calls = [n for n in names if ENGINE_CALL.search(n)]
            writes = [n for n in names if FILE_WRITER.search(n)]
            opens = [n for n in names if FILE_OPEN.search(n)]
            device_writes = [n for n in names if DEVICE_WRITE.search(n)]
            others = [n for n in names if OTHER_DEVICE.search(n)]
            if opens and device_writes and not others:
                writes += opens + device_writes
            for kind, found in (('queries', queries), ('calls', calls), ('writes', writes)):
                if found:
                    faults.append((t, unit, kind, found))
        readable = self.demangled(sorted({n for _, _, _, found in faults for n in found}))
        for t, unit, kind, found in faults:
            shown = ', '.join(sorted({readable.get(n, n) for n in found}))
            where = f'{self.rel(unit)}: {t.name}'
            if kind == 'queries':
                self.fault(f'{where} reads rows through Qt\'s queries ({shown}) outside '
                           'src/platform; rows are read '
                           'through Database::query\'s RowCursor or Database::readRows, which '
                           'fail rather than end a list short')
            elif kind == 'calls':
                self.fault(f'{where} calls a database engine\'s own library ({shown}) outside '
                           'src/platform; rows are read through Database::query\'s RowCursor or '
                           'Database::readRows, which fail rather than end a list short')
            else:
                self.fault(f'{where} writes a file itself ({shown}) outside src/platform; files '
                           'are written through platform/files (writeWholeFile, replaceFile, '
                           'appendWhole), which write beside, read back and put in place')

    def demangled(self, names):
        if not names:
            return {}
        try:
            run = subprocess.run(['c++filt'], input='\n'.join(names) + '\n', capture_output=True,
                                 text=True, check=True)
        except (OSError, subprocess.CalledProcessError):
            return {}
        lines = run.stdout.splitlines()
        return dict(zip(names, lines)) if len(lines) == len(names) else {}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build = Build(sys.argv[1], sys.argv[2])
    build.check_links()
    build.check_links_in_src()
    build.check_include_dirs()
    build.check_units()
    for fault in build.faults:
        print(fault)
    if build.faults:
        print(f'{len(build.faults)} fault(s) against the layers')
        return 1
    libraries = sum(build.desk(t) and t.layer != PROGRAM for t in build.targets.values())
    print(f'{libraries} libraries; every link, include path, opened header and used symbol '
          'follows the layers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
