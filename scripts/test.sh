#!/usr/bin/env bash
# Runs every test: installs the Debian packages that are missing, then runs
# these stages, each as soon as what it needs is built, several at once
# (scripts/common.sh, run_stages):
#   - the builds (or reuses them): native with g++, with clang++ and with g++
#     as 32-bit x86 (build/native32), and the three Windows flavours
#     (build/win32: single-byte texts, 32-bit; build/win32-wide: UTF-16
#     texts, 32-bit; build/win64-wide: UTF-16 texts, 64-bit); the private
#     Wine prefix; a generated batch for the hosts;
#   - the native unit tests, golden batches and host checks (ctest) of each
#     native build,
#   - for each flavour: the DLL's exports, imports, sections, version
#     resource and size (tests/windows/check_dll.sh); a second build of the
#     DLL from a copy of the sources in another folder, which must be
#     byte-identical; then under Wine (the 64-bit one as a 64-bit process):
#     the Windows test program against the real tamberlo.dll, the host checks,
#     GUIDE.md's results and the golden batches through floatop.exe, and the generated batch
#     through the native host and floatop.exe, which must give identical
#     output,
#   - the release package from the programs and documents of both builds,
#     which must be byte-identical,
#   - scripts/sanitize.sh and scripts/fuzz.sh (its five fuzzers at once),
#   - the layout of the sources (scripts/format.sh --check).
# Each stage's output goes to build/logs/STAGE.log, and one line says when
# it passed or failed. After a failure no stage starts, the running ones
# finish, and the end of the failed stage's log is shown; a DLL over its
# size budget and sources laid out otherwise than .clang-format says are
# reported at once and fail the run at the end, after every other stage.
#
# Environment: TEST_JOBS (cores kept busy at once; default: all, as nproc
# counts them), BUILD_JOBS (jobs of one build or ctest run; default: the
# cores, at most 8), TAMBERLO_GENERATED_LINES (lines of the generated batch).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

golden="$tamberlo_root/tests/data/golden"
batch_tools="$tamberlo_root/tests/golden"
generated_lines=${TAMBERLO_GENERATED_LINES:-200000}
generated="$build_root/generated-batch.txt"
reproduce_root="$build_root/reproduce"

# build_dll_again FLAVOUR: builds only tamberlo.dll and floatop.exe of FLAVOUR
# once more, from a copy of the sources in build/reproduce/FLAVOUR/source (so
# another source and another build path), configured as build_windows
# configures it.
build_dll_again() {
  local flavour=$1 copy="$reproduce_root/$1"
  flavour_settings "$flavour"
  rm -rf "$copy"
  mkdir -p "$copy/source"
  tar -C "$tamberlo_root" --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./.git -cf - . |
    tar -C "$copy/source" -xf -
  source_root="$copy/source" configure_and_build "$copy/build" "the second $flavour build of tamberlo.dll and floatop.exe" \
    -DCMAKE_TOOLCHAIN_FILE="$copy/source/cmake/$flavour_toolchain.cmake" -DTAMBERLO_CHARSET="$flavour_charset" \
    -- tamberlo floatop
}

# The Wine prefix, and one Wine server for every Wine stage, kept until the
# run ends. Debian's wineserver ends as soon as its last program does, so
# without it each wine call starts a server and its services of its own; under
# load that has been seen to hold a host check up for two minutes.
start_wine() {
  prepare_wine
  wineserver -k 2>/dev/null || true  # one left from a run that was cut short
  wineserver -p
  say "a Wine server for the run, until it ends"
}

# build_with_benchmarks BUILD-FUNCTION DIR: a native build, which must have
# built the benchmark program too (it is built there so that it cannot rot;
# without Google Benchmark its CMake leaves it out).
build_with_benchmarks() {
  "$1"
  if [[ ! -x "$2/bench/tamberlo_bench" ]]; then
    say "${2#"$tamberlo_root"/} has no bench/tamberlo_bench: Google Benchmark is missing (configure.log says)" >&2
    return 1
  fi
}

# run_ctest DIR LABEL: the native tests of one build.
run_ctest() {
  step "native tests (ctest), $2"
  ctest --test-dir "$1" -j "$flexible" --output-on-failure
}

generate_batch() {
  step "a generated batch of $generated_lines lines for the native and the Windows hosts"
  python3 "$batch_tools/generate_batch.py" --lines "$generated_lines" >"$generated"
}

# check_dll FLAVOUR: tests/windows/check_dll.sh, whose status 3 (the DLL's
# only fault is its size) lets the other stages go on.
check_dll() {
  local flavour=$1
  flavour_settings "$flavour"
  step "$flavour ($flavour_title): tamberlo.dll's exports, imports, sections, version resource and size"
  "$tamberlo_root/tests/windows/check_dll.sh" "$build_root/$flavour/tamberlo.dll" "$flavour"
}

# A layout that differs from .clang-format fails the run at its end, after
# every test has run.
check_layout() {
  step "the layout of the sources (.clang-format)"
  bash "$tamberlo_root/scripts/format.sh" --check || return 3
}

reproduce_dll() {
  local flavour=$1
  step "$flavour: a second build of tamberlo.dll in another folder gives the same bytes"
  build_dll_again "$flavour"
  cmp "$build_root/$flavour/tamberlo.dll" "$reproduce_root/$flavour/build/tamberlo.dll"
  say "byte-identical: build/$flavour/tamberlo.dll and ${reproduce_root#"$tamberlo_root"/}/$flavour/build/tamberlo.dll"
}

# under_wine FLAVOUR: the Windows test program, the host checks, the golden
# batches and the generated batch of one flavour under Wine.
under_wine() {
  local flavour=$1 flavour_build="$build_root/$1" windows_host size
  step "$flavour: the Windows test program against tamberlo.dll under Wine"
  wine "$flavour_build/tamberlo_wine_test.exe"

  windows_host="wine $(printf %q "$flavour_build/floatop.exe")"
  step "$flavour: host command line through floatop.exe under Wine"
  python3 "$batch_tools/check_host_interface.py" --host "$windows_host" \
    --module "$(windows_path "$flavour_build/tamberlo.dll")"

  step "$flavour: every result GUIDE.md states, through floatop.exe under Wine"
  python3 "$tamberlo_root/tests/guide/check_guide.py" --guide "$tamberlo_root/GUIDE.md" --host "$windows_host"

  step "$flavour: golden batches through floatop.exe under Wine"
  python3 "$batch_tools/compare_batch.py" --label "golden-$flavour" --host "$windows_host" \
    --cases "$golden/cases.txt" --expected "$golden/expected.txt"
  python3 "$batch_tools/compare_batch.py" --label "golden-size8-$flavour" --host "$windows_host" --string-size 8 \
    --cases "$golden/cases-size8.txt" --expected "$golden/expected-size8.txt"

  step "$flavour: the generated batch through native floatop and floatop.exe under Wine"
  for size in 1024 8 0; do
    python3 "$batch_tools/compare_batch.py" --label "generated-size$size-$flavour" --string-size "$size" \
      --host "$windows_host" --reference "$(printf %q "$native_build/host/floatop")" --cases "$generated"
  done
}

compare_packages() {
  step "the release package from the programs and documents of both builds gives the same bytes"
  local flavour first_inputs=() second_inputs=()
  for flavour in "${windows_flavours[@]}"; do
    first_inputs+=("$flavour=$build_root/$flavour")
    second_inputs+=("$flavour=$reproduce_root/$flavour/build")
  done
  python3 "$tamberlo_root/scripts/package.py" --documents "$tamberlo_root" \
    --output "$reproduce_root/first.zip" "${first_inputs[@]}"
  python3 "$tamberlo_root/scripts/package.py" --documents "$reproduce_root/${windows_flavours[0]}/source" \
    --output "$reproduce_root/second.zip" "${second_inputs[@]}"
  cmp "$reproduce_root/first.zip" "$reproduce_root/second.zip"
  say "byte-identical: build/reproduce/first.zip and build/reproduce/second.zip"
}

install_packages
trap 'wineserver -k 2>/dev/null || true' EXIT

# The stages, most urgent first: the fuzzers run for a fixed time, so they
# start as soon as they are built; then the native build, which the Wine
# stages wait for, and the sanitizer build and its tests, the longest chain.
# Builds and test runs (the sanitizer stage too) start with 2 cores or more,
# up to BUILD_JOBS, as many as are free.
flexible="2..$build_jobs"
fuzz_targets=("$tamberlo_root"/fuzz/*_fuzzer.cpp)
fuzz_jobs=$(( ${#fuzz_targets[@]} < stage_slots ? ${#fuzz_targets[@]} : stage_slots ))
stage build-fuzz "$flexible" "" bash "$tamberlo_root/scripts/fuzz.sh" --build
stage fuzz "$fuzz_jobs" "build-fuzz" env FUZZ_JOBS="$fuzz_jobs" bash "$tamberlo_root/scripts/fuzz.sh" --run
stage wine-prefix 1 "" start_wine
stage generated-batch 1 "" generate_batch
stage build-native "$flexible" "" build_with_benchmarks build_native "$native_build"
stage sanitize "$flexible" "" bash "$tamberlo_root/scripts/sanitize.sh"
for flavour in "${windows_flavours[@]}"; do
  stage "build-$flavour" "$flexible" "" build_windows "$flavour"
done
for flavour in "${windows_flavours[@]}"; do
  stage "wine-$flavour" 2 "build-$flavour build-native wine-prefix generated-batch" under_wine "$flavour"
  stage "check-dll-$flavour" 1 "build-$flavour" check_dll "$flavour"
done
stage ctest-native "$flexible" "build-native" run_ctest "$native_build" "g++ build"
stage build-clang "$flexible" "" build_native_clang
stage ctest-clang "$flexible" "build-clang" run_ctest "$clang_build" "clang++ build"
stage build-native32 "$flexible" "" build_with_benchmarks build_native32 "$native32_build"
stage ctest-native32 "$flexible" "build-native32" run_ctest "$native32_build" "32-bit x86 build (g++ -m32)"
reproduced=()
for flavour in "${windows_flavours[@]}"; do
  stage "reproduce-$flavour" "$flexible" "build-$flavour" reproduce_dll "$flavour"
  reproduced+=("reproduce-$flavour")
done
stage package 1 "${reproduced[*]}" compare_packages
stage format 1 "" check_layout

run_stages

step "done"
say "every test passed in $((SECONDS - script_started)) s"
