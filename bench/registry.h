// What each benchmark file registers, and which peers this build has.
//
// Benchmark names read "<group>/<workload>/<routine>" (parse, format) or
// "<group>/<size>/<routine>" (parse_length, format_digits), and
// "multiply/random/<routine>" for the 80-bit product's forms; bench/report.py
// relies on that shape to put each of ours beside each peer.
#pragma once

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
