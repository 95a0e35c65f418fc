#!/usr/bin/env python3
"""Kills tarvik (SIGKILL) at random moments while an incremental build
(TARVIK_IMPORT=sync, TARVIK_REGENERATE=affected) imports a commit into kept
libraries and regenerates what it affects, then runs the same build again
with nothing new, and checks that no change was forgotten: unless the killed
run's regenerateall had regenerated the whole closure of the commit, the
second run regenerates at least that closure.

The closure is computed here from the fixture's own table of mentions (which
entry's source names which), not from the sources: every entry the commit
changed or deleted, then every entry that names an affected one, again and
again. Which entries were regenerated is read from orcaref's trace
(ORCAREF_TRACE), one PBORCA_CompileEntryRegenerate line per call, written
once the call has returned.

Usage: kill_affected.py --tarvik PROGRAM --orca LIBRARY [--launcher CMD]
                        [--runs N] [--seed S] [--keep]
Exit status 0 when no run lost a change.
"""

import itertools
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from kill_import import (environment, parse_fault_options, print_problems, run_follow_up,
                         write_script)

ENTRIES = 30
# Which entries each entry names besides its ancestor: a fixed table, so
# that the closure below is known without reading a source.
MENTIONS = {
    2: [1], 4: [3], 5: [4, 9], 6: [2], 7: [11], 8: [7], 9: [8], 10: [21],
    12: [11, 1], 13: [20], 14: [13], 15: [30], 16: [17], 18: [16], 19: [18],
    22: [3], 23: [22], 24: [25], 25: [24], 26: [10], 27: [28], 29: [27],
}
ANCESTORS = {3: 1, 11: 1, 21: 20}  # entry: its ancestor, named on its first line
CHANGED = [3, 11, 20]              # the commit changes their sources
DELETED = [17]                     # and removes this one from the PBG
FULL = {"TARVIK_IMPORT": "sync"}
INCREMENTAL = {"TARVIK_IMPORT": "sync", "TARVIK_REGENERATE": "affected"}
REGENERATE_LINE = re.compile(rb'^PBORCA_CompileEntryRegenerate\("[^"]*", "(n_\d+)", 6, .* = 0$')


def entry_name(number):
    return "n_%03d" % number


def names_of(number):
    """The entries whose names the source of `number` holds."""
    named = list(MENTIONS.get(number, []))
    if number in ANCESTORS:
        named.append(ANCESTORS[number])
    return named


def export_file(number, version):
    """The export file of an entry in one version; the versions differ in a
    comment only, so the mentions stay. About 2 KB, so that imports and
    regenerations take a part of the run worth killing in."""
    name = entry_name(number)
    ancestor = entry_name(ANCESTORS[number]) if number in ANCESTORS else "nonvisualobject"
    mentions = "".join("// calls %s\r\n" % entry_name(n) for n in MENTIONS.get(number, []))
    padding = ("// version %d of %s, kept long\r\n" % (version, name)) * 60
    return ("$PBExportHeader$%s.sru\r\nglobal type %s from %s\r\nend type\r\n%s%s" % (
        name, name, ancestor, mentions, padding)).encode()


def closure():
    """The entries the commit reaches, by name: the changed ones and every
    remaining entry that names an affected one, until nothing is added."""
    affected = set(CHANGED) | set(DELETED)
    grown = True
    while grown:
        grown = False
        for number in range(1, ENTRIES + 1):
            if number in affected or number in DELETED:
                continue
            if affected & set(names_of(number)):
                affected.add(number)
                grown = True
    return {entry_name(n) for n in affected - set(DELETED)}


def write_sources(directory, version, numbers):
    for number in numbers:
        with open(os.path.join(directory, entry_name(number) + ".sru"), "wb") as f:
            f.write(export_file(number, version))
    lines = ["@begin Objects"]
    lines += ['"%s.sru" "a.pbl";' % entry_name(n) for n in numbers]
    lines.append("@end;")
    with open(os.path.join(directory, "a.pbg"), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def build_lines(options):
    return ["session begin %s" % options.orca, "set liblist begin", "a.pbl", "set liblist end",
            "import pbg2pbl a.pbg, .", "regenerateall"]


def make_template(options, template):
    """a.pbl built in full from the first version of every entry, with
    nothing pending."""
    write_sources(template, 1, range(1, ENTRIES + 1))
    write_script(template, "make.tvk", [
        "session begin %s" % options.orca, "library create a.pbl,kept between builds"] +
        build_lines(options)[1:])
    code, out, _ = run_follow_up(options, template, "make.tvk",
                                 os.path.join(template, "make.trace"), FULL)
    if code != 0 or os.path.exists(os.path.join(template, "a.pbl.tarvik-pending")):
        raise SystemExit("kill: the library cannot be made:\n" + out.decode(errors="replace"))


def prepare(options, template, directory):
    """The kept library and the commit: CHANGED in a second version,
    DELETED gone from the PBG and the folder."""
    shutil.copy(os.path.join(template, "a.pbl"), directory)
    kept = [n for n in range(1, ENTRIES + 1) if n not in DELETED]
    write_sources(directory, 1, kept)
    for number in CHANGED:
        with open(os.path.join(directory, entry_name(number) + ".sru"), "wb") as f:
            f.write(export_file(number, 2))
    write_script(directory, "build.tvk", build_lines(options))


def regenerated(trace):
    """The entries the trace shows regenerated."""
    if not os.path.exists(trace):
        return set()
    with open(trace, "rb") as f:
        lines = f.read().split(b"\n")[:-1]  # a last line without its end is not done
    return {m.group(1).decode() for m in map(REGENERATE_LINE.match, lines) if m}


def check_run(options, directory, killed_trace):
    """A list of problems, empty when the second run regenerated all it owed."""
    wanted = closure()
    done_before = regenerated(killed_trace)
    trace = os.path.join(directory, "again.trace")
    code, out, _ = run_follow_up(options, directory, "build.tvk", trace, INCREMENTAL)
    if code != 0:
        return ["the run after the kill failed with exit code %d:\n" % code +
                out.decode(errors="replace")]
    done = regenerated(trace)
    if wanted <= done:
        return []
    if not done and wanted <= done_before:
        return []  # the killed run's regenerateall had ended well
    return ["the run after the kill regenerated %s; the closure %s misses %s" % (
        sorted(done), sorted(wanted), sorted(wanted - done))]


def trace_size(trace):
    try:
        return os.path.getsize(trace)
    except OSError:
        return 0


def run_killed_at(options, directory, trace, size):
    """Runs the build and kills it once its trace has grown to `size`
    bytes: a moment among its calls that the time a process takes to start
    (long and uneven under Wine) does not shift. Gives its exit code."""
    argv = shlex.split(options.launcher) + [options.tarvik, "build.tvk"]
    process = subprocess.Popen(argv, cwd=directory, env=environment(trace, INCREMENTAL),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 60
    while process.poll() is None and time.monotonic() < deadline:
        if trace_size(trace) >= size:
            os.killpg(process.pid, signal.SIGKILL)
            break
        time.sleep(0.0002)
    return process.wait(timeout=120)


def one_run(options, template, number, size):
    directory = tempfile.mkdtemp(prefix="tarvik-kill-affected-")
    trace = os.path.join(directory, "build.trace")
    try:
        prepare(options, template, directory)
        code = run_killed_at(options, directory, trace, size)
        pending = os.path.exists(os.path.join(directory, "a.pbl.tarvik-pending"))
        problems = check_run(options, directory, trace)
        state = "killed" if code != 0 else "finished"
        print("kill: run %2d: %s at %5d trace bytes, %2d regenerated, %s: %s" % (
            number, state, size, len(regenerated(trace)),
            "changes pending" if pending else "nothing pending",
            "nothing lost" if not problems else "CHANGE LOST"))
        print_problems(problems, options, directory)
        return not problems
    finally:
        if not options.keep:
            shutil.rmtree(directory, ignore_errors=True)


def main(argv):
    options = parse_fault_options(argv, "SIGKILL during an incremental build",
                                  "keep the directories of runs that lost a change")
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    generator = random.Random(seed)
    template = tempfile.mkdtemp(prefix="tarvik-kill-affected-")
    try:
        make_template(options, template)
        # One run to the end, in a folder whose path is as long as the
        # killed runs' (the trace holds it), gives the calls among which the
        # kills fall, and shows that it regenerates the closure and no more.
        directory = tempfile.mkdtemp(prefix="tarvik-kill-affected-")
        prepare(options, template, directory)
        trace = os.path.join(directory, "build.trace")
        code, out, span = run_follow_up(options, directory, "build.tvk", trace, INCREMENTAL)
        done = regenerated(trace)
        with open(trace, "rb") as f:
            lines = f.read().split(b"\n")[:-1]
        shutil.rmtree(directory, ignore_errors=True)
        if code != 0 or done != closure():
            print("kill: the build does not regenerate the closure %s without a kill:\n%s" % (
                sorted(closure()), out.decode(errors="replace")))
            return 1
        # Each kill falls once the trace holds a call chosen at random
        # after the one that sets the list: among the imports, the
        # regenerations, or at the very end.
        listed = next(n for n, line in enumerate(lines)
                      if line.startswith(b"PBORCA_SessionSetLibraryList"))
        ends = list(itertools.accumulate(len(line) + 1 for line in lines))[listed + 1:]
        print("kill: %d runs, seed %d, an undisturbed build takes %.3f s, makes %d calls after "
              "setting the list and regenerates %d of %d entries" % (
                  options.runs, seed, span, len(ends), len(closure()), ENTRIES - 1))
        whole = sum(one_run(options, template, n + 1, generator.choice(ends))
                    for n in range(options.runs))
    finally:
        shutil.rmtree(template, ignore_errors=True)
    print("kill: %d runs, %d lost nothing, %d lost a change" % (
        options.runs, whole, options.runs - whole))
    return 0 if whole == options.runs else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
