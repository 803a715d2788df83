#!/usr/bin/env bash
# Checks the built module with objdump: a stripped PE32 image for i386 that
# exports FloatOp, undecorated, as its only export at ordinal 1, and imports
# from KERNEL32.dll and msvcrt.dll only. Prints what it found and its size.
#
#   check_dll.sh PATH/tamberlo.dll [OBJDUMP]
set -euo pipefail

dll=$1
objdump=${2:-i686-w64-mingw32-objdump}
failed=0

fail() {
  echo "check_dll: $*" >&2
  failed=1
}

headers=$("$objdump" -f "$dll")
private=$("$objdump" -p "$dll")

grep -q "file format pei-i386" <<<"$headers" || fail "not a PE image for i386: $(grep -o 'file format.*' <<<"$headers")"
grep -qE "^Magic[[:space:]]+010b[[:space:]]+\(PE32\)" <<<"$private" || fail "not PE32 (Magic is not 010b)"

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
echo "check_dll: $dll: PE32 i386, $(stat -c %s "$dll") bytes, stripped"
echo "check_dll: exports: FloatOp at ordinal 1 (the only export)"
echo "check_dll: imports from: $(tr '\n' ' ' <<<"$imports")"
