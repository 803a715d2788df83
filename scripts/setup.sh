#!/usr/bin/env bash
# Sets the project up on this machine: installs the Debian packages that are
# missing, builds everything (the presets native and each Windows flavour's,
# into build/native and build/FLAVOUR), prepares a private Wine prefix, runs
# a sample calculation through each real tamberlo.dll under Wine and ends by
# writing the release package, dist/tamberlo-VERSION.zip, from the Windows
# builds' install rules (cmake/package.cmake says what it holds; the same
# bytes whenever the same sources are built).
# Reuses what an earlier run built.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=wine-env.sh
source "$tamberlo_root/scripts/wine-env.sh"

install_packages
windows_builds=$(presets windows-builds)
mapfile -t windows_flavours < <(cut -d ' ' -f 1 <<<"$windows_builds")
for preset in native "${windows_flavours[@]}"; do
  step "building the preset $preset (build/$preset)"
  build_preset "$preset"
done
step "preparing Wine (private prefix ${WINEPREFIX#"$tamberlo_root"/})"
"$tamberlo_root/scripts/wine-run" --prepare
# The project's version, as CMake wrote it for the build.
package="dist/tamberlo-$(cat "$build_root/native/version.txt").zip"

for flavour in "${windows_flavours[@]}"; do
  step "sample calculation through build/$flavour/tamberlo.dll under Wine: floatop.exe 10 4 3 3 (10 / 4 with 3 digits)"
  sample=$("$tamberlo_root/scripts/wine-run" "$build_root/$flavour/floatop.exe" 10 4 3 3)
  echo "$sample"
  if [[ "$sample" != "2.5" ]]; then
    say "expected 2.5, got \"$sample\"" >&2
    false
  fi
done

step "the release package: $package"
package_builds=()
for flavour in "${windows_flavours[@]}"; do package_builds+=("$build_root/$flavour"); done
cmake "-DBUILDS=$(IFS=';'; echo "${package_builds[*]}")" -DSTAGE="$build_root/package" \
  -DOUTPUT="$tamberlo_root/$package" -P "$tamberlo_root/cmake/package.cmake"

step "done"
say "native host:  build/native/host/floatop 10 4 3 3"
say "Windows host: scripts/wine-run build/FLAVOUR/floatop.exe 10 4 3 3 (Wine in the prefix build/wine-prefix)"
while read -r flavour engine_folder; do
  say "the module:   build/$flavour/tamberlo.dll, for the engine build of Plugins/$engine_folder/ (and there in the package)"
done <<<"$windows_builds"
say "the package:  $package"
