// The benchmark program: our conversions and the whole call beside the
// standard library's and the best-known libraries' routines, in one run.
//
//   tamberlo_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// For instruction counts under callgrind, without the benchmark library's
// timing loop around the routine:
//
//   tamberlo_bench --profile=parse/script/ours --profile_count=100000
//
// runs one benchmark's routine that many times over its workload; the
// difference between two counts, divided by their difference, is the cost
// of one call.
// scripts/bench.sh builds it, runs it and turns its JSON into the table of
// ratios and the chart.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry.h"

namespace bench {

std::vector<std::string> MissingRoutines() {
  std::vector<std::string> missing;
#if !defined(__cpp_lib_to_chars)
  missing.push_back("from_chars, to_chars: this standard library has no floating-point charconv");
#endif
#if !TAMBERLO_BENCH_HAVE_FAST_FLOAT
  missing.push_back("fast_float: fast_float/fast_float.h not found");
#endif
#if !TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
  missing.push_back("double_conversion: library not found");
#endif
#if !TAMBERLO_BENCH_HAVE_FMT
  missing.push_back("fmt: library not found");
#endif
  return missing;
}

}  // namespace bench

namespace {

// Handles --profile=NAME [--profile_count=N]; returns -1 when not asked to.
int RunProfileIfAsked(int argc, char** argv) {
  std::string name;
  std::size_t count = 100000;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument.rfind("--profile=", 0) == 0) name = argument.substr(10);
    if (argument.rfind("--profile_count=", 0) == 0) count = std::strtoull(argv[i] + 16, nullptr, 10);
  }
  if (name.empty()) return -1;
  if (bench::ProfileParse(name, count) || bench::ProfileFormat(name, count) || bench::ProfileFloatOp(name, count) ||
      bench::ProfileMultiply(name, count)) {
    return 0;
  }
  std::fprintf(stderr, "bench: no benchmark named %s\n", name.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = RunProfileIfAsked(argc, argv); status >= 0) return status;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string missing;
  for (const std::string& routine : bench::MissingRoutines()) {
    std::fprintf(stderr, "bench: not measured: %s\n", routine.c_str());
    missing += (missing.empty() ? "" : "; ") + routine;
  }
  benchmark::AddCustomContext("not_measured", missing.empty() ? "none" : missing);
  // Which build ran, for bench/report.py's headings.
#if defined(__x86_64__)
  benchmark::AddCustomContext("target", "x86-64");
#elif defined(__i386__)
  benchmark::AddCustomContext("target", "32-bit x86");
#else
  benchmark::AddCustomContext("target", "other processor");
#endif
#if defined(__clang__)
  benchmark::AddCustomContext("compiler", "clang++ " __clang_version__);
#elif defined(__GNUC__)
  benchmark::AddCustomContext("compiler", "g++ " __VERSION__);
#endif

  bench::RegisterParseBenchmarks();
  bench::RegisterFormatBenchmarks();
  bench::RegisterFloatOpBenchmarks();
  bench::RegisterMultiplyBenchmarks();
  if (int disagreements = bench::CheckParsingPeersAgree(); disagreements != 0) {
    std::fprintf(stderr, "bench: %d peer readings differ from strtod; not timing\n", disagreements);
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
