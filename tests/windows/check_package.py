#!/usr/bin/env python3
"""Checks that Windows packages hold what the README promises.

Each zip, tarvik-<version>-win32.zip or tarvik-<version>-win64.zip, must
unpack into one folder of its own name holding tarvik.exe, orcaref.dll,
orcaref_wide.dll, README.md, docs/ and examples/ (the repository's), and
nothing else. Every program and library in it must be built for the width
its name says (win32: i386, win64: x86-64) and import no DLL of the
compiler's runtime, so that it runs on a Windows with nothing installed.
Each orcaref library must export exactly the names of its generation,
undecorated, as the vendor's DLL does: the seventeen PBORCA_* names, and in
the wide generation the export that marks it as wide.

The PE headers are read here, with nothing but the standard library.

Usage: check_package.py --source REPO ZIP...
Exit status 0 when every package is as promised; every fault is listed.
"""

import argparse
import pathlib
import struct
import sys
import zipfile

SEVENTEEN = {
    "PBORCA_SessionGetError", "PBORCA_LibraryDirectory",
    "PBORCA_SessionSetLibraryList", "PBORCA_SessionOpen",
    "PBORCA_SessionClose", "PBORCA_LibraryCreate", "PBORCA_LibraryEntryCopy",
    "PBORCA_SessionSetCurrentAppl", "PBORCA_ApplicationRebuild",
    "PBORCA_DynamicLibraryCreate", "PBORCA_ExecutableCreate",
    "PBORCA_LibraryEntryDelete", "PBORCA_CompileEntryRegenerate",
    "PBORCA_LibraryEntryInformation", "PBORCA_CompileEntryImport",
    "PBORCA_LibraryEntryExport", "PBORCA_SetExeInfo",
}
# The program tells the wide generation by this export (src/orca/orca_api.h).
WIDE_MARKER = "PBORCA_ConfigureSession"
EXPORTS = {
    "orcaref.dll": SEVENTEEN,
    "orcaref_wide.dll": SEVENTEEN | {WIDE_MARKER},
}
MACHINES = {0x014C: "i386", 0x8664: "x86-64"}
WIDTHS = {"win32": "i386", "win64": "x86-64"}
# The compiler's runtime DLLs, which a Windows without MinGW lacks.
RUNTIME_PREFIXES = ("libgcc_s", "libstdc++", "libwinpthread")
PROGRAMS = ("tarvik.exe", "orcaref.dll", "orcaref_wide.dll")


class PeError(Exception):
    pass


class PeImage:
    """The machine, the exported names and the imported DLLs of a PE file."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        coff = pe + 4
        self.machine, section_count = struct.unpack_from("<HH", data, coff)
        optional_size = self.u16(coff + 16)
        optional = coff + 20
        magic = self.u16(optional)
        if magic == 0x10B:
            directories = optional + 96
        elif magic == 0x20B:
            directories = optional + 112
        else:
            raise PeError(f"optional header magic {magic:#x}")
        directory_count = self.u32(directories - 4)
        self.directories = [
            struct.unpack_from("<II", data, directories + 8 * i)
            for i in range(min(directory_count, 16))
        ]
        sections = optional + optional_size
        self.sections = [
            struct.unpack_from("<IIII", data, sections + 40 * i + 8)
            for i in range(section_count)
        ]

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_offset in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise PeError(f"address {rva:#x} lies in no section")

    def text(self, rva):
        start = self.offset(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii", "replace")

    def directory(self, index):
        if index >= len(self.directories):
            return None
        rva, size = self.directories[index]
        return rva if rva and size else None

    def exports(self):
        """Exported names, and how many exports there are in all (by
        ordinal too), so that a nameless export is not overlooked."""
        rva = self.directory(0)
        if rva is None:
            return [], 0
        at = self.offset(rva)
        function_count, name_count, _, names = struct.unpack_from("<IIII", self.data, at + 20)
        names_at = self.offset(names) if name_count else 0
        exported = [self.text(self.u32(names_at + 4 * i)) for i in range(name_count)]
        return exported, function_count

    def imports(self):
        rva = self.directory(1)
        if rva is None:
            return []
        at = self.offset(rva)
        dlls = []
        while True:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if not any(descriptor):
                return dlls
            dlls.append(self.text(descriptor[3]))
            at += 20


def expected_files(source, folder):
    files = {f"{folder}/{name}" for name in PROGRAMS + ("README.md",)}
    for tree in ("docs", "examples"):
        root = pathlib.Path(source) / tree
        for path in root.rglob("*"):
            if path.is_file():
                files.add(f"{folder}/{tree}/{path.relative_to(root).as_posix()}")
    return files


def check_program(name, data, machine):
    """The faults of one program or library of the package."""
    try:
        image = PeImage(data)
        exported, export_count = image.exports()
        imported = image.imports()
    except (PeError, struct.error, ValueError) as error:
        return [f"{name}: not a readable PE file ({error})"]
    faults = []
    found_machine = MACHINES.get(image.machine, f"machine {image.machine:#x}")
    if found_machine != machine:
        faults.append(f"{name}: built for {found_machine}, not {machine}")
    for dll in imported:
        if dll.lower().startswith(RUNTIME_PREFIXES):
            faults.append(f"{name}: imports the compiler's runtime {dll}")
    base = name.rsplit("/", 1)[-1]
    if base in EXPORTS:
        wanted = EXPORTS[base]
        missing = sorted(wanted - set(exported))
        extra = sorted(set(exported) - wanted)
        if missing:
            faults.append(f"{name}: does not export {', '.join(missing)}")
        if extra:
            faults.append(f"{name}: also exports {', '.join(extra)}")
        if export_count != len(exported):
            faults.append(f"{name}: {export_count} exports, only {len(exported)} of them by name")
    print(f"  {base}: {found_machine}, {len(exported)} exports, imports {', '.join(imported)}")
    return faults


def check_package(source, path):
    path = pathlib.Path(path)
    folder = path.name[:-len(".zip")] if path.name.endswith(".zip") else path.name
    width = folder.rsplit("-", 1)[-1]
    if width not in WIDTHS:
        return [f"{path.name}: the name ends in neither -win32 nor -win64"]
    print(f"{path.name}:")
    with zipfile.ZipFile(path) as package:
        held = {name for name in package.namelist() if not name.endswith("/")}
        wanted = expected_files(source, folder)
        faults = [f"{path.name}: lacks {name}" for name in sorted(wanted - held)]
        faults += [f"{path.name}: also holds {name}" for name in sorted(held - wanted)]
        for name in sorted(held & wanted):
            if name.endswith((".exe", ".dll")):
                faults += check_program(name, package.read(name), WIDTHS[width])
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=pathlib.Path(__file__).resolve().parents[2],
                        help="the repository the packages were made from")
    parser.add_argument("packages", nargs="+")
    options = parser.parse_args()
    faults = []
    for package in options.packages:
        faults += check_package(options.source, package)
    for fault in faults:
        print(f"FAULT {fault}")
    print(f"packages: {len(options.packages)} checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
