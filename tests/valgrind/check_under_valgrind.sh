#!/usr/bin/env bash
# Runs `floatop --string-size SIZE --batch <BATCH` under valgrind and outside
# it, and fails on any memory error or leak valgrind reports, on another exit
# status or standard error than outside valgrind, or on other output but for
# the subnormal results valgrind's x87 rounds once
# (tests/golden/compare_valgrind_output.py; its record of those lines,
# WORK/tiny-lines, is written at string size 1024 and read at the others).
#
#   check_under_valgrind.sh PYTHON FLOATOP BATCH SIZE WORK
set -euo pipefail
python=$1 floatop=$2 batch=$3 size=$4 work=$5
compare="$(dirname "${BASH_SOURCE[0]}")/../golden/compare_valgrind_output.py"
out="$work/size$size"
mkdir -p "$work"

# floatop itself ends with 1 where calls push no result (string sizes below
# 1), so valgrind reports its errors with a status of its own.
valgrind_status=0 native_status=0
valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all --log-file="$out.valgrind.log" \
  "$floatop" --string-size "$size" --batch <"$batch" >"$out.valgrind.out" 2>"$out.valgrind.err" || valgrind_status=$?
"$floatop" --string-size "$size" --batch <"$batch" >"$out.native.out" 2>"$out.native.err" || native_status=$?
if (( valgrind_status != native_status )); then
  echo "exit status $valgrind_status under valgrind, $native_status outside (99: valgrind's errors):" >&2
  cat "$out.valgrind.log" "$out.valgrind.err" >&2
  exit 1
fi
if ! cmp -s "$out.native.err" "$out.valgrind.err"; then
  echo "floatop's standard error under valgrind differs from the run outside it:" >&2
  diff "$out.native.err" "$out.valgrind.err" >&2 || true
  exit 1
fi
echo "no memory errors, no leaks; floatop said (the same both times):"
cat "$out.native.err"
"$python" "$compare" --native "$out.native.out" --emulated "$out.valgrind.out" --tiny-lines "$work/tiny-lines" \
  --string-size "$size"
