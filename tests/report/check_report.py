#!/usr/bin/env python3
"""Runs tarvik with --report on small scripts and reads each report back,
field by field, with junitparser (Debian's python3-junitparser, a consumer
of JUnit XML as CI servers read it) and with the standard library's XML
parser: a run that passes, one that fails (the lines after it skipped), one
whose ORCA library cannot be loaded, one interrupted (POSIX only: Wine
cannot send a console's events), compile messages in the system-out of
their line, the choice of regenerateall under TARVIK_REGENERATE=affected
in the system-out of its line, a script that cannot be opened, and bytes no
XML document may hold as they are. Every report is also held against what the junit-10
schema of Jenkins' xUnit plugin allows, element by element.

Usage: check_report.py --tarvik PROGRAM [--generation ansi|wide]
                       [--launcher CMD] [--system posix|windows]
                       [--codepage NAME] [--keep]
The library is "orcaref.dll" or "orcaref_wide.dll", found beside the
program. Under Wine the log is the ANSI code page's text (--codepage,
cp1252 by default). Exit status 0 when every case holds.
"""

import argparse
import codecs
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

try:
    import junitparser
except ImportError:
    # The Debian package lives with the system's Python, which may not be
    # the one that runs this.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3") \
            and not os.environ.get("TARVIK_REPORT_REEXEC"):
        os.environ["TARVIK_REPORT_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("check_report: python3-junitparser is missing (scripts/deps installs it)")

TIMEOUT = 60
SCRIPT = "script.tvk"
REPORT = "report.xml"
GOOD = b"$PBExportHeader$w_good.srw\r\nglobal type w_good from window\r\nend type\r\n"
BAD = b"$PBExportHeader$w_bad.srw\r\nglobal type w_bad from w_none\r\nend type\r\n"
NASTY = (b"<a & \"b\"> ]]> 'c' \x1b[31mred\x1b[0m \x01\x0c\ttab \xe9t\xe9 \xff "
         b"\xc3\xbc \xed\xa0\x80 \xef\xbf\xbf")


# ---- what the report must hold ----------------------------------------------------

def is_xml_char(c):
    n = ord(c)
    if n < 0x20:
        return c in "\t\n\r"
    return not 0xD800 <= n <= 0xDFFF and n not in (0xFFFE, 0xFFFF)


def latin1_for_bad_bytes(error):
    return "".join(chr(b) for b in error.object[error.start:error.end]), error.end


codecs.register_error("tarvik-latin1", latin1_for_bad_bytes)


class Reading:
    """How the log's bytes read as characters: UTF-8 where valid and Latin-1
    elsewhere on POSIX; the ANSI code page on Windows."""

    def __init__(self, options):
        self.windows = options.system == "windows"
        self.codepage = options.codepage

    def text(self, data):
        if self.windows:
            text = data.decode(self.codepage, errors="tarvik-latin1")
        else:
            text = data.decode("utf-8", errors="tarvik-latin1")
        return "".join(c if is_xml_char(c) else "\ufffd" for c in text)


# ---- running ------------------------------------------------------------------------

class Run:
    def __init__(self, code, log, report, work):
        self.code, self.log, self.work = code, log, work
        self.report = report  # the file's bytes, None when absent

    def log_lines(self):
        return self.log.split(b"\n")


def run_tarvik(options, work, script_lines, args=None):
    if script_lines is not None:
        with open(os.path.join(work, SCRIPT), "wb") as f:
            f.write(b"\n".join(script_lines) + b"\n")
    args = args or ["--report", REPORT, SCRIPT]
    argv = shlex.split(options.launcher) + [options.tarvik] + args
    for _ in range(2):
        done = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        # Wine on a loaded machine now and then fails to start a process.
        if done.stdout or not options.launcher:
            break
    log = done.stdout.replace(b"\r\n", b"\n") if options.system == "windows" else done.stdout
    path = os.path.join(work, REPORT)
    report = open(path, "rb").read() if os.path.exists(path) else None
    return Run(done.returncode, log, report, work)


# ---- reading the report -------------------------------------------------------------

class Problems(list):
    def expect(self, what, got, wanted):
        if got != wanted:
            self.append("%s: %r, expected %r" % (what, got, wanted))


def parse_report(run, problems):
    """The report as junitparser and ElementTree read it, or (None, None)."""
    if run.report is None:
        problems.append("no report was written")
        return None, None
    try:
        run.report.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append("the report is not UTF-8: %s" % error)
    try:
        root = ET.fromstring(run.report)
    except ET.ParseError as error:
        problems.append("the report is not well-formed XML: %s" % error)
        return None, None
    path = os.path.join(run.work, REPORT)
    document = junitparser.JUnitXml.fromfile(path)
    suites = list(document) if isinstance(document, junitparser.JUnitXml) else [document]
    problems.expect("test suites", len(suites), 1)
    leftovers = [f for f in os.listdir(run.work) if f.endswith(".tmp~")]
    if leftovers:
        problems.append("files left aside: %s" % leftovers)
    return suites[0], root


def outcome(case):
    results = case.result if isinstance(case.result, list) else [case.result]
    kinds = [type(r).__name__.lower() for r in results if r is not None]
    return kinds[0] if kinds else "passed"


def check_suite(suite, root, problems, script, cases):
    """`cases`: (name, outcome) of every test case, in order."""
    problems.expect("suite name", suite.name, script)
    got = [(case.name, outcome(case)) for case in suite]
    problems.expect("test cases", got, cases)
    counts = {k: sum(1 for _, o in cases if o == k) for k in ("failure", "error", "skipped")}
    problems.expect("tests", suite.tests, len(cases))
    problems.expect("failures", suite.failures, counts["failure"])
    problems.expect("errors", suite.errors, counts["error"])
    problems.expect("skipped", suite.skipped, counts["skipped"])
    for case in suite:
        problems.expect("classname of %s" % case.name, case.classname, script)
        if case.time is None or case.time < 0:
            problems.append("time of %s: %r" % (case.name, case.time))
    if suite.time is None or suite.time < sum(case.time or 0 for case in suite) - 0.01:
        problems.append("suite time %r is less than its cases'" % suite.time)
    problems.expect("root", root.tag, "testsuites")
    for name in ("tests", "failures", "errors"):
        problems.expect("testsuites " + name, root.get(name), root[0].get(name))
    check_schema(root, problems)


# What the junit-10 schema of Jenkins' xUnit plugin allows (it skips a report
# that does not validate): per element, its attributes, the ones required,
# and the elements it may hold. Written from the schema's published
# definition; a report may use less than it allows, never more.
SCHEMA = {
    "testsuites": (("name", "time", "tests", "failures", "disabled", "errors"), (),
                   ("testsuite",)),
    "testsuite": (("name", "tests", "failures", "errors", "time", "disabled", "skipped", "skips",
                   "timestamp", "hostname", "id", "package", "assertions", "file", "skip", "log",
                   "url", "version", "group"), ("name", "tests"),
                  ("testsuite", "properties", "testcase", "system-out", "system-err")),
    "properties": ((), (), ("property",)),
    "property": (("name", "value"), ("name", "value"), ()),
    "testcase": (("name", "assertions", "time", "timestamp", "classname", "status", "class",
                  "file", "line", "log", "group", "url"), ("name",),
                 ("skipped", "error", "failure", "system-out", "system-err")),
    "skipped": (("message",), (), ()),
    "error": (("message", "type"), (), ()),
    "failure": (("message", "type"), (), ()),
    "system-out": ((), (), ()),
    "system-err": ((), (), ()),
}
# The schema's type of every "time": seconds, thousands grouped by commas.
SCHEMA_TIME = re.compile(r"(([0-9]{0,3},)*[0-9]{3}|[0-9]{0,3})*(\.[0-9]{0,3})?")


def check_schema(element, problems, path=""):
    path = path + "/" + element.tag
    if element.tag not in SCHEMA:
        problems.append("%s: an element the schema does not know" % path)
        return
    allowed, required, children = SCHEMA[element.tag]
    for name in element.attrib:
        if name not in allowed:
            problems.append("%s: attribute %r is not allowed" % (path, name))
    for name in required:
        if name not in element.attrib:
            problems.append("%s: attribute %r is missing" % (path, name))
    time = element.get("time")
    if time is not None and not SCHEMA_TIME.fullmatch(time):
        problems.append("%s: time %r is not the schema's" % (path, time))
    for child in element:
        if child.tag not in children:
            problems.append("%s: %s is not allowed inside" % (path, child.tag))
        else:
            check_schema(child, problems, path)


def case_named(suite, prefix):
    for case in suite:
        if case.name.startswith(prefix):
            return case
    return None


# ---- cases --------------------------------------------------------------------------

def case_passes(options, work, problems, reading):
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"library create app.pbl,the application",
        b"import w_good.srw, app.pbl", b"import w_bad.srw, app.pbl", b"echo done"])
    problems.expect("exit code", run.code, 0)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin " + options.library, "passed"),
        ("line 2: library create app.pbl,the application", "passed"),
        ("line 3: import w_good.srw, app.pbl", "passed"),
        ("line 4: import w_bad.srw, app.pbl", "passed"),
        ("line 5: echo done", "passed")])
    compiled = case_named(suite, "line 4:")
    problems.expect("system-out of the import that compiled with errors", compiled.system_out,
                    "w_bad(1): error C0001: undefined ancestor w_none\n"
                    "script.tvk (4) : entry \"w_bad\" does not compile: undefined ancestor w_none\n")
    problems.expect("system-out of a line that printed nothing",
                    case_named(suite, "line 3:").system_out, None)
    problems.expect("system-out of echo", case_named(suite, "line 5:").system_out, "done\n")
    first = case_named(suite, "line 1:").system_out or ""
    if not first.startswith("session begin\n"):
        problems.append("system-out of session begin: %r" % first)
    problems.expect("suite system-out", root[0].find("system-out").text, "session end\n")


def case_fails(options, work, problems, reading):
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"# a comment", b"echo before", b"",
        b"import w_good.srw, missing.pbl", b"  echo after  ", b"set liblist begin",
        b"app.pbl", b"set liblist end"], ["--report=" + REPORT, SCRIPT])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin " + options.library, "passed"),
        ("line 3: echo before", "passed"),
        ("line 5: import w_good.srw, missing.pbl", "failure"),
        ("line 6: echo after", "skipped"),
        ("line 7: set liblist begin", "skipped"),
        ("line 8: app.pbl", "skipped"),
        ("line 9: set liblist end", "skipped")])
    failed = case_named(suite, "line 5:")
    failure = failed.result[0]
    message = 'script.tvk (5) : can\'t find library "missing.pbl".'
    problems.expect("failure message", failure.message, message)
    problems.expect("failure text", failure.text, message + "\n")
    problems.expect("system-out of the failed line", failed.system_out, message + "\n")
    problems.expect("skipped message", case_named(suite, "line 6:").result[0].message,
                    "not run: line 5 stopped the run")
    problems.expect("suite system-out", root[0].find("system-out").text, "session end\n")


def case_fails_after_compile_errors(options, work, problems, reading):
    """A command that printed compile errors at its position and then
    failed: the failure's message is its last such line."""
    with open(os.path.join(work, "w_zz.srw"), "wb") as f:
        f.write(b"not an export file\r\n")
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"library create app.pbl,the application",
        b"import w_*.srw, app.pbl"])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin " + options.library, "passed"),
        ("line 2: library create app.pbl,the application", "passed"),
        ("line 3: import w_*.srw, app.pbl", "failure")])
    failure = case_named(suite, "line 3:").result[0]
    problems.expect("failure message", failure.message,
                    'script.tvk (3) : wrong pb export header in "w_zz.srw"')
    if options.system == "windows":
        # Wine lists a folder in the Linux file system's order: the file
        # that fails may come first.
        if not (failure.text or "").endswith(failure.message + "\n"):
            problems.append("failure text does not end with its message: %r" % failure.text)
        return
    problems.expect("failure text", failure.text,
                    "w_bad(1): error C0001: undefined ancestor w_none\n"
                    "script.tvk (3) : entry \"w_bad\" does not compile: undefined ancestor w_none\n"
                    "script.tvk (3) : wrong pb export header in \"w_zz.srw\"\n")


def case_affected_count(options, work, problems, reading):
    """Under TARVIK_REGENERATE=affected, what regenerateall chose is in
    the system-out of its own line: the count, then nothing once the
    changes are regenerated."""
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"library create app.pbl,the application",
        b"set liblist begin", b"app.pbl", b"set liblist end", b"import w_good.srw, app.pbl",
        b"regenerateall", b"regenerateall"],
        ["--report", REPORT, "-DTARVIK_REGENERATE=affected", SCRIPT])
    problems.expect("exit code", run.code, 0)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    problems.expect("system-out of the first regenerateall",
                    case_named(suite, "line 7:").system_out,
                    "affected: 1 of 1 entries (1 changed)\n\tw_good.srw\nturn 1\nturn count=0\n")
    problems.expect("system-out of the second regenerateall",
                    case_named(suite, "line 8:").system_out,
                    "affected: nothing changed in this run\n")


def case_library_not_loaded(options, work, problems, reading):
    run = run_tarvik(options, work, [b"session begin not_there.dll", b"echo never"])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin not_there.dll", "failure"),
        ("line 2: echo never", "skipped")])
    failure = case_named(suite, "line 1:").result[0]
    said = [line for line in run.log_lines() if line.startswith(b"script.tvk (1) : ")]
    problems.expect("failure message", failure.message, reading.text(said[-1]) if said else None)
    if not failure.text or not failure.text.endswith(failure.message + "\n"):
        problems.append("failure text does not end with its message: %r" % failure.text)


def case_interrupted(options, work, problems, reading):
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"sys kill -TERM $PPID", b"echo not begun",
        b"echo not reached"])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin " + options.library, "passed"),
        ("line 2: sys kill -TERM $PPID", "passed"),
        ("line 3: echo not begun", "error"),
        ("line 4: echo not reached", "skipped")])
    error = case_named(suite, "line 3:").result[0]
    problems.expect("error message", error.message, "script.tvk (3) : run interrupted by SIGTERM")
    problems.expect("skipped message", case_named(suite, "line 4:").result[0].message,
                    "not run: line 3 stopped the run")


def case_interrupted_in_line(options, work, problems, reading):
    """The interrupt comes while a line runs, which then fails: the error
    is that line's, its message the log's interrupt line."""
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"sys kill -TERM $PPID; exit 3", b"echo not reached"])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin " + options.library, "passed"),
        ("line 2: sys kill -TERM $PPID; exit 3", "error"),
        ("line 3: echo not reached", "skipped")])
    error = case_named(suite, "line 2:").result[0]
    problems.expect("error message", error.message, "script.tvk (2) : run interrupted by SIGTERM")
    problems.expect("error text", error.text, "script.tvk (2) : error calling system command\n"
                    "script.tvk (2) : run interrupted by SIGTERM\n")
    problems.expect("suite system-out", root[0].find("system-out").text, "session end\n")


def case_script_missing(options, work, problems, reading):
    run = run_tarvik(options, work, None, ["--report", REPORT, "missing.tvk"])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    check_suite(suite, root, problems, "missing.tvk", [("the script missing.tvk", "error")])
    error = list(suite)[0].result[0]
    problems.expect("error message", error.message, 'can\'t open script file "missing.tvk". errno=2')


def case_nasty_bytes(options, work, problems, reading):
    library = options.library.encode()
    run = run_tarvik(options, work, [
        b"session begin " + library, b"echo " + NASTY, b"import " + NASTY + b".srw, app.pbl"])
    problems.expect("exit code", run.code, 1)
    suite, root = parse_report(run, problems)
    if suite is None:
        return
    name = reading.text(b"line 3: import " + NASTY + b".srw, app.pbl")
    check_suite(suite, root, problems, SCRIPT, [
        ("line 1: session begin " + options.library, "passed"),
        (reading.text(b"line 2: echo " + NASTY), "passed"),
        (name, "failure")])
    lines = run.log_lines()
    echoed = [line for line in lines if line.startswith(b"<a & ")]
    problems.expect("lines echoed", len(echoed), 1)
    if echoed:
        problems.expect("system-out of echo", case_named(suite, "line 2:").system_out,
                        reading.text(echoed[0] + b"\n"))
    said = [line for line in lines if line.startswith(b"script.tvk (3) : ")]
    failure = case_named(suite, "line 3:").result[0]
    problems.expect("failure message", failure.message, reading.text(said[-1]) if said else None)


CASES = [
    ("a run that passes, compile messages in system-out", case_passes, None),
    ("a run that fails, the lines after it skipped", case_fails, None),
    ("a failure after compile errors of the same line", case_fails_after_compile_errors, None),
    ("TARVIK_REGENERATE=affected: what regenerateall chose", case_affected_count, None),
    ("a library that cannot be loaded", case_library_not_loaded, None),
    ("an interrupted run", case_interrupted, "posix"),
    ("a line that an interrupt cut short", case_interrupted_in_line, "posix"),
    ("a script that cannot be opened", case_script_missing, None),
    ("bytes XML cannot hold as they are", case_nasty_bytes, None),
]


def main(argv):
    parser = argparse.ArgumentParser(description="the JUnit report of tarvik runs")
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--generation", choices=("ansi", "wide"), default="ansi")
    parser.add_argument("--launcher", default="")
    parser.add_argument("--system", choices=("posix", "windows"),
                        default="windows" if os.name == "nt" else "posix")
    parser.add_argument("--codepage", default="cp1252")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    options.library = "orcaref.dll" if options.generation == "ansi" else "orcaref_wide.dll"
    reading = Reading(options)
    failed = skipped = 0
    for title, check, system in CASES:
        if system is not None and system != options.system:
            print("report: %s: skipped on %s" % (title, options.system))
            skipped += 1
            continue
        work = tempfile.mkdtemp(prefix="tarvik-report-")
        problems = Problems()
        try:
            for name, data in (("w_good.srw", GOOD), ("w_bad.srw", BAD)):
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            check(options, work, problems, reading)
        finally:
            if problems and options.keep:
                print("    kept in " + work)
            else:
                shutil.rmtree(work, ignore_errors=True)
        print("report: %s: %s" % (title, "BROKEN" if problems else "as expected"))
        for problem in problems:
            print("    " + problem)
        failed += 1 if problems else 0
    passed = len(CASES) - failed - skipped
    print("report: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
