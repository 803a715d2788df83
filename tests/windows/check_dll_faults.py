#!/usr/bin/env python3
"""Shows check_dll.sh failing on a DLL that is not the flavour's: a real
tamberlo.dll checked as each other flavour, and copies of it with one fault
put in (the description of another engine build's module, the other text
copy imported). Each run must fail and name each fault the case holds and
no other; the DLL as its own flavour must pass.

    check_dll_faults.py BUILD/tamberlo.dll FLAVOUR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

CHECKER = pathlib.Path(__file__).resolve().parent / "check_dll.sh"

# What check_dll.sh reports of each fault.
KIND = "image: file format"
IMPORTS = "the imports are not exactly"
DESCRIPTION = "version resource: the description is"
NO_SEH = "not marked NO_SEH"
MXCSR = "uses MXCSR: stmxcsr"
FAULTS = (KIND, IMPORTS, DESCRIPTION, NO_SEH, MXCSR)

# (the DLL's flavour, the flavour it is checked as): the faults named. The
# 32-bit modules differ in their text copy; the 64-bit one differs from both
# in its image, and, checked as a 32-bit module, lacks NO_SEH and reads the
# SSE rounding mode, which a 32-bit module has no business with.
AS_ANOTHER = {
    ("win32", "win32-wide"): (IMPORTS, DESCRIPTION),
    ("win32", "win64-wide"): (KIND, IMPORTS, DESCRIPTION),
    ("win32-wide", "win32"): (IMPORTS, DESCRIPTION),
    ("win32-wide", "win64-wide"): (KIND, DESCRIPTION),
    ("win64-wide", "win32"): (KIND, NO_SEH, IMPORTS, MXCSR, DESCRIPTION),
    ("win64-wide", "win32-wide"): (KIND, NO_SEH, MXCSR, DESCRIPTION),
}

# One fault put into a copy: (what, bytes replaced, their replacement, the
# fault named), the bytes once in the image: the description's bits (UTF-16,
# as the resource holds them), as a wrong preset would
# give them, and the text copy's name in the import table.
def utf16(text: str) -> bytes:
    return text.encode("utf-16-le")


BITS_32, BITS_64 = utf16("32-bit engines"), utf16("64-bit engines")
PATCHES = {
    "win32": [("the description of a 64-bit module", BITS_32, BITS_64, DESCRIPTION),
              ("lstrcpynW imported", b"lstrcpynA\0", b"lstrcpynW\0", IMPORTS)],
    "win32-wide": [("the description of a 64-bit module", BITS_32, BITS_64, DESCRIPTION),
                   ("lstrcpynA imported", b"lstrcpynW\0", b"lstrcpynA\0", IMPORTS)],
    "win64-wide": [("the description of a 32-bit module", BITS_64, BITS_32, DESCRIPTION),
                   ("lstrcpynA imported", b"lstrcpynW\0", b"lstrcpynA\0", IMPORTS)],
}


def run_checker(dll: pathlib.Path, flavour: str):
    return subprocess.run(["bash", str(CHECKER), str(dll), flavour], capture_output=True, text=True)


def judge(what: str, run, expected) -> bool:
    """Whether the run failed naming exactly the expected faults (or passed,
    where none is expected); prints the verdict."""
    named = [fault for fault in FAULTS if fault in run.stderr]
    if not expected:
        right = run.returncode == 0
    else:
        right = run.returncode == 1 and sorted(named) == sorted(expected)
    print(f"{'ok  ' if right else 'FAIL'} {what}: exit status {run.returncode}, faults named: {named or 'none'}")
    if not right:
        print(f"     expected {list(expected) or 'none'}; the checker said:\n{run.stdout}{run.stderr}", end="")
    return right


def main() -> int:
    if len(sys.argv) != 3 or sys.argv[2] not in PATCHES:
        print(__doc__, file=sys.stderr)
        return 2
    dll, flavour = pathlib.Path(sys.argv[1]), sys.argv[2]
    image = dll.read_bytes()
    results = [judge(f"{flavour} as {flavour}", run_checker(dll, flavour), ())]
    for (actual, claimed), expected in AS_ANOTHER.items():
        if actual == flavour:
            results.append(judge(f"{flavour} as {claimed}", run_checker(dll, claimed), expected))
    for what, old, new, expected in PATCHES[flavour]:
        if image.count(old) != 1 or len(old) != len(new):
            print(f"FAIL {what}: {old!r} is not once in {dll}, so the fault cannot be put in")
            results.append(False)
            continue
        with tempfile.TemporaryDirectory() as folder:
            # The checker reads the link map and version.txt beside the DLL.
            copy = pathlib.Path(folder) / dll.name
            copy.write_bytes(image.replace(old, new))
            shutil.copy(dll.with_suffix(".map"), folder)
            shutil.copy(dll.parent / "version.txt", folder)
            results.append(judge(f"{flavour} with {what}", run_checker(copy, flavour), (expected,)))
    print(f"check_dll_faults: {sum(results)} of {len(results)} cases right")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
