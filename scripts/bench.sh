#!/usr/bin/env bash
# Builds the native Release build with the benchmarks, runs them, and turns
# the results into the table of ratios and the chart:
#
#   build/bench/results.json   the benchmark's JSON output (medians)
#   docs/bench/results.md      the tables of ratios, for the README
#   docs/bench/chart.png       ns per operation per routine and workload
#
# Repetitions of all benchmarks are interleaved in random order, so a change
# in the machine's load falls on ours and the peers alike.
#
# Arguments are passed on to the benchmark program (for example
# --benchmark_filter=parse). Environment:
#   TAMBERLO_BENCH_BUILD_DIR   build directory (default build/native)
#   BENCH_REPETITIONS          repetitions per benchmark (default 10)
#   BENCH_MIN_TIME             seconds per repetition (default 0.1)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAMBERLO_BENCH_BUILD_DIR:-$root/build/native}
out=$root/build/bench
repetitions=${BENCH_REPETITIONS:-10}
min_time=${BENCH_MIN_TIME:-0.1}

# The peers (fast_float, double-conversion, fmt) and gnuplot for the chart.
"$root/scripts/install-deps.sh" --with-bench

# The same generator as the set-up and test commands use for build/native
# (an existing build keeps its own).
generator=()
if [[ ! -f "$build/CMakeCache.txt" ]]; then generator=(-G Ninja); fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTAMBERLO_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target tamberlo_bench --parallel
mkdir -p "$out"

"$build/bench/tamberlo_bench" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time="$min_time" \
  --benchmark_out="$out/results.json" \
  --benchmark_out_format=json \
  "$@"

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
python3 "$root/bench/report.py" "$out/results.json" \
  --compiler "$("${compiler:-c++}" --version | head -n 1)" \
  --markdown "$root/docs/bench/results.md" \
  --chart "$root/docs/bench/chart.png"
