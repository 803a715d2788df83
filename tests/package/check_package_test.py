#!/usr/bin/env python3
"""The release package's writer and checker, on small inputs made at test
time: stand-in images with the PE headers of each engine build (a real
module's bytes are not needed to lay out or check a package) and stand-in
sources. scripts/package.py must write, twice from inputs with other times
and folders, the same bytes, a zip that `sha256sum -c` accepts unzipped and
that tests/package/check_package.py passes; and the checker must fail, naming
the fault, on each wrong zip below, which the test derives from that right
one (an old layout, SHA256SUMS short or long or wrong, an extra file, an
image of the wrong machine...).

    check_package_test.py
"""
import hashlib
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
CHECKER = HERE / "check_package.py"
PACKAGER = HERE.parent.parent / "scripts" / "package.py"
VERSION = "9.8.7"  # of the stand-in sources; any version does
OLD_FOLDERS = ("win32", "win32-wide", "win64-wide")  # the flavours' build folders, and an old layout's folders


def pe_image(machine: int, magic: int, dll: bool, filler: bytes) -> bytes:
    """The headers of a PE image (MZ header, PE signature, file header, the
    optional header's magic) and filler that tells one image from another."""
    header = bytearray(0x40)
    header[:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    characteristics = 0x0002 | (0x2000 if dll else 0)  # executable; a DLL
    file_header = struct.pack("<HHIIIHH", machine, 0, 0, 0, 0, 0xE0 if magic == 0x10B else 0xF0, characteristics)
    return bytes(header) + b"PE\0\0" + file_header + struct.pack("<H", magic) + filler


I386, X86_64 = (0x014C, 0x010B), (0x8664, 0x020B)  # (machine, optional header magic)
BUILDS = {"win32": I386, "win32-wide": I386, "win64-wide": X86_64}
SOURCES = {
    "GUIDE.md": b"# A guide\n",
    "CHANGELOG.md": f"# Changes\n\n## {VERSION} (2026-12-26)\n\n- Something.\n".encode(),
    "LICENSE": b"Copyright (c) 2026 somebody\n",
    "include/tamberlo.nsh": b"; the include file\n",
    "examples/example.nsi": b"; an example\n",
}


def make_inputs(root: pathlib.Path, time: int) -> list:
    """Stand-in sources and build folders under root, every file's time set
    to `time`; returns package.py's arguments."""
    for name, data in SOURCES.items():
        (root / "sources" / name).parent.mkdir(parents=True, exist_ok=True)
        (root / "sources" / name).write_bytes(data)
    arguments = ["--documents", str(root / "sources")]
    for flavour, (machine, magic) in BUILDS.items():
        build = root / "build" / flavour
        build.mkdir(parents=True)
        (build / "tamberlo.dll").write_bytes(pe_image(machine, magic, True, f"module {flavour}".encode()))
        (build / "floatop.exe").write_bytes(pe_image(machine, magic, False, f"host {flavour}".encode()))
        arguments.append(f"{flavour}={build}")
    for path in root.rglob("*"):
        os.utime(path, (time, time))
    return arguments


def entries_of(path: pathlib.Path) -> list:
    with zipfile.ZipFile(path) as archive:
        return [(info.filename, archive.read(info)) for info in archive.infolist()]


def write_zip(path: pathlib.Path, entries: list) -> None:
    with zipfile.ZipFile(path, "w") as archive, warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a name twice is one of the faults
        for name, data in entries:
            archive.writestr(name, data)


def sums_of(entries: list, *, skip=()) -> bytes:
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in entries
                   if not name.endswith("/") and name != "SHA256SUMS" and name not in skip).encode()


def resummed(entries: list) -> list:
    """The entries with SHA256SUMS made right for them."""
    return [(name, sums_of(entries) if name == "SHA256SUMS" else data) for name, data in entries]


def replaced(entries: list, name: str, data: bytes) -> list:
    assert name in dict(entries), name
    return [(n, data if n == name else d) for n, d in entries]


# The wrong packages: (what, the entries made from the right package's, the
# checker's arguments after the zip, a text its report must hold).
def old_layout(right: list) -> list:
    files = dict(right)
    entries = []
    for old, new in zip(OLD_FOLDERS, ("x86-ansi", "x86-unicode", "amd64-unicode")):
        folder = [(f"{old}/tamberlo.dll", files[f"Plugins/{new}/tamberlo.dll"]),
                  (f"{old}/floatop.exe", files[f"Bin/tamberlo/{new}/floatop.exe"])]
        folder += [(f"{old}/{name}", files[f"Docs/tamberlo/{name}"]) for name in ("GUIDE.md", "CHANGELOG.md", "LICENSE")]
        sums = "".join(f"{hashlib.sha256(d).hexdigest()}  {n.split('/')[1]}\n" for n, d in folder)
        entries += [(f"{old}/", b"")] + folder + [(f"{old}/SHA256SUMS", sums.encode())]
    return entries


def sums_of_two(right: list) -> list:
    files = [name for name, _ in right if not name.endswith("/") and name != "SHA256SUMS"]
    return replaced(right, "SHA256SUMS", sums_of(right, skip=files[2:]))


def wrong_hash(right: list) -> list:
    return replaced(right, "Docs/tamberlo/GUIDE.md", b"# A guide, changed after its hash was taken\n")


def extra_file(right: list) -> list:
    return resummed(right + [("Plugins/x86-ansi/notes.txt", b"not part of the package\n")])


def module_32_bit_in_64(right: list) -> list:
    files = dict(right)
    return resummed(replaced(right, "Plugins/amd64-unicode/tamberlo.dll", files["Plugins/x86-unicode/tamberlo.dll"]))


def host_64_bit_in_32(right: list) -> list:
    files = dict(right)
    return resummed(replaced(right, "Bin/tamberlo/x86-ansi/floatop.exe", files["Bin/tamberlo/amd64-unicode/floatop.exe"]))


def program_for_module(right: list) -> list:
    files = dict(right)
    return resummed(replaced(right, "Plugins/x86-unicode/tamberlo.dll", files["Bin/tamberlo/x86-unicode/floatop.exe"]))


def listed_twice(right: list) -> list:
    sums = dict(right)["SHA256SUMS"]
    return replaced(right, "SHA256SUMS", sums + sums.splitlines(keepends=True)[3])


def listed_not_held(right: list) -> list:
    sums = dict(right)["SHA256SUMS"]
    return replaced(right, "SHA256SUMS", sums + b"0" * 64 + b"  Plugins/x86-ansi/floatop.exe\n")


def file_missing(right: list) -> list:
    return resummed([(n, d) for n, d in right if n != "Examples/tamberlo/example.nsi"])


def held_twice(right: list) -> list:
    return right + [("Docs/tamberlo/LICENSE", dict(right)["Docs/tamberlo/LICENSE"])]


def document_changed(right: list) -> list:
    return resummed(replaced(right, "Docs/tamberlo/LICENSE", b"Copyright (c) 2025 somebody else\n"))


CASES = [
    ("folders of an old layout", old_layout, [], "holds win32/tamberlo.dll, which is not part of the package"),
    ("folders of an old layout", old_layout, [], "lacks Plugins/x86-ansi/tamberlo.dll"),
    ("SHA256SUMS listing two of the other files", sums_of_two, [],
     "SHA256SUMS does not list Plugins/amd64-unicode/tamberlo.dll"),
    ("SHA256SUMS listing a file twice", listed_twice, [], "SHA256SUMS:12: lists Include/tamberlo.nsh again"),
    ("SHA256SUMS listing a file the package lacks", listed_not_held, [],
     "SHA256SUMS:12: lists Plugins/x86-ansi/floatop.exe, which is not one of the package's other files"),
    ("a wrong hash", wrong_hash, [], "SHA256SUMS:5: the hash of Docs/tamberlo/GUIDE.md is wrong"),
    ("an extra file", extra_file, [], "holds Plugins/x86-ansi/notes.txt, which is not part of the package"),
    ("a file missing", file_missing, [], "lacks Examples/tamberlo/example.nsi"),
    ("a file held twice", held_twice, [], "holds Docs/tamberlo/LICENSE more than once"),
    ("a 32-bit module in Plugins/amd64-unicode/", module_32_bit_in_64, [],
     "Plugins/amd64-unicode/tamberlo.dll: a PE32 i386 image, where Plugins/amd64-unicode/ takes a PE32+ x86-64 one"),
    ("a 64-bit host program in Bin/tamberlo/x86-ansi/", host_64_bit_in_32, [],
     "Bin/tamberlo/x86-ansi/floatop.exe: a PE32+ x86-64 image, where Bin/tamberlo/x86-ansi/ takes a PE32 i386 one"),
    ("a program where a module goes", program_for_module, [],
     "Plugins/x86-unicode/tamberlo.dll: not a DLL, where a module goes"),
    ("a document not the sources'", document_changed, ["--documents", "SOURCES"],
     "Docs/tamberlo/LICENSE is not the sources' LICENSE"),
    ("another version", lambda right: right, ["--version", "9.8.8"],
     "Docs/tamberlo/CHANGELOG.md: the newest entry is 9.8.7, not 9.8.8"),
]


def run_checker(zip_path: pathlib.Path, arguments: list, sources: pathlib.Path):
    arguments = [str(sources) if argument == "SOURCES" else argument for argument in arguments]
    return subprocess.run([sys.executable, str(CHECKER), str(zip_path), *arguments], capture_output=True, text=True)


def main() -> int:
    results = []

    def verdict(what: str, fault, output: str = "") -> None:
        results.append(fault is None)
        print(f"{'ok  ' if fault is None else 'FAIL'} {what}")
        if fault is not None:
            print(f"     {fault}\n{output}", end="")

    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        # The right package, twice, from inputs in other folders with other times.
        first, second = work / "first", work / "second"
        package = first / f"tamberlo-{VERSION}.zip"
        for root, time in ((first, 1_700_000_000), (second, 1_800_000_000)):
            root.mkdir()
            subprocess.run([sys.executable, str(PACKAGER), *make_inputs(root, time), "--output",
                            str(root / f"tamberlo-{VERSION}.zip")], check=True, capture_output=True)
        same = package.read_bytes() == (second / package.name).read_bytes()
        verdict("package.py gives the same bytes from other folders and times", None if same else "they differ")

        unzipped = work / "unzipped"
        with zipfile.ZipFile(package) as archive:
            archive.extractall(unzipped)
        run = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=unzipped,
                             capture_output=True, text=True)
        verdict("sha256sum -c SHA256SUMS in the unzipped package",
                None if run.returncode == 0 else f"exit status {run.returncode}", run.stdout + run.stderr)

        run = run_checker(package, ["--version", VERSION, "--documents", "SOURCES"], first / "sources")
        verdict("the package passes the checker",
                None if run.returncode == 0 else f"exit status {run.returncode}", run.stdout + run.stderr)

        right = entries_of(package)
        for number, (what, make, arguments, expected) in enumerate(CASES):
            wrong = work / f"wrong-{number}" / package.name
            wrong.parent.mkdir()
            write_zip(wrong, make(right))
            run = run_checker(wrong, arguments, first / "sources")
            if run.returncode != 1:
                fault = f"exit status {run.returncode}, not 1"
            elif expected not in run.stderr:
                fault = f"no {expected!r} in its report"
            else:
                fault = None
            verdict(f"fails on {what}: {expected}", fault, run.stdout + run.stderr)
    print(f"check_package_test: {sum(results)} of {len(results)} cases right")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
