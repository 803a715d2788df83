#!/usr/bin/env bash
# makensis takes far longer over long label names: the same 1,000 insertions
# of a macro with five labels, in 50 sections, compile in about 0.3 s with
# labels like a123 and in about 4 s with labels like
# _tamberlo_arithmetic_not_finite_a123 (measured on the project's build
# machine). Prints both times.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for prefix in a _tamberlo_arithmetic_not_finite_a; do
  {
    echo '!macro Five'
    echo '  !define /redef ID ${__COUNTER__}'
    for letter in b c d e f; do
      echo "  Goto ${prefix}${letter}\${ID}"
      echo "  ${prefix}${letter}\${ID}:"
    done
    echo '  !undef ID'
    echo '!macroend'
    echo 'Name "label names"'
    echo "OutFile \"$work/labels.exe\""
    echo 'RequestExecutionLevel user'
    for section in $(seq 50); do
      echo 'Section'
      for insertion in $(seq 20); do echo '  !insertmacro Five'; done
      echo 'SectionEnd'
    done
  } >"$work/labels.nsi"
  start=$(date +%s.%N)
  makensis -V1 "$work/labels.nsi"
  echo "labels like ${prefix}b123: $(echo "$(date +%s.%N) - $start" | bc) s"
done
