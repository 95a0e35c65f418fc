#!/usr/bin/env python3
"""Runs the script examples of README.md and docs/*.md, so that each one runs
as written, runs the README's CI job as a user would, and checks that every
relative link of those files leads somewhere.

A script example is a fenced block whose info string starts with "tvk":

    ```tvk          the script ends in OK with exit code 0
    ```tvk fail     the script shows a failure on purpose: its last line
                    fails, and it ends in FAIL with exit code 1
    ```tvk check    tarvik --check of the script ends as its run does (with
                    "fail": in FAIL, naming the last line), before it runs

Each example runs in a fresh copy of a folder prepared once: the fixture
(tests/readme/fixture) after its setup.tvk has made and filled the libraries
that the examples name. An example with a "session begin" line of its own
runs as it is; any other one runs in a session that a first line opens, once
with each generation of the reference library ("session begin orcaref.dll",
then "orcaref_wide.dll"), both found beside the program.

A CI job is shown as a repository's files and the commands run in it:

    ```tvk repository=PATH   a file of the repository (its script), at PATH
    ```sh repository         commands run from the repository's root by sh
                             -e, with "tarvik" on the PATH

The repository is tests/readme/repository (as git checks it out on Linux:
LF line ends, one export file with CR LF, a library of the target without
a PBG file) with those files added. Its commands must end in OK with exit
status 0 three times in the same folder: the first run, with no import
compile that fails (the reference library's trace); a second run over what
the first left; and a run after an object was deleted from the repository
(its file and its line in the PBG file), which must log the entry removed
from its library.

Other fences (logs, shell commands, file contents) are not run.

Usage:
  run_readme.py --tarvik PROGRAM [--launcher CMD] [--doc FILE]... [--keep]

Exit status: 0 when every example ended as its fence says and every link
leads somewhere, 1 otherwise.
"""

import argparse
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FIXTURE = os.path.join(HERE, "fixture")
REPOSITORY = os.path.join(HERE, "repository")
LIBRARIES = ("orcaref.dll", "orcaref_wide.dll")
FENCE = re.compile(r"^[ \t]*```(.*)$")
SESSION_BEGIN = re.compile(r"^[ \t]*session begin\b")
SCRIPT = "example.tvk"
TIMEOUT_SECONDS = 60

# The object that the third run of a CI job finds deleted: its PBG file and
# its export file, in the repository.
DELETED_OBJECT_LIST = os.path.join("src", "app.pbg")
DELETED_OBJECT = "w_old.srw"
# A failed import compile in the reference library's trace.
FAILED_IMPORT = re.compile(r"^PBORCA_CompileEntryImport\(.* = -11$", re.M)


def default_docs():
    return [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))


class Example:
    def __init__(self, doc, line, words):
        self.doc = doc
        self.line = line
        self.expect_fail = "fail" in words
        self.check_first = "check" in words
        self.lines = []

    def where(self):
        return "%s line %d" % (os.path.relpath(self.doc, ROOT), self.line)


class Block:
    """A block of a repository: a file (`path` set) or the commands of a job."""

    def __init__(self, doc, line, path=None):
        self.doc = doc
        self.line = line
        self.path = path
        self.lines = []

    def where(self):
        return "%s line %d" % (os.path.relpath(self.doc, ROOT), self.line)


class Docs:
    def __init__(self):
        self.examples = []
        self.repository_files = []
        self.jobs = []


def block_for(doc, number, words):
    """What the fence with info string `words` opens: an Example, a Block or
    None (a fence that is not run); raises ValueError for a word it does not
    understand."""
    if not words:
        return None
    if words[0] == "tvk":
        repository = [w for w in words[1:] if w.startswith("repository=")]
        if repository:
            if len(words) != 2 or not repository[0][len("repository="):]:
                raise ValueError("line %d: a repository file takes one path and no other word"
                                 % number)
            return Block(doc, number, repository[0][len("repository="):])
        unknown = [w for w in words[1:] if w not in ("fail", "check")]
        if unknown:
            raise ValueError("line %d: unknown word %r after tvk" % (number, unknown[0]))
        return Example(doc, number, words[1:])
    if words[0] == "sh" and "repository" in words[1:]:
        return Block(doc, number)
    return None


def read_docs(paths):
    """The examples and repository blocks of the files at `paths`; raises
    ValueError for a fence it does not understand."""
    found = Docs()
    for doc in paths:
        current, in_fence = None, False
        with open(doc, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                fence = FENCE.match(line)
                if not in_fence:
                    if not fence:
                        continue
                    in_fence = True
                    try:
                        current = block_for(doc, number, fence.group(1).split())
                    except ValueError as e:
                        raise ValueError("%s: %s" % (os.path.relpath(doc, ROOT), e))
                elif fence and not fence.group(1).strip():
                    in_fence = False
                    if isinstance(current, Example):
                        found.examples.append(current)
                    elif isinstance(current, Block):
                        (found.repository_files if current.path else found.jobs).append(current)
                    current = None
                elif current:
                    current.lines.append(line)
        if in_fence:
            raise ValueError("%s: a fence is not closed" % os.path.relpath(doc, ROOT))
    return found


# ---- links ------------------------------------------------------------------

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`[^`]*`")
HEADING = re.compile(r"^(#{1,6})[ \t]+(.*?)[ \t#]*$")


def prose_lines(path):
    """The lines of a Markdown file outside its fences: (number, text)."""
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            if not in_fence:
                yield number, line.rstrip("\n")


def anchors_of(path):
    """The anchors that a Markdown renderer gives the headings of `path`: the
    heading in lower case, without punctuation, blanks made hyphens, a
    repeated one numbered."""
    anchors, seen = set(), {}
    for _, line in prose_lines(path):
        heading = HEADING.match(line)
        if not heading:
            continue
        slug = re.sub(r"[^\w\- ]", "", heading.group(2).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else "%s-%d" % (slug, count))
    return anchors


def broken_links(paths):
    """Every relative link of the files at `paths` that leads nowhere."""
    problems = []
    for doc in paths:
        for number, line in prose_lines(doc):
            for target in LINK.findall(CODE_SPAN.sub("", line)):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL
                path, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
                where = "%s line %d" % (os.path.relpath(doc, ROOT), number)
                if not os.path.exists(linked):
                    problems.append("%s: the link %s leads to no file" % (where, target))
                elif anchor and linked.endswith(".md") and anchor not in anchors_of(linked):
                    problems.append("%s: the link %s leads to no heading" % (where, target))
    return problems


# ---- script examples ----------------------------------------------------------

def run_script(options, work, lines, flags=()):
    """Runs `lines` as a script in `work`, with the options in `flags`: the
    exit code and the output."""
    with open(os.path.join(work, SCRIPT), "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    # Named relative to the folder it runs in, so that a launcher needs no
    # translation of the path.
    argv = shlex.split(options.launcher) + [options.tarvik] + list(flags) + [SCRIPT]
    return run_until_output(options, argv, work)


def run_until_output(options, argv, work, env=None):
    for _ in range(2):
        done = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS, env=env)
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


def run_examples(options, examples, scratch):
    """Runs every example: (the number of runs, the problems)."""
    prepared = os.path.join(scratch, "prepared")
    problem = prepare(options, prepared)
    if problem:
        return 0, [problem]
    problems, runs = [], 0
    for example in examples:
        for label, lines in runs_of(example):
            runs += 1
            work = os.path.join(scratch, "run-%d" % runs)
            shutil.copytree(prepared, work)
            expected = "FAIL" if example.expect_fail else "OK"
            if example.check_first:
                code, output = run_script(options, work, lines, ["--check"])
                if not ended_as(code, output, lines, example.expect_fail):
                    problems.append("the example at %s, %s, checked with --check, should end "
                                    "in %s; it ended with exit code %d:\n%s" % (
                                        example.where(), label, expected, code, output))
            code, output = run_script(options, work, lines)
            if not ended_as(code, output, lines, example.expect_fail):
                problems.append("the example at %s, %s, should end in %s; it ended with "
                                "exit code %d:\n%s" % (example.where(), label, expected, code,
                                                       output))
    return runs, problems


# ---- the CI job -------------------------------------------------------------

def tarvik_on_path(options, scratch):
    """A folder holding a "tarvik" that runs the program (through the
    launcher, if any), for the PATH of a job."""
    folder = os.path.join(scratch, "path")
    os.makedirs(folder)
    wrapper = os.path.join(folder, "tarvik")
    command = " ".join(shlex.quote(word)
                       for word in shlex.split(options.launcher) + [options.tarvik])
    with open(wrapper, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % command)
    os.chmod(wrapper, 0o755)
    return folder


def delete_object(repository):
    """Deletes the export file of DELETED_OBJECT and its line in its PBG file,
    as a commit that removes the object would."""
    os.remove(os.path.join(repository, "src", DELETED_OBJECT))
    list_path = os.path.join(repository, DELETED_OBJECT_LIST)
    with open(list_path, "rb") as f:
        lines = f.read().split(b"\n")
    kept = [line for line in lines if DELETED_OBJECT.encode() not in line]
    with open(list_path, "wb") as f:
        f.write(b"\n".join(kept))


def run_job(options, job, files, scratch, number):
    """Runs the commands of `job` three times in one copy of the repository
    with `files` added: the problems."""
    repository = os.path.join(scratch, "repository-%d" % number)
    shutil.copytree(REPOSITORY, repository, ignore=shutil.ignore_patterns(".gitattributes"))
    for block in files:
        path = os.path.join(repository, block.path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(block.lines) + "\n")
    commands = os.path.join(scratch, "job-%d.sh" % number)
    with open(commands, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(job.lines) + "\n")
    trace = os.path.join(scratch, "trace-%d.txt" % number)
    env = dict(os.environ, ORCAREF_TRACE=trace)
    env["PATH"] = tarvik_on_path(options, os.path.join(scratch, "job-%d" % number)) + \
        os.pathsep + env.get("PATH", "")
    problems = []
    for run in ("the first run", "a second run", "a run after %s was deleted" % DELETED_OBJECT):
        if run.startswith("a run after"):
            delete_object(repository)
        if os.path.exists(trace):
            os.remove(trace)
        code, output = run_until_output(options, ["sh", "-e", commands], repository, env)
        failed = "it ended with exit code %d" % code if code != 0 or \
            not output.endswith("\nOK\n") else ""
        if not failed and run == "the first run" and os.path.exists(trace):
            with open(trace, encoding="utf-8", errors="replace") as f:
                failed_imports = len(FAILED_IMPORT.findall(f.read()))
            if failed_imports:
                failed = "%d import compiles failed (ancestors first?)" % failed_imports
        if not failed and run.startswith("a run after") and \
                "removed: %s" % DELETED_OBJECT not in output:
            failed = "it did not log \"removed: %s\"" % DELETED_OBJECT
        if failed:
            problems.append("the CI job at %s, %s, should end in OK; %s:\n%s" % (
                job.where(), run, failed, output))
            break
    return problems


def run_jobs(options, docs, scratch):
    """Runs every CI job of `docs`: (the number of jobs, the problems)."""
    if docs.repository_files and not docs.jobs:
        return 0, ["a repository file at %s, but no ```sh repository block runs it"
                   % docs.repository_files[0].where()]
    problems = []
    for number, job in enumerate(docs.jobs, 1):
        problems += run_job(options, job, docs.repository_files, scratch, number)
    return len(docs.jobs), problems


def main(argv):
    parser = argparse.ArgumentParser(description="run the script examples of the documentation")
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--doc", action="append", help="a Markdown file (default: README.md "
                        "and docs/*.md)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    docs_paths = [os.path.abspath(p) for p in options.doc] if options.doc else default_docs()

    try:
        docs = read_docs(docs_paths)
    except ValueError as e:
        print("readme: %s" % e)
        return 1
    if not docs.examples:
        print("readme: no ```tvk examples in %s" % ", ".join(docs_paths))
        return 1

    problems = broken_links(docs_paths)
    scratch = tempfile.mkdtemp(prefix="tarvik-readme-")
    runs, example_problems = run_examples(options, docs.examples, scratch)
    jobs, job_problems = run_jobs(options, docs, scratch)
    problems += example_problems + job_problems
    for problem in problems:
        print("readme: " + problem)
    print("readme: %d examples, %d runs, %d CI jobs, %d problems" % (
        len(docs.examples), runs, jobs, len(problems)))
    if options.keep:
        print("readme: kept in " + scratch)
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
