#!/usr/bin/env bash
# Runs every test: installs the Debian packages that are missing, then, for
# each workflow preset (CMakePresets.json and the files it includes),
# configures, builds and tests its build in build/PRESET, as
# `cmake --workflow --preset PRESET` does, every preset at once. Only the
# tests wait: a Windows preset's for the native build (its reference host,
# build/native/host/floatop), the release preset's for the Windows builds.
# Each preset's whole output goes to build/logs/PRESET.log, and one line says
# when it starts and when it ends. At the end: each preset's times, tests
# passed and failed, the failed tests by name, and the line
# `tests: N passed, M failed` (a preset that fails to configure or build
# counts as one failed test). Ctrl-C or SIGTERM stops every preset's run.
#
# Environment: BUILD_JOBS (jobs of each build; default: the cores, at most 8;
# the test presets set their own).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

logs="$build_root/logs"

# waits_for PRESET: the presets of this run whose builds PRESET's tests need
# (a test whose build is not there fails by itself).
waits_for() {
  local wanted=() build
  case $1 in
    win*) wanted=(native) ;;
    release) wanted=("${windows_flavours[@]}") ;;
  esac
  for build in ${wanted[@]+"${wanted[@]}"}; do
    if listed "$build" "${presets[@]}"; then echo "$build"; fi
  done
}

# listed NAME NAMES...: whether NAME is one of NAMES.
listed() {
  local name=$1
  shift
  [[ " $* " == *" $name "* ]]
}

# preset_names KIND: the names of the presets of one kind (configure,
# build, workflow), as cmake --list-presets lists them.
preset_names() {
  cmake --list-presets="$1" | sed -nE 's/^ *"([^"]+)".*/\1/p'
}

# ctest_counts LOG: "FAILED TOTAL" from ctest's own count in LOG ("N% tests
# passed, F tests failed out of T"); nothing if ctest ran no test.
ctest_counts() {
  sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$1" | tail -1
}

# run_preset PRESET: configures, builds and tests one preset, its output in
# build/logs/PRESET.log. Writes the times and statuses of its steps to
# build/logs/PRESET.status for the summary, and build/logs/PRESET.built when
# its build has ended (whether it passed or not), for the presets that wait.
run_preset() {
  local preset=$1 log="$logs/$1.log" started=$SECONDS build=0 test=- built tested needed
  printf '%s: [%4d s] started %s\n' "$tamberlo_script" "$((SECONDS - script_started))" "$preset"
  {
    cmake --preset "$preset" && if listed "$preset" "${build_presets[@]}"; then
      cmake --build --preset "$preset" -j "$build_jobs"
    fi
  } >"$log" 2>&1 </dev/null || build=$?
  built=$((SECONDS - started))
  touch "$logs/$preset.built"
  if (( build == 0 )); then
    for needed in $(waits_for "$preset"); do
      echo "$tamberlo_script: the tests wait for the build of $needed" >>"$log"
      until [[ -e $logs/$needed.built ]]; do sleep 1; done
    done
    tested=$SECONDS
    test=0
    ctest --preset "$preset" >>"$log" 2>&1 </dev/null || test=$?
    tested=$((SECONDS - tested))
  fi
  echo "$build $test $built ${tested:-0}" >"$logs/$preset.status"
  local outcome="ended " counts
  counts=$(ctest_counts "$log")
  if (( build != 0 )); then
    outcome="FAILED to configure or build:"
  elif [[ -z $counts || $test != 0 ]]; then
    outcome="FAILED"
  fi
  if [[ -n $counts ]]; then counts=" $((${counts#* } - ${counts% *})) passed, ${counts% *} failed;"; fi
  printf '%s: [%4d s] %s %s:%s %s\n' "$tamberlo_script" "$((SECONDS - script_started))" "$outcome" "$preset" \
    "$counts" "${log#"$tamberlo_root"/}"
}

# summary: one line for each preset; returns 1 if a test failed.
summary() {
  local preset build test built tested counts passed failed all_passed=0 all_failed=0 names
  echo
  say "the presets: build and test times, tests passed and failed (whole output: ${logs#"$tamberlo_root"/}/PRESET.log)"
  for preset in "${presets[@]}"; do
    if [[ ! -f $logs/$preset.status ]]; then
      printf '  %-11s did not end\n' "$preset"
      all_failed=$((all_failed + 1))
      continue
    fi
    read -r build test built tested <"$logs/$preset.status"
    if (( build != 0 )); then
      printf '  %-11s FAILED to configure or build (exit %d) in %d s; the end of its log:\n' "$preset" "$build" "$built"
      tail -n 30 "$logs/$preset.log" | sed 's/^/    /'
      all_failed=$((all_failed + 1))
      continue
    fi
    counts=$(ctest_counts "$logs/$preset.log")
    if [[ -z $counts ]]; then
      printf '  %-11s built in %d s; ctest FAILED (exit %d) without running tests; its output:\n' "$preset" "$built" "$test"
      sed -n '/^Test project/,$p' "$logs/$preset.log" | tail -n 20 | sed 's/^/    /'
      all_failed=$((all_failed + 1))
      continue
    fi
    read -r failed passed <<<"$counts"
    passed=$((passed - failed))
    if (( failed == 0 && test != 0 )); then failed=1; fi  # ctest failed after its tests
    printf '  %-11s built in %4d s, tested in %4d s: %5d passed, %d failed\n' "$preset" "$built" "$tested" "$passed" \
      "$failed"
    names=$(sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$logs/$preset.log" |
            sed -nE 's/^[[:space:]]+[0-9]+ - (.*)$/\1/p')
    if [[ -n $names ]]; then printf '%s\n' "$names" | sed 's/^/      FAILED: /'; fi
    all_passed=$((all_passed + passed))
    all_failed=$((all_failed + failed))
  done
  say "$(( SECONDS - script_started )) s in all"
  echo "tests: $all_passed passed, $all_failed failed"
  (( all_failed == 0 ))
}

# The Wine server of the Windows presets' tests stays a while after their
# last program (scripts/wine-env.sh); the run ends it with its own end.
stop_wine() { "$tamberlo_root/scripts/wine-run" --stop >/dev/null 2>&1 || true; }

# Ctrl-C or SIGTERM: each preset's run is a process group of its own (set -m),
# ended whole.
interrupted() {
  trap - INT TERM
  echo >&2
  say "interrupted: stopping every preset's run" >&2
  local pid
  for pid in "${runs[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  wait
  stop_wine
  say "interrupted; the presets' output so far is in ${logs#"$tamberlo_root"/}/" >&2
  exit 130
}

install_packages
cd "$tamberlo_root"
# The workflow presets, and the build presets: a workflow without a build step
# (one that builds nothing) has none.
mapfile -t presets < <(preset_names workflow)
mapfile -t build_presets < <(preset_names build)
if (( ${#presets[@]} == 0 )); then
  say "no workflow presets: cmake --list-presets=workflow says:" >&2
  cmake --list-presets=workflow >&2
  exit 1
fi
# Every build is tested: each configure preset, and so each Windows flavour
# of cmake/flavours.txt, must have its workflow preset, or its tests would
# silently not run.
untested=()
for preset in $(preset_names configure) "${windows_flavours[@]}"; do
  if ! listed "$preset" "${presets[@]}" "${untested[@]}"; then untested+=("$preset"); fi
done
if (( ${#untested[@]} > 0 )); then
  say "no workflow preset runs the tests of: ${untested[*]} (CMakePresets.json, cmake/windows-presets.json)" >&2
  exit 1
fi
step "the presets ${presets[*]}: each configured, built and tested at once, each build with $build_jobs jobs"
rm -rf "$logs"
mkdir -p "$logs"
runs=()
trap interrupted INT TERM
set -m
for preset in "${presets[@]}"; do
  run_preset "$preset" &
  runs+=("$!")
done
set +m
wait
trap - INT TERM
stop_wine
if summary; then exit 0; else exit 1; fi
