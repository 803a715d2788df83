#!/usr/bin/env bash
# Runs every test: installs the Debian packages that are missing, builds (or
# reuses) the native build and the three Windows flavours (build/win32:
# single-byte texts, 32-bit; build/win32-wide: UTF-16 texts, 32-bit;
# build/win64-wide: UTF-16 texts, 64-bit), then runs
#   - the native unit tests, golden batches and host checks (ctest), built
#     with g++ and with clang++, and with g++ as 32-bit x86 (build/native32),
#   - for each flavour: the DLL's exports, imports, sections, version
#     resource and size (tests/windows/check_dll.sh); a second build of the
#     DLL from a copy of the sources in another folder, which must be
#     byte-identical; then under Wine (the 64-bit one as a 64-bit process):
#     the Windows test program
#     against the real tamberlo.dll, the host checks and the golden batches
#     through floatop.exe, and a generated batch through the native host and
#     floatop.exe, which must give identical output,
#   - the release package from the programs and documents of both builds,
#     which must be byte-identical,
#   - scripts/sanitize.sh and scripts/fuzz.sh, where they exist.
# Stops at the first failure and says where; a DLL over its size budget is
# reported at once but fails the run only at the end.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

golden="$tamberlo_root/tests/data/golden"
batch_tools="$tamberlo_root/tests/golden"
generated_lines=${TAMBERLO_GENERATED_LINES:-200000}
native32_build="$build_root/native32"

# The native build as 32-bit x86 (g++ -m32), the shipped module's instruction
# set: no 128-bit integer, doubles passed and returned through the x87.
build_native32() {
  step "building natively as 32-bit x86 (g++ -m32): module, host, tests, benchmarks"
  configure_and_build "$native32_build" "the 32-bit x86 build" \
    -DCMAKE_TOOLCHAIN_FILE="$tamberlo_root/cmake/linux-i686.cmake"
}

reproduce_root="$build_root/reproduce"
over_budget=()

# build_dll_again FLAVOUR: builds only tamberlo.dll and floatop.exe of FLAVOUR
# once more, from a copy of the sources in build/reproduce/FLAVOUR/source (so
# another source and another build path), configured as build_windows
# configures it.
build_dll_again() {
  local flavour=$1 copy="$reproduce_root/$1"
  flavour_settings "$flavour"
  rm -rf "$copy"
  mkdir -p "$copy/source"
  tar -C "$tamberlo_root" --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./.git -cf - . |
    tar -C "$copy/source" -xf -
  source_root="$copy/source" configure_and_build "$copy/build" "the second $flavour build of tamberlo.dll and floatop.exe" \
    -DCMAKE_TOOLCHAIN_FILE="$copy/source/cmake/$flavour_toolchain.cmake" -DTAMBERLO_CHARSET="$flavour_charset" \
    -- tamberlo floatop
}

install_packages
build_native
build_native_clang
build_native32
build_all_windows
prepare_wine

step "native tests (ctest), g++ build"
ctest --test-dir "$native_build" -j "$build_jobs" --output-on-failure

step "native tests (ctest), clang++ build"
ctest --test-dir "$clang_build" -j "$build_jobs" --output-on-failure

step "native tests (ctest), 32-bit x86 build (g++ -m32)"
ctest --test-dir "$native32_build" -j "$build_jobs" --output-on-failure

step "a generated batch of $generated_lines lines for the native and the Windows hosts"
generated="$build_root/generated-batch.txt"
python3 "$batch_tools/generate_batch.py" --lines "$generated_lines" >"$generated"

for flavour in "${windows_flavours[@]}"; do
  flavour_settings "$flavour"
  flavour_build="$build_root/$flavour"

  step "$flavour ($flavour_title): tamberlo.dll's exports, imports, sections, version resource and size"
  dll_status=0
  "$tamberlo_root/tests/windows/check_dll.sh" "$flavour_build/tamberlo.dll" "$flavour" || dll_status=$?
  if (( dll_status == 3 )); then
    over_budget+=("$flavour")
  elif (( dll_status != 0 )); then
    false
  fi

  step "$flavour: a second build of tamberlo.dll in another folder gives the same bytes"
  build_dll_again "$flavour"
  cmp "$flavour_build/tamberlo.dll" "$reproduce_root/$flavour/build/tamberlo.dll"
  say "byte-identical: ${flavour_build#"$tamberlo_root"/}/tamberlo.dll and ${reproduce_root#"$tamberlo_root"/}/$flavour/build/tamberlo.dll"

  step "$flavour: the Windows test program against tamberlo.dll under Wine"
  wine "$flavour_build/tamberlo_wine_test.exe"

  windows_host="wine $(printf %q "$flavour_build/floatop.exe")"
  step "$flavour: host command line through floatop.exe under Wine"
  python3 "$batch_tools/check_host_interface.py" --host "$windows_host" \
    --module "$(windows_path "$flavour_build/tamberlo.dll")"

  step "$flavour: golden batches through floatop.exe under Wine"
  python3 "$batch_tools/compare_batch.py" --label "golden-$flavour" --host "$windows_host" \
    --cases "$golden/cases.txt" --expected "$golden/expected.txt"
  python3 "$batch_tools/compare_batch.py" --label "golden-size8-$flavour" --host "$windows_host" --string-size 8 \
    --cases "$golden/cases-size8.txt" --expected "$golden/expected-size8.txt"

  step "$flavour: the generated batch through native floatop and floatop.exe under Wine"
  for size in 1024 8 0; do
    python3 "$batch_tools/compare_batch.py" --label "generated-size$size-$flavour" --string-size "$size" \
      --host "$windows_host" --reference "$(printf %q "$native_build/host/floatop")" --cases "$generated"
  done
done

step "the release package from the programs and documents of both builds gives the same bytes"
first_inputs=() second_inputs=()
for flavour in "${windows_flavours[@]}"; do
  first_inputs+=("$flavour=$build_root/$flavour")
  second_inputs+=("$flavour=$reproduce_root/$flavour/build")
done
python3 "$tamberlo_root/scripts/package.py" --documents "$tamberlo_root" \
  --output "$reproduce_root/first.zip" "${first_inputs[@]}"
python3 "$tamberlo_root/scripts/package.py" --documents "$reproduce_root/${windows_flavours[0]}/source" \
  --output "$reproduce_root/second.zip" "${second_inputs[@]}"
cmp "$reproduce_root/first.zip" "$reproduce_root/second.zip"
say "byte-identical: build/reproduce/first.zip and build/reproduce/second.zip"

for extra in sanitize fuzz; do
  if [[ -x "$tamberlo_root/scripts/$extra.sh" ]]; then
    step "scripts/$extra.sh"
    "$tamberlo_root/scripts/$extra.sh"
  else
    step "scripts/$extra.sh: not present, skipped"
  fi
done

if (( ${#over_budget[@]} > 0 )); then
  step "the size budget of tamberlo.dll"
  say "over the size budget: ${over_budget[*]} (the check_dll lines above give the sizes); every other test passed" >&2
  false
fi

step "done"
say "every test passed in $((SECONDS - script_started)) s"
