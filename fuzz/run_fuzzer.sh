#!/usr/bin/env bash
# Runs one fuzzer for SECONDS from a scratch copy of its seeds (the
# repository's corpus does not grow) and prints its executions, coverage
# (libFuzzer's cov and ft) and corpus size; fails on any crash, leak,
# sanitizer report or broken property, keeping the failing input in
# WORK/artifacts/ and showing the end of the fuzzer's log (WORK/fuzzer.log).
#
#   run_fuzzer.sh FUZZER SEEDS WORK SECONDS MAX-LEN
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4 max_len=$5
name=$(basename "$fuzzer")

rm -rf "$work/corpus" "$work/artifacts"
mkdir -p "$work/corpus" "$work/artifacts"
if [[ ! -d $seeds ]] || ! cp "$seeds"/* "$work/corpus/"; then
  echo "$name: no seeds in $seeds" >&2
  exit 1
fi
echo "$name: ${seconds} s from $(find "$work/corpus" -type f | wc -l) seeds"

status=0
"$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/fuzzer.log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzzer.log" | tail -1)
coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/fuzzer.log" | tail -1 || true)
echo "$name: executions ${executions:-?}, ${coverage:-cov: ? ft: ?}, corpus $(find "$work/corpus" -type f | wc -l)"
if (( status != 0 )); then
  echo "$name: FAILED (exit $status); the end of $work/fuzzer.log:" >&2
  tail -n 40 "$work/fuzzer.log" >&2
  echo "$name: failing inputs (add each to fuzz/corpus/<target>/ and the replay tests):" >&2
  ls -l "$work/artifacts" >&2
  exit 1
fi
