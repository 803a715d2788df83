#!/usr/bin/env python3
"""Writes the release package: a zip with one folder per flavour, each
holding that flavour's tamberlo.dll, the README and a SHA256SUMS file for the
two. The same inputs give the same zip byte for byte: entries in a fixed
order, one fixed time stamp, fixed permissions and compression, whatever
the files' own times and the folders they come from.

    package.py --readme README.md --output dist/tamberlo-1.0.0.zip \\
        win32=build/win32/tamberlo.dll win32-wide=... win64-wide=...
"""
import argparse
import hashlib
import pathlib
import sys
import zipfile

# The earliest time a zip entry can carry; any fixed time would do.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644  # a regular file, rw-r--r--
DIRECTORY_MODE = 0o040755


def add_entry(archive: zipfile.ZipFile, name: str, data: bytes) -> None:
    info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
    info.create_system = 3  # Unix, so the mode bits below are read
    if name.endswith("/"):
        info.external_attr = (DIRECTORY_MODE << 16) | 0x10  # and the DOS directory bit
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.external_attr = FILE_MODE << 16
        info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data, compresslevel=9)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--readme", required=True, type=pathlib.Path)
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("flavours", nargs="+", metavar="FLAVOUR=DLL")
    arguments = parser.parse_args()

    readme = arguments.readme.read_bytes()
    folders = []
    for item in arguments.flavours:
        flavour, separator, dll = item.partition("=")
        if not separator or not flavour or "/" in flavour:
            parser.error(f"{item}: expected FLAVOUR=PATH")
        folders.append((flavour, pathlib.Path(dll).read_bytes()))

    arguments.output.parent.mkdir(parents=True, exist_ok=True)
    partial = arguments.output.with_name(arguments.output.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for flavour, dll in folders:
            files = [("tamberlo.dll", dll), ("README.md", readme)]
            sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files)
            add_entry(archive, f"{flavour}/", b"")
            for name, data in files + [("SHA256SUMS", sums.encode())]:
                add_entry(archive, f"{flavour}/{name}", data)
    partial.replace(arguments.output)
    print(f"package.py: {arguments.output}: {', '.join(f for f, _ in folders)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
