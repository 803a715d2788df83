#!/usr/bin/env python3
"""Writes the release package: a zip with one folder per flavour, named as
the engine's plug-in folder for that build, each holding the flavour's
tamberlo.dll and floatop.exe, the documents for
installer authors (GUIDE.md, CHANGELOG.md, LICENSE) and a SHA256SUMS file
for all of them. The same inputs give the same zip byte for byte: entries in
a fixed order, one fixed time stamp, fixed permissions and compression,
whatever the files' own times and the folders they come from.

    package.py --documents . --output dist/tamberlo-VERSION.zip \\
        win32=build/win32 win32-wide=build/win32-wide win64-wide=build/win64-wide

--documents names the folder that holds the documents (the sources); each
FLAVOUR=DIR names the build folder that holds the flavour's two programs,
which go into the package folder that cmake/flavours.txt names for the
flavour.
"""
import argparse
import hashlib
import pathlib
import sys
import zipfile

# What each folder holds, in this order: the flavour's programs from its
# build folder, then the documents.
PROGRAMS = ("tamberlo.dll", "floatop.exe")
DOCUMENTS = ("GUIDE.md", "CHANGELOG.md", "LICENSE")
SUMS = "SHA256SUMS"
# Each flavour's folder in the package (the fifth column of the table of
# flavours): the engine's plug-in folder for the engine build the flavour's
# module serves, so that the package unzips into the engine's plug-in
# folders as it stands.
FLAVOURS_TABLE = pathlib.Path(__file__).resolve().parent.parent / "cmake" / "flavours.txt"
PACKAGE_FOLDERS = {
    fields[0]: fields[4]
    for fields in (line.split() for line in FLAVOURS_TABLE.read_text().splitlines())
    if fields and not fields[0].startswith("#")
}

# The earliest time a zip entry can carry; any fixed time would do.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644  # a regular file, rw-r--r--
PROGRAM_MODE = 0o100755  # a regular file, rwxr-xr-x
DIRECTORY_MODE = 0o040755


def add_entry(archive: zipfile.ZipFile, name: str, data: bytes) -> None:
    info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    info.create_system = 3  # Unix, so the mode bits below are read
    if name.endswith("/"):
        info.external_attr = (DIRECTORY_MODE << 16) | 0x10  # and the DOS directory bit
        info.compress_type = zipfile.ZIP_STORED
    else:
        mode = PROGRAM_MODE if name.endswith((".dll", ".exe")) else FILE_MODE
        info.external_attr = mode << 16
        info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data, compresslevel=9)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--documents", required=True, type=pathlib.Path)
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("flavours", nargs="+", metavar="FLAVOUR=DIR")
    arguments = parser.parse_args()

    documents = [(name, (arguments.documents / name).read_bytes()) for name in DOCUMENTS]
    folders = []
    for item in arguments.flavours:
        flavour, separator, directory = item.partition("=")
        if not separator or not flavour or "/" in flavour:
            parser.error(f"{item}: expected FLAVOUR=DIR")
        if flavour not in PACKAGE_FOLDERS:
            parser.error(f"{item}: the flavour is one of {', '.join(PACKAGE_FOLDERS)}")
        programs = [(name, (pathlib.Path(directory) / name).read_bytes()) for name in PROGRAMS]
        folders.append((PACKAGE_FOLDERS[flavour], programs + documents))

    arguments.output.parent.mkdir(parents=True, exist_ok=True)
    partial = arguments.output.with_name(arguments.output.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for flavour, files in folders:
            sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
            add_entry(archive, f"{flavour}/", b"")
            for name, data in files + [(SUMS, sums.encode())]:
                add_entry(archive, f"{flavour}/{name}", data)
    partial.replace(arguments.output)
    print(f"package.py: {arguments.output}: {', '.join(f for f, _ in folders)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
