#!/usr/bin/env bash
# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the native host under valgrind.
#
# 1. Configures build/sanitize with TAMBERLO_SANITIZE=ON (clang++ unless
#    SANITIZE_CXX names another compiler, e.g. g++), builds everything and
#    runs ctest: every unit test, the golden batches through floatop, and the
#    replay of the fuzz corpus. Any sanitizer report fails the run.
# 2. Builds a plain floatop (build/sanitize/valgrind: valgrind cannot run a
#    sanitized program) and runs `floatop --batch` under valgrind
#    (--error-exitcode=1 --leak-check=full) on a batch generated with a fixed
#    seed and on the golden cases, at string sizes 1024, 8, 1, 0 and -1. Any
#    memory error or leak fails the run; valgrind's output is also compared
#    with the same program's output outside valgrind, and its standard error
#    with the same program's too. What floatop says on standard error is
#    shown once for each batch while it stays the same: the generated batch
#    holds CR bytes on purpose, some at the end of a line, which floatop
#    notes once in each run.
#
# Environment: SANITIZE_CXX (compiler), BUILD_JOBS (default: cores, at most 8),
# VALGRIND_LINES (lines of the generated batch, default 20000).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="$build_root/sanitize"
plain="$build/valgrind"
compiler="${SANITIZE_CXX:-clang++}"
if ! command -v "$compiler" >/dev/null; then compiler=g++; fi
lines="${VALGRIND_LINES:-20000}"
seed=20261222

# ---- 1. sanitizers
step "building with $compiler, AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build "$build" "the sanitizer build" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERLO_SANITIZE=ON -DTAMBERLO_BENCHMARKS=OFF
step "ctest under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$build_jobs" --timeout 900
unset ASAN_OPTIONS UBSAN_OPTIONS

# ---- 2. valgrind on the native host
step "a plain floatop for valgrind"
configure_and_build "$plain" "the plain floatop" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMBERLO_SANITIZE=OFF -DTAMBERLO_BENCHMARKS=OFF -- floatop
floatop="$plain/host/floatop"
[[ -x "$floatop" ]] || { say "no floatop at $floatop" >&2; exit 1; }

step "floatop --batch under valgrind"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batches=("$tamberlo_root/tests/data/golden/cases.txt")
if [[ -f "$tamberlo_root/tests/golden/generate_batch.py" ]]; then
  say "generating $lines lines with seed $seed"
  python3 "$tamberlo_root/tests/golden/generate_batch.py" --lines "$lines" --seed "$seed" >"$work/generated.txt"
  batches+=("$work/generated.txt")
fi

status=0
for batch in "${batches[@]}"; do
  notes_shown=""
  for size in 1024 8 1 0 -1; do
    label="$(basename "$batch") at string size $size"
    log="$build/valgrind-$(basename "$batch" .txt)-$size.log"
    # floatop itself ends with 1 where calls push no result (string sizes
    # below 1), so valgrind reports its errors with a status of its own.
    valgrind_status=0 native_status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all \
      --log-file="$log" "$floatop" --string-size "$size" --batch <"$batch" >"$work/valgrind.out" \
      2>"$work/valgrind.err" || valgrind_status=$?
    "$floatop" --string-size "$size" --batch <"$batch" >"$work/native.out" 2>"$work/native.err" || native_status=$?
    if (( valgrind_status != native_status )); then
      say "valgrind: $label: exit status $valgrind_status under valgrind, $native_status outside (99: valgrind's errors):" >&2
      cat "$log" "$work/valgrind.err" >&2
      status=1
      continue
    fi
    notes=$(cat "$work/native.err")
    if [[ -n $notes && $notes != "$notes_shown" ]]; then
      say "floatop on $label says (expected: some generated lines end in CR on purpose, and below string size 1 no call pushes a result; shown again if it changes):"
      printf '%s\n' "$notes"
      notes_shown=$notes
    fi
    if ! cmp -s "$work/native.err" "$work/valgrind.err"; then
      say "valgrind: $label: floatop's standard error differs from the run outside valgrind:" >&2
      diff "$work/native.err" "$work/valgrind.err" >&2 || true
      status=1
      continue
    fi
    if comparison=$(python3 "$tamberlo_root/tests/golden/compare_valgrind_output.py" --native "$work/native.out" \
                      --emulated "$work/valgrind.out" --tiny-lines "$work/tiny-lines-$(basename "$batch")" \
                      --string-size "$size"); then
      say "valgrind: $label: no errors, no leaks; same output but for $comparison"
    else
      say "valgrind: $label: no errors, no leaks, but the output differs from the run outside valgrind" >&2
      status=1
    fi
  done
done
if (( status != 0 )); then say "FAILED" >&2; exit 1; fi
say "sanitizers and valgrind found nothing"
