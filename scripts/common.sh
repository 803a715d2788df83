# Sourced by setup.sh, test.sh, bench.sh, sanitize.sh and fuzz.sh: the steps
# they share (packages, configuring and building, the native and the Windows
# builds, the Wine environment), how they report, and how test.sh runs its
# stages at once.
#
# Environment: BUILD_JOBS (parallel jobs of one build or one ctest run;
# default: the number of cores, at most 8).
set -Eeuo pipefail

tamberlo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tamberlo_script=$(basename "$0")
build_root="$tamberlo_root/build"
native_build="$build_root/native"
clang_build="$build_root/clang"
native32_build="$build_root/native32"
# The Windows flavours of the module, each built in build/<flavour>: single-
# byte texts in 32 bits, UTF-16 texts in 32 bits, UTF-16 texts in 64 bits.
windows_flavours=(win32 win32-wide win64-wide)
build_jobs=${BUILD_JOBS:-$(nproc)}
if (( build_jobs > 8 )); then build_jobs=8; fi
current_step="starting"
script_started=$SECONDS

# shellcheck source=wine-env.sh
source "$tamberlo_root/scripts/wine-env.sh"

say() { echo "$tamberlo_script: $*"; }

step() {
  current_step="$*"
  echo
  say "== $* ($((SECONDS - script_started)) s so far)"
}

on_failure() {
  echo >&2
  echo "$tamberlo_script: FAILED while: $current_step" >&2
}
trap on_failure ERR

# Installs the Debian packages that are missing (needs root only when some are).
install_packages() {
  step "installing missing packages"
  "$tamberlo_root/scripts/install-deps.sh"
}

# configure_and_build DIR LABEL [CMAKE-ARGUMENTS...] [-- TARGETS...]:
# configures DIR (Ninja, Release, warnings as errors, then the arguments
# given, which may override those), then builds the targets named after
# `--`, or everything. A build configured with the same arguments before is
# reused; other arguments configure it again, and another compiler
# (-DCMAKE_CXX_COMPILER=...) than its cache names starts it afresh. The full
# logs are DIR/configure.log and DIR/build.log, shown on failure. The
# sources are the project's own unless source_root names another copy.
configure_and_build() {
  local dir=$1 label=$2
  shift 2
  local arguments=() targets=()
  while (( $# > 0 )) && [[ $1 != -- ]]; do arguments+=("$1"); shift; done
  if (( $# > 0 )); then shift; targets=("$@"); fi
  arguments=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLO_WERROR=ON "${arguments[@]}")
  mkdir -p "$dir"
  local stamp="$dir/configure.arguments" wanted
  wanted=$(printf '%s\n' "${arguments[@]}")
  if [[ -f "$dir/build.ninja" && -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
    say "reusing the configured build in ${dir#"$tamberlo_root"/}"
  else
    local argument compiler="" cached=""
    for argument in "${arguments[@]}"; do
      if [[ $argument == -DCMAKE_CXX_COMPILER=* ]]; then compiler=${argument#*=}; fi
    done
    if [[ -f "$dir/CMakeCache.txt" ]]; then
      cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
    fi
    if [[ -n $compiler && -n $cached && $cached != "$compiler" && $cached != "$(command -v "$compiler" || true)" ]]
    then
      say "the cache in ${dir#"$tamberlo_root"/} names another compiler than $compiler; starting afresh"
      rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    say "configuring $label in ${dir#"$tamberlo_root"/}"
    rm -f "$stamp"
    if ! cmake -S "${source_root:-$tamberlo_root}" -B "$dir" "${arguments[@]}" >"$dir/configure.log" 2>&1; then
      cat "$dir/configure.log" >&2
      rm -f "$dir/CMakeCache.txt"
      say "configuring $label failed" >&2
      return 1
    fi
    echo "$wanted" >"$stamp"
  fi
  say "building $label with $build_jobs jobs"
  local started=$SECONDS
  if ! cmake --build "$dir" -j "$build_jobs" ${targets[@]+--target "${targets[@]}"} >"$dir/build.log" 2>&1; then
    tail -n 80 "$dir/build.log" >&2
    say "building $label failed (whole log: ${dir#"$tamberlo_root"/}/build.log)" >&2
    return 1
  fi
  say "built $label in $((SECONDS - started)) s"
}

# build_native [TARGETS...]: build/native, everything or the targets named.
build_native() {
  step "building natively (g++): ${*:-module, host, tests, benchmarks}"
  configure_and_build "$native_build" "the native build" ${1+-- "$@"}
}

# build_native32 [TARGETS...]: the native build as 32-bit x86 (g++ -m32),
# the shipped module's instruction set: no 128-bit integer, doubles passed
# and returned through the x87.
build_native32() {
  step "building natively as 32-bit x86 (g++ -m32): ${*:-module, host, tests, benchmarks}"
  configure_and_build "$native32_build" "the 32-bit x86 build" \
    -DCMAKE_TOOLCHAIN_FILE="$tamberlo_root/cmake/linux-i686.cmake" ${1+-- "$@"}
}

build_native_clang() {
  step "building natively with clang++ as well (warnings are errors with both compilers)"
  configure_and_build "$clang_build" "the clang++ build" -DCMAKE_CXX_COMPILER=clang++ -DTAMBERLO_BENCHMARKS=OFF
}

# flavour_settings FLAVOUR: sets flavour_toolchain (the file in cmake/),
# flavour_charset (TAMBERLO_CHARSET) and flavour_title.
flavour_settings() {
  case "$1" in
    win32) flavour_toolchain=mingw-i686 flavour_charset=narrow
      flavour_title="32-bit Windows, single-byte texts" ;;
    win32-wide) flavour_toolchain=mingw-i686 flavour_charset=wide
      flavour_title="32-bit Windows, UTF-16 texts" ;;
    win64-wide) flavour_toolchain=mingw-x86_64 flavour_charset=wide
      flavour_title="64-bit Windows, UTF-16 texts" ;;
    *) say "unknown Windows flavour $1" >&2; return 1 ;;
  esac
}

# build_windows FLAVOUR: tamberlo.dll, floatop.exe and the Wine test program
# of one flavour, in build/FLAVOUR.
build_windows() {
  local flavour=$1 dir="$build_root/$1"
  flavour_settings "$flavour"
  step "cross-building for $flavour_title ($flavour_toolchain): tamberlo.dll, floatop.exe, the Wine test program"
  configure_and_build "$dir" "the $flavour build" \
    -DCMAKE_TOOLCHAIN_FILE="$tamberlo_root/cmake/$flavour_toolchain.cmake" -DTAMBERLO_CHARSET="$flavour_charset"
  say "$(cd "$dir" && ls -l tamberlo.dll | awk '{print $5}') bytes: ${dir#"$tamberlo_root"/}/tamberlo.dll"
}

build_all_windows() {
  local flavour
  for flavour in "${windows_flavours[@]}"; do build_windows "$flavour"; done
}

prepare_wine() {
  step "preparing Wine (private prefix ${WINEPREFIX#"$tamberlo_root"/})"
  wine_prefix_ready
  say "$(wine --version)"
}

# The Windows form of a path, for arguments that floatop.exe reads.
windows_path() { winepath -w "$1" 2>/dev/null; }

# ---- Stages run at once (test.sh)
#
# stage NAME WEIGHT "DEPENDENCIES" COMMAND [ARGUMENTS...] declares a stage;
# run_stages then runs every stage declared, each as soon as the stages it
# depends on have passed and its weight (the cores it keeps busy) fits into
# the free ones of stage_slots, in the order declared: a stage that is ready
# but does not fit waits for cores before any later one starts. A weight
# LOW..HIGH is that of a build or a test run: it starts once LOW cores are
# free and counts as the free cores it found, at most HIGH, but runs HIGH
# jobs (its BUILD_JOBS), so that it speeds up as the stages beside it end;
# the machine then has at most HIGH - LOW jobs more than cores for each such
# stage. Each stage's output goes to
# build/logs/NAME.log, and one line says when it passed or failed and how
# long it took. After a failure no stage starts; the ones running finish,
# the end of each failed stage's log is shown, and run_stages returns 1. A
# stage that ends with status 3 has failed too, but the others go on
# (nothing that depends on it starts): its failure ends the run once all
# have run. Call run_stages as a command of its own, not in a condition
# (`run_stages || ...`), where bash would ignore `set -e` in the stages too.
stage_slots=${TEST_JOBS:-$(nproc)}
stage_logs="$build_root/logs"
stage_names=()
declare -A stage_least=() stage_most=() stage_dependencies=() stage_command=() stage_state=() stage_times=()

stage() {
  local name=$1 least=${2%..*} most=${2#*..} dependencies=$3
  shift 3
  if (( most > stage_slots )); then most=$stage_slots; fi
  if (( least > most )); then least=$most; fi
  stage_names+=("$name")
  stage_least[$name]=$least
  stage_most[$name]=$most
  stage_dependencies[$name]=$dependencies
  stage_command[$name]=$(printf '%q ' "$@")
  stage_state[$name]=waiting
}

# stage_ready NAME: whether every stage NAME depends on has passed.
stage_ready() {
  local dependency
  for dependency in ${stage_dependencies[$1]}; do
    [[ -v "stage_state[$dependency]" ]] || { say "stage $1 depends on $dependency, which is no stage" >&2; exit 1; }
    [[ ${stage_state[$dependency]} == passed ]] || return 1
  done
}

run_stages() {
  local name used=0 running=0 failed=() late=() started finished status elapsed cores
  local -A stage_of=() began=() given=()
  rm -rf "$stage_logs"
  mkdir -p "$stage_logs"
  say "${#stage_names[@]} stages, up to $stage_slots cores busy at once (each stage's share in brackets)," \
      "builds and test runs with up to $build_jobs jobs; logs in ${stage_logs#"$tamberlo_root"/}/"
  while true; do
    started=()
    if (( ${#failed[@]} == 0 )); then
      for name in "${stage_names[@]}"; do
        [[ ${stage_state[$name]} == waiting ]] && stage_ready "$name" || continue
        cores=$((stage_slots - used < stage_most[$name] ? stage_slots - used : stage_most[$name]))
        if (( running == 0 && cores < stage_least[$name] )); then cores=${stage_least[$name]}; fi
        # A stage that is ready but does not fit keeps back those after it.
        (( cores >= stage_least[$name] )) || break
        (
          cd "$tamberlo_root"
          current_step="the stage $name"
          if (( stage_least[$name] < stage_most[$name] )); then
            build_jobs=${stage_most[$name]}
            export BUILD_JOBS=$build_jobs
          fi
          eval "${stage_command[$name]}"
        ) >"$stage_logs/$name.log" 2>&1 </dev/null &
        stage_of[$!]=$name
        given[$name]=$cores
        began[$name]=$SECONDS
        stage_state[$name]=running
        used=$((used + cores))
        running=$((running + 1))
        started+=("$name ($cores)")
      done
    fi
    if (( ${#started[@]} > 0 )); then
      printf '%s: [%3d s] started %s\n' "$tamberlo_script" $((SECONDS - script_started)) "$(
        IFS=,; echo "${started[*]}" | sed 's/,/, /g')"
    fi
    (( running > 0 )) || break
    if wait -n -p finished; then status=0; else status=$?; fi
    name=${stage_of[$finished]}
    elapsed=$((SECONDS - began[$name]))
    stage_times[$name]="$((began[$name] - script_started)) $elapsed"
    used=$((used - given[$name]))
    running=$((running - 1))
    if (( status == 0 )); then
      stage_state[$name]=passed
      printf '%s: [%3d s] passed  %-24s %4d s\n' "$tamberlo_script" $((SECONDS - script_started)) "$name" "$elapsed"
    elif (( status == 3 )); then
      stage_state[$name]=failed
      late+=("$name")
      printf '%s: [%3d s] FAILED  %-24s %4d s (the others go on; the run fails at the end; log: %s)\n' \
        "$tamberlo_script" $((SECONDS - script_started)) "$name" "$elapsed" \
        "${stage_logs#"$tamberlo_root"/}/$name.log" >&2
    else
      stage_state[$name]=failed
      failed+=("$name")
      printf '%s: [%3d s] FAILED  %-24s %4d s (exit %d; log: %s)\n' "$tamberlo_script" \
        $((SECONDS - script_started)) "$name" "$elapsed" "$status" "${stage_logs#"$tamberlo_root"/}/$name.log" >&2
    fi
  done

  local waiting=()
  for name in "${stage_names[@]}"; do
    if [[ ${stage_state[$name]} == waiting ]]; then waiting+=("$name"); fi
  done
  stage_summary
  failed+=("${late[@]}")
  if (( ${#failed[@]} > 0 )); then
    for name in "${failed[@]}"; do
      echo >&2
      say "the end of ${stage_logs#"$tamberlo_root"/}/$name.log:" >&2
      tail -n 60 "$stage_logs/$name.log" >&2
    done
    echo >&2
    current_step="the stages ${failed[*]}"
    say "FAILED: ${failed[*]}${waiting[*]+; not run: ${waiting[*]}}" >&2
    return 1
  fi
  if (( ${#waiting[@]} > 0 )); then
    say "stages that could never start (their dependencies did not pass): ${waiting[*]}" >&2
    return 1
  fi
}

# stage_summary: each stage's start and time, in the order they started.
stage_summary() {
  local name
  echo
  say "the stages, by their start: start and time in seconds"
  for name in "${stage_names[@]}"; do
    if [[ -v "stage_times[$name]" ]]; then printf '%6d %5d  %s\n' ${stage_times[$name]} "$name"; fi
  done | sort -n -s
}
