#!/usr/bin/env python3
"""Kills tarvik (SIGKILL) at random moments while it imports into a reference
library, and checks that nothing was lost: every entry whose import had
returned holds what that import stored (or, for the import that was under
way, what it was storing), no other entry exists, and the library still
opens, exports and takes further imports.

The script imports ROUNDS rounds of ENTRIES export files into one library;
each round replaces every entry, so the dead records soon outweigh the live
ones and the library is compacted about once a round: kills land in
appends, in compactions, between them. Which imports
had returned is read from orcaref's trace, whose line for a call is written
once the call has returned.

Usage: kill_import.py --tarvik PROGRAM --orca LIBRARY [--launcher CMD]
                      [--runs N] [--seed S] [--keep]
Exit status 0 when every run kept its library whole.
"""

import argparse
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

ENTRIES = 40
ROUNDS = 8
IMPORT_LINE = re.compile(rb'^PBORCA_CompileEntryImport\("[^"]*", "(w_\d+)", 7, .* = (-?\d+)$')


def entry_name(number):
    return "w_%03d" % number


def source_text(name, round_number):
    """The entry's text in a round, telling which round stored it; about
    2.5 KB, so the library passes the size where it may be compacted."""
    padding = ("// round %d of %s\r\n" % (round_number, name)) * 120
    return "global type %s from window\r\n%send type\r\n" % (name, padding)


def export_file(name, round_number):
    return ("$PBExportHeader$%s.srw\r\n" % name + source_text(name, round_number)).encode()


def planned_imports():
    """(name, round) of every import in the order the script makes them:
    round by round, each round's files in name order."""
    return [(entry_name(n), r) for r in range(1, ROUNDS + 1) for n in range(1, ENTRIES + 1)]


def prepare(directory, orca):
    for r in range(1, ROUNDS + 1):
        round_dir = os.path.join(directory, "round%d" % r)
        os.makedirs(round_dir)
        for n in range(1, ENTRIES + 1):
            with open(os.path.join(round_dir, entry_name(n) + ".srw"), "wb") as f:
                f.write(export_file(entry_name(n), r))
    lines = ["session begin %s" % orca, "library create lib.pbl,killed at random"]
    lines += ["import round%d\\*.srw, lib.pbl" % r for r in range(1, ROUNDS + 1)]
    write_script(directory, "import.tvk", lines)


def write_script(directory, name, lines):
    with open(os.path.join(directory, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def environment(trace, variables=None):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C",
           "HOME": os.environ.get("HOME", "/tmp"), "ORCAREF_TRACE": trace}
    env.update({k: v for k, v in os.environ.items()
                if k.startswith("WINE") or k.endswith("SAN_OPTIONS")})
    env.update(variables or {})
    return env


def run_script(options, directory, script, trace, kill_after=None, variables=None):
    """Runs a script, with `variables` added to its environment; kills it
    after `kill_after` seconds when given. Returns (exit code, stdout,
    seconds taken)."""
    argv = shlex.split(options.launcher) + [options.tarvik, script]
    started = time.monotonic()
    process = subprocess.Popen(argv, cwd=directory, env=environment(trace, variables),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    if kill_after is not None:
        try:
            process.wait(timeout=kill_after)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
    out, _ = process.communicate(timeout=120)
    return process.returncode, out, time.monotonic() - started


def run_follow_up(options, directory, script, trace, variables=None):
    """run_script for a run over what a killed one left. Under a launcher
    (Wine) a process started just after a kill can end before the program
    starts, printing nothing; tarvik always prints its first line, so such
    a start is made once more, and said."""
    code, out, span = run_script(options, directory, script, trace, variables=variables)
    if code != 0 and not out and options.launcher:
        print("kill: the launcher ended with %d before tarvik printed anything; "
              "started again" % code)
        code, out, span = run_script(options, directory, script, trace, variables=variables)
    return code, out, span


def returned_imports(trace):
    """(name, result) of every import the trace shows as returned."""
    if not os.path.exists(trace):
        return []
    with open(trace, "rb") as f:
        lines = f.read().split(b"\n")[:-1]  # a last line without its end is not done
    found = []
    for line in lines:
        m = IMPORT_LINE.match(line)
        if m:
            found.append((m.group(1).decode(), int(m.group(2))))
    return found


def exported_rounds(options, directory):
    """Exports every entry of the library through tarvik and orcaref; gives
    {name: round or "damaged"}, or None when the export fails."""
    out_dir = os.path.join(directory, "exported")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    write_script(directory, "export.tvk", [
        "session begin %s" % options.orca, "export lib.pbl, , , exported"])
    code, out, _ = run_follow_up(options, directory, "export.tvk",
                                 os.path.join(directory, "export.trace"))
    if code != 0:
        return None, b"exit code %d\n" % code + out
    rounds = {}
    for file_name in sorted(os.listdir(out_dir)):
        name = file_name[:-4]
        with open(os.path.join(out_dir, file_name), "rb") as f:
            data = f.read()
        rounds[name] = next((r for r in range(1, ROUNDS + 1) if data == export_file(name, r)),
                            "damaged")
    return rounds, out


def library_created(trace):
    with open(trace, "rb") if os.path.exists(trace) else open(os.devnull, "rb") as f:
        return any(line.startswith(b"PBORCA_LibraryCreate(") and line.endswith(b" = 0")
                   for line in f.read().split(b"\n")[:-1])


def check_run(options, directory, trace):
    """Returns a list of problems, empty when the library is whole."""
    if not library_created(trace):
        # Killed while the library was being made: it is there whole, with
        # no entry, or not at all.
        if not os.path.exists(os.path.join(directory, "lib.pbl")):
            return []
        rounds, out = exported_rounds(options, directory)
        if rounds is None:
            return ["a library killed in the making does not open:\n" +
                    out.decode(errors="replace")]
        return ["a library killed in the making holds entries"] if rounds else []
    returned = returned_imports(trace)
    plan = planned_imports()
    if [name for name, _ in returned] != [name for name, _ in plan[:len(returned)]]:
        return ["the trace does not follow the script's order of imports"]
    failed = [name for name, result in returned if result != 0]
    if failed:
        return ["imports failed before the kill: %s" % ", ".join(failed)]
    if not os.path.exists(os.path.join(directory, "lib.pbl")):
        return ["the library is gone"]

    problems = []
    rounds, out = exported_rounds(options, directory)
    if rounds is None:
        return ["the library does not open after the kill:\n" + out.decode(errors="replace")]
    expected = expected_contents(len(returned))
    for name in sorted(set(rounds) | set(expected)):
        allowed = expected.get(name, {None})
        if rounds.get(name) not in allowed:
            problems.append("%s holds %s, expected one of %s" % (
                name, rounds.get(name, "nothing"), sorted(allowed, key=str)))
    return problems


def expected_contents(returned_count):
    """{name: set of rounds it may show}; None in a set: the entry may be absent."""
    plan = planned_imports()
    expected = {}
    for name, round_number in plan[:returned_count]:
        expected[name] = {round_number}
    if returned_count < len(plan):
        name, round_number = plan[returned_count]
        expected.setdefault(name, {None}).add(round_number)
    return expected


def finish_and_check(options, directory, trace):
    """Runs the whole script again over the killed library (creating it
    first when the kill came before that had returned): it must end in OK
    with every entry at its last round."""
    lines = ["session begin %s" % options.orca]
    if not os.path.exists(os.path.join(directory, "lib.pbl")):
        lines.append("library create lib.pbl,killed at random")
    lines += ["import round%d\\*.srw, lib.pbl" % r for r in range(1, ROUNDS + 1)]
    write_script(directory, "resume.tvk", lines)
    code, out, _ = run_follow_up(options, directory, "resume.tvk", trace + ".resume")
    if code != 0:
        return ["a run over the killed library failed with exit code %d:\n" % code +
                out.decode(errors="replace")]
    rounds, out = exported_rounds(options, directory)
    if rounds is None:
        return ["the library does not open after a full run:\n" + out.decode(errors="replace")]
    wrong = [name for name in rounds if rounds[name] != ROUNDS]
    if len(rounds) != ENTRIES or wrong:
        return ["after a full run %d entries, wrong: %s" % (len(rounds), ", ".join(wrong))]
    return []


def one_run(options, number, delay):
    directory = tempfile.mkdtemp(prefix="tarvik-kill-")
    trace = os.path.join(directory, "import.trace")
    try:
        prepare(directory, options.orca)
        code, out, _ = run_script(options, directory, "import.tvk", trace, kill_after=delay)
        problems = check_run(options, directory, trace)
        if not problems:
            problems = finish_and_check(options, directory, trace)
        returned = len(returned_imports(trace))
        state = "killed" if code != 0 else "finished"
        print("kill: run %2d: %s after %.3f s, %3d of %d imports returned: %s" % (
            number, state, delay, returned, len(planned_imports()),
            "library whole" if not problems else "LIBRARY DAMAGED"))
        print_problems(problems, options, directory)
        return not problems
    finally:
        if not options.keep:
            shutil.rmtree(directory, ignore_errors=True)


def print_problems(problems, options, directory):
    """Each problem of a run, indented below its line, and where the run's
    directory was kept when --keep asked for it."""
    for problem in problems:
        print("    " + problem)
    if problems and options.keep:
        print("    kept in " + directory)


def parse_fault_options(argv, description, keep_help, launcher=True):
    """The options the fault tests share: the program and library, a
    launcher (unless the test cannot run under one), runs, seed, --keep."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    if launcher:
        parser.add_argument("--launcher", default="")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help=keep_help)
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    options.orca = os.path.abspath(options.orca)
    return options


def parse_options(argv):
    return parse_fault_options(argv, "SIGKILL during imports", "keep damaged runs' directories")


def main(argv):
    options = parse_options(argv)
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    generator = random.Random(seed)
    # One run to the end gives the span within which the kills fall.
    directory = tempfile.mkdtemp(prefix="tarvik-kill-")
    try:
        prepare(directory, options.orca)
        code, out, span = run_script(options, directory, "import.tvk",
                                     os.path.join(directory, "import.trace"))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if code != 0:
        print("kill: the script fails without a kill:\n" + out.decode(errors="replace"))
        return 1
    print("kill: %d runs, seed %d, an undisturbed run takes %.3f s" % (options.runs, seed, span))
    whole = sum(one_run(options, n + 1, generator.uniform(0, span)) for n in range(options.runs))
    print("kill: %d runs, %d kept the library whole, %d damaged it" % (
        options.runs, whole, options.runs - whole))
    return 0 if whole == options.runs else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
