"""Reading and writing reference library files (orcaref's format, see
docs/orcaref.md) for test fixtures and benchmarks, without the library."""

import struct
import zlib

ENTRY_TYPES = ("app", "dw", "fn", "menu", "query", "struct", "uo", "win", "pipe", "prj",
               "proxy", "bin")
MAGIC = b"ORCAREF1"
PUT_ENTRY, DELETE_ENTRY, SET_COMPILED = 1, 2, 3


def parse_entry_line(line):
    """(type name, name, ancestor or None, compiled) of a line
    "TYPE NAME [from ANCESTOR] [compiled]"; () for a blank line; None when malformed."""
    words = line.split()
    if not words:
        return ()
    compiled = words[-1] == "compiled"
    if compiled:
        words.pop()
    if len(words) not in (2, 4) or words[0] not in ENTRY_TYPES or \
            (len(words) == 4 and words[2] != "from"):
        return None
    return (words[0], words[1], words[3] if len(words) == 4 else None, compiled)


def entry_source(name, ancestor):
    heading = "global type %s from %s" % (name, ancestor) if ancestor else "global type " + name
    return heading + "\r\nend type\r\n"


def _text(data):
    return struct.pack("<I", len(data)) + data


def _record(payload):
    return struct.pack("<II", len(payload), zlib.crc32(payload)) + payload


def library_bytes(entries):
    """A library file holding `entries`, each (type name, name, ancestor, compiled)."""
    chunks = [MAGIC, struct.pack("<Q", 1)]
    for type_name, name, ancestor, compiled in entries:
        payload = struct.pack("<BBBI", PUT_ENTRY, ENTRY_TYPES.index(type_name), int(compiled), 0)
        payload += _text(name.encode("utf-8")) + _text(b"")
        payload += _text(entry_source(name, ancestor).encode("utf-8"))
        chunks.append(_record(payload))
    return b"".join(chunks)


def library_listing(path):
    """(type name, name bytes, compiled) of every entry of the library file at
    `path`, binary parts included, in its directory order (name without
    regard to case, then type); None when the file is not such a library."""
    contents = library_contents(path)
    if contents is None:
        return None
    return [(type_name, name, compiled) for type_name, name, compiled, _ in contents]


def library_contents(path):
    """library_listing with each entry's stored source bytes behind its
    compiled flag: (type name, name bytes, compiled, source bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC):
        return None
    entries, position = {}, len(MAGIC) + 8
    while position + 8 <= len(data):
        length, checksum = struct.unpack_from("<II", data, position)
        payload = data[position + 8:position + 8 + length]
        if len(payload) < length or zlib.crc32(payload) != checksum:
            break  # a torn tail, as the library itself ignores it
        position += 8 + length
        _apply_record(payload, entries)
    return [(ENTRY_TYPES[type_], name, compiled, source)
            for (_, type_), (name, compiled, source) in sorted(entries.items())]


def _name_at(payload, at):
    (length,) = struct.unpack_from("<I", payload, at)
    return payload[at + 4:at + 4 + length]


def _apply_record(payload, entries):
    kind = payload[0]
    if kind == PUT_ENTRY:
        name = _name_at(payload, 7)
        comment_at = 7 + 4 + len(name)
        source = _name_at(payload, comment_at + 4 + len(_name_at(payload, comment_at)))
        entries[(name.lower(), payload[1])] = (name, payload[2], source)
    elif kind == DELETE_ENTRY:
        entries.pop((_name_at(payload, 2).lower(), payload[1]), None)
    elif kind == SET_COMPILED:
        key = (_name_at(payload, 3).lower(), payload[1])
        if key in entries:
            name, _, source = entries[key]
            entries[key] = (name, payload[2], source)
