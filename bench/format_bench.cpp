// Binary64 to text with a given number of significant digits: FormatGeneral
// beside snprintf("%.*g"), std::to_chars (general, with precision), fmt's
// "{:.{}g}" and double-conversion's ToPrecision, on the same values in the
// same order. Every routine writes into a buffer of the same size.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "registry.h"
#include "workloads.h"

#include "numtext/format.h"
#if TAMBERLO_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif
#if TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
#include <double-conversion/double-to-string.h>
#endif

namespace bench {
namespace {

// Room for the longest text any routine writes here: 1016 digits in fixed
// notation from a peer, or our 1024-byte buffer.
constexpr std::size_t kBufferSize = 2048;

// Each routine returns the end of what it wrote (or the start, for those
// that report no length), which the timed loop consumes.
using FormatFunction = const char* (*)(double value, int digits, char* buffer);

const char* FormatWithSnprintf(double value, int digits, char* buffer) {
  return buffer + std::snprintf(buffer, kBufferSize, "%.*g", digits, value);
}

#if defined(__cpp_lib_to_chars)
const char* FormatWithToChars(double value, int digits, char* buffer) {
  return std::to_chars(buffer, buffer + kBufferSize - 1, value, std::chars_format::general, digits).ptr;
}
#endif

#if TAMBERLO_BENCH_HAVE_FMT
const char* FormatWithFmt(double value, int digits, char* buffer) {
  return fmt::format_to_n(buffer, kBufferSize - 1, "{:.{}g}", value, digits).out;
}
#endif

#if TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
// Set up like "%g": fixed notation down to 0.0001, exponent notation once
// the exponent reaches the precision, trailing fraction zeros removed.
const char* FormatWithDoubleConversion(double value, int digits, char* buffer) {
  static const double_conversion::DoubleToStringConverter converter(
      double_conversion::DoubleToStringConverter::EMIT_POSITIVE_EXPONENT_SIGN |
          double_conversion::DoubleToStringConverter::NO_TRAILING_ZERO,
      "inf", "nan", 'e', -4, 17, 4, 0);
  double_conversion::StringBuilder builder(buffer, static_cast<int>(kBufferSize));
  converter.ToPrecision(value, digits, &builder);
  int length = builder.position();
  builder.Finalize();
  return buffer + length;
}
// ToPrecision takes at most this many digits.
constexpr int kDoubleConversionMaxDigits = double_conversion::DoubleToStringConverter::kMaxPrecisionDigits;
#endif

const char* FormatWithOurs(double value, int digits, char* buffer) {
  return numtext::FormatGeneral(value, digits, buffer);
}

struct Routine {
  const char* name;
  FormatFunction format;
  int maxDigits;
};

constexpr Routine kRoutines[] = {
    {"ours", FormatWithOurs, numtext::kMaxFormatDigits},
    {"snprintf", FormatWithSnprintf, 1 << 30},
#if defined(__cpp_lib_to_chars)
    {"to_chars", FormatWithToChars, 1 << 30},
#endif
#if TAMBERLO_BENCH_HAVE_FMT
    {"fmt", FormatWithFmt, 1 << 30},
#endif
#if TAMBERLO_BENCH_HAVE_DOUBLE_CONVERSION
    {"double_conversion", FormatWithDoubleConversion, kDoubleConversionMaxDigits},
#endif
};

void TimeFormat(benchmark::State& state, const std::vector<double>& values, int digits, FormatFunction format) {
  char buffer[kBufferSize];
  std::size_t i = 0;
  for (auto _ : state) {
    const char* end = format(values[i], digits, buffer);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();  // the text itself counts as used
    i = (i + 1) & (kWorkloadSize - 1);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One benchmark's inputs: the values and the precision, under a name
// prefix "<group>/<workload>".
struct FormatWorkload {
  std::string name;
  const std::vector<double>* values;
  int digits;
};

const std::vector<FormatWorkload>& Workloads() {
  static const std::vector<double> bitPatterns = RandomBitPatternValues();
  static const std::vector<double> decades = DecadeValues();
  static const std::vector<FormatWorkload> workloads = [] {
    std::vector<FormatWorkload> all;
    for (int digits : {6, 17}) {
      all.push_back({"format/bits_" + std::to_string(digits), &bitPatterns, digits});
      all.push_back({"format/decades_" + std::to_string(digits), &decades, digits});
    }
    for (int digits : {1, 17, 100, 309, 1016}) {
      all.push_back({"format_digits/" + std::to_string(digits), &decades, digits});
    }
    return all;
  }();
  return workloads;
}

// A routine runs the workloads whose precision it takes.
bool TakesPrecision(const FormatWorkload& workload, const Routine& routine) {
  return workload.digits <= routine.maxDigits;
}

}  // namespace

void RegisterFormatBenchmarks() {
  RegisterBenchmarks(
      Workloads(), kRoutines,
      [](benchmark::State& state, const FormatWorkload& workload, const Routine& routine) {
    TimeFormat(state, *workload.values, workload.digits, routine.format);
      },
      TakesPrecision);
}

bool ProfileFormat(const std::string& name, std::size_t count) {
  return FindBenchmark(
      name, Workloads(), kRoutines,
      [count](const FormatWorkload& workload, const Routine& routine) {
    char buffer[kBufferSize];
    for (std::size_t n = 0; n < count; ++n) {
      const char* end = routine.format((*workload.values)[n & (kWorkloadSize - 1)], workload.digits, buffer);
      benchmark::DoNotOptimize(end);
      benchmark::ClobberMemory();
    }
      },
      TakesPrecision);
}

}  // namespace bench
