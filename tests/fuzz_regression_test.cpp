// Replays every fuzz corpus input of the single-byte module through the
// fuzzers' own property checks (wide_fuzz_regression_test.cpp does the same
// for the UTF-16 FloatOp): the seeds built from the edge cases of the syntax,
// the result format and the float operation, and every input a fuzzer has
// ever found failing (fuzz/corpus/<target>/regression-*). Also shows that the result-text
// recogniser the format and float-operation properties rely on rejects the
// faults it is there to catch.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "corpus_replay.h"
#include "fuzz/differential_properties.h"
#include "fuzz/float_op_properties.h"
#include "fuzz/format_properties.h"
#include "fuzz/parse_properties.h"
#include "fuzz/result_text.h"

namespace {

constexpr FuzzTarget kTargets[] = {
    {"parse", fuzzcheck::CheckParse},
    {"format", fuzzcheck::CheckFormat},
    {"float_op", fuzzcheck::CheckFloatOp},
    {"differential", fuzzcheck::CheckDifferential},
};

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, ::testing::ValuesIn(kTargets), TargetName);

// ---------------------------------------------------------------- the recogniser

struct ResultTextCase {
  double value;
  std::int32_t digits;
  const char* text;
  const char* reason;
};

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

const double kInfinity = std::numeric_limits<double>::infinity();

// Texts of the module's result format: each must pass.
const ResultTextCase kWellFormed[] = {
    {3, 6, "3.", "point kept without fraction digits"},
    {100000, 6, "100000", "pointPosition equal to digits: no point"},
    {1000000, 6, "1.e+006", "pointPosition above digits: exponent"},
    {999999.5, 6, "1000000", "carry after the notation was chosen"},
    {99999.97, 6, "100000.", "carry in fixed notation, point kept"},
    {0.099999, 2, "1.e-001", "carry keeps exponent notation"},
    {0.96, 1, "1.", "carry from 0. into a new digit"},
    {9.7, 1, "10", "carry at one digit"},
    {12345, 1, "1e+004", "one digit: no point in exponent notation"},
    {-0.000123456, 3, "-1.23e-004", "negative exponent notation"},
    {4.9406564584124654e-324, 6, "4.94066e-324", "smallest subnormal"},
    {1152921504606846976.0, 20, "1152921504606847000.", "integer zeros after the 17th digit"},
    {1e23, 23, "99999999999999992000000", "23 integer digits"},
    {0.1, 17, "0.10000000000000001", "all 17 digits"},
    {-0.0, 6, "0.", "no sign for negative zero"},
    {-kInfinity, 1, "-1.#INF", "whole text at every precision"},
    {FromBits(0xFFF8000000000000), 2, "-1.#IND", "default NaN"},
    {FromBits(0x7FF0000000000001), 6, "1.#QNAN", "signalling NaN made quiet"},
};

// Near misses: each must be rejected.
const ResultTextCase kMalformed[] = {
    {3, 6, "3", "point missing"},
    {3, 6, "3.0", "trailing fraction zero kept"},
    {3, 6, "4.", "wrong value"},
    {1.5, 1, "2.", "point at one digit in fixed notation"},
    {1000000, 6, "1000000", "fixed notation for 10^digits"},
    {1000000, 6, "1.e+6", "exponent with one digit"},
    {1000000, 6, "1e+006", "point missing in exponent notation at six digits"},
    {12345, 1, "1.e+004", "point at one digit in exponent notation"},
    {0.05, 6, "0.05", "fixed notation below 0.1"},
    {0.5, 6, "5.e-001", "exponent notation at or above 0.1"},
    {123.456, 6, "1.23456e+002", "exponent notation inside the fixed range"},
    {0.1, 17, "0.1", "17 digits asked, fewer given"},
    {1.0 / 3, 20, "0.333333333333333314829616256247", "digits past the 17th"},
    {-0.0, 6, "-0.", "sign on negative zero"},
    {-3, 6, "3.", "sign dropped"},
    {kInfinity, 3, "1.#J", "cut infinity text"},
    {FromBits(0x7FF8000000000000), 6, "-1.#IND", "quiet NaN with the sign clear is not the default NaN"},
    {5, 3, "5. ", "trailing byte"},
    {5, 3, "05.", "leading zero"},
};

TEST(ResultTextRecogniser, AcceptsTheResultFormat) {
  for (const ResultTextCase& c : kWellFormed) {
    fuzzcheck::Report report;
    EXPECT_TRUE(fuzzcheck::CheckResultText(c.text, c.value, c.digits, "case", report))
        << c.reason << ": \"" << c.text << "\" for 0x" << std::hex << fuzzcheck::BitsOf(c.value) << "\n"
        << report.text;
  }
}

TEST(ResultTextRecogniser, RejectsNearMisses) {
  for (const ResultTextCase& c : kMalformed) {
    fuzzcheck::Report report;
    EXPECT_FALSE(fuzzcheck::CheckResultText(c.text, c.value, c.digits, "case", report))
        << c.reason << ": \"" << c.text << "\" for 0x" << std::hex << fuzzcheck::BitsOf(c.value) << " was accepted";
  }
}

}  // namespace
