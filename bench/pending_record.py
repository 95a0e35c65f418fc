#!/usr/bin/env python3
"""What keeping the record of pending changes (LIBRARY.tarvik-pending, under
TARVIK_REGENERATE=affected) costs a large first import.

--objects new objects (small nonvisual objects, about a kilobyte of export
file each) are imported into one fresh library through a PBG file, once
without TARVIK_REGENERATE and once with TARVIK_REGENERATE=affected, then the
same with twice the objects. No regenerateall follows: the record is left
as the import wrote it, one line per object.

  time      processor time (user and system of tarvik with orcaref in it,
            from wait4), the best of --repeat runs, and the wall time of
            that run; a machine busy with other work moves the processor
            time less. The runs with and without affected take turns.
  record    one more run with affected under strace (unless --no-strace):
            the renames onto the record's name and the bytes written to the
            record and to the temporary files written aside for it, against
            the size of the record that is left
  instructions  with --callgrind N, one run of each kind at N objects
            under callgrind (repeatable where processor time is not): the
            whole run's instructions, and the inclusive ones of what only
            affected does for each object (note_entry_changing, the record;
            note_entry_read, the closure's reading of the source; of it
            distinct_words, the source's word scan)

The figures to read: affected over the plain import at --objects (the
record's whole cost, with the closure's reading of every source), and
affected at twice the objects over affected at --objects (linear would be
2).

Usage:
  bench/pending_record.py --tarvik build/bin/tarvik --orca build/bin/liborcaref.so \\
      [--objects 6000] [--repeat 5] [--no-strace] [--launcher CMD] [--callgrind 2000]
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from regenerate_affected import inclusive_instructions  # the same callgrind reading

PENDING = "a.pbl.tarvik-pending"
# strace -y names the file behind each descriptor: write(3</dir/file>, ..., n) = n
WRITE_LINE = re.compile(r'^(?:\d+ +)?write\(\d+<([^>]*)>, .* = (\d+)$')
RENAME_LINE = re.compile(r'^(?:\d+ +)?rename(?:at2?)?\(.*\) = 0$')


def entry_name(number):
    return "n_bench_%05d" % number


def export_file(number):
    name = entry_name(number)
    body = "".join("// line %d of %s, as a short object has its own code\r\n" % (n, name)
                   for n in range(16))
    return ("$PBExportHeader$%s.sru\r\nglobal type %s from nonvisualobject\r\nend type\r\n%s" % (
        name, name, body)).encode()


def lay_out(folder, objects):
    os.makedirs(folder)
    lines = ["@begin Objects"]
    for number in range(1, objects + 1):
        with open(os.path.join(folder, entry_name(number) + ".sru"), "wb") as f:
            f.write(export_file(number))
        lines.append('"%s.sru" "a.pbl";' % entry_name(number))
    lines.append("@end;")
    with open(os.path.join(folder, "a.pbg"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "import.tvk"), "w", newline="\r\n") as f:
        f.write("session begin %%ORCA%%\nlibrary create a.pbl,bench\nset liblist begin\na.pbl\n"
                "set liblist end\nimport pbg2pbl a.pbg, .\n")


def fresh(folder):
    for name in ("a.pbl", PENDING):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))


def environment(args, affected):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TARVIK_") and k != "ORCAREF_TRACE"}
    env.update(ORCA=os.path.abspath(args.orca), LANG="C")
    if affected:
        env["TARVIK_REGENERATE"] = "affected"
    return env


def run(args, folder, affected, launcher=()):
    """One import into a fresh library; gives its wall and processor time."""
    fresh(folder)
    argv = list(launcher) + shlex.split(args.launcher) + [os.path.abspath(args.tarvik),
                                                          "import.tvk"]
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=folder, env=environment(args, affected),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    text = output.replace(b"\r\n", b"\n").decode("latin-1")
    if code != 0 or not text.endswith("\nOK\n"):
        sys.exit("pending_record: tarvik ended with %d:\n%s" % (code, text[-3000:]))
    return wall, usage.ru_utime + usage.ru_stime


def best(args, folder):
    """The best run of each kind, the two kinds taken in turn so that a
    change in the machine's load falls on both."""
    runs = {False: [], True: []}
    for _ in range(args.repeat):
        for affected in (False, True):
            runs[affected].append(run(args, folder, affected))
    return {affected: min(r, key=lambda t: t[1]) for affected, r in runs.items()}


def record_traffic(args, folder):
    """The renames onto the record and the bytes written to it or aside for
    it, in one run with affected under strace; and the record's size."""
    log = os.path.join(folder, "strace.log")
    run(args, folder, True, ["strace", "-f", "-y", "-qq", "-o", log,
                             "-e", "trace=write,rename,renameat,renameat2"])
    renames = written = 0
    with open(log, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if RENAME_LINE.match(line) and PENDING in line:
                renames += 1
                continue
            m = WRITE_LINE.match(line)
            if m and (m.group(1).endswith(PENDING) or m.group(1).endswith(".tmp~")):
                written += int(m.group(2))
    os.remove(log)
    return renames, written, os.path.getsize(os.path.join(folder, PENDING))


AFFECTED_FUNCTIONS = ["note_entry_changing", "note_entry_read", "distinct_words"]


def instructions(args, folder, affected):
    """One run under callgrind: the whole run's instructions, and the
    inclusive ones of AFFECTED_FUNCTIONS."""
    out = os.path.join(folder, "callgrind.out")
    run(args, folder, affected, ["valgrind", "-q", "--tool=callgrind",
                                 "--callgrind-out-file=" + out])
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                               stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    os.remove(out)
    parts = inclusive_instructions(annotated, AFFECTED_FUNCTIONS)
    total = re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", annotated)
    parts["total"] = int(total.group(1).replace(",", "")) if total else 0
    return parts


def count_instructions(args, scratch):
    folder = os.path.join(scratch, "callgrind")
    lay_out(folder, args.callgrind)
    plain, affected = instructions(args, folder, False), instructions(args, folder, True)
    shutil.rmtree(folder)
    print("%6d objects, instructions: plain %s, affected %s (%.2f), %s" % (
        args.callgrind, format(plain["total"], ","), format(affected["total"], ","),
        affected["total"] / plain["total"],
        ", ".join("%s %s" % (name, format(affected.get(name, 0), ","))
                  for name in AFFECTED_FUNCTIONS)))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--objects", type=int, default=6000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--no-strace", action="store_true")
    parser.add_argument("--callgrind", type=int, default=0, metavar="N",
                        help="also count instructions at N objects under callgrind "
                        "(only that with --repeat 0)")
    args = parser.parse_args()
    if args.callgrind and not shutil.which("valgrind"):
        print("no valgrind: the instructions are not counted")
        args.callgrind = 0
    if not args.no_strace and not shutil.which("strace"):
        print("no strace: the record's writes are not counted")
        args.no_strace = True
    print("load average before: %.1f" % os.getloadavg()[0])
    times = {}
    with tempfile.TemporaryDirectory(prefix="tarvik_pending_") as scratch:
        if args.callgrind:
            count_instructions(args, scratch)
        if args.repeat < 1:
            return 0
        for objects in (args.objects, 2 * args.objects):
            folder = os.path.join(scratch, str(objects))
            lay_out(folder, objects)
            for affected, (wall, cpu) in sorted(best(args, folder).items()):
                times[objects, affected] = cpu
                print("%6d objects, %-8s: %6.2f s wall, %6.2f s processor" % (
                    objects, "affected" if affected else "plain", wall, cpu))
                sys.stdout.flush()
            if not args.no_strace:
                renames, written, size = record_traffic(args, folder)
                print("%6d objects, record: %d renames, %d bytes written for a record of %d "
                      "bytes" % (objects, renames, written, size))
            shutil.rmtree(folder)
    small, large = args.objects, 2 * args.objects
    print("affected over plain: %.2f at %d objects, %.2f at %d" % (
        times[small, True] / times[small, False], small,
        times[large, True] / times[large, False], large))
    print("twice the objects: plain %.2f, affected %.2f" % (
        times[large, False] / times[small, False], times[large, True] / times[small, True]))
    print("load average after: %.1f" % os.getloadavg()[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
