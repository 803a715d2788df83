#!/usr/bin/env bash
# Runs every test: installs the Debian packages that are missing, then runs
# the stages of scripts/stages.mk (the list, what each needs and how many run
# at once are there), several at once, with GNU make. Each stage's output
# goes to build/logs/STAGE.log, and one line says when it starts and when it
# passed or failed. After a failure no stage starts and the running ones
# finish; then the end of each failed stage's log is shown, and the stages
# that did not run are named. At the end: each stage's start and time.
#
#   scripts/test.sh                  every stage
#   scripts/test.sh --stage NAME FUNCTION [ARGUMENTS...]
#                                    one stage (as stages.mk runs it): one of
#                                    the functions below, or a command
#
# Environment: TEST_JOBS (stages at once; default: the cores, as nproc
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
  flavour_arguments "$flavour" "$copy/source"
  rm -rf "$copy"
  mkdir -p "$copy/source"
  tar -C "$tamberlo_root" --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./.git -cf - . |
    tar -C "$copy/source" -xf -
  source_root="$copy/source" configure_and_build "$copy/build" "the second $flavour build of tamberlo.dll and floatop.exe" \
    "${flavour_cmake[@]}" -- tamberlo floatop
}

# The Wine prefix, and one Wine server for every Wine stage, with its session
# (scripts/wine-env.sh, wine_prefix_ready, says why); a server left from a run
# that was cut short is ended first.
start_wine() {
  wineserver -k 2>/dev/null || true
  prepare_wine
  say "a Wine server for the run, until ${wine_server_linger} s after its last program"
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
  ctest --test-dir "$1" -j "$build_jobs" --output-on-failure
}

generate_batch() {
  step "a generated batch of $generated_lines lines for the native and the Windows hosts"
  python3 "$batch_tools/generate_batch.py" --lines "$generated_lines" >"$generated"
}

# check_dll FLAVOUR: tests/windows/check_dll.sh.
check_dll() {
  local flavour=$1
  flavour_settings "$flavour"
  step "$flavour ($flavour_title): tamberlo.dll's exports, imports, sections, version resource and size"
  "$tamberlo_root/tests/windows/check_dll.sh" "$build_root/$flavour/tamberlo.dll" "$flavour"
}

check_layout() {
  step "the layout of the sources (.clang-format)"
  bash "$tamberlo_root/scripts/format.sh" --check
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
  "$tamberlo_root/scripts/wine-run" "$flavour_build/tamberlo_wine_test.exe"

  windows_host=("$tamberlo_root/scripts/wine-run" "$flavour_build/floatop.exe")
  step "$flavour: host command line through floatop.exe under Wine"
  python3 "$batch_tools/check_host_interface.py" \
    --module "$(windows_path "$flavour_build/tamberlo.dll")" -- "${windows_host[@]}"

  step "$flavour: every result GUIDE.md states, through floatop.exe under Wine"
  python3 "$tamberlo_root/tests/guide/check_guide.py" --guide "$tamberlo_root/GUIDE.md" \
    --host "$(printf '%q ' "${windows_host[@]}")"

  step "$flavour: golden batches through floatop.exe under Wine"
  python3 "$batch_tools/compare_batch.py" --label "golden-$flavour" \
    --cases "$golden/cases.txt" --expected "$golden/expected.txt" -- "${windows_host[@]}"
  python3 "$batch_tools/compare_batch.py" --label "golden-size8-$flavour" --string-size 8 \
    --cases "$golden/cases-size8.txt" --expected "$golden/expected-size8.txt" -- "${windows_host[@]}"

  step "$flavour: the generated batch through native floatop and floatop.exe under Wine"
  for size in 1024 8 0; do
    python3 "$batch_tools/compare_batch.py" --label "generated-size$size-$flavour" --string-size "$size" \
      --reference "$native_build/host/floatop" --cases "$generated" -- "${windows_host[@]}"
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

# stage_summary: each stage's start and time, in the order they started; then
# the end of each failed stage's log, and the stages that did not run.
# Returns 1 if a stage failed or did not run.
stage_summary() {
  local name start elapsed status table="" passed=0 failed=() not_run=()
  for name in $(make -s -f "$tamberlo_root/scripts/stages.mk" list-stages); do
    if [[ ! -f "$stage_logs/$name.time" ]]; then
      not_run+=("$name")
      continue
    fi
    read -r start elapsed status <"$stage_logs/$name.time"
    table+=$(printf '%6d %5d  %s' "$start" "$elapsed" "$name")
    if [[ $status != 0 ]]; then
      failed+=("$name")
      table+=" (FAILED, exit $status)"
    else
      passed=$((passed + 1))
    fi
    table+=$'\n'
  done
  echo
  say "the stages, by their start: start and time in seconds"
  printf '%s' "$table" | sort -n -s
  echo "stages: $passed passed, ${#failed[@]} failed${not_run[*]+, ${#not_run[@]} skipped}"
  for name in "${failed[@]}"; do
    echo >&2
    say "the end of ${stage_logs#"$tamberlo_root"/}/$name.log:" >&2
    tail -n 60 "$stage_logs/$name.log" >&2
  done
  if (( ${#failed[@]} + ${#not_run[@]} > 0 )); then
    echo >&2
    say "FAILED: ${failed[*]:-no stage}${not_run[*]+; not run: ${not_run[*]}}" >&2
    return 1
  fi
}

if [[ ${1:-} == --stage ]]; then
  shift
  run_stage "$@"
  exit
fi

install_packages
trap 'wineserver -k 2>/dev/null || true' EXIT
step "the stages (scripts/stages.mk): up to ${TEST_JOBS:-$(nproc)} at once, builds and test runs with $build_jobs jobs"
rm -rf "$stage_logs"
TAMBERLO_RUN_STARTED=$(date +%s) BUILD_JOBS=$build_jobs make -s -C "$tamberlo_root" -f scripts/stages.mk &&
  status=0 || status=$?
if ! stage_summary || (( status != 0 )); then exit 1; fi

step "done"
say "every test passed in $((SECONDS - script_started)) s"
