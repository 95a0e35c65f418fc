#!/usr/bin/env python3
"""Runs the script examples of README.md, so that each one runs as written.

A script example is a fenced block whose info string starts with "tvk":

    ```tvk          the script ends in OK with exit code 0
    ```tvk fail     the script shows a failure on purpose: its last line
                    fails, and it ends in FAIL with exit code 1
    ```tvk check    tarvik --check of the script ends as its run does (with
                    "fail": in FAIL, naming the last line), before it runs

Other fences (logs, shell commands, file contents) are not looked at.

Each example runs in a fresh copy of a folder prepared once: the fixture
(tests/readme/fixture) after its setup.tvk has made and filled the libraries
that the examples name. An example with a "session begin" line of its own
runs as it is; any other one runs in a session that a first line opens, once
with each generation of the reference library ("session begin orcaref.dll",
then "orcaref_wide.dll"), both found beside the program.

Usage:
  run_readme.py --tarvik PROGRAM [--launcher CMD] [--readme FILE] [--keep]

Exit status: 0 when every example ended as its fence says, 1 otherwise.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fixture")
DEFAULT_README = os.path.join(HERE, "..", "..", "README.md")
LIBRARIES = ("orcaref.dll", "orcaref_wide.dll")
FENCE = re.compile(r"^[ \t]*```(.*)$")
SESSION_BEGIN = re.compile(r"^[ \t]*session begin\b")
SCRIPT = "example.tvk"
TIMEOUT_SECONDS = 60


class Example:
    def __init__(self, line, words):
        self.line = line
        self.expect_fail = "fail" in words
        self.check_first = "check" in words
        self.lines = []


def read_examples(readme):
    """The script examples of `readme`, with the line their fence opens on;
    raises ValueError for a fence it does not understand."""
    examples, current, in_fence = [], None, False
    with open(readme, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            fence = FENCE.match(line)
            if not in_fence:
                if not fence:
                    continue
                in_fence = True
                words = fence.group(1).split()
                if words and words[0] == "tvk":
                    unknown = [w for w in words[1:] if w not in ("fail", "check")]
                    if unknown:
                        raise ValueError("line %d: unknown word %r after tvk" % (number, unknown[0]))
                    current = Example(number, words[1:])
            elif fence and not fence.group(1).strip():
                in_fence = False
                if current:
                    examples.append(current)
                current = None
            elif current:
                current.lines.append(line)
    if in_fence:
        raise ValueError("a fence is not closed")
    return examples


def run_script(options, work, lines, flags=()):
    """Runs `lines` as a script in `work`, with the options in `flags`: the
    exit code and the output."""
    with open(os.path.join(work, SCRIPT), "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    # Named relative to the folder it runs in, so that a launcher needs no
    # translation of the path.
    argv = shlex.split(options.launcher) + [options.tarvik] + list(flags) + [SCRIPT]
    for _ in range(2):
        done = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
        # Wine on a loaded machine now and then fails to start a process, which
        # then ends without a byte of output; tarvik itself always writes.
        if done.stdout or not options.launcher:
            break
    return done.returncode, done.stdout.replace(b"\r\n", b"\n").decode("latin-1")


def ended_as(code, output, lines, expect_fail):
    """Whether a run of `lines` ended as it should: in OK, or in FAIL with
    a message about its last line (not an earlier one)."""
    if expect_fail:
        return (code == 1 and output.endswith("\nFAIL\n")
                and "%s (%d) : " % (SCRIPT, len(lines)) in output)
    return code == 0 and output.endswith("\nOK\n")


def prepare(options, prepared):
    """Copies the fixture to `prepared` and runs its setup.tvk there: a
    problem, or None."""
    shutil.copytree(FIXTURE, prepared)
    with open(os.path.join(FIXTURE, "setup.tvk"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    code, output = run_script(options, prepared, lines)
    if not ended_as(code, output, lines, False):
        return "setup.tvk ended with exit code %d:\n%s" % (code, output)
    return None


def runs_of(example):
    """The scripts that `example` runs as: (what it is called, its lines)."""
    if any(SESSION_BEGIN.match(line) for line in example.lines):
        return [("as written", example.lines)]
    return [("with %s" % library, ["session begin " + library] + example.lines)
            for library in LIBRARIES]


def main(argv):
    parser = argparse.ArgumentParser(description="run the script examples of README.md")
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--readme", default=DEFAULT_README)
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)

    try:
        examples = read_examples(options.readme)
    except ValueError as e:
        print("readme: %s: %s" % (options.readme, e))
        return 1
    if not examples:
        print("readme: no ```tvk examples in %s" % options.readme)
        return 1

    scratch = tempfile.mkdtemp(prefix="tarvik-readme-")
    prepared = os.path.join(scratch, "prepared")
    problem = prepare(options, prepared)
    problems = [problem] if problem else []
    runs = 0
    for example in examples if not problem else []:
        for label, lines in runs_of(example):
            runs += 1
            work = os.path.join(scratch, "run-%d" % runs)
            shutil.copytree(prepared, work)
            if example.check_first:
                code, output = run_script(options, work, lines, ["--check"])
                if not ended_as(code, output, lines, example.expect_fail):
                    problems.append("the example at %s line %d, %s, checked with --check, "
                                    "should end in %s; it ended with exit code %d:\n%s" % (
                                        os.path.basename(options.readme), example.line, label,
                                        "FAIL" if example.expect_fail else "OK", code, output))
            code, output = run_script(options, work, lines)
            if not ended_as(code, output, lines, example.expect_fail):
                problems.append("the example at %s line %d, %s, should end in %s; "
                                "it ended with exit code %d:\n%s" % (
                                    os.path.basename(options.readme), example.line, label,
                                    "FAIL" if example.expect_fail else "OK", code, output))
    for problem in problems:
        print("readme: " + problem)
    print("readme: %d examples, %d runs, %d problems" % (len(examples), runs, len(problems)))
    if options.keep:
        print("readme: kept in " + scratch)
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
