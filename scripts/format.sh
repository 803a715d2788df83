#!/usr/bin/env bash
# Lays out the C++ sources (*.cpp, *.h) with clang-format by .clang-format at
# the root, in place; with --check, changes nothing, lists each file whose
# layout differs (with the number of lines that would change) and fails if
# there is one. The files are those git knows of, tracked or not ignored;
# outside a git checkout, those under the source folders. build/ and dist/
# hold no sources of ours; tests/data and fuzz/corpus hold no C++ files.
#
#   scripts/format.sh [--check]
#
# Environment: CLANG_FORMAT (the program; default clang-format, Debian's
# clang-format 14, which scripts/install-deps.sh installs: other versions lay
# out some lines otherwise).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
clang_format=${CLANG_FORMAT:-clang-format}
check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(find bench fuzz host numtext platform plugin tests -name '*.cpp' -o -name '*.h' | sort)
fi
# Deleted but still tracked files are left out.
present=()
for file in "${files[@]}"; do [[ -f $file ]] && present+=("$file"); done
echo "format: $("$clang_format" --version | head -1), ${#present[@]} files"

if ! $check; then
  "$clang_format" -i --style=file "${present[@]}"
  echo "format: done"
  exit 0
fi

scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
unformatted=0
lines=0
for file in "${present[@]}"; do
  "$clang_format" --style=file "$file" >"$scratch"
  if ! cmp -s "$file" "$scratch"; then
    changed=$(diff "$file" "$scratch" | grep -c '^>' || true)
    echo "format: not laid out as .clang-format says: $file ($changed lines)"
    unformatted=$((unformatted + 1))
    lines=$((lines + changed))
  fi
done
if (( unformatted > 0 )); then
  echo "format: $unformatted of ${#present[@]} files differ ($lines lines); scripts/format.sh lays them out" >&2
  exit 1
fi
echo "format: every file is laid out as .clang-format says"
