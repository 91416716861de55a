#!/usr/bin/env python3
"""Checks that every include between src folders follows the libraries' links.

Each folder under src/ builds its own library and names in target_link_libraries
the libraries it builds on. A file may include headers of its own folder and of
the folders whose libraries its library links, directly or through them; any
other include (up a floor, or sideways into another subsystem) is reported.

Usage: include_layers.py SRC_DIR
"""
import os
import re
import sys


def read_libraries(src):
    folder_of = {}  # library -> folder (relative to src)
    links = {}  # library -> libraries it links
    for root, _, files in os.walk(src):
        if 'CMakeLists.txt' not in files:
            continue
        folder = os.path.relpath(root, src)
        text = open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8').read()
        text = re.sub(r'#.*', '', text)
        for name in re.findall(r'add_library\(\s*(\w+)', text):
            folder_of[name] = folder
            links.setdefault(name, set())
        for name, body in re.findall(r'target_link_libraries\(\s*(\w+)([^)]*)\)', text):
            links.setdefault(name, set()).update(re.findall(r'\bfinance_\w+', body))
    return folder_of, links


def reachable(library, links):
    seen, todo = set(), [library]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def main():
    src = sys.argv[1]
    folder_of, links = read_libraries(src)
    allowed = {}  # folder -> folders its files may include from
    for library, folder in folder_of.items():
        reach = {folder_of[d] for d in reachable(library, links) if d in folder_of}
        allowed.setdefault(folder, {folder}).update(reach)
    faults = []
    for root, _, files in os.walk(src):
        folder = os.path.relpath(root, src)
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(root, name)
            owner = folder
            while owner not in allowed and owner not in ('.', ''):
                owner = os.path.dirname(owner)
            for line_no, line in enumerate(open(path, encoding='utf-8'), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m or '/' not in m.group(1):
                    continue
                target = os.path.dirname(m.group(1))
                if owner in allowed and target not in allowed[owner]:
                    faults.append(f'{os.path.relpath(path, src)}:{line_no}: includes '
                                  f'{m.group(1)}, but its library does not link {target}/')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) against the library order')
        return 1
    print(f'{len(folder_of)} libraries, every include follows their links')
    return 0


if __name__ == '__main__':
    sys.exit(main())
