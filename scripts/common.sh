# Sourced by setup.sh, test.sh and bench.sh: the project's folders, what the
# presets say, how the scripts report, the packages, building a preset.
#
# Environment: BUILD_JOBS (parallel jobs of one build, a plain number;
# default: the number of cores, at most 8; the test presets set ctest's).
set -Eeuo pipefail

tamberlo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tamberlo_script=$(basename "$0")
build_root="$tamberlo_root/build"
build_jobs=${BUILD_JOBS:-$(nproc)}
if [[ ! $build_jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "$tamberlo_script: BUILD_JOBS is \"$build_jobs\": the jobs of one build or test run, a plain number" >&2
  exit 2
fi
if (( build_jobs > 8 )); then build_jobs=8; fi
current_step="starting"
script_started=$SECONDS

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

# presets QUERY [SOURCE]: what the presets of the source tree SOURCE (by
# default the project) say, one line each (cmake/presets.cmake): QUERY
# windows-builds, each Windows build's preset (its flavour, its build folder
# build/FLAVOUR) and engine folder; workflows, each workflow preset, whether
# it builds and whose builds its tests need.
presets() { cmake -D QUERY="$1" -D SOURCE="${2:-$tamberlo_root}" -P "$tamberlo_root/cmake/presets.cmake"; }

# build_preset PRESET [TARGETS...]: configures and builds the preset's build
# (build/PRESET), everything or the targets named, with BUILD_JOBS jobs.
build_preset() {
  local preset=$1
  shift
  (cd "$tamberlo_root" && cmake --preset "$preset" && cmake --build --preset "$preset" -j "$build_jobs" ${1+--target "$@"})
}
