#!/usr/bin/env bash
# Builds the Release build with the benchmarks twice, as x86-64 and as 32-bit
# x86 (g++ -m32, the shipped module's instruction set), runs both, and turns
# the results into the tables of ratios and the charts:
#
#   build/bench/x86-64/results.json   the benchmark's JSON output (medians)
#   build/bench/x86-32/results.json   the same, 32-bit x86
#   docs/bench/results.md             the tables of ratios of both, for the README
#   docs/bench/chart-x86-64.png       ns per operation per routine and workload
#   docs/bench/chart-x86-32.png       the same, 32-bit x86
#
# Repetitions of all benchmarks are interleaved in random order, so a change
# in the machine's load falls on ours and the peers alike; the two builds run
# one after the other.
#
# Arguments are passed on to both benchmark programs (for example
# --benchmark_filter=parse). Environment:
#   TAMBERLO_BENCH_BUILD_DIR     x86-64 build directory (default build/native)
#   TAMBERLO_BENCH32_BUILD_DIR   32-bit build directory (default build/native32)
#   BENCH_REPETITIONS            repetitions per benchmark (default 10)
#   BENCH_MIN_TIME               seconds per repetition (default 0.1)
#   BENCH_BUILD_JOBS             parallel compile jobs (default 4)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/bench
repetitions=${BENCH_REPETITIONS:-10}
min_time=${BENCH_MIN_TIME:-0.1}
jobs=${BENCH_BUILD_JOBS:-4}

# The peers (fast_float, double-conversion, fmt, for both builds) and gnuplot.
"$root/scripts/install-deps.sh" --with-bench

# run_build NAME BUILD-DIR [CMAKE-ARGUMENTS...]: configures (with Ninja, as
# the set-up and test commands do, unless the build exists), builds and runs
# the benchmark into build/bench/NAME/results.json.
run_build() {
  local name=$1 build=$2
  shift 2
  local generator=()
  if [[ ! -f "$build/CMakeCache.txt" ]]; then generator=(-G Ninja); fi
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTAMBERLO_BENCHMARKS=ON "$@" >/dev/null
  cmake --build "$build" --target tamberlo_bench -j "$jobs"
  mkdir -p "$out/$name"
  echo "bench: running the $name build"
  "$build/bench/tamberlo_bench" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$out/$name/results.json" \
    --benchmark_out_format=json \
    "${bench_arguments[@]}"
}

bench_arguments=("$@")
run_build x86-64 "${TAMBERLO_BENCH_BUILD_DIR:-$root/build/native}"
run_build x86-32 "${TAMBERLO_BENCH32_BUILD_DIR:-$root/build/native32}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-i686.cmake"

python3 "$root/bench/report.py" "$out/x86-64/results.json" "$out/x86-32/results.json" \
  --markdown "$root/docs/bench/results.md" \
  --chart "$root/docs/bench/chart.png"
