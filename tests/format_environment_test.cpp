// The result text does not depend on the calling thread's floating-point
// settings: every rounding mode, every x87 precision control setting, and
// (on x86-64) flush-to-zero with denormals-are-zero give the same texts.

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "format_value_sets.h"
#include "fp_environment_fields.h"
#include "numtext/format.h"
#include "platform/x87_control.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

using value_sets::ToBits;

// A value and precision with the reference text that later runs are compared against.
struct Sample {
  double value;
  std::int32_t digits;
  std::string text;  // under the default settings
};

// Returns a string, so the text is copied out before the local buffer goes away.
std::string Format(double value, std::int32_t digits) {
  char buffer[numtext::kFormatBufferSize];
  return numtext::FormatGeneral(value, digits, buffer);
}

// Prints the settings the run started with, for the log.
void ReportStartingSettings() {
  // Several tests build samples, but the settings are printed once per run.
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::cout << "FLT_EVAL_METHOD " << FLT_EVAL_METHOD << ", pointer bits " << 8 * sizeof(void*);
#if defined(TAMBERLO_HAVE_X87)
  std::cout << ", x87 control word 0x" << std::hex << x87::ReadControlWord() << std::dec;
#endif
  std::cout << "\n";
}

// Must be called before a test changes any setting, because the texts made here are the reference.
// The tests therefore show that the texts agree across settings, not that they are right.
std::vector<Sample> DefaultSamples() {
  ReportStartingSettings();
  // The fixed seeds give the same values on every run, so a reported difference can be repeated.
  std::vector<double> values = value_sets::RandomFinite(4000, 0x5EED0030);
  // Halfway points and their neighbours are where a changed rounding direction would most easily
  // alter a digit.
  for (const double value : value_sets::WithNeighbours(value_sets::ExactHalfwayPoints(20, 0x5EED0031))) {
    values.push_back(value);
  }
  for (const double value : value_sets::Extremes()) values.push_back(value);
  const std::int32_t precisions[] = {1, 6, 16, 17, 18, 309, 1016};
  std::vector<Sample> samples;
  for (const double value : values) {
    for (const std::int32_t digits : precisions) samples.push_back(Sample{value, digits, Format(value, digits)});
  }
  return samples;
}

// Formats every sample again under the current settings; returns the first
// difference, or an empty string.
std::string FirstDifference(const std::vector<Sample>& samples) {
  // Returns a message instead of failing at once, so the caller can restore the settings before
  // any test macro runs.
  for (const Sample& sample : samples) {
    const std::string text = Format(sample.value, sample.digits);
    if (text != sample.text) {
      std::ostringstream message;
      message << "bits 0x" << std::hex << ToBits(sample.value) << std::dec << ", digits " << sample.digits << ": \""
              << text << "\", by default \"" << sample.text << "\"";
      return message.str();
    }
  }
  return {};
}

TEST(FormatEnvironment, RoundingModes) {
  const std::vector<Sample> samples = DefaultSamples();
  const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const char* names[] = {"to nearest", "upward", "downward", "toward zero"};
  for (int index = 0; index < 4; ++index) {
    ASSERT_EQ(std::fesetround(modes[index]), 0);
    const std::string difference = FirstDifference(samples);
    // Restored before the check, so that the reporting and the next pass start from the default
    // mode.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(difference, "") << "rounding " << names[index];
  }
}

#if defined(TAMBERLO_HAVE_X87)
TEST(FormatEnvironment, X87PrecisionAndRounding) {
  const std::vector<Sample> samples = DefaultSamples();
  const std::uint16_t saved = x87::ReadControlWord();
  using namespace fp_fields;
  const std::uint16_t precisions[] = {kX87Precision24, kX87Precision53, kX87Precision64};
  for (const std::uint16_t precision : precisions) {
    for (const RoundingMode rounding : {kToNearest, kDown, kUp, kTowardZero}) {
      // Only the precision and rounding fields are replaced; the other bits, such as the exception
      // masks, stay as the thread had them. Three precisions and four roundings make twelve
      // settings.
      const std::uint16_t word = static_cast<std::uint16_t>((saved & ~(kX87PrecisionControl | kX87RoundingControl)) |
                                                            precision | X87Rounding(rounding));
      x87::WriteControlWord(word);
      const std::string difference = FirstDifference(samples);
      // The saved word goes back after each setting, before the check, so no later code runs with
      // reduced precision.
      x87::WriteControlWord(saved);
      EXPECT_EQ(difference, "") << "x87 control word 0x" << std::hex << word;
    }
  }
}
#endif

#if defined(__SSE2__)
TEST(FormatEnvironment, FlushToZeroAndDenormalsAreZero) {
  const std::vector<Sample> samples = DefaultSamples();
  const unsigned int saved = _mm_getcsr();
  // With DAZ, SSE arithmetic takes a subnormal operand as zero, so a formatter that computed with
  // the smallest subnormal that way would print "0." instead of its digits.
  _mm_setcsr(saved | 1u << 15 | 1u << 6);  // MXCSR bit 15 flush to zero (FTZ), bit 6 denormals are zero (DAZ)
  const std::string difference = FirstDifference(samples);
  _mm_setcsr(saved);
  EXPECT_EQ(difference, "");
}
#endif

}  // namespace
