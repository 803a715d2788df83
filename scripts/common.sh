# Sourced by setup.sh and test.sh: the steps both share (packages, the native
# and the Windows build, the Wine environment) and how they report.
set -Eeuo pipefail

tamberlo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tamberlo_script=$(basename "$0")
build_root="$tamberlo_root/build"
native_build="$build_root/native"
clang_build="$build_root/clang"
win32_build="$build_root/win32"
build_jobs=$(nproc)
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

# configure_and_build DIR LABEL [CMAKE-ARGUMENTS...]: configures DIR once,
# then builds it; the full log is in DIR/build.log and is shown on failure.
configure_and_build() {
  local dir=$1 label=$2
  shift 2
  mkdir -p "$dir"
  if [[ ! -f "$dir/build.ninja" ]]; then
    say "configuring $label in ${dir#"$tamberlo_root"/}"
    if ! cmake -S "$tamberlo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLO_WERROR=ON "$@" \
        >"$dir/configure.log" 2>&1; then
      cat "$dir/configure.log" >&2
      rm -f "$dir/CMakeCache.txt"
      say "configuring $label failed" >&2
      return 1
    fi
  else
    say "reusing the configured build in ${dir#"$tamberlo_root"/}"
  fi
  say "building $label with $build_jobs jobs"
  local started=$SECONDS
  if ! cmake --build "$dir" -j "$build_jobs" >"$dir/build.log" 2>&1; then
    tail -n 80 "$dir/build.log" >&2
    say "building $label failed (whole log: ${dir#"$tamberlo_root"/}/build.log)" >&2
    return 1
  fi
  say "built $label in $((SECONDS - started)) s"
}

build_native() {
  step "building natively (g++): module, host, tests, benchmarks"
  configure_and_build "$native_build" "the native build"
}

build_native_clang() {
  step "building natively with clang++ as well (warnings are errors with both compilers)"
  configure_and_build "$clang_build" "the clang++ build" -DCMAKE_CXX_COMPILER=clang++ -DTAMBERLO_BENCHMARKS=OFF
}

build_win32() {
  step "cross-building for 32-bit Windows (MinGW-w64 i686): tamberlo.dll, floatop.exe, the Wine test program"
  configure_and_build "$win32_build" "the 32-bit Windows build" \
    -DCMAKE_TOOLCHAIN_FILE="$tamberlo_root/cmake/mingw-i686.cmake"
  say "$(cd "$win32_build" && ls -l tamberlo.dll | awk '{print $5}') bytes: ${win32_build#"$tamberlo_root"/}/tamberlo.dll"
}

prepare_wine() {
  step "preparing Wine (private prefix ${WINEPREFIX#"$tamberlo_root"/})"
  wine_prefix_ready
  say "$(wine --version)"
}

# The Windows form of a path, for arguments that floatop.exe reads.
windows_path() { winepath -w "$1" 2>/dev/null; }
