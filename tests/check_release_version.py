#!/usr/bin/env python3
"""Checks that the sources name no other release version than the project's
(CMakeLists.txt's project() VERSION, which CMake hands over as --version):
every "tamberlo X.Y.Z", "tamberlo-X.Y.Z" and "version X.Y.Z" in the
documents, scripts and build files, and the newest entry of CHANGELOG.md.
The changelog's older entries keep their versions; nothing else may name
one. The test data, the fuzz corpora and the build folders are not read.

    check_release_version.py --version VERSION --root SOURCE-FOLDER
"""
import argparse
import os
import pathlib
import re
import sys

# A release version where a text names one.
NAMED_VERSION = re.compile(r"\b(?:tamberlo[ -]|version )v?(\d+\.\d+\.\d+)\b", re.IGNORECASE)
# A changelog entry's heading: "## 1.1.0 (2026-12-25)".
CHANGELOG_ENTRY = re.compile(r"^## (\S+)", re.MULTILINE)
SKIPPED = ("build", "dist", ".git", "tests/data", "fuzz/corpus")


def source_files(root: pathlib.Path):
    for folder, subfolders, names in os.walk(root):
        relative_folder = pathlib.Path(folder).relative_to(root).as_posix()
        subfolders[:] = sorted(
            name for name in subfolders
            if not (f"{relative_folder}/{name}".removeprefix("./") in SKIPPED or name.startswith("build-")))
        for name in sorted(names):
            relative = f"{relative_folder}/{name}".removeprefix("./")
            if relative == "CHANGELOG.md":
                continue
            try:
                yield relative, (pathlib.Path(folder) / name).read_text(encoding="utf-8")
            except UnicodeDecodeError:
                continue  # not a text


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--root", required=True, type=pathlib.Path)
    arguments = parser.parse_args()

    faults = []
    named = 0
    for relative, text in source_files(arguments.root):
        for match in NAMED_VERSION.finditer(text):
            named += 1
            if match.group(1) != arguments.version:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{relative}:{line}: names {match.group(0)!r}, the project is {arguments.version}")

    changelog = (arguments.root / "CHANGELOG.md").read_text(encoding="utf-8")
    newest = CHANGELOG_ENTRY.search(changelog)
    if newest is None:
        faults.append("CHANGELOG.md: no entry (## VERSION)")
    elif newest.group(1) != arguments.version:
        faults.append(f"CHANGELOG.md: the newest entry is {newest.group(1)}, the project is {arguments.version}")

    for fault in faults:
        print(f"check_release_version: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"check_release_version: {named} places name version {arguments.version}, "
          f"as does the newest entry of CHANGELOG.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
