#!/usr/bin/env python3
"""Writes cmake/hot_functions.txt: the functions a statement runs, most shared first.

A statement's fixed cost is mostly its first touch of code: a point select
runs some five hundred of our functions, which the linker would otherwise
scatter over the whole text segment (two hundred pages for one select). The
release link places the functions listed here side by side, so the code a
statement needs comes in a few pages and cache lines are filled by
neighbours that run too.

The list comes from the engine's own statements in the SQL workload bench,
run under callgrind (needs valgrind): every function of the bench binary
that runs inside a timed read, by the instructions it executes. Rebuild the
release tree and run this again after large changes to the statement path;
a listed function that no longer exists is ignored by the linker, and a new
one simply lands outside the group.

Usage: scripts/order_hot_functions.py BUILD/bench/engine/sql_workload_bench
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# Short statements, whose time is mostly their fixed cost; a long scan runs
# its few loops warm whatever their place.
SHAPES = ["point", "idx-point", "idx-first", "idx-range", "idx-in", "join2", "many4"]
POSITION = re.compile(r"^[-+*0-9]")
NAMED = re.compile(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$")


def self_costs(profile, binary):
    """Instructions executed per mangled function of `binary` in a callgrind
    profile (self cost only: the cost line after a call is the callee's)."""
    costs = collections.Counter()
    names = {"ob": {}, "fn": {}}
    current_object = current_function = None
    after_call = False
    with open(profile, errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            named = NAMED.match(line)
            if named:
                called, kind, number, name = named.groups()
                if name:
                    names[kind][number] = name
                if not called:
                    if kind == "ob":
                        current_object = names["ob"].get(number)
                    else:
                        current_function = names["fn"].get(number)
                continue
            if line.startswith("calls="):
                after_call = True
                continue
            if POSITION.match(line) and current_function:
                if not after_call and current_object and os.path.realpath(current_object) == binary:
                    costs[current_function] += int(line.split()[-1])
                after_call = False
    return costs


def profile_shape(binary, shape, folder):
    out = os.path.join(folder, shape + ".out")
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--collect-atstart=no",
                    "--toggle-collect=*EngineRead*", "--callgrind-out-file=" + out, binary,
                    "--big-rows", "1000", "--general-only", "1", "--runs", "1", "--shape", shape],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return self_costs(out, binary)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.realpath(sys.argv[1])
    total = collections.Counter()
    shapes = collections.Counter()
    with tempfile.TemporaryDirectory() as folder:
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
            for costs in pool.map(lambda shape: profile_shape(binary, shape, folder), SHAPES):
                total.update(costs)
                shapes.update(costs.keys())
    # What every statement runs comes first and together, then what fewer
    # shapes share; the hotter first among equals. Only C++ (mangled) names:
    # main and the like need no place.
    functions = sorted((name for name in total if name.startswith("_Z")),
                       key=lambda name: (-shapes[name], -total[name], name))
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "hot_functions.txt")
    with open(target, "w") as listing:
        listing.writelines(name + "\n" for name in functions)
    print(f"{len(functions)} functions written to {os.path.normpath(target)}")


if __name__ == "__main__":
    main()
