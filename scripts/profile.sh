#!/usr/bin/env bash
# Instruction counts of one benchmark's routine, per call, under callgrind.
#
#   scripts/profile.sh BUILD_DIR NAME [COUNT]
#   scripts/profile.sh build/native parse/script/ours 20000
#
# Runs the routine COUNT times and 0 times (same workload preparation) and
# prints (Ir(COUNT) - Ir(0)) / COUNT, then the functions and lines of the
# COUNT run by instruction count. The callgrind file stays in
# BUILD_DIR/callgrind/ for callgrind_annotate. Build with -g (for example
# CMAKE_BUILD_TYPE=RelWithDebInfo with -O3) to see source lines.
set -euo pipefail

build=$1
name=$2
count=${3:-20000}
program=$build/bench/tamberlo_bench
out=$build/callgrind
mkdir -p "$out"
file=$out/$(echo "$name" | tr '/' '_')

run() {  # count, output file; prints the total instruction count
  valgrind --tool=callgrind --callgrind-out-file="$2" "$program" \
    --profile="$name" --profile_count="$1" >/dev/null 2>&1
  callgrind_annotate "$2" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
}

total=$(run "$count" "$file.out")
base=$(run 0 "$file.base.out")
echo "$name: $(( (total - base) / count )) instructions per call ($count calls)"
callgrind_annotate --inclusive=yes "$file.out" | sed -n '/^Ir/,$p' | head -40
