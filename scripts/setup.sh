#!/usr/bin/env bash
# Sets the project up on this machine: installs the Debian packages that are
# missing, builds everything (natively into build/native; each Windows
# flavour of cmake/flavours.txt into build/FLAVOUR), prepares a private Wine
# prefix, runs a sample calculation through each real tamberlo.dll under Wine
# and ends by writing the release package, dist/tamberlo-VERSION.zip
# (scripts/package.py says what it holds; the same bytes whenever the same
# sources are built).
# Reuses what an earlier run built.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_native
build_all_windows
prepare_wine
# The project's version, as CMake wrote it for the build.
package="dist/tamberlo-$(cat "$native_build/version.txt").zip"

for flavour in "${windows_flavours[@]}"; do
  step "sample calculation through build/$flavour/tamberlo.dll under Wine: floatop.exe 10 4 3 3 (10 / 4 with 3 digits)"
  sample=$(wine "$build_root/$flavour/floatop.exe" 10 4 3 3)
  echo "$sample"
  if [[ "$sample" != "2.5" ]]; then
    say "expected 2.5, got \"$sample\"" >&2
    false
  fi
done

step "the release package: $package"
package_inputs=()
for flavour in "${windows_flavours[@]}"; do package_inputs+=("$flavour=$build_root/$flavour"); done
python3 "$tamberlo_root/scripts/package.py" --documents "$tamberlo_root" \
  --output "$tamberlo_root/$package" "${package_inputs[@]}"

step "done"
say "native host:  build/native/host/floatop 10 4 3 3"
say "Windows host: wine build/FLAVOUR/floatop.exe 10 4 3 3 (with WINEPREFIX=build/wine-prefix)"
for flavour in "${windows_flavours[@]}"; do
  flavour_settings "$flavour"
  say "the module:   build/$flavour/tamberlo.dll ($flavour_title), in the package Plugins/$flavour_package/"
done
say "the package:  $package"
