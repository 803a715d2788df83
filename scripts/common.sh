# Sourced by setup.sh, test.sh and bench.sh: the project's folders, the
# Windows flavours, how the scripts report, the packages, building a preset.
#
# Environment: BUILD_JOBS (parallel jobs of one build, a plain number;
# default: the number of cores, at most 8; the test presets set ctest's).
set -Eeuo pipefail

tamberlo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tamberlo_script=$(basename "$0")
build_root="$tamberlo_root/build"
# The Windows flavours of the module, each the name of its preset and of its
# build folder build/<flavour>, as cmake/flavours.txt lists them.
mapfile -t windows_flavours < <(awk '/^[^# ]/ {print $1}' "$tamberlo_root/cmake/flavours.txt")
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

# build_preset PRESET [TARGETS...]: configures and builds the preset's build
# (build/PRESET), everything or the targets named, with BUILD_JOBS jobs.
build_preset() {
  local preset=$1
  shift
  (cd "$tamberlo_root" && cmake --preset "$preset" && cmake --build --preset "$preset" -j "$build_jobs" ${1+--target "$@"})
}
