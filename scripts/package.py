#!/usr/bin/env python3
"""Writes the release package: a zip laid out as the engine's own folder, so
that unzipped into it everything lands in its place:

    Plugins/FOLDER/tamberlo.dll          each flavour's module, in the
                                         engine's plug-in folder for it
    Include/tamberlo.nsh                 the include file for scripts
    Docs/tamberlo/                       GUIDE.md, CHANGELOG.md, LICENSE
    Examples/tamberlo/example.nsi
    Bin/tamberlo/FOLDER/floatop.exe      each flavour's host program, which
                                         loads ../../../Plugins/FOLDER/tamberlo.dll
    SHA256SUMS                           every other file, by its path

The same inputs give the same zip byte for byte: entries in a fixed order,
one fixed time stamp, fixed permissions and compression, whatever the files'
own times and the folders they come from.

    package.py --documents . --output dist/tamberlo-VERSION.zip \\
        win32=build/win32 win32-wide=build/win32-wide win64-wide=build/win64-wide

--documents names the sources, which hold the documents, include/ and
examples/; each FLAVOUR=DIR names the build folder that holds the flavour's
tamberlo.dll and floatop.exe, and every flavour of cmake/flavours.txt is
named once. FOLDER is the package folder that cmake/flavours.txt names for
the flavour.
"""
import argparse
import hashlib
import pathlib
import sys
import zipfile

# The files from the sources: (their place in the package, in the sources).
SOURCES = (
    ("Include/tamberlo.nsh", "include/tamberlo.nsh"),
    ("Docs/tamberlo/GUIDE.md", "GUIDE.md"),
    ("Docs/tamberlo/CHANGELOG.md", "CHANGELOG.md"),
    ("Docs/tamberlo/LICENSE", "LICENSE"),
    ("Examples/tamberlo/example.nsi", "examples/example.nsi"),
)
SUMS = "SHA256SUMS"
# Each flavour's package folder (the fifth column of the table of flavours).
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

    builds = {}
    for item in arguments.flavours:
        flavour, separator, directory = item.partition("=")
        if not separator or not flavour or not directory:
            parser.error(f"{item}: expected FLAVOUR=DIR")
        if flavour not in PACKAGE_FOLDERS:
            parser.error(f"{item}: the flavour is one of {', '.join(PACKAGE_FOLDERS)}")
        if flavour in builds:
            parser.error(f"{item}: {flavour} is named twice")
        builds[flavour] = pathlib.Path(directory)
    missing = [flavour for flavour in PACKAGE_FOLDERS if flavour not in builds]
    if missing:
        parser.error(f"no build folder for {', '.join(missing)}: the package holds every flavour")

    # The files in the package's order: each flavour's module (in the order
    # of the table), the sources' files, each flavour's host program.
    folders = PACKAGE_FOLDERS.items()
    files = [(f"Plugins/{folder}/tamberlo.dll", builds[flavour] / "tamberlo.dll") for flavour, folder in folders]
    files += [(place, arguments.documents / source) for place, source in SOURCES]
    files += [(f"Bin/tamberlo/{folder}/floatop.exe", builds[flavour] / "floatop.exe") for flavour, folder in folders]
    absent = [str(path) for _, path in files if not path.is_file()]
    if absent:
        parser.error(f"no {', no '.join(absent)}")
    files = [(name, path.read_bytes()) for name, path in files]
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)

    arguments.output.parent.mkdir(parents=True, exist_ok=True)
    partial = arguments.output.with_name(arguments.output.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        folders_written = set()
        for name, data in files + [(SUMS, sums.encode())]:
            # Each folder's entry before its first file.
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                folder = "/".join(parts[:depth]) + "/"
                if folder not in folders_written:
                    folders_written.add(folder)
                    add_entry(archive, folder, b"")
            add_entry(archive, name, data)
    partial.replace(arguments.output)
    print(f"package.py: {arguments.output}: {len(files) + 1} files, "
          f"modules in Plugins/{', Plugins/'.join(PACKAGE_FOLDERS.values())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
