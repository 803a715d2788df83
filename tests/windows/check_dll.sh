#!/usr/bin/env bash
# Checks a built tamberlo.dll of one flavour with the MinGW binutils against
# the facts of the package folder the flavour's module goes in, which this
# checker states itself (whatever the flavour's preset, which the build reads,
# says):
#   - a stripped image for the folder's machine, with an entry point;
#   - the 32-bit images marked NO_SEH (they install no exception handler);
#   - no section both writable and executable, and none writable but .bss,
#     .idata and .rsrc (the linker gives the last two write access itself);
#   - FloatOp, undecorated, its only export, at ordinal 1;
#   - its imports exactly GlobalAlloc, GlobalFree and the folder's text copy,
#     lstrcpynA or lstrcpynW, all from KERNEL32.dll;
#   - nothing of a C runtime: no TLS directory, no .tls or .CRT section, and
#     no static constructors (read from the link map beside the DLL);
#   - FloatOp's own code does no floating-point work: it calls the function
#     that does it and holds no x87 or MXCSR instruction but those that keep
#     the caller's environment (its place read from the link map);
#   - a version resource with the project's version (version.txt, which
#     CMake writes beside the DLL), the flavour's description word for word,
#     its product and original file names and the copyright line of LICENSE;
#   - at most 24,576 bytes.
# Prints what it found, the size of every section and the whole file.
#
#   check_dll.sh PATH/tamberlo.dll FLAVOUR   (win32, win32-wide or win64-wide)
#
# Exit status: 0 all passed; 1 a check failed; 2 an unknown flavour.
set -euo pipefail

dll=$1
flavour=$2
size_budget=24576
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# What the module of each flavour is, for the engine build whose plug-in
# folder it goes in: its image, its text copy, its description.
case "$flavour" in
  win32)
    folder=x86-ansi kind="PE32 i386" copy_function=lstrcpynA
    expected_description="tamberlo FloatOp plug-in, win32: 32-bit engines, single-byte texts" ;;
  win32-wide)
    folder=x86-unicode kind="PE32 i386" copy_function=lstrcpynW
    expected_description="tamberlo FloatOp plug-in, win32-wide: 32-bit engines, UTF-16 texts" ;;
  win64-wide)
    folder=amd64-unicode kind="PE32+ x86-64" copy_function=lstrcpynW
    expected_description="tamberlo FloatOp plug-in, win64-wide: 64-bit engines, UTF-16 texts" ;;
  *) echo "check_dll: unknown flavour $flavour (win32, win32-wide or win64-wide)" >&2; exit 2 ;;
esac
case "$kind" in
  "PE32 i386") machine=i386 format=pei-i386 magic="010b[[:space:]]+\(PE32\)" ;;
  "PE32+ x86-64") machine=x86-64 format=pei-x86-64 magic="020b[[:space:]]+\(PE32\+\)" ;;
esac
# The 64-bit binutils read both kinds of image, so an image of the wrong kind
# is read through and each of its faults named.
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres
failed=0

fail() {
  echo "check_dll: $*" >&2
  failed=1
}

headers=$("$objdump" -f "$dll")
private=$("$objdump" -p "$dll")
sections=$("$objdump" -h "$dll" | awk '/^ +[0-9]+ /{print $2, $3}')
# "NAME FLAGS" for each section, the flags as objdump -h gives them.
section_flags=$("$objdump" -h "$dll" | awk '/^ +[0-9]+ /{name = $2; next} name != "" {gsub(/ /, ""); print name, $0; name = ""}')

# --- The image ---
grep -q "file format $format\$" <<<"$headers" || fail "not a $kind image: $(grep -o 'file format.*' <<<"$headers")"
grep -qE "^Magic[[:space:]]+$magic" <<<"$private" || fail "not $kind: $(grep -E '^Magic' <<<"$private")"
grep -qE "^AddressOfEntryPoint[[:space:]]+0*[1-9a-fA-F]" <<<"$private" || fail "no entry point"
if grep -q '^\.debug' <<<"$sections"; then fail "has debug sections (not stripped)"; fi
if ! "$objdump" -t "$dll" | grep -q "no symbols"; then fail "has a symbol table (not stripped)"; fi
if [[ $machine == i386 ]]; then
  sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$private" | grep -qE '^[[:space:]]+NO_SEH$' ||
    fail "not marked NO_SEH: $(grep -E '^DllCharacteristics' <<<"$private")"
fi

# --- Section permissions: objdump -h says READONLY of every section not writable ---
writable=$(awk '$2 ~ /ALLOC/ && $2 !~ /READONLY/ {print $1}' <<<"$section_flags" | tr '\n' ' ')
writable=${writable% }
writable_code=$(awk '$2 ~ /CODE/ && $2 !~ /READONLY/ {print $1}' <<<"$section_flags" | tr '\n' ' ')
[[ -z "$writable_code" ]] || fail "writable code sections: $writable_code"
for name in $writable; do
  case "$name" in
    .bss | .idata | .rsrc) ;;
    *) fail "section $name is writable" ;;
  esac
done

# --- The export ---
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$private" | grep -E '^\s+\[' || true)
ordinals=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$private" | grep -E '^\s+\[' || true)
grep -qE "^Ordinal Base[[:space:]]+1$" <<<"$private" || fail "the ordinal base is not 1"
[[ $(wc -l <<<"$exports") -eq 1 && "$exports" =~ ^[[:space:]]+\[[[:space:]]*0\][[:space:]]FloatOp$ ]] ||
  fail "the exports are not exactly FloatOp at ordinal 1: $exports"
[[ $(wc -l <<<"$ordinals") -eq 1 && "$ordinals" =~ \+base\[[[:space:]]*1\] ]] ||
  fail "the export address table is not one entry at ordinal 1: $ordinals"

# --- The imports: "DLL!function" for each, sorted ---
imports=$(awk '
  /^[[:space:]]+DLL Name:/ { dll = $3; in_table = 0; next }
  /^[[:space:]]+vma:[[:space:]]+Hint\/Ord/ { in_table = 1; next }
  in_table && NF == 0 { in_table = 0; next }
  in_table && NF >= 3 && $1 ~ /^[0-9a-fA-F]+$/ { print dll "!" $3 }
' <<<"$private" | sort)
expected_imports=$(printf 'KERNEL32.dll!%s\n' GlobalAlloc GlobalFree "$copy_function" | sort)
[[ "$imports" == "$expected_imports" ]] ||
  fail "the imports are not exactly $(tr '\n' ' ' <<<"$expected_imports"): $(tr '\n' ' ' <<<"$imports")"

# --- Nothing of a C runtime ---
grep -qE "^Entry 9 0+ 0+ Thread Storage Directory" <<<"$private" ||
  fail "has a TLS directory: $(grep -E '^Entry 9 ' <<<"$private")"
runtime_sections=$(awk '$1 ~ /^\.(tls|CRT)/ {print $1}' <<<"$sections" | tr '\n' ' ')
[[ -z "$runtime_sections" ]] || fail "has runtime sections: $runtime_sections"
map=${dll%.dll}.map
if [[ -f "$map" ]]; then
  constructors=$(grep -E '^ \.ctors(\.[0-9]+)?[[:space:]]+0x[0-9a-f]+[[:space:]]+0x[0-9a-f]*[1-9a-f]' "$map" || true)
  [[ -z "$constructors" ]] || fail "has static constructors (from ${map##*/}): $constructors"
else
  fail "no link map ${map##*/} beside the DLL, so its static constructors cannot be checked"
fi

# --- No floating-point work in FloatOp's own code ---
# FloatOp's own code (its place from the link map) calls the function that
# does the call's work, and its only x87 instructions are those that save,
# set and load back the caller's environment (fnstcw, fnstsw, fnstenv,
# fnclex, fldcw, fldenv); its only MXCSR instruction, in the 64-bit module,
# the stmxcsr that reads the caller's rounding mode. So every other x87
# instruction of a call runs outside FloatOp's own code. Where these stand
# on the path of execution is not read here: the Windows test program calls
# the module in every caller's state and checks what each call leaves.
if [[ $machine == x86-64 ]]; then allowed_mxcsr=stmxcsr; else allowed_mxcsr=; fi
if [[ -f "$map" ]]; then
  read -r float_op_start float_op_bytes < <(awk '$1 == ".text$FloatOp" {
    if (NF < 3) getline; else $0 = $2 " " $3
    print $1, $2; exit }' "$map") || true
  if [[ -z ${float_op_start:-} ]]; then
    fail "no .text\$FloatOp in ${map##*/}"
  else
    float_op_code=$("$objdump" -d --no-show-raw-insn --start-address="$float_op_start" \
      --stop-address=$((float_op_start + float_op_bytes)) "$dll" |
      awk -F'\t' '$1 ~ /^ *[0-9a-f]+:$/ && NF >= 2 { split($2, word, " "); print word[1] }')
    float_op_shape=$(awk '/^f|mxcsr$|^call/ { printf "%s ", $1 }' <<<"$float_op_code")
    float_op_fault=$(awk -v mxcsr="$allowed_mxcsr" '
      /^f/ && $1 !~ /^(fnstcw|fnstsw|fnstenv|fnclex|fldcw|fldenv)$/ { print "computes: " $1; found = 1; exit }
      /mxcsr$/ && $1 != mxcsr { print "uses MXCSR: " $1; found = 1; exit }
      /^call/ { calls++ }
      END { if (!found && !calls) print "calls nothing" }' <<<"$float_op_code")
    [[ -z $float_op_fault ]] ||
      fail "FloatOp's own code is not the caller's environment around a call ($float_op_fault): $float_op_shape"
  fi
fi

# --- The version resource, read back with windres ---
version=$(cat "$(dirname "$dll")/version.txt" 2>/dev/null || true)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no project version in version.txt beside the DLL: \"$version\""
resource=$("$windres" -i "$dll" -O rc 2>&1 || true)
version_commas=${version//./, }
check_resource() {  # PATTERN DESCRIPTION
  grep -qE "$1" <<<"$resource" || fail "version resource: $2 missing or wrong"
}
check_resource "^ FILEVERSION $version_commas, 0\$" "FILEVERSION $version_commas, 0"
check_resource "^ PRODUCTVERSION $version_commas, 0\$" "PRODUCTVERSION $version_commas, 0"
check_resource "^ FILETYPE 0x2\$" "FILETYPE 0x2 (a DLL)"
check_resource "VALUE \"FileVersion\", \"$version\"\$" "FileVersion \"$version\""
check_resource "VALUE \"ProductVersion\", \"$version\"\$" "ProductVersion \"$version\""
check_resource "VALUE \"ProductName\", \"tamberlo\"\$" "ProductName \"tamberlo\""
check_resource "VALUE \"OriginalFilename\", \"tamberlo.dll\"\$" "OriginalFilename \"tamberlo.dll\""
copyright=$(grep -m1 '^Copyright ' "$root/LICENSE" || true)
[[ -n "$copyright" ]] || fail "LICENSE has no Copyright line"
grep -qF "VALUE \"LegalCopyright\", \"$copyright\"" <<<"$resource" || fail "version resource: LegalCopyright \"$copyright\" missing or wrong"
description=$(sed -nE 's/.*VALUE "FileDescription", "(.*)"$/\1/p' <<<"$resource")
[[ $description == "$expected_description" ]] ||
  fail "version resource: the description is \"$description\", not \"$expected_description\""

# --- The size ---
size=$(stat -c %s "$dll")
section_sizes=$(while read -r name bytes; do printf '%s %d, ' "$name" "$((16#$bytes))"; done <<<"$sections")

echo "check_dll: $dll: $kind (for the package folder Plugins/$folder), $size bytes, $((size_budget - size)) left of the $size_budget, stripped"
echo "check_dll: sections (bytes of contents; the file rounds each up to 512): ${section_sizes%, }"
if (( size > size_budget )); then
  fail "SIZE OVER BUDGET: $size bytes, $((size - size_budget)) more than the $size_budget allowed"
fi

if (( failed )); then
  echo "check_dll: $dll: FAILED" >&2
  exit 1
fi
if [[ $machine == i386 ]]; then echo "check_dll: marked NO_SEH"; fi
echo "check_dll: writable sections: $writable (no writable code)"
echo "check_dll: exports: FloatOp at ordinal 1 (the only export)"
echo "check_dll: imports: $(tr '\n' ' ' <<<"$imports")"
echo "check_dll: no TLS directory, no .tls or .CRT section, no static constructors"
echo "check_dll: FloatOp's x87 and MXCSR instructions and calls: ${float_op_shape% }"
echo "check_dll: version $version, \"$description\", \"$copyright\""
echo "check_dll: within the size budget of $size_budget bytes"
