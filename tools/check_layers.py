#!/usr/bin/env python3
"""Checks that every #include "..." of the source tree keeps the folder order
written in docs/architecture.md (the ```layers block).

The block is made of sections. A section starts with a header line,
"[name]" or "[name: other sections]", and lists folders, one level per line
(folders on one line are peers). A folder may include its own files, the
folders on earlier lines of its own section, and every folder of the
sections its header names. Nothing else: not a peer, not a later line, not a
section it does not name.

It fails, with the file and line of each offending include, on
  - an include from platform/ into an app folder,
  - any other include against the written order,
  - a source folder that the order does not list,
  - a cycle between folders (a safety net: the order already rules them out).

Usage: check_layers.py [--root DIR] [--order FILE]
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.cc', '.cpp')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SKIPPED_DIRS = {'.git', 'node_modules'}


class Order:
    """The written folder order: where each folder stands and what it may use."""

    def __init__(self):
        self.sections = []   # names, in written order
        self.uses = {}       # section -> sections it may use
        self.place = {}      # folder -> (section, level)

    def allows(self, source, target):
        if source == target:
            return True
        if source not in self.place or target not in self.place:
            return False
        src_section, src_level = self.place[source]
        dst_section, dst_level = self.place[target]
        if src_section == dst_section:
            return dst_level < src_level
        return dst_section in self.uses[src_section]

    def section_of(self, folder):
        return self.place[folder][0] if folder in self.place else None


def parse_order(text, where):
    """Reads the ```layers block of `text`; raises ValueError on a bad block."""
    lines = text.splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == '```layers')
    except StopIteration:
        raise ValueError(f'{where}: no ```layers block with the folder order')
    order = Order()
    section = None
    level = 0
    for number, raw in enumerate(lines[start + 1:], start + 2):
        line = raw.split('#', 1)[0].strip()
        if raw.strip() == '```':
            break
        if not line:
            continue
        header = re.fullmatch(r'\[(\w+)(?::\s*([\w\s]*))?\]', line)
        if header:
            section = header.group(1)
            if section in order.uses:
                raise ValueError(f'{where}:{number}: section [{section}] is written twice')
            used = set((header.group(2) or '').split())
            unknown = used - set(order.sections)
            if unknown:
                raise ValueError(f'{where}:{number}: section [{section}] may only use sections '
                                 f'written before it, not {", ".join(sorted(unknown))}')
            order.sections.append(section)
            order.uses[section] = used
            level = 0
            continue
        if section is None:
            raise ValueError(f'{where}:{number}: folders before the first [section] header')
        for folder in line.split():
            if folder in order.place:
                raise ValueError(f'{where}:{number}: {folder} is written twice')
            order.place[folder] = (section, level)
        level += 1
    else:
        raise ValueError(f'{where}: the ```layers block is not closed')
    return order


def folder_of(path):
    """'platform/ui/widgets.h' -> 'platform/ui'; 'menus/x.cpp' -> 'menus'."""
    parts = path.split('/')
    if len(parts) < 2:
        return None
    if parts[0] == 'platform':
        return '/'.join(parts[:2]) if len(parts) > 2 else None
    return parts[0]


def source_files(root):
    for directory, subdirs, files in os.walk(root):
        rel_dir = os.path.relpath(directory, root)
        subdirs[:] = sorted(d for d in subdirs
                            if d not in SKIPPED_DIRS and not d.startswith('.')
                            and not (rel_dir == '.' and d.startswith('build')))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, '/')


def resolve(include, path, files):
    """The repository file an include names, or None (a system header)."""
    here = os.path.dirname(path)
    for candidate in (os.path.join(here, include), include):
        candidate = os.path.normpath(candidate).replace(os.sep, '/')
        if candidate in files:
            return candidate
    # Folders that add include directories of their own (the tests do): the
    # one file of their tree whose path ends with the include.
    top = path.split('/')[0]
    matches = [f for f in files if f.startswith(top + '/') and f.endswith('/' + include)]
    return matches[0] if len(matches) == 1 else None


def find_cycles(edges):
    """Strongly connected groups of more than one folder in {folder: {folder}}."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def cycle_through(group, edges):
    """The shortest way from the group's first folder back to it, as a list."""
    start = group[0]
    members = set(group)
    came_from = {}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for nxt in sorted(edges.get(node, ())):
                if nxt not in members:
                    continue
                if nxt == start:
                    path = [node]
                    while path[-1] != start:
                        path.append(came_from[path[-1]])
                    return [start] + path[::-1][1:] + [start] if len(path) > 1 else [start, start]
                if nxt not in came_from:
                    came_from[nxt] = node
                    following.append(nxt)
        frontier = following
    return [start]


def check(root, order_file):
    """Returns (problems, files checked, includes between folders)."""
    with open(order_file, encoding='utf-8') as f:
        order = parse_order(f.read(), os.path.relpath(order_file, root))
    files = set(source_files(root))
    problems = []
    reported_folders = set()
    edges = {}
    first_edge = {}
    crossings = 0
    for path in sorted(files):
        source = folder_of(path)
        if source is None:
            continue
        if source not in order.place and source not in reported_folders:
            reported_folders.add(source)
            problems.append(f'{path}:1: error: the folder {source}/ is not in the written '
                            f'order; add it to the ```layers block of {os.path.relpath(order_file, root)}')
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target_file = resolve(match.group(1), path, files)
            target = folder_of(target_file) if target_file else None
            if target is None or target == source:
                continue
            crossings += 1
            edges.setdefault(source, set()).add(target)
            first_edge.setdefault((source, target), f'{path}:{number}')
            if source not in order.place or order.allows(source, target):
                continue
            where = f'{path}:{number}: error: includes "{match.group(1)}": '
            if order.section_of(source) == 'platform' and order.section_of(target) == 'app':
                problems.append(where + f'platform/ may not include the app folder {target}/')
            elif target not in order.place:
                problems.append(where + f'{target}/ is not in the written order')
            elif order.section_of(source) == order.section_of(target):
                problems.append(where + f'{source}/ may only include folders written before it; '
                                f'{target}/ is {"beside" if order.place[source][1] == order.place[target][1] else "after"} it')
            else:
                problems.append(where + f'{source}/ (section {order.section_of(source)}) may not '
                                f'include {target}/ (section {order.section_of(target)})')
    for group in find_cycles(edges):
        path = cycle_through(group, edges)
        links = ', '.join(f'{a} -> {b} ({first_edge[(a, b)]})' for a, b in zip(path, path[1:]))
        problems.append(f'error: the folders {", ".join(group)} include each other in a cycle: {links}')
    return problems, len(files), crossings


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--root', default=os.path.dirname(here))
    parser.add_argument('--order', help='file with the ```layers block (default: docs/architecture.md)')
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    order_file = args.order or os.path.join(root, 'docs', 'architecture.md')
    try:
        problems, files, crossings = check(root, order_file)
    except (OSError, ValueError) as e:
        print(f'layer check: {e}', file=sys.stderr)
        return 2
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f'layer check: {len(problems)} problem(s); the folder order is in '
              f'{os.path.relpath(order_file, root)}', file=sys.stderr)
        return 1
    print(f'layer check: {files} files, {crossings} includes between folders, all in order')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
