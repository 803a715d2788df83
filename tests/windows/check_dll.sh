#!/usr/bin/env bash
# Checks the built module with objdump: a stripped image for its machine
# (PE32 for i386, the default; PE32+ for x86-64) that exports FloatOp,
# undecorated, as its only export at ordinal 1, and imports from KERNEL32.dll
# and msvcrt.dll only. Prints what it found and its size.
#
#   check_dll.sh PATH/tamberlo.dll [i386|x86-64]
set -euo pipefail

dll=$1
machine=${2:-i386}
case "$machine" in
  i386) format=pei-i386 magic="010b[[:space:]]+\(PE32\)" kind="PE32 i386" objdump=i686-w64-mingw32-objdump ;;
  x86-64) format=pei-x86-64 magic="020b[[:space:]]+\(PE32\+\)" kind="PE32+ x86-64" objdump=x86_64-w64-mingw32-objdump ;;
  *) echo "check_dll: unknown machine $machine (i386 or x86-64)" >&2; exit 2 ;;
esac
failed=0

fail() {
  echo "check_dll: $*" >&2
  failed=1
}

headers=$("$objdump" -f "$dll")
private=$("$objdump" -p "$dll")

grep -q "file format $format\$" <<<"$headers" || fail "not a $kind image: $(grep -o 'file format.*' <<<"$headers")"
grep -qE "^Magic[[:space:]]+$magic" <<<"$private" || fail "not $kind: $(grep -E '^Magic' <<<"$private")"

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$private" | grep -E '^\s+\[' || true)
ordinals=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$private" | grep -E '^\s+\[' || true)
grep -qE "^Ordinal Base[[:space:]]+1$" <<<"$private" || fail "the ordinal base is not 1"
[[ $(wc -l <<<"$exports") -eq 1 && "$exports" =~ ^[[:space:]]+\[[[:space:]]*0\][[:space:]]FloatOp$ ]] ||
  fail "the exports are not exactly FloatOp at ordinal 1: $exports"
[[ $(wc -l <<<"$ordinals") -eq 1 && "$ordinals" =~ \+base\[[[:space:]]*1\] ]] ||
  fail "the export address table is not one entry at ordinal 1: $ordinals"

imports=$(grep -E "^\s+DLL Name:" <<<"$private" | awk '{print $3}' | sort -u)
while read -r name; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) fail "imports from $name" ;;
  esac
done <<<"$imports"

if "$objdump" -h "$dll" | grep -q '\.debug'; then fail "has debug sections (not stripped)"; fi
if ! "$objdump" -t "$dll" | grep -q "no symbols"; then fail "has a symbol table (not stripped)"; fi

if (( failed )); then
  echo "check_dll: $dll: FAILED" >&2
  exit 1
fi
echo "check_dll: $dll: $kind, $(stat -c %s "$dll") bytes, stripped"
echo "check_dll: exports: FloatOp at ordinal 1 (the only export)"
echo "check_dll: imports from: $(tr '\n' ' ' <<<"$imports")"
