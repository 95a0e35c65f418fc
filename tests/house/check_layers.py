#!/usr/bin/env python3
"""The folders of src/ include each other one way only, in the order below:
a folder includes its own files and those of folders before it, never one
after it, so no folder reaches itself again through others. Read from the
`#include "folder/..."` lines as they stand; nothing is built.

  platform   the platform layer: includes nothing of the program
  base       the floor: messages, text, parameters, settings, the run record,
             what a command's check may use; every folder may include it
  orca       the door to the ORCA library, the session and library list
  entries    entry types and walkers, library and entry commands, regeneration
  source     export files, import, export and object lists
  build, target   the build commands; the target file and its commands
  engine     the runner: command line, script, command table, --check's
             pass, report; included by src/main.cpp alone

Each fault is named with the file and line that makes it: an arrow the order
forbids, a folder the order does not know, a circle between folders (each
arrow of it with a file that makes it), and a circle between files.

Usage: check_layers.py [--src FOLDER]   (default: the repository's src/)
       check_layers.py --self-test      (the faults above, on made-up trees)
Exit status 0 when src/ keeps the order.
"""

import argparse
import os
import re
import sys
import tempfile

# Earlier rows are lower; folders of one row do not include each other.
ORDER = [
    ["platform"],
    ["base"],
    ["orca"],
    ["entries"],
    ["source"],
    ["build", "target"],
    ["engine"],
    ["main.cpp"],  # the program's entry point, src/main.cpp
]
RANK = {folder: rank for rank, row in enumerate(ORDER) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")


def folder_of(relative):
    """The folder a file of src/ belongs to; a file at the top is its own."""
    parts = relative.split("/")
    return parts[0]


def read_includes(src):
    """{file relative to src: [(line number, included path)]} for every source."""
    includes = {}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            found = []
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match:
                        found.append((number, match.group(1)))
            includes[relative] = found
    return includes


def program_folders(src):
    return {entry for entry in os.listdir(src) if os.path.isdir(os.path.join(src, entry))}


def arrows_between_folders(includes, folders):
    """{(from, to): (file, line, included)}, the first file that makes each arrow."""
    arrows = {}
    for relative, found in includes.items():
        source = folder_of(relative)
        for number, included in found:
            target = included.split("/")[0]
            if "/" not in included or target not in folders or target == source:
                continue
            arrows.setdefault((source, target), (relative, number, included))
    return arrows


def order_faults(arrows):
    faults = []
    for (source, target), (relative, number, included) in sorted(arrows.items()):
        for folder in (source, target):
            if folder not in RANK:
                faults.append(f'src/{relative}:{number}: includes "{included}", but "{folder}" '
                              f"has no place in the order of the folders (tests/house/check_layers.py)")
                break
        else:
            if RANK[target] >= RANK[source]:
                allowed = [f for row in ORDER[:RANK[source]] for f in row]
                may = (f"may include only {', '.join(allowed)}" if allowed
                       else "includes nothing of the program")
                faults.append(f'src/{relative}:{number}: includes "{included}": {source} {may}')
    return faults


def find_circle(graph):
    """One circle of `graph` ({node: [nodes]}) as a list of nodes, first repeated; or None."""
    state = {}  # 1: on the path being walked, 2: done
    path = []

    def walk(node):
        state[node] = 1
        path.append(node)
        for next_node in graph.get(node, []):
            if state.get(next_node) == 1:
                return path[path.index(next_node):] + [next_node]
            if next_node not in state:
                circle = walk(next_node)
                if circle:
                    return circle
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            circle = walk(node)
            if circle:
                return circle
    return None


def folder_circle_fault(arrows):
    graph = {}
    for source, target in sorted(arrows):
        graph.setdefault(source, []).append(target)
    circle = find_circle(graph)
    if not circle:
        return []
    steps = []
    for source, target in zip(circle, circle[1:]):
        relative, number, included = arrows[(source, target)]
        steps.append(f'src/{relative}:{number} includes "{included}"')
    return [f"the folders include each other in a circle, {' -> '.join(circle)}: "
            + "; ".join(steps)]


def file_circle_fault(includes):
    graph = {relative: [included for _, included in found if included in includes]
             for relative, found in includes.items()}
    circle = find_circle(graph)
    if not circle:
        return []
    return ["the files include each other in a circle: "
            + " -> ".join(f"src/{relative}" for relative in circle)]


def faults_of(src):
    includes = read_includes(src)
    arrows = arrows_between_folders(includes, program_folders(src))
    return folder_circle_fault(arrows) + order_faults(arrows) + file_circle_fault(includes)


# ---- the self-test ------------------------------------------------------------------

def make_tree(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


SOUND = {
    "platform/platform.h": "#pragma once\n",
    "base/messages.h": '#pragma once\n#include "platform/platform.h"\n',
    "base/messages.cpp": '#include "base/messages.h"\n',
    "orca/calls.cpp": '#include "base/messages.h"\n#include "platform/platform.h"\n',
    "engine/cli.h": "#pragma once\n",
    "engine/cli.cpp": '#include "engine/cli.h"\n#include "orca/calls.h"\n',
    "main.cpp": '#include "engine/cli.h"\n',
}

# Each made-up fault, with the texts its report must hold.
CASES = [
    ("sound", {}, []),
    ("the floor includes the runner",
     {"base/messages.cpp": '#include "base/messages.h"\n#include "engine/cli.h"\n'},
     ["src/base/messages.cpp:2", '"engine/cli.h"', "base may include only platform",
      "circle, base -> engine -> orca -> base"]),
    ("a command folder includes the runner",
     {"orca/calls.cpp": '#include "engine/cli.h"\n'},
     ["src/orca/calls.cpp:1", "orca may include only platform, base"]),
    ("the platform layer includes the floor",
     {"platform/platform.h": '#pragma once\n#include "base/messages.h"\n'},
     ["src/platform/platform.h:2", "platform includes nothing of the program",
      "circle, base -> platform -> base", "src/base/messages.h:2"]),
    ("a folder without a place",
     {"solution/reader.cpp": '#include "base/messages.h"\n'},
     ["src/solution/reader.cpp:1", '"solution" has no place']),
    ("two folders of one row",
     {"build/a.cpp": '#include "target/b.h"\n', "target/b.h": "#pragma once\n"},
     ["src/build/a.cpp:1", "build may include only"]),
    ("two files in a circle",
     {"base/a.h": '#include "base/b.h"\n', "base/b.h": '#include "base/a.h"\n'},
     ["files include each other in a circle: src/base/a.h -> src/base/b.h -> src/base/a.h"]),
]


def self_test():
    failures = 0
    for name, changes, expected in CASES:
        with tempfile.TemporaryDirectory(prefix="check_layers_") as root:
            make_tree(root, {**SOUND, **changes})
            report = "\n".join(faults_of(root))
        missing = [text for text in expected if text not in report]
        if (not expected and report) or (expected and not report) or missing:
            failures += 1
            print(f"self-test {name}: expected {expected}, got:\n{report or '(nothing)'}")
    print(f"check_layers: {len(CASES) - failures} of {len(CASES)} self-test cases passed")
    return 0 if failures == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(os.path.dirname(__file__), "..", "..", "src"))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    faults = faults_of(os.path.normpath(args.src))
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} faults in the order of the folders")
        return 1
    print("check_layers: the folders of src/ include each other one way, "
          + " <- ".join("/".join(row) for row in ORDER))
    return 0


if __name__ == "__main__":
    sys.exit(main())
