#!/usr/bin/env python3
"""The costs of the header's macros in the engine: for each macro and each
engine build, what one use adds to the installer (instructions, by
makensis's own count, and -V4 log lines), the FloatOp calls it puts into the
script, and the seconds makensis takes for 1000 and 2000 uses; beside them
two of the engine's own macros. Writes a Markdown table (--markdown) and
prints it.

  bench/header/bench_header.py --include include --modules build \\
      --markdown docs/bench/header.md

--modules is the folder of the Windows builds (FOLDER/win32/tamberlo.dll and
so on, the engine needs the module to compile a call); with --load-cost, the
figures of each build's load_call_unload.exe there, run under Wine, are
added. scripts/bench.sh runs it that way.
"""

import argparse
import concurrent.futures
import datetime
import os
import re
import subprocess
import sys

import header_uses

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def measure(engine, build, use, counts, repeats):
    """The figures of one use in one build: a dict, or None when the header
    does not define it."""
    if not engine.is_defined(build, use):
        return None
    low, high = counts
    logged = {count: engine.uses(build, use, count, ("-V4",)) for count in (0, 1, low, high)}
    instructions = {count: compilation.instructions() for count, compilation in logged.items()}
    lines = {count: compilation.log_lines() for count, compilation in logged.items()}
    seconds = {}
    for count in (low, high):
        timed = [engine.uses(build, use, count, ("-V3",)) for _ in range(repeats)]
        for compilation in timed:
            if compilation.instructions() != instructions[count]:
                raise RuntimeError(f"{use.name}, {build.name}: the instruction count changed between compilations")
        seconds[count] = min(compilation.seconds for compilation in timed)
    return {
        "instructions_first": instructions[1] - instructions[0],
        "instructions_per_use": (instructions[high] - instructions[low]) / (high - low),
        "lines_first": lines[1] - lines[0],
        "lines_per_use": (lines[high] - lines[low]) / (high - low),
        "floatop_calls": engine.floatop_calls(build, use),
        "seconds": seconds,
    }


def load_cost(modules):
    """Each flavour's line from load_call_unload.exe under Wine."""
    results = {}
    for build in header_uses.BUILDS:
        program = os.path.join(modules, build.flavour, "load_call_unload.exe")
        if not os.path.isfile(program):
            results[build.name] = f"not measured: no {program} (build the preset {build.flavour})"
            continue
        done = subprocess.run(
            [os.path.join(ROOT, "scripts", "wine-run"), program],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            encoding="utf-8",
            errors="replace",
        )
        lines = [line for line in done.stdout.splitlines() if "rounds:" in line]
        results[build.name] = lines[-1].strip() if done.returncode == 0 and lines else f"failed: {done.stdout[-500:]}"
    return results


def number(value):
    return f"{value:g}" if isinstance(value, float) else str(value)


def table(figures, counts):
    low, high = counts
    lines = [
        f"| Use | Instructions, first use | Instructions per use | -V4 lines, first use | -V4 lines per use "
        f"| FloatOp calls | Seconds, {low} uses | Seconds, {high} uses | Seconds, {high} / {low} |",
        "|---|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    for use, result in figures:
        lines.append(
            f"| `{use.name}` | {result['instructions_first']} | {number(result['instructions_per_use'])} "
            f"| {result['lines_first']} | {number(result['lines_per_use'])} | {result['floatop_calls']} "
            f"| {result['seconds'][low]:.2f} | {result['seconds'][high]:.2f} "
            f"| {result['seconds'][high] / result['seconds'][low]:.1f} |"
        )
    return lines


def makensis_version(engine):
    done = subprocess.run([engine.makensis, "-VERSION"], stdout=subprocess.PIPE, encoding="utf-8", errors="replace")
    return done.stdout.strip()


def report(engine, arguments, results, loads):
    low, high = arguments.uses
    header = os.path.relpath(os.path.abspath(arguments.include), ROOT)
    lines = [
        "# The header's costs in the engine",
        "",
        f"Written by `bench/header/bench_header.py` (`scripts/bench.sh` runs it) on "
        f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, for the header in `{header}`, "
        f"with makensis {makensis_version(engine)}.",
        "",
        "Each figure is makensis's own, for a silent installer whose one section holds the use N times, "
        "with `$0`, `$1`, `$2` as operands (an operator or a test inside `${If}` … `${EndIf}`):",
        "",
        "- instructions: the count makensis ends with (`Install: … N instructions`); the first use "
        "(1 use less 0: a body that goes in once is here) and each further use "
        f"({high} uses less {low}, divided by {high - low});",
        "- -V4 lines: the lines of makensis's output at `-V4`, counted the same way;",
        "- FloatOp calls: the `tamberlo::FloatOp` lines that the first use puts into the preprocessed script "
        "(`makensis -PPO`, 1 use less 0), which holds the lines the engine compiles whatever `!verbose` says: "
        "the calls written in the body, counted once each, not the calls made at run time; makensis preprocesses "
        "every script as x86-unicode, whatever the script sets, so this figure is that build's in every table;",
        f"- seconds: makensis's wall time at `-V3` for {low} and {high} uses, best of {arguments.repeats}, "
        f"{arguments.jobs} compilations at a time on a machine shared with other work; their ratio is "
        f"{high / low:g} where the time grows as the uses do.",
        "",
    ]
    for build in header_uses.BUILDS:
        figures = [(use, result) for use, result in results[build.name] if result is not None]
        missing = [use.name for use, result in results[build.name] if result is None]
        lines += [f"## {build.name}", ""] + table(figures, arguments.uses) + [""]
        if missing:
            lines += ["Not defined by this header, so not measured: " + ", ".join(f"`{n}`" for n in missing) + ".", ""]
    if loads:
        lines += [
            "## A call loaded and unloaded",
            "",
            "What a call costs loaded, called and unloaded, as the engine calls it (GUIDE.md, \"What a use costs\"; "
            "`build/FLAVOUR/load_call_unload.exe` under Wine, 2,000 rounds):",
            "",
        ]
        lines += [f"- {name}: {text}" for name, text in loads.items()] + [""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--include", required=True, help="the folder that holds tamberlo.nsh")
    parser.add_argument("--modules", required=True, help="the folder of the Windows builds (win32/tamberlo.dll, ...)")
    parser.add_argument("--markdown", help="the file to write the tables to")
    parser.add_argument("--uses", type=int, nargs=2, default=(1000, 2000), metavar=("LOW", "HIGH"))
    parser.add_argument("--repeats", type=int, default=3, help="timed compilations of each (default 3)")
    parser.add_argument("--jobs", type=int, default=4, help="compilations at a time (default 4)")
    parser.add_argument("--only", nargs="+", help="only the uses so named (as the tables print them)")
    parser.add_argument("--load-cost", action="store_true", help="run each build's load_call_unload.exe under Wine")
    arguments = parser.parse_args()
    if not 1 < arguments.uses[0] < arguments.uses[1]:
        parser.error("--uses LOW HIGH: 1 < LOW < HIGH")
    uses = header_uses.HEADER_USES + header_uses.REFERENCE_USES
    if arguments.only:
        unknown = set(arguments.only) - {use.name for use in uses}
        if unknown:
            parser.error(f"no such use: {', '.join(sorted(unknown))}")
        uses = tuple(use for use in uses if use.name in arguments.only)

    modules = {build.name: os.path.join(arguments.modules, build.flavour) for build in header_uses.BUILDS}
    try:
        engine = header_uses.Engine(arguments.include, modules)
    except (header_uses.MissingMakensis, FileNotFoundError) as error:
        print(f"bench_header: {error}", file=sys.stderr)
        return 1
    with engine:
        with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
            jobs = {
                build.name: [
                    (use, pool.submit(measure, engine, build, use, arguments.uses, arguments.repeats)) for use in uses
                ]
                for build in header_uses.BUILDS
            }
            results = {name: [(use, job.result()) for use, job in measured] for name, measured in jobs.items()}
        loads = load_cost(arguments.modules) if arguments.load_cost else {}
        text = report(engine, arguments, results, loads)
    print(text)
    if arguments.markdown:
        with open(arguments.markdown, "w", encoding="utf-8") as file:
            file.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
