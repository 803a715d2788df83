// Text to binary64: ParseReal beside strtod, std::from_chars, fast_float and
// double-conversion, on the same texts in the same order.
//
// strtod and ParseReal find the end of the text themselves; the range-based
// peers are handed each text's length, measured before timing, which can only
// flatter them. strlen_fast_float shows what measuring it costs.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "registry.h"
#include "workloads.h"

#include "numtext/parse.h"
#if TAMBERLO_BENCH_HAVE_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif
#if TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
#include <double-conversion/string-to-double.h>
#endif

namespace bench {
namespace {

// Gives each parser one shared signature, lists them in a table and pairs them with text sets that
// are built once. The same pairs feed three users: the timed benchmarks, the profiling run chosen
// by name, and the check of each peer against strtod. The program registers the benchmarks first,
// then runs the check, and times nothing if a reading differs. Registered benchmarks keep
// references to their workload and routine, so both live in static storage.
double ParseWithStrtod(const char* text, std::size_t) { return std::strtod(text, nullptr); }

#if defined(__cpp_lib_to_chars)
double ParseWithFromChars(const char* text, std::size_t length) {
  double value = 0;
  // The error code is dropped: on failure from_chars leaves value alone, so the 0 set above is
  // returned.
  std::from_chars(text, text + length, value);
  return value;
}
#endif

#if TAMBERLO_BENCH_HAVE_FAST_FLOAT
double ParseWithFastFloat(const char* text, std::size_t length) {
  double value = 0;
  fast_float::from_chars(text, text + length, value);
  return value;
}

// fast_float as this module would have to call it: the engine's texts end
// in a NUL, so their length must be found first.
double ParseWithStrlenAndFastFloat(const char* text, std::size_t) {
  double value = 0;
  fast_float::from_chars(text, text + std::strlen(text), value);
  return value;
}
#endif

#if TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
// The converter is built on the first call and reused, so later calls pay only for the static's
// guard. An empty text reads as 0.0 and one that starts with no number as NaN.
double ParseWithDoubleConversion(const char* text, std::size_t length) {
  // Leading blanks and trailing text allowed, as the engine's texts need.
  static const double_conversion::StringToDoubleConverter converter(
      double_conversion::StringToDoubleConverter::ALLOW_LEADING_SPACES |
          double_conversion::StringToDoubleConverter::ALLOW_TRAILING_JUNK,
      0.0, std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
  int processed = 0;
  return converter.StringToDouble(text, static_cast<int>(length), &processed);
}
#endif

double ParseWithOurs(const char* text, std::size_t) { return numtext::ParseReal(text); }

using ParseFunction = double (*)(const char* text, std::size_t length);

constexpr NamedRoutine<ParseFunction> kRoutines[] = {
    {"ours", ParseWithOurs},
    {"strtod", ParseWithStrtod},
#if defined(__cpp_lib_to_chars)
    {"from_chars", ParseWithFromChars},
#endif
#if TAMBERLO_BENCH_HAVE_FAST_FLOAT
    {"fast_float", ParseWithFastFloat},
    {"strlen_fast_float", ParseWithStrlenAndFastFloat},
#endif
#if TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
    {"double_conversion", ParseWithDoubleConversion},
#endif
};

void TimeParse(benchmark::State& state, const TextSet& texts, ParseFunction parse) {
  std::size_t bytes = 0;
  // Summed before the timed loop, so the average length reported below adds nothing to the
  // measurement.
  for (std::size_t i = 0; i < texts.size(); ++i) bytes += texts.length(i);
  std::size_t i = 0;
  for (auto _ : state) {
    double value = parse(texts.text(i), texts.length(i));
    benchmark::DoNotOptimize(value);
    // The mask wraps the index without a division, which needs kWorkloadSize to be a power of two:
    // with 4096 texts, 4095 + 1 masks to 0.
    i = (i + 1) & (kWorkloadSize - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["bytes_per_text"] = static_cast<double>(bytes) / static_cast<double>(texts.size());
}

struct ParseWorkload {
  std::string name;
  TextSet texts;
};

// Built on the first call and unchanged afterwards, so references to its elements stay valid while
// benchmarks run.
const std::vector<ParseWorkload>& Workloads() {
  static const std::vector<ParseWorkload> workloads = [] {
    std::vector<ParseWorkload> all;
    all.push_back({"parse/script", ScriptTexts()});
    all.push_back({"parse/digits17", SeventeenDigitTexts()});
    for (std::size_t length : {5, 25, 100, 1000}) {
      // With the routine's name added, length 25 gives "parse_length/25/ours".
      all.push_back({"parse_length/" + std::to_string(length), TextsOfLength(length)});
    }
    return all;
  }();
  return workloads;
}

}  // namespace

void RegisterParseBenchmarks() {
  RegisterBenchmarks(
      Workloads(), kRoutines,
      [](benchmark::State& state, const ParseWorkload& workload, const NamedRoutine<ParseFunction>& routine) {
    TimeParse(state, workload.texts, routine.function);
      });
}

// Texts repeat once count passes the workload size: with 4096 texts, n = 5000 reads text 904. A
// count of 0 still returns true if the name matches.
bool ProfileParse(const std::string& name, std::size_t count) {
  return FindBenchmark(name, Workloads(), kRoutines,
                       [count](const ParseWorkload& workload, const NamedRoutine<ParseFunction>& routine) {
    for (std::size_t n = 0; n < count; ++n) {
      std::size_t i = n & (kWorkloadSize - 1);
      double value = routine.function(workload.texts.text(i), workload.texts.length(i));
      benchmark::DoNotOptimize(value);
    }
  });
}

int CheckParsingPeersAgree() {
  int disagreements = 0;
  for (const ParseWorkload& workload : Workloads()) {
    for (const auto& routine : kRoutines) {
      if (std::strcmp(routine.name, "ours") == 0) continue;  // ours rounds by its own rules
      for (std::size_t i = 0; i < workload.texts.size(); ++i) {
        const char* text = workload.texts.text(i);
        double expected = std::strtod(text, nullptr);
        double got = routine.function(text, workload.texts.length(i));
        // Comparing bytes rather than using == tells -0.0 from 0.0 and lets identical NaNs match.
        if (std::memcmp(&expected, &got, sizeof got) != 0) {
          // Every difference is counted but only the first ten are printed, so 12 differences give
          // ten lines and a result of 12. %a shows the exact value, so a last-bit difference is
          // visible.
          if (++disagreements <= 10) {
            std::fprintf(stderr, "bench: %s reads \"%.60s\" as %a, strtod as %a\n", routine.name, text, got,
                         expected);
          }
        }
      }
    }
  }
  return disagreements;
}

}  // namespace bench
