#!/usr/bin/env python3
"""Checks that the sources name no other release version than the project's
(CMakeLists.txt's project() VERSION, which CMake hands over as --version):
every "tamberlo X.Y.Z", "tamberlo-X.Y.Z" and "version X.Y.Z" in the
documents, scripts and build files, in any casing, across a line break or
markup ("**tamberlo** X.Y.Z"); and CHANGELOG.md, whose entries must be
headed "## X.Y.Z (YYYY-MM-DD)", newest first, the newest the project's
version and none newer. The changelog's older entries keep their versions;
nothing else may name one. The test data, the fuzz corpora and the build
folders are not read, nor files that hold a NUL byte (images, programs);
every other file is read as text, as UTF-8 where it is (otherwise byte by
byte).

    check_release_version.py --version VERSION --root SOURCE-FOLDER
"""
import argparse
import os
import pathlib
import re
import sys

# A release version where a text names one: the name or the word, then
# markup, blanks (line breaks too), a hyphen or a colon, then the version.
NAMED_VERSION = re.compile(r"\b(?:tamberlo|version)[*_`]*[\s:=-]+[*_`]*v?(\d+\.\d+\.\d+)\b", re.IGNORECASE)
# A changelog entry's heading: "## 1.1.0 (2026-12-25)".
CHANGELOG_HEADING = re.compile(r"^## .*$", re.MULTILINE)
CHANGELOG_ENTRY = re.compile(r"## (\d+\.\d+\.\d+) \(\d{4}-\d{2}-\d{2}\)")
SKIPPED = ("build", "dist", ".git", "tests/golden/data", "fuzz/corpus")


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
            data = (pathlib.Path(folder) / name).read_bytes()
            if b"\0" in data:
                continue  # not a text
            try:
                yield relative, data.decode("utf-8")
            except UnicodeDecodeError:
                yield relative, data.decode("latin-1")


def version_numbers(version: str):
    return tuple(int(part) for part in version.split("."))


def changelog_faults(changelog: str, version: str):
    """The faults of CHANGELOG.md's entries against the project's version."""
    entries = []  # (line, version, its numbers), in the file's order
    for heading in CHANGELOG_HEADING.finditer(changelog):
        line = changelog.count("\n", 0, heading.start()) + 1
        entry = CHANGELOG_ENTRY.fullmatch(heading.group(0))
        if entry is None:
            yield f"CHANGELOG.md:{line}: {heading.group(0)!r} is not an entry's heading, ## X.Y.Z (YYYY-MM-DD)"
        else:
            entries.append((line, entry.group(1), version_numbers(entry.group(1))))
    if not entries:
        yield "CHANGELOG.md: no entry (## X.Y.Z (YYYY-MM-DD))"
        return
    project = version_numbers(version)
    for line, entry, numbers in entries:
        if numbers > project:
            yield f"CHANGELOG.md:{line}: the entry {entry} is newer than the project, {version}"
    for (_, newer, newer_numbers), (line, older, older_numbers) in zip(entries, entries[1:]):
        if older_numbers >= newer_numbers:
            yield f"CHANGELOG.md:{line}: the entry {older} follows {newer}: the entries go newest first"
    first_line, first, _ = entries[0]
    if first != version:
        yield f"CHANGELOG.md:{first_line}: the newest entry is {first}, the project is {version}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--root", required=True, type=pathlib.Path)
    arguments = parser.parse_args()
    if not re.fullmatch(r"\d+\.\d+\.\d+", arguments.version):
        parser.error(f"--version {arguments.version!r}: expected X.Y.Z")

    faults = []
    named = 0
    for relative, text in source_files(arguments.root):
        for match in NAMED_VERSION.finditer(text):
            named += 1
            if match.group(1) != arguments.version:
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{relative}:{line}: names {match.group(0)!r}, the project is {arguments.version}")

    changelog = (arguments.root / "CHANGELOG.md").read_text(encoding="utf-8")
    faults += changelog_faults(changelog, arguments.version)

    for fault in faults:
        print(f"check_release_version: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"check_release_version: {named} places name version {arguments.version}, "
          f"as does the newest entry of CHANGELOG.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
