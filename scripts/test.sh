#!/usr/bin/env bash
# scripts/test.sh [PRESET...]: installs the missing Debian packages, then runs
# the workflow presets named (by default all) as `cmake --workflow` does, all
# at once: every build at once, a preset's tests once its build has ended and
# so have those they need (cmake/presets.cmake). Output: build/logs/PRESET.log,
# ctest's results build/logs/PRESET.xml; at the end scripts/test_results.py
# names the failed tests and closes with `tests: N passed, M failed`, exit
# status 1 if one failed. Ctrl-C or SIGTERM stops every run: exit status 130.
# Environment: BUILD_JOBS (jobs of each build; default: the cores, at most 8);
# TAMBERLO_SOURCE_DIR (the tree whose presets run; by default the project's,
# whose packages are then installed). Its scripts/wine-run ends Wine's server.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
trap - ERR # the results say what failed
source_dir=${TAMBERLO_SOURCE_DIR:-$tamberlo_root}
logs=$source_dir/build/logs
declare -A builds=() needs=() preset_of=() step_of=() built=() tested=()

# The Wine server stays a while after its last program (scripts/wine-env.sh).
stop_wine() { if [[ -x $source_dir/scripts/wine-run ]]; then "$source_dir/scripts/wine-run" --stop || true; fi; }
interrupted() {
  trap - INT TERM
  say "interrupted: stopping every preset's run" >&2
  for pid in "${!preset_of[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  stop_wine
  say "the run was interrupted; the presets' output so far is in $logs" >&2
  exit 130
}
trap interrupted INT TERM

if [[ $source_dir == "$tamberlo_root" ]]; then install_packages; fi
cd "$source_dir"
workflows=$(presets workflows "$source_dir")
while read -r preset build needed; do builds[$preset]=$build needs[$preset]=$needed; done <<<"$workflows"
if (( $# > 0 )); then run=("$@"); else mapfile -t run < <(cut -d ' ' -f 1 <<<"$workflows"); fi
for preset in "${run[@]}"; do [[ -n ${builds[$preset]+set} ]] || { say "no workflow preset $preset" >&2; exit 2; }; done
rm -rf "$logs" && mkdir -p "$logs"

# build_step PRESET: configures the preset's build, and builds it if its
# workflow has a build step; test_step PRESET: runs its tests.
build_step() {
  cmake --preset "$1" && if [[ ${builds[$1]} == build ]]; then cmake --build --preset "$1" -j "$build_jobs"; fi
} >"$logs/$1.log" 2>&1 </dev/null
test_step() { ctest --preset "$1" --output-junit "$logs/$1.xml" >>"$logs/$1.log" 2>&1 </dev/null; }
# start STEP PRESET: runs the step in the background, a process group of its own.
start() { "$1_step" "$2" & preset_of[$!]=$2 step_of[$!]=$1; }
# start_tests: starts the tests of each preset built whose needs in this run
# have been built (or failed to).
start_tests() {
  local preset needed
  for preset in "${run[@]}"; do
    if [[ ${built[$preset]:-} != 0 || -n ${tested[$preset]+set} ]]; then continue; fi
    for needed in ${needs[$preset]}; do
      if [[ " ${run[*]} " == *" $needed "* && -z ${built[$needed]+set} ]]; then continue 2; fi
    done
    tested[$preset]=running
    start test "$preset"
  done
}

say "the presets ${run[*]}, each build with $build_jobs jobs; each one's output in $logs/PRESET.log"
set -m
for preset in "${run[@]}"; do start build "$preset"; done
while (( ${#preset_of[@]} > 0 )); do
  ended='' status=0 && wait -n -p ended || status=$?
  if [[ -z ${preset_of[${ended:-none}]+set} ]]; then if (( status == 127 )); then break; fi; continue; fi
  preset=${preset_of[$ended]} step=${step_of[$ended]}
  unset "preset_of[$ended]"
  if [[ $step == test ]]; then
    tested[$preset]=$status
    say "[$SECONDS s] tested $preset (ctest's exit status $status)"
  else
    built[$preset]=$status
    if (( status == 0 )); then say "[$SECONDS s] built $preset"; else say "[$SECONDS s] FAILED to configure or build $preset"; fi
    start_tests
  fi
done
set +m
trap - INT TERM
stop_wine
say "$SECONDS s in all"
for preset in "${run[@]}"; do echo "$preset ${built[$preset]} ${tested[$preset]:--}"; done |
  python3 "$tamberlo_root/scripts/test_results.py" "$logs"
