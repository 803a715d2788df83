"""What one use of a tamberlo.nsh macro costs in the engine, by makensis's
own figures: the scripts that use a macro N times, their compilation, and
the three figures read from it.

  instructions   the count makensis states at its end ("Install: ...
                 N instructions")
  log lines      the lines of its output at -V4
  FloatOp calls  the plug-in calls in the preprocessed script (-PPO), which
                 holds every line the engine compiles whatever the header's
                 !verbose settings: a static count of the calls a use puts
                 into the script, the body's included; makensis preprocesses
                 for its default build only (PREPROCESSOR_BUILD)

Used by bench/header/bench_header.py (the benchmark) and by
tests/header_limits/check_header_limits.py (the test of the limits).
"""

import dataclasses
import os
import re
import shutil
import subprocess
import tempfile
import time

INSTALL_DEPS = "scripts/install-deps.sh"


@dataclasses.dataclass(frozen=True)
class EngineBuild:
    name: str  # the engine's name of the build and of its plug-in folder
    flavour: str  # the Windows build whose module serves it (its preset, cmake/windows-presets.json)
    setting: str  # the script line that selects it, given to makensis by -X


BUILDS = (
    EngineBuild("x86-ansi", "win32", "Unicode false"),
    EngineBuild("x86-unicode", "win32-wide", "Unicode true"),
    EngineBuild("amd64-unicode", "win64-wide", "Target amd64-unicode"),
)
BUILDS_BY_NAME = {build.name: build for build in BUILDS}
# The build that makensis -PPO preprocesses for, whatever the script sets.
PREPROCESSOR_BUILD = "x86-unicode"


@dataclasses.dataclass(frozen=True)
class Use:
    name: str  # as the tables print it
    lines: tuple  # one use: the lines a script writes
    defined: str  # a preprocessor condition, true when the header defines it
    include: str = "tamberlo.nsh"  # the header that defines it
    floatop_calls_allowed: str = "1"  # "1" or "at most 1"


def _arithmetic(name):
    return Use(name, (f"${{{name}}} $0 $1 $2",), f"!ifdef {name}")


def _rounding(name):
    return Use(name, (f"${{{name}}} $0 $1 2",), f"!ifdef {name}")


def _operator(operator):
    # LogicLib.nsh inserts the macro _OPERATOR for ${If} A OPERATOR B.
    return Use(f"${{If}} … {operator} …", (f"${{If}} $1 {operator} $2", "${EndIf}"), f"!ifmacrodef _{operator}")


HEADER_USES = (
    tuple(_arithmetic(name) for name in ("TamberloAdd", "TamberloSub", "TamberloMul", "TamberloDiv"))
    + tuple(_rounding(name) for name in ("TamberloRound", "TamberloTrunc", "TamberloFloor", "TamberloCeil"))
    + tuple(_operator(operator) for operator in ("F<", "F<=", "F=", "F<>", "F>=", "F>"))
    + (
        Use(
            "${If} ${TamberloIsNumber} …",
            ("${If} ${TamberloIsNumber} $1", "${EndIf}"),
            "!ifdef TamberloIsNumber",
            floatop_calls_allowed="at most 1",
        ),
    )
)
HEADER_USES_BY_NAME = {use.name: use for use in HEADER_USES}

# The engine's own, as reference points.
REFERENCE_USES = (
    Use("${If} $0 < $1 (LogicLib)", ("${If} $1 < $2", "${EndIf}"), "!ifmacrodef _<", "LogicLib.nsh"),
    Use("${WordFind} (WordFunc)", ('${WordFind} $1 " " "+1" $0',), "!ifdef WordFind", "WordFunc.nsh"),
)


class MissingMakensis(Exception):
    pass


def find_makensis(makensis="makensis"):
    path = shutil.which(makensis)
    if path is None:
        raise MissingMakensis(
            f"no {makensis} on PATH: the engine's compiler is needed to measure the header; "
            f"{INSTALL_DEPS} installs it (the Debian package nsis)"
        )
    return path


@dataclasses.dataclass
class Compilation:
    returncode: int
    output: str
    seconds: float

    def instructions(self):
        found = re.search(r"^Install: .*?(\d+) instructions?\b", self.output, re.MULTILINE)
        if found is None:
            raise RuntimeError(f"makensis stated no instruction count:\n{self.output[-3000:]}")
        return int(found.group(1))

    def log_lines(self):
        return len(self.output.splitlines())

    def floatop_calls(self):
        return len(re.findall(r"^\s*tamberlo::FloatOp\b", self.output, re.MULTILINE | re.IGNORECASE))

    def warnings(self):
        return [line for line in self.output.splitlines() if re.match(r"\s*warning\b", line, re.IGNORECASE)]


class Engine:
    """makensis with the header's folder, and a copy of the engine's tree
    (ENGINE_TREE: NSISDIR, or Debian's; linked, not copied) whose plug-in folders hold the
    modules: the preprocessor (-PPO) finds plug-ins only there. Use it in a
    `with` statement, which removes the copy."""

    ENGINE_TREE = os.environ.get("NSISDIR", "/usr/share/nsis")

    def __init__(self, header_folder, plugin_folders, makensis="makensis"):
        self.makensis = find_makensis(makensis)
        self.header_folder = os.path.abspath(header_folder)
        # {engine build name: the folder that holds its tamberlo.dll}
        modules = {}
        for name, folder in plugin_folders.items():
            modules[name] = os.path.abspath(os.path.join(folder, "tamberlo.dll"))
            if not os.path.isfile(modules[name]):
                raise FileNotFoundError(
                    f"no tamberlo.dll in {folder} for the engine build {name}: "
                    f"build the preset {BUILDS_BY_NAME[name].flavour} first"
                )
        self.tree = tempfile.mkdtemp(prefix="tamberlo-engine-")
        for entry in os.listdir(self.ENGINE_TREE):
            if entry != "Plugins":
                os.symlink(os.path.join(self.ENGINE_TREE, entry), os.path.join(self.tree, entry))
        plugins = os.path.join(self.ENGINE_TREE, "Plugins")
        for build in os.listdir(plugins):
            os.makedirs(os.path.join(self.tree, "Plugins", build))
            for plugin in os.listdir(os.path.join(plugins, build)):
                os.symlink(os.path.join(plugins, build, plugin), os.path.join(self.tree, "Plugins", build, plugin))
        for name, module in modules.items():
            os.symlink(module, os.path.join(self.tree, "Plugins", name, "tamberlo.dll"))
        # The preprocessor runs no command of the script or of -X, Unicode and
        # Target among them: it reads every script as the default build and
        # looks for the plug-ins there. The single-byte module exports the
        # same name, which is all it needs; it takes no 64-bit module.
        self.preprocessor_module = modules.get(PREPROCESSOR_BUILD) or modules.get("x86-ansi")
        if PREPROCESSOR_BUILD not in modules and self.preprocessor_module:
            os.symlink(self.preprocessor_module, os.path.join(self.tree, "Plugins", PREPROCESSOR_BUILD, "tamberlo.dll"))
        self.builds = set(modules)
        self.environment = dict(os.environ, NSISDIR=self.tree)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        shutil.rmtree(self.tree, ignore_errors=True)

    def script(self, installer=(), uninstaller=(), includes=("tamberlo.nsh",)):
        """A complete silent installer: the lines of `installer` in a
        section, and, when `uninstaller` is given, an uninstaller whose
        section holds those lines."""
        lines = [
            f'!addincludedir "{self.header_folder}"',
            'Name "header benchmark"',
            'OutFile "installer.exe"',
            "RequestExecutionLevel user",
            "SilentInstall silent",
            "!include LogicLib.nsh",
        ]
        lines += [f"!include {include}" for include in includes if include != "LogicLib.nsh"]
        lines += ["Section"]
        if uninstaller:
            lines += ['  WriteUninstaller "$EXEDIR\\uninstaller.exe"']
        lines += [f"  {line}" for line in installer]
        lines += ["SectionEnd"]
        if uninstaller:
            lines += ['Section "Uninstall"'] + [f"  {line}" for line in uninstaller] + ["SectionEnd"]
        return "\n".join(lines) + "\n"

    def compile(self, build, script, options=("-V3",)):
        """makensis OPTIONS on the script, for the build (set by -X, on the
        command line)."""
        if build.name not in self.builds:
            raise ValueError(f"no module for the engine build {build.name}")
        with tempfile.TemporaryDirectory(prefix="tamberlo-header-") as work:
            path = os.path.join(work, "script.nsi")
            with open(path, "w", encoding="utf-8") as file:
                file.write(script)
            started = time.perf_counter()
            done = subprocess.run(
                [self.makensis, f"-X{build.setting}", *options, "script.nsi"],
                cwd=work,
                env=self.environment,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                encoding="utf-8",
                errors="replace",
            )
            seconds = time.perf_counter() - started
        return Compilation(done.returncode, done.stdout, seconds)

    def compile_ok(self, build, script, options=("-V3",)):
        compilation = self.compile(build, script, options)
        if compilation.returncode != 0:
            raise RuntimeError(f"makensis {' '.join(options)} failed:\n{compilation.output[-3000:]}")
        return compilation

    def uses(self, build, use, count, options=("-V4",)):
        return self.compile_ok(build, self.script(list(use.lines) * count, includes=(use.include,)), options)

    def is_defined(self, build, use):
        marker = "tamberlo-probe: not defined"
        script = self.script(includes=(use.include,))
        script += f'{use.defined}\n!else\n!error "{marker}"\n!endif\n'
        compilation = self.compile(build, script)
        if compilation.returncode == 0:
            return True
        if marker in compilation.output:
            return False
        raise RuntimeError(f"makensis failed on the header alone:\n{compilation.output[-3000:]}")

    def floatop_calls(self, build, use):
        """The FloatOp calls that the first use puts into the script, as
        preprocessed for PREPROCESSOR_BUILD; None without a 32-bit module."""
        if self.preprocessor_module is None:
            return None
        with_use = self.uses(build, use, 1, ("-PPO",)).floatop_calls()
        without = self.uses(build, use, 0, ("-PPO",)).floatop_calls()
        return with_use - without
