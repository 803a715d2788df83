// ParseReal and ParseInt on hostile input, and under every floating-point
// setting of the calling thread:
// - texts that end right before an inaccessible page, so that reading one
//   byte past the terminator faults: every byte value, texts that stop in
//   the middle of an exponent, texts of a megabyte;
// - the same results under each rounding direction and x87 precision.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numtext/parse.h"
#include "platform/x87_control.h"

namespace {

// A copy of a text whose terminator is the last readable byte before a
// page that may not be touched.
class GuardedText {
 public:
  explicit GuardedText(const std::string& text) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (text.size() + 1 + page - 1) / page * page;
    void* mapping = mmap(nullptr, readable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    base_ = static_cast<char*>(mapping);
    if (mprotect(base_ + readable_, page, PROT_NONE) != 0) return;
    text_ = base_ + readable_ - text.size() - 1;
    std::memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~GuardedText() {
    if (base_ != nullptr) munmap(base_, readable_ + static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  const char* get() const { return text_; }

 private:
  char* base_ = nullptr;
  char* text_ = nullptr;
  std::size_t readable_ = 0;
};

std::uint64_t RealBits(const std::string& text) {
  GuardedText guarded(text);
  EXPECT_NE(guarded.get(), nullptr) << "could not set up the guard page";
  if (guarded.get() == nullptr) return 0;
  return std::bit_cast<std::uint64_t>(numtext::ParseReal(guarded.get()));
}

std::int32_t IntValue(const std::string& text) {
  GuardedText guarded(text);
  EXPECT_NE(guarded.get(), nullptr) << "could not set up the guard page";
  if (guarded.get() == nullptr) return 0;
  return numtext::ParseInt(guarded.get());
}

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Every byte value before "5": blanks are skipped, signs, digits and the
// point take part, every other byte (0x80 to 0xFF among them) gives zero.
TEST(ParseRobustness, EveryByteBeforeADigit) {
  for (int byte = 1; byte < 256; ++byte) {
    const std::string text = {static_cast<char>(byte), '5'};
    const bool blank = byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
    const bool digit = byte >= '0' && byte <= '9';
    double expectedReal = 0.0;
    std::int32_t expectedInt = 0;
    if (blank || byte == '+') expectedReal = 5.0, expectedInt = 5;
    if (byte == '-') expectedReal = -5.0, expectedInt = -5;
    if (byte == '.') expectedReal = 0.5;
    if (digit) expectedReal = (byte - '0') * 10 + 5, expectedInt = (byte - '0') * 10 + 5;
    EXPECT_EQ(RealBits(text), Bits(expectedReal)) << "ParseReal, byte 0x" << std::hex << byte;
    EXPECT_EQ(IntValue(text), expectedInt) << "ParseInt, byte 0x" << std::hex << byte;
    // The byte alone, and after a number.
    EXPECT_EQ(RealBits(std::string{static_cast<char>(byte)}), Bits(digit ? byte - '0' : 0.0)) << std::hex << byte;
    EXPECT_EQ(RealBits(std::string{'7', static_cast<char>(byte)}), Bits(digit ? 70 + byte - '0' : 7.0))
        << std::hex << byte;
  }
}

struct TruncatedCase {
  const char* text;
  double expected;
};

// Texts that end (at the guard page) in every state of the scan.
constexpr TruncatedCase kTruncatedCases[] = {
    {"", 0.0},     {"+", 0.0},       {"-", 0.0},   {".", 0.0},   {"-.", 0.0},   {"0", 0.0},
    {"00", 0.0},   {"7", 7.0},       {"7.", 7.0},  {"7.5", 7.5}, {"0.", 0.0},   {".5", 0.5},
    {"7e", 7.0},   {"7E+", 7.0},     {"7d-", 7.0}, {"7e0", 7.0}, {"7e00", 7.0}, {"7e+0", 7.0},
    {"7e1", 70.0}, {"7.5e-1", 0.75}, {"0e", 0.0},  {"0.e", 0.0}, {"7D", 7.0},   {"-7e-", -7.0},
};

TEST(ParseRobustness, TextsEndingInEveryScanState) {
  for (const TruncatedCase& c : kTruncatedCases) {
    EXPECT_EQ(RealBits(c.text), Bits(c.expected)) << '"' << c.text << '"';
  }
  for (const char* text : {"", "+", "-", "7", "-7", "+0"}) {
    EXPECT_EQ(IntValue(text), std::atoi(text)) << '"' << text << '"';
  }
}

struct LongCase {
  std::string text;
  double expected;
  const char* reason;
};

TEST(ParseRobustness, TextsOfAMegabyte) {
  const std::size_t kLength = std::size_t{1} << 20;
  const std::string zeros(kLength, '0');
  const LongCase cases[] = {
      {std::string(kLength, '9'), HUGE_VAL, "a million integer digits overflow"},
      {"0." + zeros + "1", 0.0, "a million fraction zeros underflow"},
      {zeros + "1.5", 1.5, "a million leading zeros are not counted"},
      {"1" + zeros + "e-1048576", HUGE_VAL, "the exponent saturates at 5201: the integer part wins"},
      {"1." + zeros + "9", 1.0, "fraction digits after the 25th are not read"},
      {"-" + std::string(kLength, ' '), 0.0, "a sign then blanks"},
      {std::string(kLength, ' ') + "-2", -2.0, "a megabyte of blanks"},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(RealBits(c.text), Bits(c.expected)) << c.reason;
  }
  EXPECT_EQ(IntValue(zeros + "42"), 42) << "a million leading zeros";
  EXPECT_EQ(IntValue(std::string(kLength, '9')), -1) << "10^n - 1 is -1 modulo 2^32 for n >= 32";
}

// ---------------------------------------------------------------------------
// The calling thread's floating-point settings.

std::vector<std::string> EnvironmentTexts() {
  std::vector<std::string> texts = {
      "0.1",
      "2.675",
      "1e23",
      "1.4e23",
      "9007199254740995",
      "8.1633640226452373893e37",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "2.2250738585072011e-308",
      "4.9e-324",
      "2.4703282292062327e-324",
      "-1e-400",
      "99999999999999999999999999",
      "-123.456e-7",
  };
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    char text[64];
    const std::uint64_t bits = random() & ~(std::uint64_t{1} << 62);  // exponent field below 0x400: no NaN
    std::snprintf(text, sizeof text, i % 2 ? "%.16e" : "%.25e",
                  std::bit_cast<double>(bits ^ (i % 3 ? 0 : std::uint64_t{1} << 62)));
    texts.emplace_back(text);
  }
  return texts;
}

TEST(ParseRobustness, SameBitsUnderEveryRoundingModeAndPrecision) {
#ifdef TAMBERLO_HAVE_X87
  std::printf("x87 control word 0x%04X, FLT_EVAL_METHOD %d, %zu-bit pointers\n", x87::ReadControlWord(),
              static_cast<int>(FLT_EVAL_METHOD), sizeof(void*) * 8);
#endif
  const std::vector<std::string> texts = EnvironmentTexts();
  std::vector<std::uint64_t> baseline;
  for (const std::string& text : texts) baseline.push_back(Bits(numtext::ParseReal(text.c_str())));

  const int savedRounding = std::fegetround();
  for (const int rounding : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
#ifdef TAMBERLO_HAVE_X87
    const std::uint16_t savedWord = x87::ReadControlWord();
    for (const std::uint16_t precision : {x87::kPrecision24, x87::kPrecision53, x87::kPrecision64}) {
#else
    for (const int precision : {0}) {
#endif
      ASSERT_EQ(std::fesetround(rounding), 0);
#ifdef TAMBERLO_HAVE_X87
      x87::WriteControlWord(static_cast<std::uint16_t>((x87::ReadControlWord() & ~x87::kPrecisionMask) | precision));
#endif
      std::vector<std::uint64_t> results;
      for (const std::string& text : texts) results.push_back(Bits(numtext::ParseReal(text.c_str())));
      const std::int32_t intResult = numtext::ParseInt("-2147483649");
#ifdef TAMBERLO_HAVE_X87
      x87::WriteControlWord(savedWord);
#endif
      std::fesetround(savedRounding);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(results[i], baseline[i])
            << '"' << texts[i] << "\" under rounding " << rounding << ", precision 0x" << std::hex << precision
            << ": got 0x" << results[i] << ", expected 0x" << baseline[i];
      }
      EXPECT_EQ(intResult, 2147483647);
    }
  }
}

}  // namespace
