#!/usr/bin/env python3
"""Checks every #include between the source folders against the layer table.

Each folder may include its own files and those of the folders its row names;
anything else is a layering fault, printed with the offending line. A new
edge is a design decision: add it to the table with its reason.

Usage: check_layers.py [ROOT]   (default: the checkout this script is in)
Exit status 0 when every include is allowed, 1 otherwise.
"""
import os
import re
import sys

PLATFORM_BASE = ['platform/text', 'platform/io', 'platform/data']

STORAGE = ['base', 'compress', 'stream', 'value', 'schema', 'interface',
           'page', 'btree', 'table', 'database']
# The SQL half, lowest first; storage calls up into it only through the
# abstract classes of storage's interface folder. A name walks up it once:
# the lexer cuts the text, the grammar (parser) reads the clauses, the
# binder and planner resolve and plan them, and the operators only execute.
# The grammar stands above the operators because its clauses are made of
# their select-list items and field lists. The planner (the binder, the join
# order and keys, the access paths) stands above both: it reads the clauses
# and sets up the operator tree before it runs, so no operator includes it.
SQL = ['common', 'lexer', 'expression', 'cursor', 'engine', 'operator',
       'parser', 'planner', 'statement', 'dataset']


def _layered(prefix, layers, below):
    """Each layer may include every lower layer of its stack and `below`."""
    table = {}
    for idx, layer in enumerate(layers):
        table['%s/%s' % (prefix, layer)] = below + ['%s/%s' % (prefix, l) for l in layers[:idx]]
    return table


# The DBF reader, lowest first: the base (bytes, errors, language drivers,
# text, the paged file), the memo file, the expression compiler, the index
# files, the table file with its fields and the data set. The memo file and
# the expressions stand side by side; an index page sees the bytes and key
# rules its store hands it, never its index file.
DBF = ['dbf/base', 'dbf/memo', 'dbf/expr', 'dbf/index', 'dbf/file', 'dbf/table']

ALLOWED = {
    'platform/text': [],
    'platform/io': ['platform/text'],
    'platform/data': ['platform/text', 'platform/io'],
    'platform/workbook': ['platform/text', 'platform/io'],
    'platform/firebird': PLATFORM_BASE,
    # The reader keeps no file straight in dbf/; one there is held to the
    # base's row.
    'dbf': PLATFORM_BASE,
    'dbf/base': PLATFORM_BASE,
    'dbf/memo': PLATFORM_BASE + ['dbf/base'],
    'dbf/expr': PLATFORM_BASE + ['dbf/base'],
    'dbf/index': PLATFORM_BASE + ['dbf/base', 'dbf/expr'],
    'dbf/file': PLATFORM_BASE + ['dbf/base', 'dbf/memo', 'dbf/expr', 'dbf/index'],
    'dbf/table': PLATFORM_BASE + DBF[:-1],
    'app/util': PLATFORM_BASE,
}
ALLOWED.update(_layered('sqlengine/storage', STORAGE, PLATFORM_BASE))
ALLOWED.update(_layered('sqlengine/sql', SQL,
                        PLATFORM_BASE + ['sqlengine/storage/' + l for l in STORAGE]))
ENGINE = ['sqlengine/storage/' + l for l in STORAGE] + ['sqlengine/sql/' + l for l in SQL]

# The application's feature folders, lowest first. Every one works on the
# Firebird data sets and the text and file helpers below it; each row adds
# the folders that feature calls today.
APP_BASE = PLATFORM_BASE + ['platform/firebird', 'app/util']
# The rooms below the features, lowest first: the ports every flow speaks
# through; the context, the stored values and the data-set helpers; the
# Bulgarian sentences of every error, which read the DBF reader's, the
# workbook reader's and the engine's error kinds; the user's settings file
# (expat); the database file, its schema and its upgrade; the data parts
# with the engine tables the readers fill; and the module that owns one of
# each part.
ALLOWED['app/ports'] = APP_BASE
ALLOWED['app/data'] = APP_BASE + ['app/ports']
ALLOWED['app/errors'] = APP_BASE + ENGINE + ['platform/workbook', 'dbf', 'app/ports', 'app/data']
ALLOWED['app/user'] = APP_BASE + ['app/errors']
ALLOWED['app/schema'] = APP_BASE + ['app/errors']
ALLOWED['app/parts'] = APP_BASE + ENGINE + ['dbf', 'app/ports', 'app/data', 'app/errors']
ALLOWED['app/module'] = APP_BASE + ['app/ports', 'app/data', 'app/errors', 'app/user', 'app/parts']
# What a feature may take of the rooms above: all but the module, which only
# start-up and the main window hold.
HOUSE = ['app/ports', 'app/data', 'app/errors', 'app/user', 'app/schema', 'app/parts']
# profiles/ also holds the savepoint helpers every changing action runs under.
ALLOWED['app/profiles'] = APP_BASE + HOUSE
ALLOWED['app/inputs'] = APP_BASE + ['platform/workbook', 'dbf'] + HOUSE + ['app/profiles']
# The reference-list editors load the chart and the paragraph list from a workbook.
ALLOWED['app/reconcile'] = APP_BASE + HOUSE + ['app/profiles', 'app/inputs']
ALLOWED['app/report'] = APP_BASE + HOUSE
# The settings dialog renumbers rows and refuses an import description the
# readers would refuse; the settings file is written and signed as a report
# file is.
ALLOWED['app/settings'] = APP_BASE + HOUSE + ['app/profiles', 'app/reconcile', 'app/inputs', 'app/report']
# Start-up opens the module and ends in the period dialog when no period is
# chosen.
ALLOWED['app/desktop'] = APP_BASE + HOUSE + ['app/module', 'app/profiles']
APP = HOUSE + ['app/module', 'app/profiles', 'app/inputs', 'app/reconcile', 'app/report', 'app/settings',
               'app/desktop']

# The windows reach the engine, the DBF reader and the database client only
# through app/: the data parts hand them the platform's data sets and plain
# lists. No folder below app/ui/ includes a window.
UI_BASE = PLATFORM_BASE + ['platform/workbook', 'app/util'] + APP
ALLOWED['app/ui/common'] = UI_BASE
ALLOWED['app/ui/grid'] = UI_BASE + ['app/ui/common']
ALLOWED['app/ui/inputs'] = UI_BASE + ['app/ui/common', 'app/ui/grid']
ALLOWED['app/ui/reconcile'] = UI_BASE + ['app/ui/common', 'app/ui/grid']
ALLOWED['app/ui/report'] = UI_BASE + ['app/ui/common', 'app/ui/grid']
# The profile-settings window runs the address scans, reading and the
# reference-list editors through their windows.
ALLOWED['app/ui/profiles'] = UI_BASE + ['app/ui/common', 'app/ui/grid', 'app/ui/inputs', 'app/ui/reconcile']
UI = ['app/ui/common', 'app/ui/grid', 'app/ui/inputs', 'app/ui/reconcile', 'app/ui/report', 'app/ui/profiles',
      'app/ui/main']
ALLOWED['app/ui/main'] = UI_BASE + UI[:-1]
# The program prepares the database client's environment before anything
# starts.
ALLOWED['main'] = UI_BASE + ['platform/firebird'] + UI
ALLOWED['tools'] = PLATFORM_BASE + ['platform/workbook', 'platform/firebird', 'dbf', 'app/util'] + ENGINE + APP

# A row that names the DBF reader may include any of its folders.
for row in ALLOWED.values():
    if 'dbf' in row:
        row.extend(DBF)

# Third-party headers that only some folders may call, so that a library
# links only what it calls.
LIBRARY_HEADERS = [
    (re.compile(r'^Q|^qt'), UI + ['main'], 'Qt'),
    (re.compile(r'^ibase\.h$'), ['platform/firebird'], 'the database client'),
    (re.compile(r'^zip\.h$'), ['platform/workbook'], 'libzip'),
    (re.compile(r'^expat\.h$'), ['platform/workbook', 'app/user'], 'expat'),
    (re.compile(r'^xlsxwriter'), ['app/report'] + UI, 'libxlsxwriter'),
    (re.compile(r'^openssl/'), ['app/util'], 'OpenSSL'),
    # The profile catalogue is the one feature that downloads.
    (re.compile(r'^curl/'), ['app/settings'], 'libcurl'),
]

SOURCE_ROOTS = ['platform', 'dbf', 'sqlengine', 'app', 'main', 'tools']
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    """The layer folder a root-relative path belongs to, or None."""
    parts = path.split('/')
    if parts[0] == 'platform' and len(parts) > 2:
        return '/'.join(parts[:2])
    if parts[0] == 'sqlengine' and len(parts) > 3:
        return '/'.join(parts[:3])
    if parts[0] == 'sqlengine' and len(parts) > 2:
        return '/'.join(parts[:2])
    if parts[0] == 'app' and parts[1] == 'ui' and len(parts) > 3:
        return '/'.join(parts[:3])
    if parts[0] == 'app' and len(parts) > 2:
        return '/'.join(parts[:2])
    if parts[0] == 'dbf' and len(parts) > 2:
        return '/'.join(parts[:2])
    if parts[0] in ('app', 'dbf', 'main', 'tools') and len(parts) > 1:
        return parts[0]
    return None


def check_file(root, rel, faults):
    here = folder_of(rel)
    if here not in ALLOWED:
        faults.append('%s: folder %s is not in the layer table' % (rel, here or rel))
        return
    with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as source:
        for line_no, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            if kind == '"' and '/' in target:
                there = folder_of(target)
                if there is None or there == here or there in ALLOWED[here]:
                    continue
                faults.append('%s:%d: %s\n    %s may not include %s' % (rel, line_no, line.strip(), here, there))
            elif kind == '<':
                for pattern, folders, what in LIBRARY_HEADERS:
                    if pattern.search(target) and here not in folders:
                        faults.append('%s:%d: %s\n    %s may not call %s' % (rel, line_no, line.strip(), here, what))


# Files include one another without a circle, however roundabout: where a
# lower file needs the one that owns it, it declares the little it needs as
# an interface that the owner implements. A header and its source count as
# one unit. The knots below are the circles that stand, each a set of units
# that may reach one another, with the reason it stands; a circle that
# leaves its knot, or a knot that no longer holds a circle, is a fault, so
# the list only shrinks.
KNOWN_KNOTS = [
    # The data set and its fields are one framework, as the class library's:
    # a data set owns its fields and a field reads its value through its
    # data set's record buffer; each field class is made by the data set's
    # field factory. Splitting them would mean an interface for every call.
    ('the data set and its field classes',
     ['platform/data/dataset', 'platform/data/field', 'platform/data/binary_fields',
      'platform/data/boolean_field', 'platform/data/date_time_fields',
      'platform/data/numeric_fields', 'platform/data/string_field',
      'platform/data/data_source']),
    # An attachment starts its transactions and a transaction prepares its
    # statements, each keeping the other's handle for the calls it makes.
    ('the attachment, its transaction and its statements',
     ['platform/firebird/fb_database', 'platform/firebird/fb_transaction',
      'platform/firebird/fb_statement']),
    # The client library's entry points raise its errors, and an error reads
    # its message through those entry points.
    ('the client library and its errors', ['platform/firebird/fb_api', 'platform/firebird/fb_error']),
    # A data set's BLOB stream writes back through its data set; a table
    # component is a data set that tells the last value of its autoincrement.
    ('the engine data sets and their BLOB streams',
     ['sqlengine/sql/dataset/blob_stream', 'sqlengine/sql/dataset/data_set',
      'sqlengine/sql/dataset/last_autoinc', 'sqlengine/sql/dataset/table']),
    # The engine owns its databases and sessions; a session names its
    # database and engine: the runtime's three owners of one another.
    ('the engine, its databases and its sessions',
     ['sqlengine/sql/engine/database', 'sqlengine/sql/engine/engine',
      'sqlengine/sql/engine/session', 'sqlengine/sql/engine/session_list']),
    # A SELECT may hold a UNION and each member of a UNION is a SELECT; a
    # sub-query runs either.
    ('a SELECT and the UNION made of SELECTs',
     ['sqlengine/sql/statement/sql_select', 'sqlengine/sql/statement/sql_union',
      'sqlengine/sql/statement/sub_query_runner']),
    # The index hands its pages to their controllers, which split and join
    # them through the index's key path.
    ('the B-tree index, its pages and their controllers',
     ['sqlengine/storage/btree/btree_index', 'sqlengine/storage/btree/btree_page',
      'sqlengine/storage/btree/btree_page_controller']),
    # A page belongs to its manager, which keeps its pages in lists.
    ('the pages and their manager',
     ['sqlengine/storage/page/page', 'sqlengine/storage/page/page_manager',
      'sqlengine/storage/page/page_list']),
    # The table data checks its constraints and the constraints read the
    # table's rows.
    ('the table data and its constraints',
     ['sqlengine/storage/table/constraint_manager', 'sqlengine/storage/table/table_data']),
    # The type codes and the column types map into each other both ways.
    ('the data type codes and the column types',
     ['sqlengine/storage/value/data_types', 'sqlengine/storage/value/field_types']),
    # A value compares itself, and the comparison reads the value's kinds.
    ('the value and its comparison',
     ['sqlengine/storage/value/value_compare', 'sqlengine/storage/value/variant']),
    # The grid's delegate and its saved layout both work on the grid they
    # belong to.
    ('the data grid, its delegate and its saved layout',
     ['app/ui/grid/data_grid', 'app/ui/grid/grid_delegate', 'app/ui/grid/grid_persistence']),
]


def include_graph(root, top):
    """Unit -> the units under top it includes (a header and its source are
    one unit)."""
    graph = {}
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
        for name in filenames:
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), root)
            unit = os.path.splitext(rel)[0]
            edges = graph.setdefault(unit, set())
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as source:
                for line in source:
                    match = INCLUDE.match(line)
                    if match and match.group(1) == '"' and match.group(2).startswith(top + '/'):
                        target = os.path.splitext(match.group(2))[0]
                        if target != unit:
                            edges.add(target)
    return graph


def find_circles(graph):
    """Every circle a depth-first walk meets, each as a tuple starting at its
    smallest unit."""
    circles = set()
    state = {}  # unit -> 1 while on the path, 2 when done
    path = []

    def visit(unit):
        state[unit] = 1
        path.append(unit)
        for target in sorted(graph.get(unit, ())):
            if state.get(target) == 1:
                circle = path[path.index(target):]
                first = circle.index(min(circle))
                circles.add(tuple(circle[first:] + circle[:first]))
            elif target not in state:
                visit(target)
        path.pop()
        state[unit] = 2

    for unit in sorted(graph):
        if unit not in state:
            visit(unit)
    return circles


def check_circles(root, tops, faults, knots=KNOWN_KNOTS):
    """A fault for each circle of includes that no known knot holds, and for
    each knot (of a root checked) that holds no circle any more."""
    circles = set()
    for top in tops:
        circles |= find_circles(include_graph(root, top))
    used = set()
    for circle in sorted(circles):
        knot = next((i for i, (_, units) in enumerate(knots) if set(circle) <= set(units)), None)
        if knot is None:
            faults.append('%s\n    files include each other in a circle' % ' -> '.join(circle + (circle[0],)))
        else:
            used.add(knot)
    for i, (reason, units) in enumerate(knots):
        checked = any(unit.startswith(top + '/') for unit in units for top in tops)
        present = all(os.path.exists(os.path.join(root, unit + '.h')) or
                      os.path.exists(os.path.join(root, unit + '.cpp')) for unit in units)
        if checked and present and i not in used:
            faults.append('known circle "%s" is broken: take it off the list in %s' %
                          (reason, os.path.basename(__file__)))


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for top in SOURCE_ROOTS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(('.h', '.cpp', '.c')):
                    check_file(root, os.path.relpath(os.path.join(dirpath, name), root), faults)
    check_circles(root, SOURCE_ROOTS, faults)
    for fault in faults:
        print(fault)
    if faults:
        print('%d include(s) break the layer table in %s' % (len(faults), os.path.basename(__file__)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
