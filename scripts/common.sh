# Sourced by setup.sh and test.sh: the steps both share (packages, the native
# and the Windows build, the Wine environment) and how they report.
set -Eeuo pipefail

tamberlo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tamberlo_script=$(basename "$0")
build_root="$tamberlo_root/build"
native_build="$build_root/native"
clang_build="$build_root/clang"
win32_build="$build_root/win32"
# The Windows flavours of the module, each built in build/<flavour>: single-
# byte texts in 32 bits, UTF-16 texts in 32 bits, UTF-16 texts in 64 bits.
windows_flavours=(win32 win32-wide win64-wide)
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

# flavour_settings FLAVOUR: sets flavour_toolchain, flavour_charset,
# flavour_machine (as check_dll.sh names it) and flavour_title.
flavour_settings() {
  case "$1" in
    win32) flavour_toolchain=mingw-i686 flavour_charset=narrow flavour_machine=i386
      flavour_title="32-bit Windows, single-byte texts" ;;
    win32-wide) flavour_toolchain=mingw-i686 flavour_charset=wide flavour_machine=i386
      flavour_title="32-bit Windows, UTF-16 texts" ;;
    win64-wide) flavour_toolchain=mingw-x86_64 flavour_charset=wide flavour_machine=x86-64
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

build_win32() { build_windows win32; }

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
