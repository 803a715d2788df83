// What loading the module and each FloatOp call do to the x87 unit: the
// load sets the loading thread's precision; a call computes in its own
// environment and leaves the caller's as it was, on every thread at once.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "call_environment_cases.h"
#include "x87_control_word_scope.h"
#include "numtext/format.h"
#include "numtext/parse.h"
#include "platform/x87_control.h"
#include "plugin/arithmetic.h"
#include "plugin/float_op.h"
#include "plugin/call_x87_environment.h"
#include "string_stack_fixture.h"

#if defined(TAMBERLO_HAVE_X87)
namespace {

constexpr std::uint16_t kZeroDivideFlag = 0x0004;

// This program links FloatOp, so the module's static initialisation ran at
// start-up; the C runtime itself starts with 64-bit precision. (First in the
// file, so no other test has touched the word yet.)
TEST(LoadTimeX87Test, StartUpLeftThePrecisionAt53Bits) {
  EXPECT_EQ(x87::ReadControlWord() & x87::kPrecisionMask, x87::kPrecision53)
      << "control word 0x" << std::hex << x87::ReadControlWord();
}

TEST(LoadTimeX87Test, SetsOnlyThePrecisionAndClearsPendingFlags) {
  struct Case {
    std::uint16_t controlWord;
    const char* reason;
  } const cases[] = {
      {0x0F7F, "toward zero, 64-bit precision"}, {0x037F, "nearest, 64-bit precision (a C runtime's default)"},
      {0x027F, "already 53-bit nearest"},        {0x007F, "24-bit precision"},
      {0x047F, "round down, 24-bit precision"},  {0x0B7F, "round up, 64-bit precision"},
      {0x1F7F, "infinity control bit set"},      {0x0F7B, "zero-divide exception unmasked"},
  };
  for (const Case& c : cases) {
    ControlWordScope scope(c.controlWord);
    arithmetic::ApplyX87(arithmetic::Operation::Divide, 1.0, 3.0);  // the precision flag
    const bool zeroDivideMasked = (c.controlWord & kZeroDivideFlag) != 0;
    if (zeroDivideMasked) arithmetic::ApplyX87(arithmetic::Operation::Divide, 1.0, 0.0);
    ASSERT_NE(x87::ReadStatusWord() & x87::kExceptionFlags, 0) << c.reason << ": no flag raised to clear";
    SetUpX87OnLoad();
    const auto expected = static_cast<std::uint16_t>((c.controlWord & ~x87::kPrecisionMask) | x87::kPrecision53);
    EXPECT_EQ(x87::ReadControlWord(), expected) << c.reason << ": from 0x" << std::hex << c.controlWord;
    EXPECT_EQ(x87::ReadStatusWord() & x87::kExceptionFlags, 0) << c.reason << ": flags still pending";
  }
}

// ---- A call's own environment ------------------------------------------------

}  // namespace

namespace call_environment {

std::ostream& operator<<(std::ostream& out, const CallOutcome<std::string>& outcome) {
  return out << "\"" << outcome.text << "\", control word 0x" << std::hex << outcome.controlWord << ", flags 0x"
             << outcome.flags << std::dec;
}

}  // namespace call_environment

namespace {

using namespace call_environment;
using Outcome = CallOutcome<std::string>;

// The top text and the x87 state after FloatOp ran on `stack`. The flags
// are read first: a trap that a wrong environment left pending would fire
// at the next waiting x87 instruction.
Outcome CallOnStack(EntryStack& stack, const char* const (&texts)[4]) {
  stack.PushAll({texts[0], texts[1], texts[2], texts[3]});
  FloatOp(nullptr, 1024, nullptr, stack.Slot());
  const auto flags = static_cast<std::uint16_t>(x87::ReadStatusWord() & x87::kExceptionFlags);
  Outcome outcome{{}, x87::ReadControlWord(), flags};
  StackEntry* const result = stack.Top();
  if (result == nullptr) return outcome;
  outcome.text = result->text;
  stack.Slot()[0] = result->next;
  winapi::GlobalFree(result);
  return outcome;
}

// One call under the caller's word with `pending` raised before it, the
// test's own word put back after it.
Outcome CallUnder(std::uint16_t word, std::uint16_t pending, const char* const (&texts)[4]) {
  EntryStack stack;
  ControlWordScope scope(word);
  RaiseFlags(pending);
  return CallOnStack(stack, texts);
}

// The word as the thread holds it once `word` is loaded: the x87 reads the
// reserved bit 6 as 1 (0x1332 reads back as 0x1372).
std::uint16_t AsHeld(std::uint16_t word) {
  ControlWordScope scope(word);
  return x87::ReadControlWord();
}

TEST(CallEnvironmentTest, EveryCallersWordGivesItsRoundingsTextAndIsLeftAsItWas) {
  for (const auto& caller : kCallersWords) {
    for (const std::uint16_t pending : {std::uint16_t{0}, PendingFlagFor(caller.word)}) {
      for (const auto& call : kCalls) {
        const Outcome expected{call.expected[RoundingOf(caller.word)], AsHeld(caller.word), pending};
        EXPECT_EQ(CallUnder(caller.word, pending, call.texts), expected)
            << call.texts[0] << " " << call.texts[3] << " " << call.texts[1] << " (" << call.why << ") under "
            << caller.what << ", flags 0x" << std::hex << pending << " pending";
      }
    }
  }
}

// The caller's trap stays pending, for its own next waiting x87
// instruction: neither taken in the call (the process would end) nor
// cleared. (CallUnder reads the state with non-waiting instructions only and
// clears the flags before it loads the test's word back.)
TEST(CallEnvironmentTest, ACallersPendingTrapIsNeitherTakenNorCleared) {
  for (const auto& call : kCalls) {
    EXPECT_EQ(CallUnder(kTrapPendingWord, kTrapPendingFlag, call.texts),
              (Outcome{call.expected[0], AsHeld(kTrapPendingWord), kTrapPendingFlag}))
        << call.texts[0] << " " << call.texts[3] << " " << call.texts[1] << " (" << call.why << ")";
  }
}

// The binary64 operation in the rounding mode of the x87 field `rounding`
// (whose encoding the SSE field shares), on the SSE unit: apart from the x87
// and the module's arithmetic. Every exception masked.
[[gnu::target("sse2")]] double SseOperation(const char* code, double a, double b, std::uint16_t rounding) {
  std::uint32_t saved;
  __asm__ __volatile__("stmxcsr %0" : "=m"(saved));
  const std::uint32_t csr = (saved & ~0x6000u) | 0x1F80u | (std::uint32_t{rounding} << 13);
  __asm__ __volatile__("ldmxcsr %0" : : "m"(csr) : "memory");
  double result = a;
  switch (code[0]) {
    case '1': __asm__ __volatile__("addsd %1, %0" : "+x"(result) : "xm"(b)); break;
    case '2': __asm__ __volatile__("subsd %1, %0" : "+x"(result) : "xm"(b)); break;
    case '3': __asm__ __volatile__("divsd %1, %0" : "+x"(result) : "xm"(b)); break;
    default: __asm__ __volatile__("mulsd %1, %0" : "+x"(result) : "xm"(b)); break;
  }
  __asm__ __volatile__("ldmxcsr %0" : : "m"(saved) : "memory");
  return result;
}

std::string Format17(double value) {
  char text[numtext::kFormatBufferSize];
  numtext::FormatGeneral(value, 17, text);
  return text;
}

// Random operands of every magnitude, under every caller's word: the call
// gives the text of the binary64 operation in the caller's rounding mode.
// (Results below 2^-1022 are left out: there the x87 rounds twice, first to
// 53 bits, and the SSE unit once.)
TEST(CallEnvironmentTest, RandomOperandsGiveTheOperationInTheCallersRoundingMode) {
  std::mt19937_64 random(0x5EED0017);
  std::uniform_int_distribution<std::uint64_t> fraction(0, (1ULL << 52) - 1);
  std::uniform_int_distribution<std::uint64_t> exponent(1, 2046);
  auto randomOperand = [&] {
    return Format17(std::bit_cast<double>((exponent(random) << 52) | fraction(random) | ((random() & 1) << 63)));
  };
  int compared = 0;
  for (int pair = 0; pair < 300; ++pair) {
    const std::string a = randomOperand();
    const std::string b = randomOperand();
    for (const char* code : {"1", "2", "3", "4"}) {
      for (const auto& caller : kCallersWords) {
        const double reference =
            SseOperation(code, numtext::ParseReal(a.c_str()), numtext::ParseReal(b.c_str()), RoundingOf(caller.word));
        if (std::fabs(reference) <= DBL_MIN) continue;
        const char* const texts[4] = {a.c_str(), b.c_str(), "17", code};
        const std::uint16_t pending = PendingFlagFor(caller.word);
        EXPECT_EQ(CallUnder(caller.word, pending, texts),
                  (Outcome{Format17(reference), AsHeld(caller.word), pending}))
            << a << " code " << code << " " << b << " under " << caller.what;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 300 * 4 * 8) << "too few results were in the normal range to compare";
}

// One thread per caller's word, all started at once, each on its own stack
// (with an entry of its own below) and under its own word with its flag
// pending: every call gives what the same call gives on this thread alone.
TEST(CallEnvironmentTest, ThreadsOnTheirOwnStacksGiveWhatTheCallsGiveOneAfterAnother) {
  constexpr int kRounds = 200;
  constexpr std::size_t kThreads = std::size(kCallersWords);
  std::vector<std::vector<Outcome>> sequential(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t) {
    const std::uint16_t word = kCallersWords[t].word;
    for (const auto& call : kCalls) sequential[t].push_back(CallUnder(word, PendingFlagFor(word), call.texts));
  }

  std::vector<std::vector<Outcome>> concurrent(kThreads);
  std::vector<std::string> bottomLeft(kThreads);
  std::latch start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::uint16_t word = kCallersWords[t].word;
      const std::string bottom = "bottom of thread " + std::to_string(t);
      EntryStack stack{bottom};
      ControlWordScope scope(word);
      RaiseFlags(PendingFlagFor(word));
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& call : kCalls) concurrent[t].push_back(CallOnStack(stack, call.texts));
      }
      for (const auto& text : stack.Texts()) bottomLeft[t] += text + "|";
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(bottomLeft[t], "bottom of thread " + std::to_string(t) + "|") << "the stack of thread " << t;
    ASSERT_EQ(concurrent[t].size(), kRounds * std::size(kCalls));
    int mismatches = 0;
    for (std::size_t i = 0; i < concurrent[t].size(); ++i) {
      const Outcome& alone = sequential[t][i % std::size(kCalls)];
      if (concurrent[t][i] != alone && ++mismatches <= 5) {
        ADD_FAILURE() << "thread " << t << " (" << kCallersWords[t].what << "), call " << i << ": "
                      << concurrent[t][i] << ", alone " << alone;
      }
    }
    EXPECT_EQ(mismatches, 0) << "thread " << t;
  }
}

}  // namespace
#endif
