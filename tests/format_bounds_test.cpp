// FormatGeneral writes nothing past digits + 8 bytes (digits after the
// precision is clamped to 1 .. 1016), and the text always ends inside that.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "numtext/format.h"

namespace {

constexpr unsigned char kCanary = 0xA5;
constexpr std::size_t kGuard = 64;  // bytes after the 1024 checked as well

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

std::int32_t Clamped(std::int32_t digits) {
  return digits < 1 ? 1 : (digits > numtext::kMaxFormatDigits ? numtext::kMaxFormatDigits : digits);
}

TEST(FormatBounds, NothingWrittenPastDigitsPlusEight) {
  const double values[] = {
      FromBits(1),                   // smallest subnormal
      -FromBits(1),                  // negative, exponent notation
      FromBits(0x000FFFFFFFFFFFFF),  // largest subnormal
      FromBits(0x7FEFFFFFFFFFFFFF),  // largest finite
      -FromBits(0x7FEFFFFFFFFFFFFF),
      -9.999999999999999e-300,  // negative, carries into a new digit
      -0.9999999999999999,      // carries in fixed notation from point position 0
      9.999999999999999e22,     // carries at 17 digits and below
      -99999999999999999999.0,
      -0.09999999999999999,  // carries below 0.1, stays in exponent notation
      -0.0,
      FromBits(0xFFF0000000000000),  // -1.#INF
      FromBits(0xFFF0000000000001),  // -1.#QNAN: the longest text at digits 1
      FromBits(0xFFF8000000000000),  // -1.#IND
  };
  const std::int32_t precisions[] = {INT32_MIN, -1,  0,   1,   2,    5,    6,    16,       17,
                                     18,        308, 309, 310, 1015, 1016, 1017, INT32_MAX};
  unsigned char storage[numtext::kFormatBufferSize + kGuard];
  char* const buffer = reinterpret_cast<char*>(storage);
  for (const double value : values) {
    for (const std::int32_t digits : precisions) {
      std::memset(storage, kCanary, sizeof storage);
      numtext::FormatGeneral(value, digits, buffer);
      const std::size_t bound = static_cast<std::size_t>(Clamped(digits)) + 8;
      ASSERT_LE(bound, numtext::kFormatBufferSize);
      ASSERT_LT(std::strlen(buffer), bound)
          << "bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec << ", digits " << digits;
      for (std::size_t index = bound; index < sizeof storage; ++index) {
        ASSERT_EQ(storage[index], kCanary)
            << "byte " << index << " written; bits 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec
            << ", digits " << digits << ", text \"" << buffer << "\"";
      }
    }
  }
}

// The longest text there is: a negative value in exponent notation at 1016
// digits fills all 1024 bytes.
TEST(FormatBounds, NegativeExponentTextAt1016FillsTheBuffer) {
  char buffer[numtext::kFormatBufferSize];
  std::memset(buffer, 'x', sizeof buffer);
  // The full text ("-", a digit, ".", 1015 digits, "e-324") is written
  // first, its terminator in the last byte; then the zeros are removed and
  // the exponent field moves up, leaving the bytes behind it as they were.
  numtext::FormatGeneral(-FromBits(1), 1016, buffer);
  EXPECT_STREQ(buffer, "-4.9406564584124654e-324");
  EXPECT_EQ(buffer[numtext::kFormatBufferSize - 1], '\0');
  EXPECT_EQ(buffer[numtext::kFormatBufferSize - 2], '4');
}

}  // namespace
