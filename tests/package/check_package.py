#!/usr/bin/env python3
"""Checks a release package, the zip itself: that it holds exactly the
files of the engine's tree below, each once, and nothing else (no folder
entries either); that each module and each host program is an image for its
engine build's machine (read from its PE headers: PE32 i386 for the x86
folders, PE32+ x86-64 for amd64-unicode), a DLL where a module goes and a
program where a host program goes; that each module reads its engine
build's texts (x86-ansi single bytes, the others UTF-16), as its import
table shows: it copies texts with lstrcpynA or with lstrcpynW; that
Docs/tamberlo/SHA256SUMS lists every other file exactly once, by its path
from the package's root, with its right hash, and nothing else; with
--documents, that the files from the sources are byte for byte the sources';
with --version, that the zip is named for the version and its changelog's
newest entry is it.

    Plugins/{x86-ansi,x86-unicode,amd64-unicode}/tamberlo.dll
    Include/tamberlo.nsh
    Docs/tamberlo/{GUIDE.md,REFERENCE.md,CHANGELOG.md,LICENSE,SHA256SUMS}
    Examples/tamberlo/example.nsi
    Bin/tamberlo/{x86-ansi,x86-unicode,amd64-unicode}/floatop.exe

    check_package.py ZIP [--version VERSION] [--documents SOURCE-FOLDER]

Exit status: 0 the package is right; 1 it is not (each fault on a line of
standard error); 2 a usage error.
"""
import argparse
import hashlib
import pathlib
import re
import struct
import sys
import zipfile

I386, X86_64 = "PE32 i386", "PE32+ x86-64"
# The texts a module reads, by the function it copies them with.
TEXTS = {"lstrcpynA": "single-byte texts", "lstrcpynW": "UTF-16 texts"}
# Each engine build's plug-in folder: the image its module is and the
# function the module copies its texts with.
ENGINE_BUILDS = {
    "x86-ansi": (I386, "lstrcpynA"),
    "x86-unicode": (I386, "lstrcpynW"),
    "amd64-unicode": (X86_64, "lstrcpynW"),
}
SUMS = "Docs/tamberlo/SHA256SUMS"
# The files from the sources: their place in the package, and in the sources.
FROM_SOURCES = {
    "Include/tamberlo.nsh": "include/tamberlo.nsh",
    "Docs/tamberlo/GUIDE.md": "GUIDE.md",
    "Docs/tamberlo/REFERENCE.md": "REFERENCE.md",
    "Docs/tamberlo/CHANGELOG.md": "CHANGELOG.md",
    "Docs/tamberlo/LICENSE": "LICENSE",
    "Examples/tamberlo/example.nsi": "examples/example.nsi",
}
# Every file with a PE image: (the image it must be, the text function a
# module's, None for a host program's).
IMAGES = {f"Plugins/{build}/tamberlo.dll": facts for build, facts in ENGINE_BUILDS.items()}
IMAGES |= {f"Bin/tamberlo/{build}/floatop.exe": (kind, None) for build, (kind, _) in ENGINE_BUILDS.items()}
FILES = set(IMAGES) | set(FROM_SOURCES) | {SUMS}

# The PE headers: the machine in the file header, the magic of the optional
# header that follows it, and the file header's DLL flag.
MACHINES = {0x014C: "i386", 0x8664: "x86-64"}
MAGICS = {0x010B: "PE32", 0x020B: "PE32+"}
IMAGE_FILE_DLL = 0x2000


class NotAnImage(Exception):
    pass


def unpack(form: str, data: bytes, at: int):
    if at < 0 or at + struct.calcsize(form) > len(data):
        raise NotAnImage(f"it ends at byte {len(data)}, before what its headers point to")
    return struct.unpack_from(form, data, at)


def imported_functions(data: bytes, header: int, magic: int) -> set:
    """The names of the functions the image imports by name, read from its
    import table (the optional header's second data directory, found
    through the section table)."""
    optional = header + 24
    count_at, directories_at, thunk_form = (optional + 92, optional + 96, "<I") if magic == 0x010B else \
        (optional + 108, optional + 112, "<Q")
    (directories,) = unpack("<I", data, count_at)
    if directories < 2:
        return set()
    import_rva, _ = unpack("<II", data, directories_at + 8)
    if import_rva == 0:
        return set()
    (sections,) = unpack("<H", data, header + 6)
    (optional_size,) = unpack("<H", data, header + 20)
    table = [unpack("<IIII", data, optional + optional_size + 40 * number + 8) for number in range(sections)]

    def offset(rva: int) -> int:
        for virtual_size, address, raw_size, raw_at in table:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_at + rva - address
        raise NotAnImage(f"its import table names the address 0x{rva:x}, which no section holds")

    def name_at(rva: int) -> str:
        start = offset(rva)
        end = data.find(b"\0", start)
        if end < 0:
            raise NotAnImage("its import table holds a name with no end")
        return data[start:end].decode("ascii", "replace")

    names = set()
    ordinal_flag = 1 << (8 * struct.calcsize(thunk_form) - 1)
    descriptor = offset(import_rva)
    while True:
        lookup, _, _, library_name, addresses = unpack("<IIIII", data, descriptor)
        if lookup == library_name == addresses == 0:
            return names
        thunk = offset(lookup or addresses)
        while True:
            (entry,) = unpack(thunk_form, data, thunk)
            if entry == 0:
                break
            if not entry & ordinal_flag:
                names.add(name_at((entry & 0x7FFFFFFF) + 2))  # past the hint
            thunk += struct.calcsize(thunk_form)
        descriptor += 20


def image_facts(data: bytes):
    """(the kind of image, whether a DLL, the functions it imports) from a
    PE file's headers; raises NotAnImage saying why it is none."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        raise NotAnImage("no PE image (no MZ header)")
    (header,) = unpack("<I", data, 0x3C)
    if data[header:header + 4] != b"PE\0\0":
        raise NotAnImage("no PE image (no PE signature)")
    (machine,) = unpack("<H", data, header + 4)
    (characteristics,) = unpack("<H", data, header + 22)
    (magic,) = unpack("<H", data, header + 24)
    kind = f"{MAGICS.get(magic, f'magic 0x{magic:04x}')} {MACHINES.get(machine, f'machine 0x{machine:04x}')}"
    return kind, bool(characteristics & IMAGE_FILE_DLL), imported_functions(data, header, magic)


def check(archive: zipfile.ZipFile, arguments):
    """Yields each fault of the package."""
    names = [info.filename for info in archive.infolist()]
    seen = set()
    for name in names:
        if name in seen:
            yield f"holds {name} more than once"
        seen.add(name)
    for name in sorted(seen - FILES):
        yield f"holds {name}, which is not part of the package"
    for name in sorted(FILES - seen):
        yield f"lacks {name}"
    broken = archive.testzip()
    if broken is not None:
        yield f"{broken}: its data does not match its CRC (a damaged zip)"
        return
    files = {name: archive.read(name) for name in seen if not name.endswith("/")}

    for name, (kind, text_function) in IMAGES.items():
        if name not in files:
            continue
        folder = name.rsplit("/", 1)[0]
        try:
            found, dll, imports = image_facts(files[name])
        except NotAnImage as fault:
            yield f"{name}: {fault}, where a {kind} image goes"
            continue
        if found != kind:
            yield f"{name}: a {found} image, where {folder}/ takes a {kind} one"
        module = text_function is not None
        if dll != module:
            yield f"{name}: {'a DLL' if dll else 'not a DLL'}, where {'a module' if module else 'a program'} goes"
        if module:
            copies = sorted(imports & set(TEXTS))
            if copies != [text_function]:
                reads = f"a module for {TEXTS[copies[0]]} (it imports {copies[0]})" if len(copies) == 1 else \
                    f"a module that imports {' and '.join(copies) or 'neither lstrcpynA nor lstrcpynW'}"
                yield f"{name}: {reads}, where {folder}/ takes one for {TEXTS[text_function]} ({text_function})"

    if SUMS in files:
        listed = {}
        for number, line in enumerate(files[SUMS].decode("utf-8", "replace").splitlines(), 1):
            entry = re.fullmatch(r"([0-9a-f]{64}) [ *](.+)", line)
            if entry is None:
                yield f"{SUMS}:{number}: {line!r} is not HASH  PATH"
                continue
            digest, name = entry.groups()
            if name in listed:
                yield f"{SUMS}:{number}: lists {name} again"
                continue
            listed[name] = digest
            if name == SUMS or name not in files:
                yield f"{SUMS}:{number}: lists {name}, which is not one of the package's other files"
            elif hashlib.sha256(files[name]).hexdigest() != digest:
                yield f"{SUMS}:{number}: the hash of {name} is wrong"
        for name in sorted(set(files) - {SUMS} - set(listed)):
            yield f"{SUMS} does not list {name}"

    if arguments.documents is not None:
        for name, source in FROM_SOURCES.items():
            path = arguments.documents / source
            if not path.is_file():
                yield f"the sources have no {source} to compare {name} with"
            elif name in files and files[name] != path.read_bytes():
                yield f"{name} is not the sources' {source}"

    if arguments.version is not None:
        expected_name = f"tamberlo-{arguments.version}.zip"
        if arguments.zip.name != expected_name:
            yield f"the zip is named {arguments.zip.name}, not {expected_name}"
        changelog = files.get("Docs/tamberlo/CHANGELOG.md")
        if changelog is not None:
            newest = re.search(rb"^## (\S+)", changelog, re.MULTILINE)
            newest = newest.group(1).decode() if newest else "none"
            if newest != arguments.version:
                yield f"Docs/tamberlo/CHANGELOG.md: the newest entry is {newest}, not {arguments.version}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zip", type=pathlib.Path)
    parser.add_argument("--version")
    parser.add_argument("--documents", type=pathlib.Path)
    arguments = parser.parse_args()

    try:
        with zipfile.ZipFile(arguments.zip) as archive:
            faults = list(check(archive, arguments))
            entries = len(archive.infolist())
    except (OSError, zipfile.BadZipFile) as error:
        faults, entries = [f"cannot read it: {error}"], 0
    for fault in faults:
        print(f"check_package: {arguments.zip}: {fault}", file=sys.stderr)
    if faults:
        return 1
    checked = ", the sources' files" if arguments.documents else ""
    checked += f", version {arguments.version}" if arguments.version else ""
    print(f"check_package: {arguments.zip}: right: {entries} files; the images' machines, the modules' texts, "
          f"{SUMS}{checked}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
