#!/usr/bin/env python3
"""End-to-end runner: runs tarvik on the scripts of *.case files and compares
what it printed, its exit code, the reference library's call trace and the
files it left behind with what each case expects.

Usage:
  run.py --tarvik PROGRAM --orca ORCA_LIBRARY [--launcher CMD]
         [--system posix|windows] [--generation ansi|wide] [--keep]
         [-k SUBSTRING] CASES_DIR...

The generation is the reference library's: "wide" when the library's name
holds "_wide" (liborcaref_wide.so, orcaref_wide.dll), else "ansi".

CASES_DIR may also name a single .case file.

Case files
==========
A .case file holds several cases. Outside a case's blocks, blank lines and
lines starting with '#' are ignored.

  === NAME                 starts a case (NAME unique within the file)
  args: ARG ...            command-line arguments, split like a POSIX shell
                           ('' for an empty argument); default: script.tvk.
                           "args:" alone means no arguments. Repeated, the
                           case runs once per args line.
  env: NAME=VALUE          environment variable for the program; VALUE uses
                           the escapes of escaped blocks. Repeatable.
  exit: CODE | nonzero     expected exit code. Default: 0 when the expected
                           stdout ends in "\\nOK\\n", 1 when it ends in
                           "\\nFAIL\\n"; any other case needs this line.
  skip: posix | windows    the case does not run on that system.
  skip: ansi | wide        the case does not run against that generation.
  user: unprivileged       the program runs without the rights of root, so
                           file modes hold: as it is when the runner is not
                           root, else as "nobody" through setpriv (the case
                           directory is handed to that user first). Skipped
                           when that cannot be done (root under Wine, or no
                           setpriv).

Then blocks, each a header line followed by body lines up to the next line
starting with "---" or "===":

  --- file PATH            a file made in the case directory before the run
                           (relative path; missing directories are made)
  --- dir PATH             an empty directory made before the run
  --- symlink PATH         a symbolic link made before the run; the body's
                           one line is its target (/dev/full, a missing file)
  --- stdin                standard input (default: /dev/null)
  --- stdout               expected standard output, compared byte for byte
  --- stderr               expected standard error, compared when given
  --- trace                expected reference-library trace, line by line;
                           an empty body means "no call at all"
  --- expect-file PATH     a file that must exist after the run, with this
                           exact content
  --- expect-exists PATH   a file or directory that must exist (empty body)
  --- expect-absent PATH   a path that must not exist (empty body)
  --- library PATH         a reference library made before the run, one
                           entry per body line: TYPE NAME [from ANCESTOR]
                           [compiled], TYPE a script type name (win, uo, ...);
                           its source is "global type NAME from ANCESTOR"
                           (or without "from") and "end type", CR LF ended
  --- expect-library PATH  the entries of that reference library after the
                           run, one per line in its directory order (name
                           without regard to case, then type):
                           TYPE NAME compiled|uncompiled
  --- table                runs the case once per row (see below)

A path with blanks is quoted as in a POSIX shell. Words after a block
header's path (or after the keyword) are modifiers:
  posix | windows          the block applies to that system only; it wins
                           over an untagged block of the same kind and path
  ansi | wide              the block applies to that generation of the
                           reference library only; it wins over an untagged
                           block and one tagged with a system only, and a
                           block tagged with both wins over all
  escaped                  the body is escaped text (see below)
  expand                   {{NAME}} is replaced by the value of the case's
                           environment variable NAME (CASE_DIR, ORCA, ...)
  pattern                  (stdout only) [[REGEX]] stands for text matching
                           the Python regular expression REGEX
  mode=OCTAL               (file, dir, library) the permission bits, set once every
                           file is made (mode=555: a directory nobody but
                           root may write to)

Body text. Plain: each body line followed by a line feed; trailing empty
lines are dropped. Escaped: the same, but \\n \\r \\t \\0 \\\\ \\xNN (one byte)
and \\{N*TEXT} (TEXT repeated N times, TEXT escaped too, '}' as \\x7d) are
decoded, and a line ending in a lone backslash gets no line feed. Plain text
is written as UTF-8.

Tables. The first row of a "--- table" body names the columns, separated by
'|'; every further row (cells trimmed) makes one instance of the case in
which {{COLUMN}} is replaced everywhere by that row's cell. The instance is
named after the case with the row's first cell in brackets.

Each run happens in a fresh directory CASE_DIR holding the case's files, as
the current directory, with a clean environment: PATH and HOME as the runner
has them, LANG=C, CASE_DIR, TRACE_CASE_DIR (CASE_DIR as full paths in the
orcaref trace begin, separator included), ORCA, ORCA_NO_SETEXEINFO, ORCA_NO_GETERROR,
ORCA_NO_SESSIONOPEN (absolute paths of the reference library and the
variants named after it) and ORCAREF_TRACE (a file beside CASE_DIR), plus
the case's env: lines; WINE* variables pass through when a launcher is
given. In args: and env: values, {{NAME}} is replaced by the value of that
variable. ORCA_ANSI and ORCA_WIDE name the reference library of each
generation (ORCA is one of them). A run taking more than 20 s fails and its
process group is killed.

Against the wide generation, the expectations of the 8-bit one hold, read
as follows unless the block is tagged "wide": the line naming the wide
interface right after "session begin" is left out of the output, and a file
the program wrote in UTF-16LE with its byte-order mark (FF FE) is compared
as UTF-8 without it.
"""

import argparse
import concurrent.futures
import dataclasses
import difflib
import os
import pwd
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

import orcaref_library

TIMEOUT_SECONDS = 20
VARIANT_SUFFIXES = {
    "ORCA_NO_SETEXEINFO": "_no_setexeinfo",
    "ORCA_NO_GETERROR": "_no_geterror",
    "ORCA_NO_SESSIONOPEN": "_no_sessionopen",
}
SYSTEMS = ("posix", "windows")
GENERATIONS = ("ansi", "wide")
WIDE_INTERFACE_LINE = b"wide ORCA interface: texts cross as UTF-16\n"
UTF16_MARK = b"\xff\xfe"
# The generation of the library under test, set once from the options.
GENERATION = "ansi"
TEXT_KINDS = ("file", "stdin", "stdout", "stderr", "trace", "expect-file", "library",
              "expect-library", "symlink")
PATH_KINDS = ("file", "dir", "expect-file", "expect-exists", "expect-absent", "library",
              "expect-library", "symlink")
MODE_KINDS = ("file", "dir", "library")
USERS = ("unprivileged",)
UNPRIVILEGED_USER = "nobody"
ALL_KINDS = TEXT_KINDS + ("dir", "expect-exists", "expect-absent", "table")
MODIFIERS = SYSTEMS + GENERATIONS + ("escaped", "expand", "pattern")
PLACEHOLDER = re.compile(r"\{\{([A-Za-z_][A-Za-z0-9_]*)\}\}")
PATTERN_PART = re.compile(r"\[\[(.*?)\]\]", re.S)
SANITIZER_REPORT = re.compile(rb"ERROR: (Address|Leak)Sanitizer|runtime error:")


@dataclasses.dataclass
class Block:
    kind: str
    path: str
    system: str  # "" for every system
    escaped: bool
    expand: bool
    pattern: bool
    lines: list
    where: str  # file:line of the header, for messages
    mode: int = None  # permission bits to set, or None
    generation: str = ""  # "" for both generations


@dataclasses.dataclass
class Case:
    name: str
    where: str
    args_lines: list  # raw texts of the args: lines
    env_lines: list  # raw NAME=VALUE texts
    exit_text: str
    skip: set
    blocks: list
    user: str = ""  # "unprivileged" or "" for the runner's own user


@dataclasses.dataclass
class Run:
    """One run of the program: a case instance with one args line."""
    name: str
    case: Case
    args_text: str  # None for the default


@dataclasses.dataclass
class Outcome:
    name: str
    passed: bool
    report: list  # lines explaining a failure
    # Under a launcher: the program exited non-zero without a byte of output,
    # which tarvik never does (it ends every run in OK or FAIL).
    silent_failure: bool = False


# ---------------------------------------------------------------- escapes

def decode_escaped(text):
    """Escaped text to bytes; returns (bytes, error text or "")."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        if i + 1 >= len(text):
            return bytes(out), "lone backslash at the end of escaped text"
        e = text[i + 1]
        simple = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\"}
        if e in simple:
            out += simple[e]
            i += 2
        elif e == "x":
            digits = text[i + 2:i + 4]
            if not re.fullmatch(r"[0-9A-Fa-f]{2}", digits):
                return bytes(out), "\\x needs two hexadecimal digits"
            out.append(int(digits, 16))
            i += 4
        elif e == "{":
            end = text.find("}", i)
            m = re.fullmatch(r"\{(\d+)\*(.*)\}", text[i + 1:end + 1], re.S) if end > 0 else None
            if not m:
                return bytes(out), "repetition must read \\{N*TEXT}"
            unit, error = decode_escaped(m.group(2))
            if error:
                return bytes(out), error
            out += unit * int(m.group(1))
            i = end + 1
        else:
            return bytes(out), "unknown escape \\" + e
    return bytes(out), ""


def ends_in_join(line):
    trailing = len(line) - len(line.rstrip("\\"))
    return trailing % 2 == 1


def block_source(block):
    """The block body as one text: plain text, or escaped text whose line
    ends are already written as \\n escapes."""
    lines = list(block.lines)
    while lines and lines[-1] == "":
        lines.pop()
    if not block.escaped:
        return "".join(line + "\n" for line in lines)
    return "".join(line[:-1] if ends_in_join(line) else line + "\\n" for line in lines)


def literal_bytes(text, block):
    if block.escaped:
        return decode_escaped(text)
    return text.encode("utf-8"), ""


def expand_placeholders(data, env):
    def value(m):
        name = m.group(1).decode("ascii")
        return env[name].encode("utf-8") if name in env else m.group(0)
    return re.sub(PLACEHOLDER.pattern.encode("ascii"), value, data)


def block_bytes(block, env):
    """Content of a text block; returns (bytes, error text or "")."""
    data, error = literal_bytes(block_source(block), block)
    if block.expand:
        data = expand_placeholders(data, env)
    return data, error


def block_regex(block, env):
    """A pattern block as a compiled bytes regular expression."""
    source = block_source(block)
    parts = []
    position = 0
    for m in PATTERN_PART.finditer(source):
        literal, error = literal_bytes(source[position:m.start()], block)
        if error:
            return None, error
        if block.expand:
            literal = expand_placeholders(literal, env)
        parts.append(re.escape(literal))
        parts.append(b"(?:" + m.group(1).encode("utf-8") + b")")
        position = m.end()
    literal, error = literal_bytes(source[position:], block)
    if block.expand:
        literal = expand_placeholders(literal, env)
    parts.append(re.escape(literal))
    try:
        return re.compile(b"".join(parts), re.S), error
    except re.error as problem:
        return None, "bad pattern: %s" % problem


def visible(data):
    """Bytes as readable text, in the escaped syntax of case files."""
    out = []
    for byte in data:
        if byte == 0x5C:
            out.append("\\\\")
        elif byte == 0x0D:
            out.append("\\r")
        elif byte == 0x09:
            out.append("\\t")
        elif 32 <= byte < 127:
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


# ---------------------------------------------------------------- parsing

def parse_block_header(words, where):
    """Returns (Block, error text)."""
    kind = words[0]
    if kind not in ALL_KINDS:
        return None, "%s: unknown block %r" % (where, kind)
    rest = words[1:]
    path = ""
    if kind in PATH_KINDS:
        if not rest:
            return None, "%s: block %r needs a path" % (where, kind)
        path, rest = rest[0], rest[1:]
        if os.path.isabs(path) or ".." in path.replace("\\", "/").split("/"):
            return None, "%s: path must stay inside the case directory" % where
    mode = None
    modes = [w for w in rest if w.startswith("mode=")]
    if modes:
        if kind not in MODE_KINDS or not re.fullmatch(r"mode=[0-7]{3,4}", modes[-1]):
            return None, "%s: mode=OCTAL applies to file, dir and library blocks only" % where
        mode = int(modes[-1][5:], 8)
    unknown = [w for w in rest if w not in MODIFIERS and not w.startswith("mode=")]
    if unknown:
        return None, "%s: unknown modifier %r" % (where, unknown[0])
    systems = [w for w in rest if w in SYSTEMS]
    if "pattern" in rest and kind != "stdout":
        return None, "%s: only stdout takes 'pattern'" % where
    generations = [w for w in rest if w in GENERATIONS]
    block = Block(kind, path, systems[0] if systems else "", "escaped" in rest,
                  "expand" in rest, "pattern" in rest, [], where, mode,
                  generations[0] if generations else "")
    return block, ""


def parse_header_line(case, line, where):
    key, _, value = line.partition(":")
    value = value.strip()
    if key == "args":
        case.args_lines.append(value)
    elif key == "env":
        if "=" not in value:
            return "%s: env needs NAME=VALUE" % where
        case.env_lines.append(value)
    elif key == "exit":
        case.exit_text = value
    elif key == "skip":
        if value not in SYSTEMS + GENERATIONS:
            return "%s: skip takes posix, windows, ansi or wide" % where
        case.skip.add(value)
    elif key == "user":
        if value not in USERS:
            return "%s: user takes %s" % (where, " or ".join(USERS))
        case.user = value
    else:
        return "%s: unknown line %r" % (where, line)
    return ""


def header_words(text):
    """Words of a block header; quotes as in a POSIX shell allow blanks in a path."""
    try:
        return shlex.split(text)
    except ValueError:
        return []


def parse_case_file(path):
    """Returns (cases, errors)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    cases, errors = [], []
    case, block = None, None
    for number, line in enumerate(text.split("\n"), 1):
        where = "%s:%d" % (os.path.basename(path), number)
        if line.startswith("==="):
            case = Case(line[3:].strip(), where, [], [], "", set(), [])
            block = None
            if not case.name:
                errors.append("%s: case without a name" % where)
            cases.append(case)
        elif line.startswith("---"):
            block = None
            if case is None:
                errors.append("%s: block outside a case" % where)
                continue
            words = header_words(line[3:])
            if not words:
                errors.append("%s: empty block header" % where)
                continue
            block, error = parse_block_header(words, where)
            if error:
                errors.append(error)
            else:
                case.blocks.append(block)
        elif block is not None:
            block.lines.append(line)
        elif line.strip() == "" or line.startswith("#"):
            continue
        elif case is None:
            errors.append("%s: text outside a case" % where)
        else:
            error = parse_header_line(case, line, where)
            if error:
                errors.append(error)
    if text and not text.endswith("\n"):
        errors.append("%s: the file must end in a line feed" % path)
    return cases, errors


def parse_table(block):
    """Returns (rows as dicts, error text)."""
    rows = [line for line in block.lines if line.strip() and not line.startswith("#")]
    if len(rows) < 2:
        return [], "%s: a table needs a header row and at least one row" % block.where
    header = [cell.strip() for cell in rows[0].split("|")]
    table = []
    for row in rows[1:]:
        cells = [cell.strip() for cell in row.split("|")]
        if len(cells) != len(header):
            return [], "%s: row %r has %d cells, the header %d" % (
                block.where, row, len(cells), len(header))
        table.append(dict(zip(header, cells)))
    return table, ""


def substitute(text, row):
    return PLACEHOLDER.sub(lambda m: row.get(m.group(1), m.group(0)), text)


def instantiate(case, row, suffix):
    blocks = [dataclasses.replace(b, path=substitute(b.path, row),
                                  lines=[substitute(line, row) for line in b.lines])
              for b in case.blocks if b.kind != "table"]
    return Case(case.name + suffix, case.where,
                [substitute(a, row) for a in case.args_lines],
                [substitute(e, row) for e in case.env_lines],
                substitute(case.exit_text, row), set(case.skip), blocks, case.user)


def expand_tables(case):
    """Returns (case instances, errors)."""
    tables = [b for b in case.blocks if b.kind == "table"]
    if not tables:
        return [case], []
    if len(tables) > 1:
        return [], ["%s: one table per case" % case.where]
    rows, error = parse_table(tables[0])
    if error:
        return [], [error]
    first = next(iter(rows[0]))
    return [instantiate(case, row, " [%s]" % row[first]) for row in rows], []


def check_case(case):
    errors = []
    seen = set()
    for b in case.blocks:
        key = (b.kind, b.path, b.system, b.generation)
        if key in seen and b.kind != "dir":
            errors.append("%s: block %s %s given twice" % (b.where, b.kind, b.path))
        seen.add(key)
        if b.kind in ("dir", "expect-exists", "expect-absent") and any(b.lines):
            errors.append("%s: block %s takes no body" % (b.where, b.kind))
        if b.kind == "symlink" and len([line for line in b.lines if line]) != 1:
            errors.append("%s: block symlink takes its target as its one line" % b.where)
        error = block_regex(b, {})[1] if b.pattern else block_bytes(b, {})[1]
        if b.kind == "library" and not error:
            error = library_bytes(b)[1]
        if error:
            errors.append("%s: %s" % (b.where, error))
    for line in case.env_lines:
        error = decode_escaped(line)[1]
        if error:
            errors.append("%s: env %s" % (case.where, error))
    if case.exit_text not in ("", "nonzero") and not re.fullmatch(r"-?\d+", case.exit_text):
        errors.append("%s: exit takes a number or nonzero" % case.where)
    stdout_blocks = [b for b in case.blocks if b.kind == "stdout"]
    if not stdout_blocks:
        errors.append("%s: case %r expects no stdout" % (case.where, case.name))
    final_words = {block_bytes(b, {})[0].endswith((b"\nOK\n", b"\nFAIL\n")) for b in stdout_blocks}
    if not case.exit_text and False in final_words:
        errors.append("%s: case %r needs an exit: line" % (case.where, case.name))
    return errors


def load_runs(paths):
    """Returns (runs, errors) of every case under the given paths."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, n) for n in os.listdir(path) if n.endswith(".case"))
        else:
            files.append(path)
    runs, errors, names = [], [], set()
    for file in files:
        cases, file_errors = parse_case_file(file)
        errors += file_errors
        stem = os.path.splitext(os.path.basename(file))[0]
        for case in cases:
            instances, table_errors = expand_tables(case)
            errors += table_errors
            for instance in instances:
                errors += check_case(instance)
                args = instance.args_lines or [None]
                for args_text in args:
                    name = "%s: %s" % (stem, instance.name)
                    if len(args) > 1:
                        name += " [%s]" % args_text
                    if name in names:
                        errors.append("%s: duplicate case name %r" % (instance.where, name))
                    names.add(name)
                    runs.append(Run(name, instance, args_text))
    return sorted(runs, key=lambda r: r.name), errors


# ---------------------------------------------------------------- libraries

def library_bytes(block):
    """The reference library file a library block describes."""
    entries = []
    for line in block.lines:
        entry = orcaref_library.parse_entry_line(line)
        if entry is None:
            return b"", "bad library line %r" % line
        if entry:
            entries.append(entry)
    return orcaref_library.library_bytes(entries), ""


def library_listing(path):
    listing = orcaref_library.library_listing(path)
    if listing is None:
        return None
    return ["%s %s %s" % (type_, visible(name), "compiled" if compiled else "uncompiled")
            for type_, name, compiled in listing]


# ---------------------------------------------------------------- running

def variant_path(orca, suffix):
    stem, extension = os.path.splitext(orca)
    return stem + suffix + extension


def generation_libraries(orca):
    """ORCA_ANSI and ORCA_WIDE, the reference library of each generation."""
    stem, extension = os.path.splitext(orca)
    if GENERATION == "wide":
        return {"ORCA_ANSI": stem.replace("_wide", "") + extension, "ORCA_WIDE": orca}
    return {"ORCA_ANSI": orca, "ORCA_WIDE": variant_path(orca, "_wide")}


def library_generation(orca):
    stem = os.path.splitext(os.path.basename(orca))[0]
    return "wide" if "_wide" in stem else "ansi"


def block_rank(block):
    return (2 if block.generation else 0) + (1 if block.system else 0)


def chosen_blocks(case, kind, system):
    """The blocks of `kind` that apply on `system` and to the generation under
    test: per path, the most specifically tagged one."""
    by_path = {}
    for b in case.blocks:
        if b.kind != kind or b.system not in ("", system):
            continue
        if b.generation not in ("", GENERATION):
            continue
        if b.path not in by_path or block_rank(b) > block_rank(by_path[b.path]):
            by_path[b.path] = b
    return [by_path[p] for p in sorted(by_path)]


def read_as_8bit_generation(block, actual, kind):
    """What an expectation written for the 8-bit generation is compared with
    when the wide one ran (see the module's text)."""
    if GENERATION != "wide" or block.generation:
        return actual
    if kind == "stdout":
        return actual.replace(b"session begin\n" + WIDE_INTERFACE_LINE, b"session begin\n")
    if actual.startswith(UTF16_MARK) and len(actual) % 2 == 0:
        return actual[2:].decode("utf-16-le", "surrogatepass").encode("utf-8", "surrogatepass")
    return actual


def traced_case_dir(options, case_dir):
    """CASE_DIR as the orcaref trace shows the start of a full path the
    program made of a relative one, with the separator behind it: Wine sees
    the Unix root as drive Z:, and the trace doubles backslashes."""
    real = os.path.realpath(case_dir)
    if options.system != "windows":
        return real + "/"
    if os.name != "nt":
        real = "Z:" + real.replace("/", "\\")
    return real.replace("\\", "\\\\") + "\\\\"


def case_environment(options, case_dir, root, case):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("HOME", root),
        "LANG": "C",
        "CASE_DIR": case_dir,
        "TRACE_CASE_DIR": traced_case_dir(options, case_dir),
        "ORCA": options.orca,
        "ORCAREF_TRACE": os.path.join(root, "orca.trace"),
    }
    env.update(generation_libraries(options.orca))
    for name, suffix in VARIANT_SUFFIXES.items():
        env[name] = variant_path(options.orca, suffix)
    # A sanitizer build keeps the options it was given.
    env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
    if options.launcher:
        # The launcher (wine) keeps its own settings.
        env.update({k: v for k, v in os.environ.items() if k.startswith("WINE")})
    errors = []
    for line in case.env_lines:
        name, _, raw = line.partition("=")
        value, error = decode_escaped(PLACEHOLDER.sub(
            lambda m: env.get(m.group(1), m.group(0)), raw))
        if error:
            errors.append("env %s: %s" % (name, error))
        env[name] = value.decode("utf-8", "surrogateescape")
    return env, errors


def make_case_files(case, case_dir, system, env):
    errors = []
    for b in chosen_blocks(case, "dir", system):
        os.makedirs(os.path.join(case_dir, b.path), exist_ok=True)
    for b in chosen_blocks(case, "file", system):
        target = os.path.join(case_dir, b.path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        data, error = block_bytes(b, env)
        if error:
            errors.append("%s: %s" % (b.where, error))
        with open(target, "wb") as f:
            f.write(data)
    for b in chosen_blocks(case, "library", system):
        target = os.path.join(case_dir, b.path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        data, error = library_bytes(b)
        if error:
            errors.append("%s: %s" % (b.where, error))
        with open(target, "wb") as f:
            f.write(data)
    for b in chosen_blocks(case, "symlink", system):
        target = os.path.join(case_dir, b.path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        data, error = block_bytes(b, env)
        os.symlink(data.decode("utf-8", "surrogateescape").strip("\n"), target)
    return errors


def hand_over(root, user):
    """Gives the case's whole tree (not what its links point to) to `user`."""
    account = pwd.getpwnam(user)
    for directory, dirs, files in os.walk(root):
        for name in [directory] + [os.path.join(directory, n) for n in dirs + files]:
            os.lchown(name, account.pw_uid, account.pw_gid)


def apply_modes(case, case_dir, system):
    """Sets the modes of mode= blocks, deepest paths first, so that a
    directory closed to writing is closed after its files are set."""
    blocks = [b for kind in MODE_KINDS for b in chosen_blocks(case, kind, system)
              if b.mode is not None]
    for b in sorted(blocks, key=lambda b: -b.path.count("/")):
        os.chmod(os.path.join(case_dir, b.path), b.mode)


def make_removable(root):
    """Opens every directory of the tree again (never through a link) so
    that a runner without root's rights can delete it."""
    for directory, dirs, _ in os.walk(root):
        for name in [directory] + [os.path.join(directory, n) for n in dirs]:
            if not os.path.islink(name):
                os.chmod(name, 0o755)


def running_as_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


def unprivileged_prefix(options):
    """The command put in front of the program to run it without root's
    rights: none when the runner is not root; None when it cannot be done."""
    if not running_as_root():
        return []
    # Wine's installation belongs to root; a POSIX launcher (qemu-i386) runs
    # as any user.
    if options.system == "windows" or shutil.which("setpriv") is None:
        return None
    try:
        account = pwd.getpwnam(UNPRIVILEGED_USER)
    except KeyError:
        return None
    return ["setpriv", "--reuid=%d" % account.pw_uid, "--regid=%d" % account.pw_gid,
            "--clear-groups"]


def command_line(options, run, env):
    if run.args_text is None:
        args = ["script.tvk"]
    else:
        args = shlex.split(PLACEHOLDER.sub(lambda m: env.get(m.group(1), m.group(0)),
                                           run.args_text))
    return shlex.split(options.launcher) + [options.tarvik] + args


def execute(argv, case_dir, env, stdin_data):
    """Runs the program; returns (stdout, stderr, exit code, timed out)."""
    process = subprocess.Popen(
        argv, cwd=case_dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        stdin=subprocess.PIPE if stdin_data is not None else subprocess.DEVNULL,
        start_new_session=True)
    try:
        out, err = process.communicate(stdin_data, timeout=TIMEOUT_SECONDS)
        return out, err, process.returncode, False
    except subprocess.TimeoutExpired:
        if hasattr(os, "killpg"):
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
        out, err = process.communicate()
        return out, err, process.returncode, True


def windows_text(data):
    """A Windows program's console output read as text: its C runtime wrote
    every line feed as CR LF, and only those pairs become line feeds again."""
    return data.replace(b"\r\n", b"\n")


def shown_lines(data):
    """Lines of `data` for a diff; a last line without a line feed is marked."""
    pieces = data.split(b"\n")
    lines = [visible(line) + "\n" for line in pieces[:-1]]
    if pieces[-1]:
        lines.append(visible(pieces[-1]) + "  <no line feed>\n")
    return lines


def diff_lines(label, expected, actual):
    diff = difflib.unified_diff(shown_lines(expected), shown_lines(actual),
                                "expected " + label, "actual " + label)
    return ["    " + line.rstrip("\n") for line in diff]


def expected_exit(case, stdout_block, env):
    if case.exit_text:
        return case.exit_text
    data, _ = block_bytes(stdout_block, env) if stdout_block else (b"", "")
    if data.endswith(b"\nOK\n"):
        return "0"
    return "1"


def check_stdout(case, system, env, actual, report):
    blocks = chosen_blocks(case, "stdout", system)
    if not blocks:
        report.append("  no stdout expected on %s" % system)
        return None
    block = blocks[0]
    actual = read_as_8bit_generation(block, actual, "stdout")
    if block.pattern:
        regex, error = block_regex(block, env)
        if error:
            report.append("  %s: %s" % (block.where, error))
        if regex is None or not regex.fullmatch(actual):
            report.append("  stdout does not match the pattern")
            report += diff_lines("stdout (pattern)", block_source(block).encode("utf-8"), actual)
        return block
    expected, error = block_bytes(block, env)
    if error:
        report.append("  %s: %s" % (block.where, error))
    if expected != actual:
        report.append("  stdout differs")
        report += diff_lines("stdout", expected, actual)
    return block


def check_exit(case, block, env, code, report):
    wanted = expected_exit(case, block, env)
    if wanted == "nonzero" and code != 0:
        return
    if wanted != "nonzero" and code == int(wanted):
        return
    report.append("  exit code: expected %s, got %s" % (wanted, code))


def trace_lines(data):
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return lines


def check_stderr(case, system, env, actual, report):
    blocks = chosen_blocks(case, "stderr", system)
    if not blocks:
        return
    expected, _ = block_bytes(blocks[0], env)
    if expected != actual:
        report.append("  stderr differs")
        report += diff_lines("stderr", expected, actual)


def check_trace(case, system, env, root, report):
    blocks = chosen_blocks(case, "trace", system)
    if not blocks:
        return
    expected, _ = block_bytes(blocks[0], env)
    trace_path = os.path.join(root, "orca.trace")
    actual = b""
    if os.path.exists(trace_path):
        with open(trace_path, "rb") as f:
            actual = f.read()
    if trace_lines(expected) != trace_lines(actual):
        report.append("  trace differs")
        report += diff_lines("trace", expected, actual)


def check_files(case, system, env, case_dir, report):
    for b in chosen_blocks(case, "expect-exists", system):
        if not os.path.exists(os.path.join(case_dir, b.path)):
            report.append("  missing afterwards: %s" % b.path)
    for b in chosen_blocks(case, "expect-absent", system):
        if os.path.lexists(os.path.join(case_dir, b.path)):
            report.append("  present afterwards: %s" % b.path)
    for b in chosen_blocks(case, "expect-file", system):
        target = os.path.join(case_dir, b.path)
        if not os.path.isfile(target):
            report.append("  missing afterwards: %s" % b.path)
            continue
        expected, _ = block_bytes(b, env)
        with open(target, "rb") as f:
            actual = f.read()
        if not expected.startswith(UTF16_MARK):
            actual = read_as_8bit_generation(b, actual, "file")
        if expected != actual:
            report.append("  file %s differs" % b.path)
            report += diff_lines(b.path, expected, actual)
    for b in chosen_blocks(case, "expect-library", system):
        target = os.path.join(case_dir, b.path)
        listing = library_listing(target) if os.path.isfile(target) else None
        if listing is None:
            report.append("  not a reference library afterwards: %s" % b.path)
            continue
        text, _ = block_bytes(b, env)
        expected = [line.strip() for line in text.decode("utf-8", "surrogateescape").split("\n")
                    if line.strip()]
        if expected != listing:
            report.append("  library %s differs" % b.path)
            report += diff_lines(b.path, "".join(l + "\n" for l in expected).encode(),
                                 "".join(l + "\n" for l in listing).encode())


def run_one(options, run):
    case = run.case
    root = tempfile.mkdtemp(prefix="tarvik-e2e-")
    case_dir = os.path.join(root, "case")
    os.mkdir(case_dir)
    env, report = case_environment(options, case_dir, root, case)
    report += make_case_files(case, case_dir, options.system, env)
    stdin_blocks = chosen_blocks(case, "stdin", options.system)
    stdin_data = block_bytes(stdin_blocks[0], env)[0] if stdin_blocks else None
    argv = command_line(options, run, env)
    if case.user == "unprivileged":
        if running_as_root():
            hand_over(root, UNPRIVILEGED_USER)
        argv = unprivileged_prefix(options) + argv
    apply_modes(case, case_dir, options.system)
    out, err, code, timed_out = execute(argv, case_dir, env, stdin_data)
    if options.system == "windows":
        out, err = windows_text(out), windows_text(err)
    if timed_out:
        report.append("  timed out after %d s; process group killed" % TIMEOUT_SECONDS)
    if SANITIZER_REPORT.search(err):
        report.append("  a sanitizer reported a fault")
    block = check_stdout(case, options.system, env, out, report)
    check_exit(case, block, env, code, report)
    check_stderr(case, options.system, env, err, report)
    check_trace(case, options.system, env, root, report)
    check_files(case, options.system, env, case_dir, report)
    if report and err and not chosen_blocks(case, "stderr", options.system):
        report.append("  stderr: " + visible(err).replace("\n", "\n          "))
    if report and options.keep:
        report.append("  kept in " + root)
    if not options.keep:
        make_removable(root)
        shutil.rmtree(root, ignore_errors=True)
    silent = bool(options.launcher) and code != 0 and not out and not err and not timed_out
    return Outcome(run.name, not report, report, silent)


def run_case(options, run):
    """Runs a case; under a launcher, a run that failed silently is tried once
    more in a fresh directory. Wine on a loaded machine now and then fails to
    start a process and exits 1 without a word; tarvik itself never fails
    silently, so such a run says nothing about the case."""
    outcome = run_one(options, run)
    if outcome.passed or not outcome.silent_failure:
        return outcome
    retried = run_one(options, run)
    if not retried.passed:
        retried.report.append("  (failed silently twice under the launcher)")
    return retried


# ---------------------------------------------------------------- main

def parse_options(argv):
    parser = argparse.ArgumentParser(description="tarvik end-to-end runner")
    parser.add_argument("--tarvik", required=True, help="the program to test")
    parser.add_argument("--orca", required=True, help="the reference ORCA library")
    parser.add_argument("--launcher", default="", help="command prefix, e.g. wine")
    parser.add_argument("--system", choices=SYSTEMS,
                        default="windows" if os.name == "nt" else "posix")
    parser.add_argument("--generation", choices=GENERATIONS,
                        help="the reference library's generation (default: by its name)")
    parser.add_argument("--keep", action="store_true", help="keep the case directories")
    parser.add_argument("-k", dest="substring", default="", help="run matching cases only")
    parser.add_argument("cases", nargs="+", metavar="CASES_DIR")
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    options.orca = os.path.abspath(options.orca)
    if options.generation is None:
        options.generation = library_generation(options.orca)
    return options


def main(argv):
    global GENERATION
    options = parse_options(argv)
    GENERATION = options.generation
    runs, errors = load_runs(options.cases)
    if errors:
        for error in errors:
            print("e2e: " + error)
        print("e2e: the case files have errors; nothing ran")
        return 2
    runs = [r for r in runs if options.substring in r.name]
    skipped = [r for r in runs if r.case.skip & {options.system, options.generation}]
    runs = [r for r in runs if not r.case.skip & {options.system, options.generation}]
    no_user = [] if unprivileged_prefix(options) is not None else [
        r for r in runs if r.case.user == "unprivileged"]
    runs = [r for r in runs if r.case.user != "unprivileged" or not no_user]
    workers = os.cpu_count() or 1
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        outcomes = list(pool.map(lambda r: run_case(options, r), runs))
    for outcome in outcomes:
        if not outcome.passed:
            print("FAIL " + outcome.name)
            for line in outcome.report:
                print(line)
    failed = sum(1 for o in outcomes if not o.passed)
    if skipped:
        print("e2e: %d cases not for %s with the %s generation"
              % (len(skipped), options.system, options.generation))
    if no_user:
        print("e2e: %d cases need an unprivileged user, which this run cannot give"
              % len(no_user))
    print("e2e: %d cases, %d passed, %d failed" % (len(outcomes), len(outcomes) - failed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
