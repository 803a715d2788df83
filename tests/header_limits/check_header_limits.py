#!/usr/bin/env python3
"""The limits a use of each macro of tamberlo.nsh keeps in one engine build,
by makensis's own figures (bench/header/header_uses.py measures them):

  instructions   each use after the first adds at most 8 to the installer
  -V4 lines      each use after the first adds at most 5 to a -V4 log
  FloatOp calls  a use puts one into the script (the body's, counted once;
                 ${TamberloIsNumber}: at most one)
  warnings       none with -WX when the header is included and unused, used
                 in the uninstaller only, or in the installer and the
                 uninstaller (every macro checked used once in each)

Every macro checked must be defined. Prints one line for each figure and
scenario, FAIL or ok (or "note" for the FloatOp calls in the 64-bit build,
which makensis cannot count there, saying why), and exits with 1 if any is
FAIL.

  check_header_limits.py --include DIR --modules DIR --build x86-unicode
                         [--macros NAME...]

DIR of --modules holds the build's tamberlo.dll (makensis needs the module
to compile a call). Names are those bench/header/bench_header.py prints
(TamberloAdd, "${If} … F< …", ...).
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "header"))
import header_uses  # noqa: E402

MAX_INSTRUCTIONS = 8
MAX_LOG_LINES = 5
# The uses after the first that the figures per use are taken over.
FURTHER_USES = 10
NO_CALL_COUNT = (
    "not counted in this build: makensis preprocesses every script as x86-unicode, which takes no 64-bit "
    "module; the x86 builds' tests count them"
)


def check_use(engine, build, use, report):
    if not engine.is_defined(build, use):
        report(False, use.name, "defined", "not defined by the header")
        return False
    one = engine.uses(build, use, 1)
    more = engine.uses(build, use, 1 + FURTHER_USES)
    instructions = (more.instructions() - one.instructions()) / FURTHER_USES
    report(
        instructions <= MAX_INSTRUCTIONS,
        use.name,
        "instructions per use",
        f"{instructions:g} (at most {MAX_INSTRUCTIONS})",
    )
    lines = (more.log_lines() - one.log_lines()) / FURTHER_USES
    report(lines <= MAX_LOG_LINES, use.name, "-V4 lines per use", f"{lines:g} (at most {MAX_LOG_LINES})")
    calls = engine.floatop_calls(build, use)
    if calls is None:
        report(None, use.name, "FloatOp calls", NO_CALL_COUNT)
        return True
    allowed = calls == 1 if use.floatop_calls_allowed == "1" else calls <= 1
    report(allowed, use.name, "FloatOp calls", f"{calls} ({use.floatop_calls_allowed})")
    return True


def check_warnings(engine, build, uses, report):
    lines = [line for use in uses for line in use.lines]
    scenarios = {
        "unused": engine.script(),
        "uninstaller only": engine.script(uninstaller=lines),
        "installer and uninstaller": engine.script(installer=lines, uninstaller=lines),
    }
    for scenario, script in scenarios.items():
        compilation = engine.compile(build, script, ("-V2", "-WX"))
        if compilation.returncode == 0:
            report(True, "header", f"-WX, {scenario}", "no warning")
        else:
            found = compilation.warnings() or compilation.output.strip().splitlines()[-3:]
            report(False, "header", f"-WX, {scenario}", " | ".join(line.strip() for line in found))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--include", required=True, help="the folder that holds tamberlo.nsh")
    parser.add_argument("--modules", required=True, help="the folder that holds the build's tamberlo.dll")
    parser.add_argument("--build", required=True, choices=sorted(header_uses.BUILDS_BY_NAME))
    parser.add_argument("--macros", nargs="+", help="check only these (default: every macro)")
    arguments = parser.parse_args()
    uses = header_uses.HEADER_USES
    if arguments.macros:
        unknown = set(arguments.macros) - set(header_uses.HEADER_USES_BY_NAME)
        if unknown:
            parser.error(f"no such macro: {', '.join(sorted(unknown))}")
        uses = tuple(header_uses.HEADER_USES_BY_NAME[name] for name in arguments.macros)
    build = header_uses.BUILDS_BY_NAME[arguments.build]

    try:
        engine = header_uses.Engine(arguments.include, {build.name: arguments.modules})
    except (header_uses.MissingMakensis, FileNotFoundError) as error:
        print(f"FAIL {build.name}: {error}")
        return 1
    failures = 0

    def report(passed, subject, figure, text):
        nonlocal failures
        failures += passed is False
        verdict = {True: "ok  ", False: "FAIL", None: "note"}[passed]
        print(f"{verdict} {build.name} {subject}: {figure}: {text}")

    with engine:
        defined = [use for use in uses if check_use(engine, build, use, report)]
        check_warnings(engine, build, defined, report)
    print(f"{build.name}: {failures} of the limits failed" if failures else f"{build.name}: every limit kept")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
