#!/usr/bin/env python3
"""Shows check_release_version.py failing on wrong sources: each case writes
a small source folder (CHANGELOG.md and one other file) at test time, runs
the checker with the project's version set to PROJECT below, and requires
it to fail naming the fault, or to pass where nothing is wrong. The real
tree is the test release_version.

    check_release_version_test.py [--checker PATH]
"""
import argparse
import pathlib
import subprocess
import sys
import tempfile

# The project's version in every case, and versions on either side of it.
# (Any versions do: the checker compares, it knows none.)
PROJECT, OLDER, NEWER, NEXT_MINOR = "4.5.6", "4.5.5", "4.5.7", "4.6.0"


def changelog(*versions: str) -> str:
    return "# Changes\n\n" + "".join(f"## {v} (2026-12-0{i + 1})\n\nWhat changed.\n\n" for i, v in enumerate(versions))


CURRENT = changelog(PROJECT, "4.5.0", "4.0.0")

# (what the case is, CHANGELOG.md, another file's name and bytes, the text
# the checker's report must hold, or None where it must pass)
CASES = [
    ("every name and the changelog the project's", CURRENT, "README.md",
     f"The package dist/tamberlo-{PROJECT}.zip, **tamberlo** {PROJECT}, version {PROJECT}.\n".encode(), None),
    ("a newer entry on top", changelog(NEWER, PROJECT, "4.5.0"), "README.md", b"",
     f"CHANGELOG.md:3: the entry {NEWER} is newer than the project, {PROJECT}"),
    ("a newer entry below the project's", changelog(PROJECT, NEXT_MINOR, "4.5.0"), "README.md", b"",
     f"CHANGELOG.md:7: the entry {NEXT_MINOR} is newer than the project, {PROJECT}"),
    ("an older newest entry", changelog(OLDER, "4.5.0"), "README.md", b"",
     f"CHANGELOG.md:3: the newest entry is {OLDER}, the project is {PROJECT}"),
    ("an older entry above the project's", changelog(OLDER, PROJECT), "README.md", b"",
     f"CHANGELOG.md:7: the entry {PROJECT} follows {OLDER}: the entries go newest first"),
    ("an entry without a version on top", "# Changes\n\n## Unreleased\n\n" + CURRENT[len("# Changes\n\n"):],
     "README.md", b"", "CHANGELOG.md:3: '## Unreleased' is not an entry's heading"),
    ("no entry", "# Changes\n\nNothing yet.\n", "README.md", b"", "CHANGELOG.md: no entry"),
    # The name in other casings, spellings and layouts, with an old version.
    ("the name capitalised", CURRENT, "README.md", f"See Tamberlo {OLDER}.\n".encode(),
     f"README.md:1: names 'Tamberlo {OLDER}'"),
    ("the name in capitals with a hyphen", CURRENT, "scripts/setup.sh", f"# TAMBERLO-{OLDER}\n".encode(),
     f"scripts/setup.sh:1: names 'TAMBERLO-{OLDER}'"),
    ("the name and the version across a line break", CURRENT, "GUIDE.md",
     f"# Guide\n\nThis is Tamberlo\n{OLDER}, the last.\n".encode(), f"GUIDE.md:3: names 'Tamberlo\\n{OLDER}'"),
    ("the name in bold", CURRENT, "GUIDE.md", f"**TamBerlo** {OLDER}\n".encode(),
     f"GUIDE.md:1: names 'TamBerlo** {OLDER}'"),
    ("the word in capitals after a tab", CURRENT, "CMakeLists.txt", f"project(x VERSION\t{OLDER})\n".encode(),
     f"CMakeLists.txt:1: names 'VERSION\\t{OLDER}'"),
    ("the name in a file that is not UTF-8", CURRENT, "docs/notes.txt",
     f"Caf\xe9: Tamberlo {OLDER}\n".encode("latin-1"), f"docs/notes.txt:1: names 'Tamberlo {OLDER}'"),
]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--checker", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent / "check_release_version.py")
    arguments = parser.parse_args()

    failures = []
    for what, changelog_text, name, data, expected in CASES:
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "CHANGELOG.md").write_text(changelog_text)
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_bytes(data)
            run = subprocess.run([sys.executable, str(arguments.checker), "--version", PROJECT, "--root", folder],
                                 capture_output=True, text=True)
        if expected is None:
            fault = None if run.returncode == 0 else f"failed with {run.returncode}"
        elif run.returncode != 1:
            fault = f"exit status {run.returncode}, not 1"
        elif expected not in run.stderr:
            fault = f"no {expected!r} in its report"
        else:
            fault = None
        print(f"{'ok  ' if fault is None else 'FAIL'} {what}")
        if fault is not None:
            failures.append(what)
            print(f"     {fault}; the checker said:\n{run.stdout}{run.stderr}", end="")
    print(f"check_release_version_test: {len(CASES) - len(failures)} of {len(CASES)} cases right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
