#!/usr/bin/env python3
"""What TARVIK_REGENERATE=affected saves on a workspace that keeps its
libraries, and what it costs.

The workspace is bench/ws_workspace.py's (the PFC application of the shared
corpus laid out as the IDE's ws_objects, repeated --copies times under other
names), built once as a CI job's first build does (target import and
regenerateall, TARVIK_ORDER=ancestry, TARVIK_REGENERATEALL=strict); its
libraries are kept. Then, for each of three commits to copy 00 (the
corpus's own names), each changing one export file by an instance variable:

  leaf      n_cst_stack: nothing names it, nothing inherits from it
  mid       w_response: four levels down from pfc_w_master (pfc_w_master,
            w_master, pfc_w_response, w_response), 34 descendants
  root      pfc_n_base: the root of the nonvisual objects, 241 descendants

the same build runs again on the kept libraries with TARVIK_IMPORT=sync,
once with TARVIK_REGENERATE=affected (the incremental build) and once, on
the kept libraries put back, with TARVIK_REGENERATE=all (the full one):

  calls     one run of each with orcaref's trace: its
            PBORCA_CompileEntryRegenerate and PBORCA_LibraryEntryExport
            calls, those made after the import (by regenerateall) apart
  time      wall and processor time (user and system of tarvik with
            orcaref in it), the best of --repeat runs without the trace
  memory    the largest resident set of those runs (wait4's ru_maxrss)
  exports   every library of both results exported (one export line each,
            TARVIK_EXPORT_DIRECTORY=make): the two trees must be the same,
            byte for byte, or the script says so and exits with 1

The closure's own cost is counted in instructions, which the machine's load
does not move: the root commit's incremental run under callgrind, at
--copies and at --small-copies, the inclusive instructions of the functions
that are the closure's and nothing else's: note_entry_read (what the import
does only under affected for every source it read: the wide source made
UTF-8, distinct_words's scan, its ancestor), and first_pass_over_affected
less what it calls that the full regenerateall also does (list_every_entry,
and regenerate_first_time for each entry): the index (mention_index,
note_source), the walk (affected_entries), the ordering of what it chose.

Usage:
  bench/regenerate_affected.py --tarvik build/bin/tarvik \\
      --orca build/bin/liborcaref_wide.so --wide \\
      [--copies 16] [--small-copies 8] [--repeat 3] [--corpus DIR] [--no-callgrind]

Without the corpus the script says so and exits with 77; without valgrind
it leaves the closure's instructions out.
"""

import argparse
import filecmp
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

import ws_workspace as wsw
from ws_workspace import ws  # tests/corpus/ws_objects_build.py
from target_build import SKIPPED, TARGET, application_folder, default_corpus  # noqa: E402

COMMITS = [("leaf", "n_cst_stack"), ("mid", "w_response"), ("root", "pfc_n_base")]
EXPORT = "PBORCA_LibraryEntryExport("
CHANGE = b"integer ii_bench_change\r\n"
CLOSURE_FUNCTIONS = ["distinct_words", "mention_index", "note_source", "affected_entries",
                     "first_pass_over_affected", "list_every_entry", "regenerate_first_time",
                     "note_entry_read"]


def environment(args):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TARVIK_") and k != "ORCAREF_TRACE"}
    env.update(ORCA=os.path.abspath(args.orca), LANG="C")
    return env


def write_script(root, lines):
    with open(os.path.join(root, "build.tvk"), "w", newline="\r\n") as f:
        f.write("\n".join(["session begin %%ORCA%%"] + lines + [""]))


def measured(args, root, lines, options, launcher=()):
    """Runs the script; gives wall time, processor time, the largest
    resident set in KiB, and the output. The run must end in OK."""
    write_script(root, lines)
    argv = list(launcher) + shlex.split(args.launcher) + [os.path.abspath(args.tarvik)] + \
        ["-D" + o for o in options] + ["build.tvk"]
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=root, env=environment(args),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    output = output.replace(b"\r\n", b"\n").decode("latin-1")
    if child.returncode != 0 or not output.endswith("\nOK\n"):
        sys.exit("regenerate_affected: tarvik ended with %d:\n%s" % (child.returncode,
                                                                    output[-3000:]))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, output


# ---------------------------------------------------------------- the workspace


def lay_out(args, corpus, root, copies):
    """The workspace of `copies` copies; gives its values and files."""
    return ws.lay_out_workspace(corpus, root, args.wide, wsw.copies_of(corpus, copies),
                                pbd=args.pbd or None)


def libraries(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names
                  if n.lower().endswith(".pbl")]
    return sorted(found)


def keep(root, kept):
    for path in libraries(root):
        os.makedirs(os.path.dirname(os.path.join(kept, path)), exist_ok=True)
        shutil.copyfile(os.path.join(root, path), os.path.join(kept, path))


def put_back(root, kept):
    """The libraries as the full build left them, no pending file."""
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(".tarvik-pending"):
                os.remove(os.path.join(folder, name))
    for path in libraries(kept):
        shutil.copyfile(os.path.join(kept, path), os.path.join(root, path))


def build_kept(args, root, kept):
    wsw.fresh_libraries(root)
    wall, cpu, rss, _ = measured(args, root, ws.build_lines(), wsw.CI_OPTIONS)
    keep(root, kept)
    return wall, cpu


def source_of(root, files, name):
    """The export file of copy 00's object `name`."""
    for value, names in files.items():
        if re.match(r"c\d\d\\", value):
            continue
        for file in names:
            if os.path.splitext(file)[0].lower() == name:
                return os.path.join(ws.ws_folder(root, value), file)
    sys.exit("regenerate_affected: no %s in the workspace" % name)


def changed_text(data):
    """The source with one more instance variable: in its variables block
    when it has one, else in a block of its own after its type."""
    newline = b"\r\n" if b"\r\n" in data else b"\n"
    change = CHANGE.replace(b"\r\n", newline)
    block = re.search(rb"(?im)^type variables" + re.escape(newline), data)
    if block:
        return data[:block.end()] + change + data[block.end():]
    end = re.search(rb"(?im)^end type" + re.escape(newline), data)
    at = end.end()
    return data[:at] + b"type variables" + newline + change + b"end variables" + newline + \
        data[at:]


# ---------------------------------------------------------------- the runs


def incremental_options(scope):
    return wsw.CI_OPTIONS + ["TARVIK_IMPORT=sync", "TARVIK_REGENERATE=" + scope]


def traced(args, root, options, lines):
    code, output, calls = ws.run(args, root, lines, options)
    if not ws.ended_ok(code, output):
        sys.exit("regenerate_affected: tarvik ended with %d:\n%s" % (code, output[-3000:]))
    return output, calls


def counted(args, root, kept, scope):
    """The calls of one traced run of the incremental build with `scope`,
    and those of its import alone."""
    put_back(root, kept)
    output, calls = traced(args, root, incremental_options(scope), ws.build_lines())
    result = {"regenerate": ws.calls_to(calls, ws.REGENERATE), "export": ws.calls_to(calls, EXPORT),
              "chose": [line for line in output.splitlines() if line.startswith("affected: ")]}
    return result, output


def import_exports(args, root, kept, scope):
    put_back(root, kept)
    _, calls = traced(args, root, incremental_options(scope), ws.build_lines(regenerate=False))
    return ws.calls_to(calls, EXPORT)


def export_tree(args, root, values, into):
    shutil.rmtree(os.path.join(root, into), ignore_errors=True)
    code, output, _ = ws.run(args, root, ws.export_lines(values, into + "\\ws_objects"),
                             ["TARVIK_EXPORT_DIRECTORY=make"])
    if not ws.ended_ok(code, output):
        sys.exit("regenerate_affected: the export ended with %d:\n%s" % (code, output[-3000:]))
    return os.path.join(root, into)


def differences(left, right):
    """The files that are not the same in the two trees."""
    found = []
    compared = filecmp.dircmp(left, right)
    stack = [("", compared)]
    while stack:
        path, node = stack.pop()
        found += [os.path.join(path, n) for n in node.left_only + node.right_only +
                  node.funny_files]
        _, mismatch, errors = filecmp.cmpfiles(node.left, node.right, node.common_files,
                                               shallow=False)
        found += [os.path.join(path, n) for n in mismatch + errors]
        stack += [(os.path.join(path, name), sub) for name, sub in node.subdirs.items()]
    return sorted(found)


def timed(args, root, kept, scope):
    runs = []
    for _ in range(args.repeat):
        put_back(root, kept)
        runs.append(measured(args, root, ws.build_lines(), incremental_options(scope)))
    return (min(r[0] for r in runs), min(r[1] for r in runs), max(r[2] for r in runs))


def measure_commit(args, root, kept, values, path):
    with open(path, "rb") as f:
        original = f.read()
    with open(path, "wb") as f:
        f.write(changed_text(original))
    figures, trees = {}, {}
    for scope in ("affected", "all"):
        figures[scope], _ = counted(args, root, kept, scope)
        trees[scope] = export_tree(args, root, values, "exported_" + scope)
        figures[scope]["import export"] = import_exports(args, root, kept, scope)
        figures[scope]["time"] = timed(args, root, kept, scope)
    figures["differences"] = differences(trees["affected"], trees["all"])
    figures["exported"] = sum(len(names) for _, _, names in os.walk(trees["all"]))
    with open(path, "wb") as f:
        f.write(original)
    return figures


# ---------------------------------------------------------------- the closure's instructions


def inclusive_instructions(annotated, names=CLOSURE_FUNCTIONS):
    """Function name (of `names`) -> inclusive instructions, from
    callgrind_annotate's --inclusive=yes output (every clone and every call
    summed)."""
    found = {}
    for line in annotated.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(?:[^\s:]+:)?(.*)$", line)
        if not m:
            continue
        count, symbol = int(m.group(1).replace(",", "")), m.group(2)
        for name in names:
            if re.match(r"(\(anonymous namespace\)::)?%s(\[abi:cxx11\])?\(" % name, symbol):
                if "{lambda" not in symbol and "[clone" not in symbol:
                    found[name] = found.get(name, 0) + count
    return found


def closure_instructions(args, root, kept, files):
    """The root commit's incremental run under callgrind: the closure's
    inclusive instructions, by part."""
    path = source_of(root, files, COMMITS[-1][1])
    with open(path, "rb") as f:
        original = f.read()
    with open(path, "wb") as f:
        f.write(changed_text(original))
    put_back(root, kept)
    out = os.path.join(root, "callgrind.out")
    measured(args, root, ws.build_lines(), incremental_options("affected"),
             launcher=["valgrind", "-q", "--tool=callgrind", "--callgrind-out-file=" + out])
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                out], stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    total = re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", annotated)
    with open(path, "wb") as f:
        f.write(original)
    parts = inclusive_instructions(annotated)
    parts["total"] = int(total.group(1).replace(",", "")) if total else 0
    parts["closure"] = (parts.get("note_entry_read", 0) + parts.get("first_pass_over_affected", 0)
                        - parts.get("list_every_entry", 0)
                        - parts.get("regenerate_first_time", 0))
    return parts


# ---------------------------------------------------------------- the report


def report_commit(label, name, figures):
    affected, full = figures["affected"], figures["all"]
    print("\n%s commit: %s (%s)" % (label, name, "; ".join(affected["chose"])))
    print("| | regenerate calls | export calls (by regenerateall) | wall | processor | "
          "peak memory |")
    print("|---|---:|---:|---:|---:|---:|")
    for scope, f in (("affected", affected), ("all", full)):
        print("| %s | %d | %d (%d) | %.2f s | %.2f s | %d MiB |" % (
            scope, f["regenerate"], f["export"], f["export"] - f["import export"],
            f["time"][0], f["time"][1], f["time"][2] // 1024))
    print("affected over all: regenerate calls %.3f, wall %.2f, processor %.2f, memory %.2f"
          % (affected["regenerate"] / full["regenerate"], affected["time"][0] / full["time"][0],
             affected["time"][1] / full["time"][1], affected["time"][2] / full["time"][2]))
    if figures["differences"]:
        print("EXPORTS DIFFER: %d files, the first: %s" % (len(figures["differences"]),
                                                           figures["differences"][:10]))
    else:
        print("exports identical: %d files" % figures["exported"])


def report_closure(small, full):
    print("\nthe closure's instructions (root commit, incremental run, callgrind):")
    print("| objects | note_entry_read (import) | of it distinct_words | mention_index | "
          "note_source | affected_entries | closure's part of regenerateall | closure | "
          "whole run | closure's share |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for objects, parts in (small, full):
        figures = [parts.get(k, 0) for k in ("note_entry_read", "distinct_words",
                                             "mention_index", "note_source",
                                             "affected_entries")]
        figures += [parts["closure"] - parts.get("note_entry_read", 0), parts["closure"],
                    parts["total"]]
        print("| %d | %s | %.1f %% |" % (objects, " | ".join("{:,}".format(f) for f in figures),
                                         100.0 * parts["closure"] / parts["total"]))
    print("closure at %d objects over %d: %.2f (at most 2.4)" % (
        full[0], small[0], full[1]["closure"] / small[1]["closure"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--wide", action="store_true",
                        help="--orca is the wide generation: UTF-8 export files")
    parser.add_argument("--copies", type=int, default=16)
    parser.add_argument("--small-copies", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--pbd", default=ws.VENDOR_PBD)
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()
    corpus = application_folder(os.path.abspath(args.corpus))
    if corpus is None:
        print("regenerate_affected: skipped, no %s in %s" % (TARGET, os.path.abspath(args.corpus)))
        return SKIPPED
    print("load average before: %.1f" % wsw.load())
    small = None
    if not args.no_callgrind and not shutil.which("valgrind"):
        print("no valgrind: the closure's instructions are not counted")
        args.no_callgrind = True
    if not args.no_callgrind:
        with tempfile.TemporaryDirectory(prefix="tarvik_affected_small_") as scratch:
            root, kept = os.path.join(scratch, "ws"), os.path.join(scratch, "kept")
            _, files = lay_out(args, corpus, root, args.small_copies)
            build_kept(args, root, kept)
            small = (sum(len(f) for f in files.values()),
                     closure_instructions(args, root, kept, files))
    failed = False
    with tempfile.TemporaryDirectory(prefix="tarvik_affected_") as scratch:
        root, kept = os.path.join(scratch, "ws"), os.path.join(scratch, "kept")
        values, files = lay_out(args, corpus, root, args.copies)
        objects = sum(len(f) for f in files.values())
        build = build_kept(args, root, kept)
        print("workspace: %d objects in %d library folders; full build %.2f s wall, %.2f s "
              "processor" % ((objects, len(values)) + build))
        for label, name in COMMITS:
            figures = measure_commit(args, root, kept, values, source_of(root, files, name))
            report_commit(label, name, figures)
            failed = failed or bool(figures["differences"])
            sys.stdout.flush()
        if small:
            report_closure(small, (objects, closure_instructions(args, root, kept, files)))
    print("load average after: %.1f" % wsw.load())
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
