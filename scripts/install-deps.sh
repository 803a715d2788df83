#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the fuzzers and the
# benchmarks use, skipping those already present. Needs root (apt-get).
set -euo pipefail

need_native=(cmake ninja-build make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
             libbenchmark-dev valgrind python3)
# The layout check of the sources (the native preset's test `layout`).
need_format=(clang-format)
# The native tests (and the benchmark program, which is built there too)
# built as 32-bit x86 as well (g++ -m32, build/native32).
need_native32=(g++-multilib libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386)
# googletest: the GoogleTest sources the Windows test program is built from.
need_cross=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest)
need_wine=(wine wine64 wine32:i386)
# The engine itself (makensis, natively): the header's limits test and its benchmark.
need_engine=(nsis)
# The benchmark's peers, for x86-64 and for 32-bit x86 (fast_float is
# header-only), and gnuplot for the chart.
need_bench=(libfast-float-dev libdouble-conversion-dev libfmt-dev gnuplot-nox
            libdouble-conversion-dev:i386 libfmt-dev:i386)

want=("${need_native[@]}" "${need_format[@]}" "${need_native32[@]}" "${need_cross[@]}" "${need_wine[@]}"
      "${need_engine[@]}")
if [[ "${1:-}" == "--with-bench" ]]; then want+=("${need_bench[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "install-deps: every package is already installed"
  exit 0
fi

echo "install-deps: missing packages: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: not root, cannot run apt-get; install the packages above by hand" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: enabling the i386 architecture (32-bit Wine and libraries)"
    dpkg --add-architecture i386
  fi
fi
echo "install-deps: apt-get update"
apt-get update -qq
echo "install-deps: apt-get install ${missing[*]}"
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
