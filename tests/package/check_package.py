#!/usr/bin/env python3
"""Checks a release package, the zip itself: that it holds exactly the
engine's tree below, each folder's entry and each file once and nothing
else; that each module and each host program is an image for its engine
build's machine (read from its PE headers: PE32 i386 for the x86 folders,
PE32+ x86-64 for amd64-unicode), a DLL where a module goes and a program
where a host program goes; that SHA256SUMS lists every other file exactly
once, with its right hash, and nothing else; with --documents, that the
files from the sources are byte for byte the sources'; with --version, that
the zip is named for the version and its changelog's newest entry is it.

    Plugins/{x86-ansi,x86-unicode,amd64-unicode}/tamberlo.dll
    Include/tamberlo.nsh
    Docs/tamberlo/{GUIDE.md,CHANGELOG.md,LICENSE}
    Examples/tamberlo/example.nsi
    Bin/tamberlo/{x86-ansi,x86-unicode,amd64-unicode}/floatop.exe
    SHA256SUMS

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
# Each engine build's plug-in folder and the image its module is.
ENGINE_BUILDS = {"x86-ansi": I386, "x86-unicode": I386, "amd64-unicode": X86_64}
SUMS = "SHA256SUMS"
# The files from the sources: their place in the package, and in the sources.
FROM_SOURCES = {
    "Include/tamberlo.nsh": "include/tamberlo.nsh",
    "Docs/tamberlo/GUIDE.md": "GUIDE.md",
    "Docs/tamberlo/CHANGELOG.md": "CHANGELOG.md",
    "Docs/tamberlo/LICENSE": "LICENSE",
    "Examples/tamberlo/example.nsi": "examples/example.nsi",
}
# Every file with a PE image: (the image it must be, whether a DLL).
IMAGES = {f"Plugins/{build}/tamberlo.dll": (kind, True) for build, kind in ENGINE_BUILDS.items()}
IMAGES |= {f"Bin/tamberlo/{build}/floatop.exe": (kind, False) for build, kind in ENGINE_BUILDS.items()}
FILES = set(IMAGES) | set(FROM_SOURCES) | {SUMS}
# Every folder's entry: each folder that holds a file.
FOLDERS = {"/".join(name.split("/")[:depth]) + "/" for name in FILES for depth in range(1, name.count("/") + 1)}

# The PE headers: the machine in the file header, the magic of the optional
# header that follows it, and the file header's DLL flag.
MACHINES = {0x014C: "i386", 0x8664: "x86-64"}
MAGICS = {0x010B: "PE32", 0x020B: "PE32+"}
IMAGE_FILE_DLL = 0x2000


def image_kind(data: bytes):
    """(the kind of image, whether a DLL) from a PE file's headers, or a
    text saying why it is no PE image."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return "no PE image (no MZ header)"
    (offset,) = struct.unpack_from("<I", data, 0x3C)
    if len(data) < offset + 26 or data[offset:offset + 4] != b"PE\0\0":
        return "no PE image (no PE signature)"
    (machine,) = struct.unpack_from("<H", data, offset + 4)
    (characteristics,) = struct.unpack_from("<H", data, offset + 22)
    (magic,) = struct.unpack_from("<H", data, offset + 24)
    kind = f"{MAGICS.get(magic, f'magic 0x{magic:04x}')} {MACHINES.get(machine, f'machine 0x{machine:04x}')}"
    return kind, bool(characteristics & IMAGE_FILE_DLL)


def check(archive: zipfile.ZipFile, arguments):
    """Yields each fault of the package."""
    names = [info.filename for info in archive.infolist()]
    seen = set()
    for name in names:
        if name in seen:
            yield f"holds {name} more than once"
        seen.add(name)
    for name in sorted(seen - FILES - FOLDERS):
        yield f"holds {name}, which is not part of the package"
    for name in sorted((FILES | FOLDERS) - seen):
        yield f"lacks {name}"
    broken = archive.testzip()
    if broken is not None:
        yield f"{broken}: its data does not match its CRC (a damaged zip)"
        return
    files = {name: archive.read(name) for name in seen if not name.endswith("/")}

    for name, (kind, dll) in IMAGES.items():
        if name not in files:
            continue
        found = image_kind(files[name])
        if isinstance(found, str):
            yield f"{name}: {found}, where a {kind} image goes"
            continue
        if found[0] != kind:
            yield f"{name}: a {found[0]} image, where {name.rsplit('/', 1)[0]}/ takes a {kind} one"
        if found[1] != dll:
            yield f"{name}: {'a DLL' if found[1] else 'not a DLL'}, where {'a module' if dll else 'a program'} goes"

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
    print(f"check_package: {arguments.zip}: right: {entries} entries, {len(FILES)} files; the images, "
          f"{SUMS}{checked}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
