#!/usr/bin/env python3
"""Interrupts tarvik (SIGINT, SIGTERM, SIGHUP) while it imports and exports,
and checks what an interrupted run promises: exit code 1, a line naming the
interrupt and the script's position, the session closed, FAIL at the end,
every exported file whole, and a library that opens afterwards and holds
every entry whose import had returned. It also checks that the log in a file
holds each line as soon as it is printed.

Two parts:
- paced cases: orcaref's call trace is a named pipe of one page that this
  test reads. An import's trace line is longer than the pipe holds, so the
  call cannot return before the test has read it, and the test holds an
  import in the middle of a walk by reading no further; the session's start
  is held by opening the pipe only after the interrupt (the first call
  waits for a reader). The test reads the log, signals and lets the call
  return.
- random runs: one or two signals at random moments of a run that imports
  and exports many entries.

Usage: interrupt_run.py --tarvik PROGRAM --orca LIBRARY [--runs N] [--seed S]
                        [--keep]
Exit status 0 when every case and run kept its promises. POSIX only: the
console events of Windows cannot be sent to a program under Wine.
"""

import fcntl
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from kill_import import parse_fault_options

ENTRIES = 40
PACED_ENTRIES = 5
WAIT = 60  # seconds to wait for anything that must come; never reached when all is well
IMPORT_LINE = re.compile(rb'^PBORCA_CompileEntryImport\("[^"]*", "(w_\d+)", 7, .* = (-?\d+)$')
INTERRUPTED_LINE = re.compile(rb"^(?:\S+ \(\d+\) : )?run interrupted by (SIG[A-Z]+)$")


def entry_name(number):
    return "w_%03d" % number


def export_file(name):
    # Far longer than the trace pipe holds: see PacedTrace.
    padding = ("// the text of %s\r\n" % name) * 700
    return ("$PBExportHeader$%s.srw\r\nglobal type %s from window\r\n%send type\r\n" % (
        name, name, padding)).encode()


def write_script(directory, name, lines):
    with open(os.path.join(directory, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def prepare_sources(directory, count):
    os.makedirs(os.path.join(directory, "src"))
    for n in range(1, count + 1):
        with open(os.path.join(directory, "src", entry_name(n) + ".srw"), "wb") as f:
            f.write(export_file(entry_name(n)))


def environment(trace):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C",
           "HOME": os.environ.get("HOME", "/tmp"), "ORCAREF_TRACE": trace}
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
    return env


def start(options, directory, script, trace, log):
    """Starts tarvik with its log going to the file `log`."""
    with open(log, "wb") as out:
        return subprocess.Popen([options.tarvik, script], cwd=directory,
                                env=environment(trace), stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def read_bytes(path):
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read()


def trace_lines(path):
    return read_bytes(path).split(b"\n")[:-1]  # a last line without its end is not done


def returned_imports(lines):
    return [m.group(1).decode() for m in map(IMPORT_LINE.match, lines) if m]


def library_contents(options, directory):
    """{entry name: whole (bool)} of lib.pbl as an export shows it, or None
    with tarvik's output when the library does not open."""
    out_dir = os.path.join(directory, "check")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    write_script(directory, "check.tvk", [
        "session begin %s" % options.orca, "export lib.pbl, , , check"])
    result = subprocess.run([options.tarvik, "check.tvk"], cwd=directory,
                            env=environment(os.path.join(directory, "check.trace")),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, timeout=WAIT)
    if result.returncode != 0:
        return None, result.stdout
    contents = {}
    for file_name in os.listdir(out_dir):
        name = file_name[:-4]
        contents[name] = read_bytes(os.path.join(out_dir, file_name)) == export_file(name)
    return contents, result.stdout


def library_problems(options, directory, returned, may_hold):
    """The library must open, hold every entry in `returned` whole and no
    entry outside `may_hold`."""
    contents, out = library_contents(options, directory)
    if contents is None:
        return ["the library does not open afterwards:\n" + out.decode(errors="replace")]
    problems = ["%s is damaged" % name for name, whole in sorted(contents.items()) if not whole]
    missing = sorted(set(returned) - set(contents))
    if missing:
        problems.append("imports that returned are missing: " + ", ".join(missing))
    extra = sorted(set(contents) - set(may_hold))
    if extra:
        problems.append("entries never imported: " + ", ".join(extra))
    return problems


def ending_problems(log, signal_name, position):
    """An interrupted run's log ends with its line, the session's end, FAIL.
    `position` is the script line named, or None when any will do."""
    lines = log.split(b"\n")
    if log.endswith(b"\nFAIL\n") is False:
        return ["the log does not end in FAIL:\n" + log.decode(errors="replace")]
    said = [line for line in lines if INTERRUPTED_LINE.match(line)]
    if len(said) != 1 or INTERRUPTED_LINE.match(said[0]).group(1).decode() != signal_name:
        return ["no single line names the interrupt %s:\n%s" % (
            signal_name, log.decode(errors="replace"))]
    if position is not None and not said[0].startswith(b"run.tvk (%d) : " % position):
        return ["the interrupt is not placed at line %d: %s" % (position, said[0].decode())]
    return []


# ---- paced cases --------------------------------------------------------------

class PacedTrace:
    """Reads the trace pipe once opened; stops reading once `hold(lines)` is
    true and the next line has begun, until released. The pipe holds one page and an import's line is
    several pages long, so the import whose line comes next cannot return
    while the reading stops: it is held at its end, its work done."""

    PIPE_SIZE = 4096

    def __init__(self, path, hold):
        self.path = path
        self.hold = hold
        self.lines = []
        self.held = threading.Event()
        self.released = threading.Event()
        self.thread = None

    def open(self):
        self.reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        # Held open by the test, so that the reader sees no end between the
        # calls of tarvik, each of which opens and closes the pipe.
        self.keeper = os.open(self.path, os.O_WRONLY)
        fcntl.fcntl(self.reader, fcntl.F_SETPIPE_SZ, self.PIPE_SIZE)
        os.set_blocking(self.reader, True)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        pending = b""
        while True:
            chunk = os.read(self.reader, self.PIPE_SIZE)
            if not chunk:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            self.lines += complete
            # Part of the next line read: its call is writing it, held.
            if pending and not self.released.is_set() and self.hold(self.lines):
                self.held.set()
                self.released.wait()

    def stop(self):
        """Once tarvik has ended: reads what is left to the pipe's end."""
        self.released.set()
        if self.thread is None:
            return
        os.close(self.keeper)
        self.thread.join(WAIT)
        os.close(self.reader)


def signal_delivered(pid):
    """True once no signal waits for the process (Linux)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            status = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        return True
    return int(status.get("ShdPnd", "0"), 16) == 0 and int(status.get("SigPnd", "0"), 16) == 0


def wait_for_delivery(process, pause):
    """Until the signals sent to the process have reached it. A process the
    signal ended keeps its pending signals as a zombie: it counts as
    reached."""
    deadline = time.monotonic() + WAIT
    while (process.poll() is None and not signal_delivered(process.pid)
           and time.monotonic() < deadline):
        time.sleep(pause)


def after_calls(pattern, count):
    """Holds once `count` trace lines start with `pattern`."""
    return lambda lines: sum(1 for line in lines if line.startswith(pattern)) >= count


# (case, what is held (None: the session's start), signals sent while it is
#  held, expected line of the interrupt or None when the process ends at
#  once, imports that returned)
PACED_CASES = [
    ("the session's start", None, [signal.SIGINT], 2, 0),
    ("an import in the middle of a walk", after_calls(b"PBORCA_CompileEntryImport(", 2),
     [signal.SIGTERM], 3, 3),
    ("the last import", after_calls(b"PBORCA_CompileEntryImport(", PACED_ENTRIES - 1),
     [signal.SIGHUP], 4, PACED_ENTRIES),
    ("two interrupts during an import", after_calls(b"PBORCA_CompileEntryImport(", 2),
     [signal.SIGTERM, signal.SIGTERM], None, None),
]


def wait_for_log(path, text):
    deadline = time.monotonic() + WAIT
    while text not in read_bytes(path) and time.monotonic() < deadline:
        time.sleep(0.01)
    return text in read_bytes(path)


def paced_case(options, case):
    title, hold, signals, position, imports = case
    directory = tempfile.mkdtemp(prefix="tarvik-interrupt-")
    problems = []
    try:
        prepare_sources(directory, PACED_ENTRIES)
        write_script(directory, "create.tvk", [
            "session begin %s" % options.orca, "library create lib.pbl,interrupted"])
        subprocess.run([options.tarvik, "create.tvk"], cwd=directory, check=True,
                       env=environment(os.path.join(directory, "create.trace")),
                       stdout=subprocess.DEVNULL)
        write_script(directory, "run.tvk", [
            "session begin %s" % options.orca, "echo written before the imports",
            "import src\\*.srw, lib.pbl", "echo written after the imports"])
        fifo = os.path.join(directory, "calls.trace")
        os.mkfifo(fifo)
        log_path = os.path.join(directory, "run.log")
        trace = PacedTrace(fifo, hold if hold is not None else lambda lines: False)
        process = start(options, directory, "run.tvk", fifo, log_path)
        try:
            # The log as it is written: what was printed before the held
            # call is in the file while the call waits.
            if hold is None:
                if not wait_for_log(log_path, b"session begin\n"):
                    problems.append("the log lacks the line printed before the session's start")
            else:
                trace.open()
                if not trace.held.wait(WAIT):
                    return [title + ": the held call never came"]
                if b"written before the imports\n" not in read_bytes(log_path):
                    problems.append("the log lacks the lines printed before the held call:\n" +
                                    read_bytes(log_path).decode(errors="replace"))
            for number in signals:
                process.send_signal(number)
                wait_for_delivery(process, 0.01)
            if hold is None:
                trace.open()
            trace.released.set()
            code = process.wait(WAIT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            trace.stop()
        log = read_bytes(log_path)
        if code != 1:
            problems.append("exit code %s, not 1" % code)
        if position is not None:
            problems += ending_problems(log, signal.Signals(signals[0]).name, position)
            if not trace.lines or not trace.lines[-1].startswith(b"PBORCA_SessionClose("):
                problems.append("the session was not closed at the end")
            returned = returned_imports(trace.lines)
            if len(returned) != imports:
                problems.append("%d imports returned, expected %d" % (len(returned), imports))
        else:
            if b"written before the imports\n" not in log:
                problems.append("the log lost its lines")
            returned = returned_imports(trace.lines)
        names = [entry_name(n) for n in range(1, PACED_ENTRIES + 1)]
        # The held call returns or the process ends in it: its entry may be there.
        may_hold = names[:len(returned) + 1]
        problems += library_problems(options, directory, returned, may_hold)
        return ["%s: %s" % (title, problem) for problem in problems]
    finally:
        if options.keep and problems:
            print("    kept in " + directory)
        else:
            shutil.rmtree(directory, ignore_errors=True)


# ---- random runs --------------------------------------------------------------

def prepare_random(directory, orca):
    prepare_sources(directory, ENTRIES)
    write_script(directory, "run.tvk", [
        "session begin %s" % orca, "library create lib.pbl,interrupted at random",
        "import src\\*.srw, lib.pbl", "export lib.pbl, , , exported"])
    os.makedirs(os.path.join(directory, "exported"))


def exported_problems(directory):
    problems = []
    out_dir = os.path.join(directory, "exported")
    for file_name in sorted(os.listdir(out_dir)):
        name = file_name[:-4]
        if not re.match(r"^w_\d{3}\.srw$", file_name):
            problems.append("a file beside the exported ones: " + file_name)
        elif read_bytes(os.path.join(out_dir, file_name)) != export_file(name):
            problems.append("exported file torn: " + file_name)
    return problems


def random_run(options, number, generator, span):
    directory = tempfile.mkdtemp(prefix="tarvik-interrupt-")
    problems = []
    try:
        prepare_random(directory, options.orca)
        trace = os.path.join(directory, "calls.trace")
        log_path = os.path.join(directory, "run.log")
        signals = [generator.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
                   for _ in range(generator.choice([1, 1, 2]))]
        delay = generator.uniform(0, span)
        process = start(options, directory, "run.tvk", trace, log_path)
        try:
            process.wait(delay)
        except subprocess.TimeoutExpired:
            for signal_number in signals:
                process.send_signal(signal_number)
                wait_for_delivery(process, 0.001)
        code = process.wait(WAIT)
        log = read_bytes(log_path)
        first = signal.Signals(signals[0]).name
        if code == 0:
            state = "finished first"
            if not log.endswith(b"\nOK\n"):
                problems.append("exit code 0 without OK")
        elif code == -signals[0]:
            state = "signalled before the run began"
            if log:
                problems.append("ended by %s after the run had begun" % first)
        elif code != 1:
            state = "exit code %d" % code
            problems.append("exit code %d, not 1" % code)
        elif len(signals) == 1 or log.endswith(b"\nFAIL\n"):
            state = "interrupted"
            problems += ending_problems(log, first, None)
            lines = trace_lines(trace)
            opened = any(line.startswith(b"PBORCA_SessionOpen(") for line in lines)
            if opened and not lines[-1].startswith(b"PBORCA_SessionClose("):
                problems.append("the session was not closed at the end")
        else:
            state = "ended by the second signal"
        problems += exported_problems(directory)
        lines = trace_lines(trace)
        if any(line.startswith(b"PBORCA_LibraryCreate(") and line.endswith(b" = 0")
               for line in lines):
            returned = returned_imports(lines)
            names = [entry_name(n) for n in range(1, ENTRIES + 1)]
            problems += library_problems(options, directory, returned,
                                         names[:len(returned) + 1])
        print("interrupt: run %2d: %s after %.3f s (%s): %s" % (
            number, " then ".join(signal.Signals(s).name for s in signals), delay, state,
            "as promised" if not problems else "BROKEN"))
        for problem in problems:
            print("    " + problem)
        return not problems
    finally:
        if options.keep and problems:
            print("    kept in " + directory)
        else:
            shutil.rmtree(directory, ignore_errors=True)


def parse_options(argv):
    # No launcher: Wine cannot send a console's events.
    return parse_fault_options(argv, "interrupts during imports and exports",
                               "keep the directories of failures", launcher=False)


def main(argv):
    options = parse_options(argv)
    failures = 0
    for case in PACED_CASES:
        problems = paced_case(options, case)
        print("interrupt: held in %s: %s" % (case[0], "as promised" if not problems else "BROKEN"))
        for problem in problems:
            print("    " + problem)
        failures += bool(problems)

    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    generator = random.Random(seed)
    directory = tempfile.mkdtemp(prefix="tarvik-interrupt-")
    try:
        prepare_random(directory, options.orca)
        started = time.monotonic()
        code = subprocess.run([options.tarvik, "run.tvk"], cwd=directory,
                              env=environment(os.path.join(directory, "calls.trace")),
                              stdout=subprocess.DEVNULL).returncode
        span = time.monotonic() - started
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if code != 0:
        print("interrupt: the script fails without an interrupt")
        return 1
    print("interrupt: %d runs, seed %d, an undisturbed run takes %.3f s" % (
        options.runs, seed, span))
    kept = sum(random_run(options, n + 1, generator, span) for n in range(options.runs))
    print("interrupt: %d paced cases, %d broken; %d runs, %d broken" % (
        len(PACED_CASES), failures, options.runs, options.runs - kept))
    return 0 if failures == 0 and kept == options.runs else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
