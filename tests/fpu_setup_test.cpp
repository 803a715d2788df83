// What loading the module does to the x87 unit, and that FloatOp itself
// leaves the calling thread's control word and flags alone.
#include <gtest/gtest.h>

#include <string>

#include "fpu_setup_fixture.h"
#include "platform/x87_control.h"
#include "plugin/arithmetic.h"
#include "plugin/float_op.h"
#include "plugin/fpu_setup.h"
#include "string_stack_fixture.h"

#if defined(TAMBERLO_HAVE_X87)
namespace {

constexpr std::uint16_t kZeroDivideFlag = 0x0004;
constexpr std::uint16_t kPrecisionFlag = 0x0020;

// This program links FloatOp, so the module's static initialisation ran at
// start-up; the C runtime itself starts with 64-bit precision. (First in the
// file, so no other test has touched the word yet.)
TEST(FpuSetupTest, StartUpLeftThePrecisionAt53Bits) {
  EXPECT_EQ(x87::ReadControlWord() & x87::kPrecisionMask, x87::kPrecision53)
      << "control word 0x" << std::hex << x87::ReadControlWord();
}

TEST(FpuSetupTest, SetsOnlyThePrecisionAndClearsPendingFlags) {
  struct Case {
    std::uint16_t controlWord;
    const char* reason;
  } const cases[] = {
      {0x0F7F, "toward zero, 64-bit precision"},
      {0x037F, "nearest, 64-bit precision (a C runtime's default)"},
      {0x027F, "already 53-bit nearest"},
      {0x007F, "24-bit precision"},
      {0x047F, "round down, 24-bit precision"},
      {0x0B7F, "round up, 64-bit precision"},
      {0x1F7F, "infinity control bit set"},
      {0x0F7B, "zero-divide exception unmasked"},
  };
  for (const Case& c : cases) {
    ControlWordScope scope(c.controlWord);
    arithmetic::ApplyX87(arithmetic::Operation::Divide, 1.0, 3.0);  // the precision flag
    const bool zeroDivideMasked = (c.controlWord & kZeroDivideFlag) != 0;
    if (zeroDivideMasked) arithmetic::ApplyX87(arithmetic::Operation::Divide, 1.0, 0.0);
    ASSERT_NE(x87::ReadStatusWord() & x87::kExceptionFlags, 0) << c.reason << ": no flag raised to clear";
    SetUpFloatingPointUnit();
    const auto expected = static_cast<std::uint16_t>((c.controlWord & ~x87::kPrecisionMask) | x87::kPrecision53);
    EXPECT_EQ(x87::ReadControlWord(), expected) << c.reason << ": from 0x" << std::hex << c.controlWord;
    EXPECT_EQ(x87::ReadStatusWord() & x87::kExceptionFlags, 0) << c.reason << ": flags still pending";
  }
}

// FloatOp computes under the caller's word and never sets, restores or
// clears anything: 1 / 10 toward zero is the value just below 0.1, and the
// zero-divide flag of 1 / 0 stays raised.
TEST(FpuSetupTest, FloatOpRunsUnderTheCallersWordAndLeavesIt) {
  struct Case {
    std::uint16_t controlWord;
    const char* divisor;
    const char* expected;
    std::uint16_t flagRaised;
  } const cases[] = {
      {kMasked53Nearest, "10", "0.10000000000000001", kPrecisionFlag},
      {kMasked53TowardZero, "10", "9.9999999999999992e-002", kPrecisionFlag},
      {kMasked53Nearest, "0", "1.#INF", kZeroDivideFlag},
  };
  for (const Case& c : cases) {
    ControlWordScope scope(c.controlWord);
    EntryStack stack{"1", c.divisor, "17", "3"};
    FloatOp(nullptr, 1024, nullptr, stack.Slot());
    EXPECT_EQ(stack.Texts(), (std::vector<std::string>{c.expected})) << "control word 0x" << std::hex << c.controlWord;
    EXPECT_EQ(x87::ReadControlWord(), c.controlWord) << "FloatOp changed the control word";
    EXPECT_NE(x87::ReadStatusWord() & c.flagRaised, 0) << "FloatOp cleared the flag its operation raised";
  }
}

}  // namespace
#endif
