#!/usr/bin/env python3
"""The release package's checker, tests/package/check_package.py, on small
zips made at test time: stand-in images with the PE headers and the import
table of each engine build's module and host program (a real module's bytes
are not needed to check a package) and stand-in documents. The right zip,
laid out as the package is, must pass the checker, and `sha256sum -c` must
accept its SHA256SUMS unzipped; the checker must fail, naming the fault, on
each wrong zip below, which the test derives from that right one (the
x86-ansi and x86-unicode modules exchanged, a file missing or one extra, an
older layout, SHA256SUMS short or long or wrong, an image of the wrong
machine...). (cmake/package.cmake, which writes the real package, is
checked by the release checks: the same bytes from two builds, and this
checker on the result.)

    check_package_test.py
"""
import hashlib
import pathlib
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
CHECKER = HERE / "check_package.py"
VERSION = "9.8.7"  # of the stand-in documents; any version does
SUMS = "Docs/tamberlo/SHA256SUMS"
OLD_FOLDERS = ("win32", "win32-wide", "win64-wide")  # the flavours' build folders, and an old layout's folders


def pe_image(machine: int, magic: int, dll: bool, imports: dict, filler: bytes) -> bytes:
    """A PE image: MZ header, PE signature, file header, optional header,
    one section holding the import table of `imports` (each library's
    functions, imported by name), and filler that tells one image from
    another."""
    wide = magic == 0x020B
    thunk_form = "<Q" if wide else "<I"
    thunk = struct.calcsize(thunk_form)
    section_rva, section_at = 0x1000, 0x200
    body = bytearray(20 * (len(imports) + 1))  # the descriptors, the last one empty
    for number, (library, functions) in enumerate(imports.items()):
        lookup = len(body)
        body += bytes(thunk * (len(functions) + 1))
        for index, function in enumerate(functions):
            struct.pack_into(thunk_form, body, lookup + index * thunk, section_rva + len(body))
            body += b"\0\0" + function.encode() + b"\0"  # the hint, the name
        struct.pack_into("<IIIII", body, 20 * number, section_rva + lookup, 0, 0, section_rva + len(body),
                         section_rva + lookup)
        body += library.encode() + b"\0"
    body += filler

    header = bytearray(0x40)
    header[:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    optional = bytearray(0xF0 if wide else 0xE0)
    struct.pack_into("<H", optional, 0, magic)
    directories_at = 112 if wide else 96
    struct.pack_into("<I", optional, directories_at - 4, 16)  # the number of data directories
    struct.pack_into("<II", optional, directories_at + 8, section_rva, 20 * (len(imports) + 1))
    characteristics = 0x0002 | (0x2000 if dll else 0)  # executable; a DLL
    file_header = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, len(optional), characteristics)
    section = struct.pack("<8sIIIIIIHHI", b".idata", len(body), section_rva, len(body), section_at, 0, 0, 0, 0,
                          0xC0000040)
    image = bytes(header) + b"PE\0\0" + file_header + bytes(optional) + section
    return image.ljust(section_at, b"\0") + bytes(body)


I386, X86_64 = (0x014C, 0x010B), (0x8664, 0x020B)  # (machine, optional header magic)
# Each engine folder's images: machine, and the function its module copies
# texts with.
BUILDS = {"x86-ansi": (I386, "lstrcpynA"), "x86-unicode": (I386, "lstrcpynW"), "amd64-unicode": (X86_64, "lstrcpynW")}
HOST_IMPORTS = {"KERNEL32.dll": ["GetModuleFileNameW", "LoadLibraryW", "LoadLibraryA"], "msvcrt.dll": ["fputs"]}
DOCUMENTS = {
    "GUIDE.md": b"# A guide\n",
    "REFERENCE.md": b"# A reference\n",
    "CHANGELOG.md": f"# Changes\n\n## {VERSION} (2026-12-26)\n\n- Something.\n".encode(),
    "LICENSE": b"Copyright (c) 2026 somebody\n",
    "include/tamberlo.nsh": b"; the include file\n",
    "examples/example.nsi": b"; an example\n",
}


def write_documents(sources: pathlib.Path) -> None:
    for name, data in DOCUMENTS.items():
        (sources / name).parent.mkdir(parents=True, exist_ok=True)
        (sources / name).write_bytes(data)


def right_package() -> list:
    """The entries of a right package, its files in sorted order."""
    files = {
        "Include/tamberlo.nsh": DOCUMENTS["include/tamberlo.nsh"],
        "Examples/tamberlo/example.nsi": DOCUMENTS["examples/example.nsi"],
    }
    for name in ("GUIDE.md", "REFERENCE.md", "CHANGELOG.md", "LICENSE"):
        files[f"Docs/tamberlo/{name}"] = DOCUMENTS[name]
    for folder, ((machine, magic), text_function) in BUILDS.items():
        module_imports = {"KERNEL32.dll": ["GlobalAlloc", "GlobalFree", text_function]}
        files[f"Plugins/{folder}/tamberlo.dll"] = pe_image(machine, magic, True, module_imports,
                                                           f"module {folder}".encode())
        files[f"Bin/tamberlo/{folder}/floatop.exe"] = pe_image(machine, magic, False, HOST_IMPORTS,
                                                               f"host {folder}".encode())
    files[SUMS] = b""
    return resummed(sorted(files.items()))


def write_zip(path: pathlib.Path, entries: list) -> None:
    with zipfile.ZipFile(path, "w") as archive, warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a name twice is one of the faults
        for name, data in entries:
            archive.writestr(name, data)


def sums_of(entries: list, *, skip=()) -> bytes:
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in entries
                   if not name.endswith("/") and name != SUMS and name not in skip).encode()


def resummed(entries: list) -> list:
    """The entries with SHA256SUMS made right for them."""
    return [(name, sums_of(entries) if name == SUMS else data) for name, data in entries]


def replaced(entries: list, name: str, data: bytes) -> list:
    assert name in dict(entries), name
    return [(n, data if n == name else d) for n, d in entries]


def exchanged(entries: list, first: str, second: str) -> list:
    files = dict(entries)
    return resummed(replaced(replaced(entries, first, files[second]), second, files[first]))


# The wrong packages: (what, the entries made from the right package's, the
# checker's arguments after the zip, a text its report must hold).
def layout_1_2(right: list) -> list:
    """A folder for each build with everything in it."""
    files = dict(right)
    entries = []
    for old, new in zip(OLD_FOLDERS, BUILDS):
        folder = [(f"{old}/tamberlo.dll", files[f"Plugins/{new}/tamberlo.dll"]),
                  (f"{old}/floatop.exe", files[f"Bin/tamberlo/{new}/floatop.exe"])]
        folder += [(f"{old}/{name}", files[f"Docs/tamberlo/{name}"]) for name in ("GUIDE.md", "CHANGELOG.md", "LICENSE")]
        sums = "".join(f"{hashlib.sha256(d).hexdigest()}  {n.split('/')[1]}\n" for n, d in folder)
        entries += [(f"{old}/", b"")] + folder + [(f"{old}/SHA256SUMS", sums.encode())]
    return entries


def layout_1_3(right: list) -> list:
    """The engine's tree with its folders' entries, no REFERENCE.md, SHA256SUMS
    at the root."""
    entries = [(name, data) for name, data in right if name not in (SUMS, "Docs/tamberlo/REFERENCE.md")]
    folders = sorted({(name.rsplit("/", 1)[0] + "/", b"") for name, _ in entries})
    return folders + entries + [("SHA256SUMS", sums_of(entries))]


def sums_of_two(right: list) -> list:
    files = [name for name, _ in right if name != SUMS]
    return replaced(right, SUMS, sums_of(right, skip=files[2:]))


def listed_twice(right: list) -> list:
    sums = dict(right)[SUMS]
    return replaced(right, SUMS, sums + sums.splitlines(keepends=True)[3])


def listed_not_held(right: list) -> list:
    sums = dict(right)[SUMS]
    return replaced(right, SUMS, sums + b"0" * 64 + b"  Plugins/x86-ansi/floatop.exe\n")


def copied(right: list, target: str, source: str) -> list:
    return resummed(replaced(right, target, dict(right)[source]))


def module_without_text_copies(right: list) -> list:
    (machine, magic), _ = BUILDS["amd64-unicode"]
    image = pe_image(machine, magic, True, {"KERNEL32.dll": ["GlobalAlloc", "GlobalFree"]}, b"module")
    return resummed(replaced(right, "Plugins/amd64-unicode/tamberlo.dll", image))


def import_table_cut(right: list) -> list:
    module = dict(right)["Plugins/x86-unicode/tamberlo.dll"]
    return resummed(replaced(right, "Plugins/x86-unicode/tamberlo.dll", module[:0x210]))


CASES = [
    ("the x86-ansi and x86-unicode modules exchanged",
     lambda right: exchanged(right, "Plugins/x86-ansi/tamberlo.dll", "Plugins/x86-unicode/tamberlo.dll"), [],
     "Plugins/x86-ansi/tamberlo.dll: a module for UTF-16 texts (it imports lstrcpynW), "
     "where Plugins/x86-ansi/ takes one for single-byte texts (lstrcpynA)"),
    ("the x86-ansi and x86-unicode modules exchanged",
     lambda right: exchanged(right, "Plugins/x86-ansi/tamberlo.dll", "Plugins/x86-unicode/tamberlo.dll"), [],
     "Plugins/x86-unicode/tamberlo.dll: a module for single-byte texts (it imports lstrcpynA), "
     "where Plugins/x86-unicode/ takes one for UTF-16 texts (lstrcpynW)"),
    ("a module that copies no texts", module_without_text_copies, [],
     "Plugins/amd64-unicode/tamberlo.dll: a module that imports neither lstrcpynA nor lstrcpynW, "
     "where Plugins/amd64-unicode/ takes one for UTF-16 texts (lstrcpynW)"),
    ("a module cut short in its import table", import_table_cut, [],
     "Plugins/x86-unicode/tamberlo.dll: it ends at byte 528, before what its headers point to, where a PE32 i386 image goes"),
    ("a file missing", lambda right: resummed([(n, d) for n, d in right if n != "Examples/tamberlo/example.nsi"]),
     [], "lacks Examples/tamberlo/example.nsi"),
    ("an extra file", lambda right: resummed(sorted(right + [("Plugins/x86-ansi/notes.txt", b"not ours\n")])), [],
     "holds Plugins/x86-ansi/notes.txt, which is not part of the package"),
    ("a folder's entry", lambda right: [("Plugins/", b"")] + right, [],
     "holds Plugins/, which is not part of the package"),
    ("a file held twice", lambda right: right + [("Docs/tamberlo/LICENSE", dict(right)["Docs/tamberlo/LICENSE"])],
     [], "holds Docs/tamberlo/LICENSE more than once"),
    ("the folders of 1.2.0's layout", layout_1_2, [], "holds win32/tamberlo.dll, which is not part of the package"),
    ("the folders of 1.2.0's layout", layout_1_2, [], "lacks Plugins/x86-ansi/tamberlo.dll"),
    ("1.3.0's layout, SHA256SUMS at the root", layout_1_3, [], "holds SHA256SUMS, which is not part of the package"),
    ("1.3.0's layout, SHA256SUMS at the root", layout_1_3, [], f"lacks {SUMS}"),
    ("1.3.0's layout, SHA256SUMS at the root", layout_1_3, [], f"lacks Docs/tamberlo/REFERENCE.md"),
    ("SHA256SUMS listing two of the other files", sums_of_two, [],
     f"{SUMS} does not list Plugins/amd64-unicode/tamberlo.dll"),
    ("SHA256SUMS listing a file twice", listed_twice, [], f"{SUMS}:13: lists Docs/tamberlo/CHANGELOG.md again"),
    ("SHA256SUMS listing a file the package lacks", listed_not_held, [],
     f"{SUMS}:13: lists Plugins/x86-ansi/floatop.exe, which is not one of the package's other files"),
    ("a wrong hash", lambda right: replaced(right, "Docs/tamberlo/GUIDE.md", b"# A guide, changed since\n"), [],
     f"{SUMS}:5: the hash of Docs/tamberlo/GUIDE.md is wrong"),
    ("a 32-bit module in Plugins/amd64-unicode/",
     lambda right: copied(right, "Plugins/amd64-unicode/tamberlo.dll", "Plugins/x86-unicode/tamberlo.dll"), [],
     "Plugins/amd64-unicode/tamberlo.dll: a PE32 i386 image, where Plugins/amd64-unicode/ takes a PE32+ x86-64 one"),
    ("a 64-bit host program in Bin/tamberlo/x86-ansi/",
     lambda right: copied(right, "Bin/tamberlo/x86-ansi/floatop.exe", "Bin/tamberlo/amd64-unicode/floatop.exe"), [],
     "Bin/tamberlo/x86-ansi/floatop.exe: a PE32+ x86-64 image, where Bin/tamberlo/x86-ansi/ takes a PE32 i386 one"),
    ("a program where a module goes",
     lambda right: copied(right, "Plugins/x86-unicode/tamberlo.dll", "Bin/tamberlo/x86-unicode/floatop.exe"), [],
     "Plugins/x86-unicode/tamberlo.dll: not a DLL, where a module goes"),
    ("a document not the sources'",
     lambda right: resummed(replaced(right, "Docs/tamberlo/LICENSE", b"Copyright (c) 2025 somebody else\n")),
     ["--documents", "SOURCES"], "Docs/tamberlo/LICENSE is not the sources' LICENSE"),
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
        sources = work / "sources"
        write_documents(sources)
        right = right_package()
        package = work / "right" / f"tamberlo-{VERSION}.zip"
        package.parent.mkdir()
        write_zip(package, right)

        unzipped = work / "unzipped"
        with zipfile.ZipFile(package) as archive:
            archive.extractall(unzipped)
        run = subprocess.run(["sha256sum", "--check", "--strict", SUMS], cwd=unzipped, capture_output=True, text=True)
        verdict("sha256sum -c Docs/tamberlo/SHA256SUMS in the unzipped package",
                None if run.returncode == 0 else f"exit status {run.returncode}", run.stdout + run.stderr)

        run = run_checker(package, ["--version", VERSION, "--documents", "SOURCES"], sources)
        verdict("the package passes the checker",
                None if run.returncode == 0 else f"exit status {run.returncode}", run.stdout + run.stderr)

        for number, (what, make, arguments, expected) in enumerate(CASES):
            wrong = work / f"wrong-{number}" / package.name
            wrong.parent.mkdir()
            write_zip(wrong, make(right))
            run = run_checker(wrong, arguments, sources)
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
