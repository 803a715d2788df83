#!/usr/bin/env bash
# Sets the project up on this machine: installs the Debian packages that are
# missing, builds everything (natively into build/native, for 32-bit Windows
# into build/win32), prepares a private Wine prefix and runs a sample
# calculation through the real tamberlo.dll under Wine. Reuses what an
# earlier run built.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_native
build_win32
prepare_wine

step "sample calculation through tamberlo.dll under Wine: floatop.exe 10 4 3 3 (10 / 4 with 3 digits)"
sample=$(wine "$win32_build/floatop.exe" 10 4 3 3)
echo "$sample"
if [[ "$sample" != "2.5" ]]; then
  say "expected 2.5, got \"$sample\"" >&2
  false
fi

step "done"
say "native host:  build/native/host/floatop 10 4 3 3"
say "Windows host: wine build/win32/floatop.exe 10 4 3 3 (with WINEPREFIX=build/wine-prefix)"
say "the module:   build/win32/tamberlo.dll"
