#!/usr/bin/env python3
"""Turns tamberlo_bench's JSON output into tables of ratios and charts.

  report.py RESULTS.json [RESULTS.json ...] [--markdown FILE] [--chart FILE.png]
            [--machine TEXT] [--compiler TEXT]

One RESULTS.json per build (x86-64, 32-bit x86), each named by the target
the benchmark program recorded in it. Reads the median of each benchmark (or
its single run when it was run without repetitions), prints for each build
and workload the time of each of our routines as a ratio to each peer's
(below 1: ours is faster), then the nanoseconds behind the ratios, and checks
the targets in every build. With --markdown it writes the same as Markdown;
with --chart it writes a gnuplot script (chart.gp, beside the JSON) per build
and runs gnuplot on it: FILE.png for a single build, FILE-<build>.png for
each of several. Only the Python standard library is used.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys

# Benchmark names read "<group>/<workload>/<routine>".
GROUPS = [
    # (group, title, unit of one operation, our routine's name in prose, peers)
    ("parse", "ParseReal, ns per text", "text", "ParseReal",
     ["strtod", "from_chars", "fast_float", "strlen_fast_float", "double_conversion"]),
    ("parse_length", "ParseReal by text length (bytes), ns per text", "text", "ParseReal",
     ["strtod", "from_chars", "fast_float", "strlen_fast_float", "double_conversion"]),
    ("format", "FormatGeneral, ns per value (workload_digits)", "value", "FormatGeneral",
     ["snprintf", "to_chars", "fmt", "double_conversion"]),
    ("format_digits", "FormatGeneral by precision (values over the decades), ns per value",
     "value", "FormatGeneral", ["snprintf", "to_chars", "fmt", "double_conversion"]),
    ("float_op", "Whole FloatOp call, ns per call", "call", "FloatOp", ["strtod_snprintf"]),
    ("multiply", "MultiplyExtended and a 64x64->128-bit product, ns per product", "product",
     "MultiplyExtended",
     ["limbs", "wide", "product_int128", "product_halves"]),
]

# (group, workloads, peer, largest ratio allowed, what the target says),
# checked in every build.
FORMAT_WORKLOADS = ["bits_6", "bits_17", "decades_6", "decades_17"]
TARGETS = [
    ("parse", ["script", "digits17"], "fast_float", 1.0,
     "ParseReal at most 1.0x fast_float (handed the length)"),
    ("parse", ["script", "digits17"], "strtod", 0.5, "ParseReal at most 0.5x strtod"),
    ("format", FORMAT_WORKLOADS, "to_chars", 0.6, "FormatGeneral at most 0.6x std::to_chars"),
    ("format", FORMAT_WORKLOADS, "snprintf", 0.2, "FormatGeneral at most 0.2x snprintf"),
    ("float_op", ["script", "digits17"], "strtod_snprintf", 0.5,
     "FloatOp at most 0.5x the strtod + snprintf call"),
]

TARGET_HEADER = ["target", "workload", "limit"]

METHOD_NOTES = [
    "One program, one run: every routine on the same inputs, generated from fixed seeds and "
    "held in memory before timing; each benchmark cycles through 4096 inputs.",
    "Each figure is the median over the repetitions of the CPU time per operation; every "
    "result is consumed (benchmark::DoNotOptimize, ClobberMemory).",
    "ParseReal and strtod find the end of the text themselves; from_chars, fast_float and "
    "double-conversion are handed each text's length, measured before timing; "
    "strlen_fast_float is fast_float with the length found by strlen, as a caller holding "
    "only the engine's NUL-terminated text would call it.",
    "double-conversion's ToPrecision takes at most 120 digits, so it has no figure at 309 "
    "and 1016 digits.",
    "The whole call runs natively on the platform layer's stand-ins for the Windows global "
    "memory services (malloc with a header); both versions pop, allocate and copy through "
    "the same services, and the stacks are prepared outside the timing.",
    "Builds: Release, the module's code as in tamberlo.dll (-O2, the hot paths of both conversions -O3, "
    "their rare paths -Os), no machine-specific flags; x86-64 (build/native) and 32-bit x86 "
    "(build/native32, g++ -m32 with the i386 packages of the peers: no 128-bit integer, "
    "doubles returned through the x87).",
    "MultiplyExtended: the 80-bit product ParseReal scales with, on 4096 pairs of normalised "
    "operands; ours is the form the build uses, limbs and wide are its two forms (wide needs a 128-bit integer); "
    "product_halves is a 64x64->128-bit product from four 32x32->64-bit ones, out of line, "
    "product_int128 the compiler's own.",
]

WORKLOAD_NOTES = {
    "script": "(a) short script texts",
    "digits17": "(b) 17-digit texts of random values",
    "bits_6": "(c) random bit patterns, 6 digits",
    "bits_17": "(c) random bit patterns, 17 digits",
    "decades_6": "(d) decades of [0.1, 1e6), 6 digits",
    "decades_17": "(d) decades of [0.1, 1e6), 17 digits",
}


def load(path):
    """Returns ({group: {workload: {routine: ns}}}, context, repetitions)."""
    with open(path, encoding="utf-8") as handle:
        data = json.load(handle)
    medians, singles = {}, {}
    repetitions = 1
    for entry in data.get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        parts = name.split("/")
        if len(parts) != 3:
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
        ns = entry["cpu_time"] * scale
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[tuple(parts)] = ns
                repetitions = max(repetitions, int(entry.get("repetitions", 1)))
        else:
            singles.setdefault(tuple(parts), []).append(ns)
    for key, values in singles.items():
        if key not in medians:
            values.sort()
            medians[key] = values[len(values) // 2]
            repetitions = max(repetitions, len(values))
    table = {}
    for (group, workload, routine), ns in medians.items():
        table.setdefault(group, {}).setdefault(workload, {})[routine] = ns
    return table, data.get("context", {}), repetitions


def workload_order(workloads):
    def key(name):
        return (0, int(name)) if name.isdigit() else (1, list(WORKLOAD_NOTES).index(name)
                                                        if name in WORKLOAD_NOTES else 99, name)
    return sorted(workloads, key=key)


def ratio_text(ours, peer):
    if ours is None or peer is None:
        return "-"
    return f"{ours / peer:.2f}"


def ns_text(ns):
    if ns is None:
        return "-"
    return f"{ns:.0f}" if ns >= 100 else f"{ns:.1f}"


def group_rows(table, group, peers):
    """Header and rows: workload, ours/peer ratios, then ns of ours and peers."""
    rows = []
    workloads = table.get(group, {})
    present = [p for p in peers if any(p in workloads[w] for w in workloads)]
    header = (["workload"] + [f"ours/{p}" for p in present] + ["ours ns"] +
              [f"{p} ns" for p in present])
    for workload in workload_order(workloads):
        times = workloads[workload]
        ours = times.get("ours")
        rows.append([workload] + [ratio_text(ours, times.get(p)) for p in present] +
                    [ns_text(ours)] + [ns_text(times.get(p)) for p in present])
    return header, rows


def text_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    lines = ["  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                       for i, (c, w) in enumerate(zip(row, widths)))
             for row in [header] + rows]
    return "\n".join(lines)


def markdown_table(header, rows, text_columns=1):
    """Text columns first, left-aligned; the numbers right-aligned."""
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join(["---"] * text_columns + ["---:"] * (len(header) - text_columns)) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def check_targets(table):
    """Yields (description, workload, ratio or None, limit, verdict) per target and workload."""
    for group, workloads, peer, limit, description in TARGETS:
        for workload in workloads:
            times = table.get(group, {}).get(workload, {})
            ours, other = times.get("ours"), times.get(peer)
            label = WORKLOAD_NOTES.get(workload, workload)
            if ours is None or other is None:
                yield description, label, None, limit, "not measured"
                continue
            ratio = ours / other
            yield description, label, ratio, limit, "met" if ratio <= limit else "MISSED"


def target_header(builds):
    header = list(TARGET_HEADER)
    for build in builds:
        header += [f"{build['name']} ratio", f"{build['name']} verdict"]
    return header


def target_rows(builds):
    """One row per target and workload: the limit, then ratio and verdict in each build."""
    columns = [list(check_targets(build["table"])) for build in builds]
    rows = []
    for index, (description, label, _, limit, _) in enumerate(columns[0]):
        row = [description, label, f"{limit}"]
        for targets in columns:
            _, _, ratio, _, verdict = targets[index]
            row += ["-" if ratio is None else f"{ratio:.2f}", verdict]
        rows.append(row)
    return rows


def growth_lines(table):
    """Cost per byte or per digit at each size, to show growth is linear."""
    lines = []
    for group, unit in (("parse_length", "byte"), ("format_digits", "digit")):
        workloads = table.get(group, {})
        routines = sorted({r for w in workloads.values() for r in w},
                          key=lambda r: (r != "ours", r))
        for routine in routines:
            points = [(int(w), workloads[w][routine]) for w in workload_order(workloads)
                      if routine in workloads[w]]
            if len(points) < 2:
                continue
            per = ", ".join(f"{size}: {ns / size:.2f}" for size, ns in points)
            lines.append(f"{group} {routine}: ns per {unit} at {per}")
    return lines


# ---- Chart ------------------------------------------------------------------

TERMINAL = "set terminal pngcairo noenhanced size 1800,1050 font 'sans,10'"

def gnuplot_block(name, header, rows):
    lines = [f"${name} << EOD", "\t".join(f'"{h}"' for h in header)]
    lines += ["\t".join(row) for row in rows]
    lines.append("EOD")
    return "\n".join(lines)


def chart_script(table, png_path, title):
    blocks, plots = [], []
    for group, panel_title, _, _, peers in GROUPS:
        workloads = table.get(group, {})
        if not workloads:
            continue
        routines = [r for r in ["ours"] + peers if any(r in workloads[w] for w in workloads)]
        rows = [[f'"{w}"'] + [f"{workloads[w][r]:.3f}" if r in workloads[w] else "?"
                              for r in routines]
                for w in workload_order(workloads)]
        blocks.append(gnuplot_block(group, ["workload"] + routines, rows))
        columns = len(routines) + 1
        if group in ("parse_length", "format_digits"):
            xlabel = "text length, bytes" if group == "parse_length" else "precision, digits"
            plots.append("\n".join([
                f'set title "{panel_title}"', "set style data linespoints",
                "set logscale x", f'set xlabel "{xlabel}"', "set xtics auto",
                f"plot for [i=2:{columns}] ${group} using 1:i title columnheader(i) lw 2",
                "unset logscale x", 'set xlabel ""']))
        else:
            plots.append("\n".join([
                f'set title "{panel_title}"', "set style data histograms",
                "set style histogram clustered gap 1", "set style fill solid 0.8 border -1",
                "set xtics rotate by -20",
                f"plot for [i=2:{columns}] ${group} using i:xtic(1) title columnheader(i)",
                "set xtics norotate"]))
    script = [
        "# Written by bench/report.py from the benchmark's JSON output.",
        TERMINAL,
        f'set output "{png_path}"',
        'set datafile missing "?"',
        "set datafile separator tab",
        "set logscale y", 'set ylabel "ns per operation (log scale)"', "set grid ytics",
        "set key inside left top vertical opaque box",
        "set boxwidth 0.9 relative",
    ]
    script += blocks
    script.append(f'set multiplot layout 2,3 title "{title}"')
    script += plots
    script.append("unset multiplot")
    return "\n".join(script) + "\n"


def write_chart(table, png_path, script_path, title):
    os.makedirs(os.path.dirname(os.path.abspath(png_path)), exist_ok=True)
    with open(script_path, "w", encoding="utf-8") as handle:
        handle.write(chart_script(table, os.path.abspath(png_path), title))
    if shutil.which("gnuplot") is None:
        print(f"report: gnuplot not found; chart script left in {script_path}", file=sys.stderr)
        return False
    subprocess.run(["gnuplot", script_path], check=True)
    return True


# ---- Main -------------------------------------------------------------------

def machine_text():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as handle:
            for line in handle:
                if line.lower().startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} logical processors"


def chart_path(base, build, several):
    if not several:
        return base
    stem, extension = os.path.splitext(base)
    slug = build["name"].lower().replace(" ", "-").replace("32-bit-x86", "x86-32")
    return f"{stem}-{slug}{extension}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", nargs="+", help="one benchmark JSON per build")
    parser.add_argument("--markdown")
    parser.add_argument("--chart")
    parser.add_argument("--machine", default=None)
    parser.add_argument("--compiler", default="", help="for results that do not name theirs")
    arguments = parser.parse_args()

    builds = []
    for path in arguments.results:
        table, context, repetitions = load(path)
        compiler = context.get("compiler") or arguments.compiler
        sections = [(title, *group_rows(table, group, peers))
                    for group, title, _, _, peers in GROUPS if group in table]
        builds.append({
            "name": context.get("target", os.path.basename(os.path.dirname(os.path.abspath(path)))),
            "path": path, "table": table, "repetitions": repetitions, "compiler": compiler,
            "date": context.get("date", "unknown date"),
            "not_measured": context.get("not_measured", "none"),
            "sections": sections, "growth": growth_lines(table)})
    machine = arguments.machine or machine_text()
    several = len(builds) > 1
    targets_header, targets = target_header(builds), target_rows(builds)

    def build_heading(build):
        return (f"{build['name']}: {build['compiler'] or 'compiler not recorded'}; run {build['date']}; "
                f"median of {build['repetitions']} repetitions, CPU time")

    print(f"Machine: {machine}")
    print("Ratios are our time divided by the peer's: below 1, ours is faster.")
    for build in builds:
        print(f"\n== {build_heading(build)}")
        print(f"Not measured: {build['not_measured']}\n")
        for title, header, rows in build["sections"]:
            print(title)
            print(text_table(header, rows))
            print()
        print("Growth")
        for line in build["growth"]:
            print("  " + line)
    print("\nTargets (ratio of times, at most the limit)")
    print(text_table(targets_header, targets))

    charts = {}
    if arguments.chart:
        for build in builds:
            png = chart_path(arguments.chart, build, several)
            script_path = os.path.join(os.path.dirname(os.path.abspath(build["path"])), "chart.gp")
            write_chart(build["table"], png, script_path,
                        f"tamberlo benchmarks, {build['name']}, {build['date'][:10]}, {machine}")
            charts[build["name"]] = png

    if arguments.markdown:
        os.makedirs(os.path.dirname(os.path.abspath(arguments.markdown)), exist_ok=True)
        out = ["# Benchmark results", "", f"Machine: {machine}. CPU time, ns per operation, "
               "median over the repetitions of each build's run.", ""]
        out += [f"- {build_heading(build)}. Not measured: {build['not_measured']}." for build in builds]
        out += ["", "Ratios are our time divided by the peer's: below 1, ours is faster. "
                "Regenerate with `scripts/bench.sh`.", ""]
        out += ["## Targets", "", markdown_table(targets_header, targets, 2), ""]
        for build in builds:
            out += [f"## {build['name']}", ""]
            for title, header, rows in build["sections"]:
                out += [f"### {title}", "", markdown_table(header, rows), ""]
            out += ["### Growth", ""] + [f"- {line}" for line in build["growth"]] + [""]
            if build["name"] in charts:
                image = os.path.relpath(os.path.abspath(charts[build["name"]]),
                                        os.path.dirname(os.path.abspath(arguments.markdown)))
                out += [f"![ns per operation, {build['name']}]({image})", ""]
        out += ["## How it is measured", ""] + [f"- {line}" for line in METHOD_NOTES] + [""]
        with open(arguments.markdown, "w", encoding="utf-8") as handle:
            handle.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
