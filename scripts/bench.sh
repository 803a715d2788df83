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
#   docs/bench/header.md          the costs of include/tamberlo.nsh's macros in
#                                 the engine, and of a call loaded and unloaded
#                                 (bench/header/bench_header.py)
#
# The two builds are the test command's, the presets native and native32
# (build/native and build/native32), so either command reuses what the other
# built. Repetitions of all benchmarks are interleaved in random
# order, so a change in the machine's load falls on ours and the peers alike;
# the two builds run one after the other.
#
# Arguments are passed on to both benchmark programs (for example
# --benchmark_filter=parse). Environment:
#   BENCH_REPETITIONS            repetitions per benchmark (default 10)
#   BENCH_MIN_TIME               seconds per repetition (default 0.1)
#   BENCH_BUILD_JOBS             parallel compile jobs (default: BUILD_JOBS, else 4),
#                                and makensis runs at a time for the header's table
BUILD_JOBS=${BENCH_BUILD_JOBS:-${BUILD_JOBS:-4}}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out=$build_root/bench
repetitions=${BENCH_REPETITIONS:-10}
min_time=${BENCH_MIN_TIME:-0.1}
bench_arguments=("$@")

# The peers (fast_float, double-conversion, fmt, for both builds) and gnuplot.
step "installing missing packages, the benchmark's peers among them"
"$tamberlo_root/scripts/install-deps.sh" --with-bench

# run_benchmarks NAME BUILD-DIR: runs the benchmark program of BUILD-DIR into
# build/bench/NAME/results.json.
run_benchmarks() {
  local name=$1 build=$2
  step "running the benchmarks of the $name build"
  mkdir -p "$out/$name"
  "$build/bench/tamberlo_bench" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$out/$name/results.json" \
    --benchmark_out_format=json \
    "${bench_arguments[@]}"
}

step "building the benchmark program of the presets native and native32"
build_preset native tamberlo_bench
build_preset native32 tamberlo_bench
run_benchmarks x86-64 "$build_root/native"
run_benchmarks x86-32 "$build_root/native32"

step "the tables of ratios and the charts"
python3 "$tamberlo_root/bench/report.py" "$out/x86-64/results.json" "$out/x86-32/results.json" \
  --markdown "$tamberlo_root/docs/bench/results.md" \
  --chart "$tamberlo_root/docs/bench/chart.png"

step "the header's costs in the engine, and a call loaded and unloaded under Wine"
for flavour in "${windows_flavours[@]}"; do
  build_preset "$flavour" tamberlo load_call_unload
done
python3 "$tamberlo_root/bench/header/bench_header.py" --include "$tamberlo_root/include" --modules "$build_root" \
  --jobs "$build_jobs" --load-cost --markdown "$tamberlo_root/docs/bench/header.md"
