#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz (clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS seconds (default
# 60) from a scratch copy of its seed corpus in fuzz/corpus/<target>/, so the
# repository does not grow; FUZZ_JOBS of them at once, each on one core.
# Fails on any crash, leak, sanitizer report or broken property; the failing
# input is kept in build/fuzz/artifacts/<target>/. Prints executions and
# coverage (libFuzzer's cov and ft) per fuzzer; each fuzzer's whole output is
# build/fuzz/<target>.log.
#
#   scripts/fuzz.sh [--build | --run]   (only build, or only run what is built)
#
# Environment: FUZZ_SECONDS (per fuzzer), FUZZ_TARGETS (space-separated subset),
# FUZZ_JOBS (fuzzers at once; default: every target, at most the number of
# cores), BUILD_JOBS (parallel build jobs, default: number of cores, at most 8;
# read by scripts/common.sh).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

do_build=true do_run=true
case "${1:-}" in
  --build) do_run=false ;;
  --run) do_build=false ;;
  "") ;;
  *) say "usage: scripts/fuzz.sh [--build | --run]" >&2; exit 2 ;;
esac

build="$build_root/fuzz"
seconds="${FUZZ_SECONDS:-60}"

# ---- which fuzzers exist
targets=()
for source in "$tamberlo_root"/fuzz/*_fuzzer.cpp; do
  [[ -e "$source" ]] || continue
  name=$(basename "$source" _fuzzer.cpp)
  if [[ -n "${FUZZ_TARGETS:-}" && " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
if (( ${#targets[@]} == 0 )); then
  say "no fuzz targets found in $tamberlo_root/fuzz" >&2
  exit 1
fi

# ---- build
if $do_build; then
  step "building ${targets[*]/#/fuzz_} (clang++, TAMBERLO_FUZZERS=ON)"
  configure_and_build "$build" "the fuzzers" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMBERLO_FUZZERS=ON -DTAMBERLO_BENCHMARKS=OFF -- "${targets[@]/#/fuzz_}"
fi
$do_run || exit 0
for target in "${targets[@]}"; do
  [[ -x "$build/fuzz/fuzz_$target" ]] || { say "fuzz_$target is not built (scripts/fuzz.sh --build)" >&2; exit 1; }
done

# ---- run
jobs=${FUZZ_JOBS:-$(nproc)}
if (( jobs > ${#targets[@]} )); then jobs=${#targets[@]}; fi
if (( jobs < 1 )); then jobs=1; fi
step "running each fuzzer for ${seconds}s, $jobs at once"
# Longest input per target: parse texts run past 5000 bytes; the other inputs
# are records (a stack record of UTF-16 texts takes two bytes a unit).
max_len_for() {
  case "$1" in
    parse) echo 6000 ;;
    format) echo 16 ;;
    differential) echo 64 ;;
    float_op_wide) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# run_fuzzer TARGET: one fuzzer, from a scratch copy of its seeds; its exit
# status goes to build/fuzz/TARGET.status.
run_fuzzer() {
  local target=$1 corpus="$scratch/$1" artifacts="$build/artifacts/$1" log="$build/$1.log" seeds=0 status=0
  mkdir -p "$corpus" "$artifacts"
  if [[ -d "$tamberlo_root/fuzz/corpus/$target" ]]; then
    cp "$tamberlo_root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
    seeds=$(find "$corpus" -type f | wc -l)
  fi
  say "running fuzz_$target for ${seconds}s from $seeds seeds (log: ${log#"$tamberlo_root"/})"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len_for "$target")" \
      -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/$target.status"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
running=0
for target in "${targets[@]}"; do
  rm -f "$build/$target.status"
  if (( running == jobs )); then wait -n || true; running=$((running - 1)); fi
  run_fuzzer "$target" &
  running=$((running + 1))
done
wait

failed=()
summary=()
for target in "${targets[@]}"; do
  log="$build/$target.log"
  artifacts="$build/artifacts/$target"
  status=$(cat "$build/$target.status" 2>/dev/null || echo "no status")
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  line=$(printf '%-14s executions %-12s %-22s corpus %s' "$target" "${executions:-?}" "${coverage:-cov: ? ft: ?}" \
         "$(find "$scratch/$target" -type f | wc -l)")
  if [[ $status != 0 ]]; then
    failed+=("$target")
    line="$line  FAILED (exit $status)"
    say "fuzz_$target failed; the end of its log:" >&2
    tail -n 40 "$log" >&2
    say "failing inputs:" >&2
    ls -l "$artifacts" >&2
  fi
  summary+=("$line")
done

say "summary (${seconds}s per fuzzer)"
for line in "${summary[@]}"; do echo "  $line"; done
if (( ${#failed[@]} > 0 )); then
  say "FAILED: ${failed[*]}; add each failing input to fuzz/corpus/<target>/ and to tests/fuzz_regression_test.cpp" >&2
  exit 1
fi
say "all ${#targets[@]} fuzzers ran without a fault"
