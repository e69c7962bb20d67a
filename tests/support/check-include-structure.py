#!/usr/bin/env python3
"""Checks the include structure of src/.

  check-include-structure.py --src DIR --allowed FILE [--layers FILE] [--windowless FILE]
                             [--qt-include DIR ...]
  check-include-structure.py --src DIR --list

Two rules, each failing the check:
  1. The areas depend one way: no chain of #include lines may lead from an area folder back to
     itself, apart from the dependencies listed in the allowed file ("from -> to  # reason").
     An area is a folder under src/morvel or src/video-wrapper (their own root files and
     private/ folders are an area of their own), or a top-level folder of src. A form's
     promoted widget headers (<header> in a .ui file) count as includes of the form.
     A listed dependency that no longer exists fails too: take it off the list.
  2. A windowless library includes no widget header, neither itself nor through the project
     headers it includes: no header of Qt's widget modules and no generated form (ui_*.h).
     The windowless file lists the libraries' sources, "library<TAB>source" per line.
  3. Connections are checked by the compiler: no SIGNAL() or SLOT() string anywhere in src/,
     apart from the D-Bus bus connections of NAME_ONLY_SLOTS (that API takes a slot by name only).
  4. No file includes a header of another area's private/ folder: an area's private headers
     are its own (a library's top private/ folder is shared by the library's own areas); other
     areas go through its public headers.
  5. The playback engine (video-wrapper/engine) is windowless: it includes no widget header,
     neither itself nor through the project headers it includes, and names no QWidget and no
     cursor: it tells, and the views decide what to show.

  6. The areas include downwards only: the layers file gives each area its layer ("N area
     # what"), and an area includes areas of its own layer or lower ones. An include of a
     higher layer (a climb) fails unless the allowed file lists it with its reason; an area
     missing from the table, or named there but gone, fails too.

--list prints every area dependency and the cycles of the whole graph, to start or review the
allowed file.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
FORM_HEADER = re.compile(r'<header[^>]*>\s*([^<\s]+)\s*</header>')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.ui')
# Qt modules whose headers need QtWidgets (forms, widgets, widget-based views).
WIDGET_MODULES = ('QtWidgets', 'QtWebKitWidgets', 'QtOpenGL', 'QtPrintSupport',
                  'QtMultimediaWidgets', 'QtQuickWidgets')
# The files that may pass a slot by name, and how many times: QDBusConnection::connect and
# disconnect take the receiving slot only as a SLOT() string.
NAME_ONLY_SLOTS = {'device-manager/private/UDisks2DiskService.cpp': 3}
STRING_CONNECT = re.compile(r'\b(SIGNAL|SLOT)\s*\(')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.DOTALL)
ENGINE = 'video-wrapper/engine'
ENGINE_WIDGET_WORDS = re.compile(r'\b(QWidget|QCursor|setOverrideCursor|restoreOverrideCursor)\b')
# Folders whose subfolders are areas of their own.
SPLIT_FOLDERS = ('morvel', 'video-wrapper')


class Tree:
    def __init__(self, src):
        self.src = os.path.realpath(src)
        self.files = []
        self.by_name = defaultdict(list)
        for root, dirs, names in os.walk(self.src):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(root, name)
                    self.files.append(path)
                    self.by_name[name].append(path)
        self._includes = {}

    def rel(self, path):
        return os.path.relpath(path, self.src)

    def area(self, path):
        parts = self.rel(path).split(os.sep)
        if parts[0] in SPLIT_FOLDERS and len(parts) > 2 and parts[1] != 'private':
            return parts[0] + '/' + parts[1]
        return parts[0]

    def includes(self, path):
        """(text as written, resolved project file or None) for each include of a file."""
        if path not in self._includes:
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            if path.endswith('.ui'):
                written = [(name, name) for name in FORM_HEADER.findall(text)]
            else:
                written = [(('<%s>' if kind == '<' else '"%s"') % name, name)
                           for kind, name in INCLUDE.findall(text)]
            self._includes[path] = [(shown, self.resolve(name, path)) for shown, name in written]
        return self._includes[path]

    def resolve(self, name, including):
        form = re.fullmatch(r'(?:.*/)?ui_(.+)\.h', name)
        if form:
            name = form.group(1) + '.ui'
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if os.path.isfile(beside) and beside.startswith(self.src + os.sep):
            return beside
        candidates = [p for p in self.by_name.get(os.path.basename(name), [])
                      if p.endswith(os.sep + name)]
        if len(candidates) > 1:
            # Same name in several folders: the including file's area wins.
            same_area = [p for p in candidates if self.area(p) == self.area(including)]
            candidates = same_area or candidates
        return candidates[0] if candidates else None


def area_graph(tree):
    """{from: {to: [(file, include as written), ...]}} of the includes between areas."""
    graph = defaultdict(lambda: defaultdict(list))
    for path in tree.files:
        here = tree.area(path)
        graph[here]
        for shown, target in tree.includes(path):
            if target and tree.area(target) != here:
                graph[here][tree.area(target)].append((tree.rel(path), shown))
    return graph


def strong_components(graph):
    index, low, on_stack, stack, result = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [c for c in result if len(c) > 1]


def shortest_cycle(graph, component):
    """One shortest cycle through the component's first node, as a list of areas."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(graph[node]):
            if nxt not in members:
                continue
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return component


def read_allowed(path):
    allowed = {}
    problems = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.split('#', 1)[0].strip()
            if not text:
                continue
            match = re.fullmatch(r'(\S+)\s*->\s*(\S+)', text)
            if not match or '#' not in line or not line.split('#', 1)[1].strip():
                problems.append('%s:%d: expected "from -> to  # reason"' % (path, number))
                continue
            allowed[(match.group(1), match.group(2))] = number
    return allowed, problems


def check_cycles(tree, allowed_path):
    graph = area_graph(tree)
    allowed, problems = read_allowed(allowed_path)
    for (a, b), number in sorted(allowed.items(), key=lambda item: item[1]):
        if b not in graph.get(a, {}):
            problems.append('%s:%d: %s -> %s is no longer included: take it off the list'
                            % (allowed_path, number, a, b))
    checked = {a: {b: why for b, why in targets.items() if (a, b) not in allowed}
               for a, targets in graph.items()}
    for component in strong_components(checked):
        cycle = shortest_cycle(checked, component)
        lines = ['include cycle between areas: ' + ' -> '.join(cycle)]
        for a, b in zip(cycle, cycle[1:]):
            file, shown = checked[a][b][0]
            more = len(checked[a][b]) - 1
            lines.append('  %s includes %s%s' % (file, shown, ' (and %d more)' % more if more else ''))
        if len(component) > len(cycle) - 1:
            lines.append('  (areas in the same knot: %s)' % ', '.join(component))
        problems.append('\n'.join(lines))
    return problems


def read_layers(path):
    layers = {}
    problems = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.split('#', 1)[0].strip()
            if not text:
                continue
            match = re.fullmatch(r'(\d+)\s+(\S+)', text)
            if not match:
                problems.append('%s:%d: expected "layer area  # what"' % (path, number))
                continue
            layers[match.group(2)] = int(match.group(1))
    return layers, problems


def check_layers(tree, layers_path, allowed_path):
    graph = area_graph(tree)
    layers, problems = read_layers(layers_path)
    allowed, _ = read_allowed(allowed_path)
    for area in sorted(graph):
        if area not in layers:
            problems.append('%s: area %s has no layer: place it in the table' % (layers_path, area))
    for area in sorted(layers):
        if area not in graph:
            problems.append('%s: area %s no longer exists: take it off the table' % (layers_path, area))
    for a in sorted(graph):
        for b in sorted(graph[a]):
            if a not in layers or b not in layers or layers[b] <= layers[a] or (a, b) in allowed:
                continue
            file, shown = graph[a][b][0]
            more = len(graph[a][b]) - 1
            problems.append('climb: %s (layer %d) includes %s (layer %d): %s includes %s%s'
                            % (a, layers[a], b, layers[b], file, shown,
                               ' (and %d more)' % more if more else ''))
    return problems


def widget_header_names(qt_dirs):
    names = set()
    for qt in qt_dirs:
        for module in WIDGET_MODULES:
            folder = os.path.join(qt, module)
            if os.path.isdir(folder):
                names.update(os.listdir(folder))
    return names


def is_widget_header(shown, target, widget_names):
    name = shown[1:-1]
    if target is not None:
        return target.endswith('.ui')
    if re.fullmatch(r'(?:.*/)?ui_.+\.h', name):
        return True
    first, _, rest = name.partition('/')
    if rest:
        return first in WIDGET_MODULES
    return name in widget_names


def check_windowless(tree, listing, qt_dirs):
    widget_names = widget_header_names(qt_dirs)
    if not widget_names:
        return ['no Qt widget headers found in %s' % ', '.join(qt_dirs)]
    sources = defaultdict(list)
    with open(listing, encoding='utf-8') as f:
        for line in f:
            if line.strip():
                library, source = line.rstrip('\n').split('\t', 1)
                sources[library].append(os.path.realpath(source))
    # (file, widget header) -> {library: include chain from one of the library's sources}
    offences = defaultdict(dict)
    for library in sorted(sources):
        # Breadth-first over the project headers, remembering how each was reached.
        reached_from = {s: None for s in sources[library] if os.path.isfile(s)}
        queue = list(reached_from)
        while queue:
            path = queue.pop(0)
            for shown, target in tree.includes(path):
                if is_widget_header(shown, target, widget_names):
                    chain = [path]
                    while reached_from.get(chain[-1]):
                        chain.append(reached_from[chain[-1]])
                    offences[(path, shown)].setdefault(library, list(reversed(chain)))
                elif target and target not in reached_from:
                    reached_from[target] = path
                    queue.append(target)
    problems = []
    for (path, shown), chains in sorted(offences.items()):
        libraries = sorted(chains)
        chain = chains[libraries[0]]
        problems.append('widget header in windowless library %s: %s includes %s'
                        % (', '.join(libraries), ' -> '.join(tree.rel(p) for p in chain), shown))
    return problems


def code_of(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return COMMENT.sub('', f.read())


def check_string_connects(tree):
    problems = []
    for path in tree.files:
        if path.endswith('.ui'):
            continue
        rel = tree.rel(path)
        found = [(m.group(1), code[:m.start()].count('\n') + 1)
                 for code in [code_of(path)] for m in STRING_CONNECT.finditer(code)]
        signals = [line for kind, line in found if kind == 'SIGNAL']
        slots = [line for kind, line in found if kind == 'SLOT']
        if rel in NAME_ONLY_SLOTS and len(slots) == NAME_ONLY_SLOTS[rel]:
            slots = []
        for line in sorted(signals + slots):
            problems.append('string connection in %s:%d: use the pointer-to-member form' % (rel, line))
    return problems


def check_private_headers(tree):
    problems = []
    for path in tree.files:
        for shown, target in tree.includes(path):
            rel = tree.rel(target) if target else ''
            owner = rel.rsplit(os.sep + 'private' + os.sep, 1)[0] if os.sep + 'private' + os.sep in rel else None
            if owner is not None and not tree.rel(path).startswith(owner + os.sep):
                problems.append('private header of another area: %s includes %s (of %s)'
                                % (tree.rel(path), shown, tree.area(target)))
    return problems


def check_engine(tree, qt_dirs):
    widget_names = widget_header_names(qt_dirs)
    engine = [p for p in tree.files if tree.rel(p).startswith(ENGINE + os.sep)]
    problems = []
    reached_from = {p: None for p in engine}
    queue = list(engine)
    while queue:
        path = queue.pop(0)
        for shown, target in tree.includes(path):
            if widget_names and is_widget_header(shown, target, widget_names):
                chain = [path]
                while reached_from.get(chain[-1]):
                    chain.append(reached_from[chain[-1]])
                problems.append('widget header in the engine: %s includes %s'
                                % (' -> '.join(tree.rel(p) for p in reversed(chain)), shown))
            elif target and target not in reached_from:
                reached_from[target] = path
                queue.append(target)
    for path in engine:
        code = code_of(path)
        for m in ENGINE_WIDGET_WORDS.finditer(code):
            problems.append('the engine names %s in %s:%d: leave widgets and cursors to the views'
                            % (m.group(1), tree.rel(path), code[:m.start()].count('\n') + 1))
    return problems


def list_graph(tree):
    graph = area_graph(tree)
    for a in sorted(graph):
        for b in sorted(graph[a]):
            file, shown = graph[a][b][0]
            print('%s -> %s  (%d includes, e.g. %s: %s)' % (a, b, len(graph[a][b]), file, shown))
    print()
    for a in sorted(graph):
        for b in sorted(graph[a]):
            if a < b and a in graph.get(b, {}):
                print('both ways: %s <-> %s' % (a, b))
    for component in strong_components(graph):
        print('knot: ' + ', '.join(component))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--src', required=True)
    parser.add_argument('--allowed')
    parser.add_argument('--layers')
    parser.add_argument('--windowless')
    parser.add_argument('--qt-include', action='append', default=[])
    parser.add_argument('--list', action='store_true')
    args = parser.parse_args()
    tree = Tree(args.src)
    if args.list:
        list_graph(tree)
        return 0
    if not args.allowed:
        parser.error('--allowed is needed')
    problems = check_cycles(tree, args.allowed)
    if args.layers:
        problems += check_layers(tree, args.layers, args.allowed)
    if args.windowless:
        problems += check_windowless(tree, args.windowless, args.qt_include)
    problems += check_string_connects(tree)
    problems += check_private_headers(tree)
    problems += check_engine(tree, args.qt_include)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print('include structure: %d files, %d areas, one way apart from %s'
          % (len(tree.files), len(area_graph(tree)), os.path.basename(args.allowed)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
