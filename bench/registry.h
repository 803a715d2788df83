// What each benchmark file registers, and which peers this build has.
//
// Benchmark names read "<group>/<workload>/<routine>" (parse, format) or
// "<group>/<size>/<routine>" (parse_length, format_digits); bench/report.py
// relies on that shape to put each of ours beside each peer.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One measured routine: the name its benchmarks end in, and the function.
template <typename Function>
struct NamedRoutine {
  const char* name;
  Function function;
};

void RegisterParseBenchmarks();
void RegisterFormatBenchmarks();
void RegisterFloatOpBenchmarks();

// Routines this build could not measure (a peer library not installed, or a
// routine of ours not yet in the tree), each with the reason.
std::vector<std::string> MissingRoutines();

// Checks, before any timing, that every parsing peer reads the workloads to
// the same values as strtod; a peer that disagrees would be timed doing
// something else. Returns the number of disagreements and reports each.
int CheckParsingPeersAgree();

}  // namespace bench
