// What each benchmark file registers, and which peers this build has.
//
// Benchmark names read "<group>/<workload>/<routine>" (parse, format) or
// "<group>/<size>/<routine>" (parse_length, format_digits), and
// "multiply/random/<routine>" for the 80-bit product's forms; bench/report.py
// relies on that shape to put each of ours beside each peer.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// One measured routine: the name its benchmarks end in, and the function.
template <typename Function>
struct NamedRoutine {
  const char* name;
  Function function;
};

// Every pair of a workload and a routine that can run it.
struct EveryPair {
  template <typename Workload, typename Routine>
  bool operator()(const Workload&, const Routine&) const {
    return true;
  }
};

// The benchmarks of one file are its workloads (each with a `name`, the
// benchmark name's "<group>/<workload>") timed with each of its routines
// (each with a `name`), but for the pairs `runs` leaves out: one benchmark
// "<workload>/<routine>" per pair, registered workload by workload.
// Both sequences must outlive the program's benchmarks (static storage).
template <typename Workloads, typename Routines, typename Visit, typename Runs>
bool ForEachBenchmark(const Workloads& workloads, const Routines& routines, Runs runs, Visit visit) {
  for (const auto& workload : workloads) {
    for (const auto& routine : routines) {
      if (!runs(workload, routine)) continue;
      if (visit(std::string(workload.name) + "/" + routine.name, workload, routine)) return true;
    }
  }
  return false;
}

// Registers each benchmark; it runs time(state, workload, routine).
template <typename Workloads, typename Routines, typename Time, typename Runs = EveryPair>
void RegisterBenchmarks(const Workloads& workloads, const Routines& routines, Time time, Runs runs = {}) {
  ForEachBenchmark(workloads, routines, runs,
                   [time](const std::string& name, const auto& workload, const auto& routine) {
    benchmark::RegisterBenchmark(
        name.c_str(), [time, &workload, &routine](benchmark::State& state) { time(state, workload, routine); });
    return false;
  });
}

// For --profile: finds the benchmark called `name` and calls
// repeat(workload, routine); false when no benchmark has that name.
template <typename Workloads, typename Routines, typename Repeat, typename Runs = EveryPair>
bool FindBenchmark(const std::string& name, const Workloads& workloads, const Routines& routines, Repeat repeat,
                   Runs runs = {}) {
  return ForEachBenchmark(workloads, routines, runs,
                          [&](const std::string& candidate, const auto& workload, const auto& routine) {
    if (candidate != name) return false;
    repeat(workload, routine);
    return true;
  });
}

void RegisterParseBenchmarks();
void RegisterFormatBenchmarks();
void RegisterFloatOpBenchmarks();
void RegisterMultiplyBenchmarks();

// For profiling under callgrind, outside the benchmark library: runs the
// routine of the benchmark called `name` ("parse/script/ours") `count`
// times over its workload. Returns false when no benchmark has that name.
// Comparing the instruction counts of two runs with different counts gives
// the cost of one call.
bool ProfileParse(const std::string& name, std::size_t count);
bool ProfileFormat(const std::string& name, std::size_t count);
bool ProfileFloatOp(const std::string& name, std::size_t count);
bool ProfileMultiply(const std::string& name, std::size_t count);

// Routines this build could not measure (a peer library not installed, or a
// routine of ours not yet in the tree), each with the reason.
std::vector<std::string> MissingRoutines();

// Checks, before any timing, that every parsing peer reads the workloads to
// the same values as strtod; a peer that disagrees would be timed doing
// something else. Returns the number of disagreements and reports each.
int CheckParsingPeersAgree();

}  // namespace bench
