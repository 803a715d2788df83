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
#    with the same program's output outside valgrind.
#
# Environment: SANITIZE_CXX (compiler), BUILD_JOBS (default: cores, at most 8),
# VALGRIND_LINES (lines of the generated batch, default 20000).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/sanitize"
plain="$build/valgrind"
jobs="${BUILD_JOBS:-$(nproc)}"
if (( jobs > 8 )); then jobs=8; fi
compiler="${SANITIZE_CXX:-clang++}"
if ! command -v "$compiler" >/dev/null; then compiler=g++; fi
lines="${VALGRIND_LINES:-20000}"
seed=20261222

say() { echo "sanitize: $*"; }

configure() {  # build dir, then cmake arguments
  local dir="$1"; shift
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DTAMBERLO_BENCHMARKS=OFF "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; say "configuring $dir failed" >&2; exit 1; }
}

# ---- 1. sanitizers
# A cache made with another compiler cannot be reconfigured: start afresh.
if [[ -f "$build/CMakeCache.txt" ]] &&
   ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$compiler")" "$build/CMakeCache.txt" &&
   ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$compiler" "$build/CMakeCache.txt"; then
  say "the cache in $build was made with another compiler; removing it"
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
say "configuring $build ($compiler, AddressSanitizer + UndefinedBehaviorSanitizer)"
configure "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERLO_SANITIZE=ON
say "building with $jobs jobs"
cmake --build "$build" -j "$jobs"
say "running ctest under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
unset ASAN_OPTIONS UBSAN_OPTIONS

# ---- 2. valgrind on the native host
say "building a plain floatop in $plain for valgrind"
configure "$plain" -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERLO_SANITIZE=OFF
cmake --build "$plain" -j "$jobs" --target floatop
floatop="$plain/host/floatop"
[[ -x "$floatop" ]] || { say "no floatop at $floatop" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
batches=("$root/tests/data/golden/cases.txt")
if [[ -f "$root/tests/golden/generate_batch.py" ]]; then
  say "generating $lines lines with seed $seed"
  python3 "$root/tests/golden/generate_batch.py" --lines "$lines" --seed "$seed" >"$work/generated.txt"
  batches+=("$work/generated.txt")
fi

status=0
for batch in "${batches[@]}"; do
  for size in 1024 8 1 0 -1; do
    label="$(basename "$batch") at string size $size"
    log="$build/valgrind-$(basename "$batch" .txt)-$size.log"
    if ! valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=all \
         --log-file="$log" "$floatop" --string-size "$size" --batch <"$batch" >"$work/valgrind.out"; then
      say "valgrind found errors in $label:" >&2
      cat "$log" >&2
      status=1
      continue
    fi
    "$floatop" --string-size "$size" --batch <"$batch" >"$work/native.out"
    if comparison=$(python3 - "$work/native.out" "$work/valgrind.out" "$work/tiny-lines-$(basename "$batch")" \
                      "$size" <<'PYTHON'
# valgrind's x87 ignores the precision control, so a product or quotient
# below 2^-1022 is rounded once there instead of twice. Only lines whose
# results are both subnormal (or zero) may differ: at string size 1024 the
# full texts show it, and they are recorded; at other sizes (texts cut) only
# the lines recorded may differ.
import sys
native_path, emulated_path, tiny_path, size = sys.argv[1:]
native = open(native_path, 'rb').read().split(b'\n')
emulated = open(emulated_path, 'rb').read().split(b'\n')
if len(native) != len(emulated):
    sys.exit('%d lines natively, %d under valgrind' % (len(native), len(emulated)))
def tiny(text):
    try:
        return abs(float(text)) < 2.2250738585072014e-308
    except ValueError:
        return False
differing = [(i, a, b) for i, (a, b) in enumerate(zip(native, emulated)) if a != b]
if size == '1024':
    for i, a, b in differing:
        if not (tiny(a) and tiny(b)):
            sys.exit('line %d: %r natively, %r under valgrind' % (i + 1, a, b))
    open(tiny_path, 'w').write(' '.join(str(i) for i, _, _ in differing))
else:
    recorded = set(int(i) for i in open(tiny_path).read().split())
    for i, a, b in differing:
        if i not in recorded:
            sys.exit('line %d: %r natively, %r under valgrind, not a subnormal result' % (i + 1, a, b))
print('%d calls, %d subnormal results rounded once by valgrind' % (len(native) - 1, len(differing)))
PYTHON
    ); then
      say "valgrind: $label: no errors, no leaks; same output but for $comparison"
    else
      say "valgrind: $label: no errors, no leaks, but the output differs from the run outside valgrind" >&2
      status=1
    fi
  done
done
if (( status != 0 )); then say "FAILED" >&2; exit 1; fi
say "sanitizers and valgrind found nothing"
