# Sourced by setup.sh, test.sh, bench.sh, sanitize.sh and fuzz.sh: the steps
# they share (packages, configuring and building, the native and the Windows
# builds, the Wine environment), how they report, and how one stage of the
# test command runs (scripts/stages.mk runs the stages).
#
# Environment: BUILD_JOBS (parallel jobs of one build or one ctest run, a
# plain number; default: the number of cores, at most 8).
set -Eeuo pipefail

tamberlo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tamberlo_script=$(basename "$0")
build_root="$tamberlo_root/build"
native_build="$build_root/native"
clang_build="$build_root/clang"
native32_build="$build_root/native32"
# The Windows flavours of the module, each built in build/<flavour>, as
# cmake/flavours.txt names them.
flavours_file="$tamberlo_root/cmake/flavours.txt"
mapfile -t windows_flavours < <(awk '/^[^# ]/ {print $1}' "$flavours_file")
build_jobs=${BUILD_JOBS:-$(nproc)}
if [[ ! $build_jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): BUILD_JOBS is \"$build_jobs\": the jobs of one build or test run, a plain number" >&2
  exit 2
fi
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

# flavour_settings FLAVOUR: sets, from FLAVOUR's line in cmake/flavours.txt,
# flavour_toolchain (the file in cmake/), flavour_charset (narrow or wide),
# flavour_bits, flavour_package (its folder in the release package) and
# flavour_title.
flavour_settings() {
  local name texts
  while read -r name flavour_toolchain flavour_charset flavour_bits flavour_package texts; do
    if [[ $name == "$1" ]]; then
      flavour_title="$flavour_bits-bit Windows, $texts"
      return 0
    fi
  done < <(grep -v '^#' "$flavours_file")
  say "unknown Windows flavour $1 (not in ${flavours_file#"$tamberlo_root"/})" >&2
  return 1
}

# flavour_arguments FLAVOUR SOURCES: the CMake arguments of FLAVOUR's build
# from the sources in SOURCES.
flavour_arguments() {
  flavour_settings "$1"
  flavour_cmake=(-DCMAKE_TOOLCHAIN_FILE="$2/cmake/$flavour_toolchain.cmake" -DTAMBERLO_FLAVOUR="$1")
}

# build_windows FLAVOUR: tamberlo.dll, floatop.exe and the Wine test program
# of one flavour, in build/FLAVOUR.
build_windows() {
  local flavour=$1 dir="$build_root/$1"
  flavour_arguments "$flavour" "$tamberlo_root"
  step "cross-building for $flavour_title ($flavour_toolchain): tamberlo.dll, floatop.exe, the Wine test program"
  configure_and_build "$dir" "the $flavour build" "${flavour_cmake[@]}"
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

# ---- One stage of the test command (scripts/stages.mk runs each through
# `scripts/test.sh --stage`)
#
# run_stage NAME COMMAND [ARGUMENTS...]: runs the command in the project's
# folder, its whole output in build/logs/NAME.log; says when it starts and
# when it passed or failed, and writes its start (seconds since the run's
# start, TAMBERLO_RUN_STARTED, as `date +%s` gives it), its time and its exit
# status to build/logs/NAME.time, for the summary; returns the command's
# status. It ends the process's ERR trap (its process is that of one stage).
stage_logs="$build_root/logs"

run_stage() {
  local name=$1 began=$SECONDS status run_started=${TAMBERLO_RUN_STARTED:-$(date +%s)}
  shift
  local start=$(($(date +%s) - run_started))
  mkdir -p "$stage_logs"
  printf '%s: [%3d s] started %s\n' "$tamberlo_script" "$start" "$name"
  # The command runs with `set -e` and the ERR trap; its status is read
  # without them.
  set +e
  trap - ERR
  (
    set -e
    trap on_failure ERR
    cd "$tamberlo_root"
    current_step="the stage $name"
    "$@"
  ) >"$stage_logs/$name.log" 2>&1 </dev/null
  status=$?
  local elapsed=$((SECONDS - began)) now=$(($(date +%s) - run_started))
  echo "$start $elapsed $status" >"$stage_logs/$name.time"
  if (( status == 0 )); then
    printf '%s: [%3d s] passed  %-24s %4d s\n' "$tamberlo_script" "$now" "$name" "$elapsed"
  else
    printf '%s: [%3d s] FAILED  %-24s %4d s (exit %d; log: %s)\n' "$tamberlo_script" "$now" "$name" "$elapsed" \
      "$status" "${stage_logs#"$tamberlo_root"/}/$name.log" >&2
  fi
  return "$status"
}
