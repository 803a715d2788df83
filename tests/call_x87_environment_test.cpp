// What loading the module and each FloatOp call do to the x87 unit and
// MXCSR: the load sets the loading thread's precision, a pending trap
// notwithstanding; a call computes in its own x87 environment under its
// caller's rounding mode and leaves the caller's x87 state and MXCSR as they
// were, on every thread at once.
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
#include "fp_environment_fields.h"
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

// This program links FloatOp, so the module's static initialisation ran at
// start-up; the C runtime itself starts with 64-bit precision. (First in the
// file, so no other test has touched the word yet.)
TEST(LoadTimeX87Test, StartUpLeftThePrecisionAt53Bits) {
  EXPECT_EQ(x87::ReadControlWord() & fp_fields::kX87PrecisionControl, fp_fields::kX87Precision53)
      << "control word 0x" << std::hex << x87::ReadControlWord();
}

// Under each word with the inexact and zero-divide flags pending: where the
// word unmasks one of them, a trap is pending, which the setting must not
// take (the process would end).
TEST(LoadTimeX87Test, SetsOnlyThePrecisionAndClearsPendingFlagsAndPendingTraps) {
  constexpr auto kRaised = static_cast<std::uint16_t>(fp_fields::kX87InexactFlag | fp_fields::kX87ZeroDivideFlag);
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
      {0x0F7B, "zero-divide unmasked: a trap pending"},
      {0x025F, "inexact unmasked, 53 bits: a trap pending"},
      {0x0340, "every exception unmasked, 64 bits: a trap pending"},
  };
  for (const Case& c : cases) {
    ControlWordScope scope(c.controlWord);
    call_environment::RaiseFlags(kRaised);
    ASSERT_EQ(x87::ReadStatusWord() & fp_fields::kX87ExceptionFlags, kRaised)
        << c.reason << ": the flags were not raised";
    SetUpX87OnLoad();
    const auto expected =
        static_cast<std::uint16_t>((c.controlWord & ~fp_fields::kX87PrecisionControl) | fp_fields::kX87Precision53);
    EXPECT_EQ(x87::ReadControlWord(), expected) << c.reason << ": from 0x" << std::hex << c.controlWord;
    EXPECT_EQ(x87::ReadStatusWord() & fp_fields::kX87ExceptionFlags, 0) << c.reason << ": flags still pending";
  }
}

// ---- A call's own environment ------------------------------------------------

}  // namespace

namespace call_environment {

std::ostream& operator<<(std::ostream& out, const CallOutcome<std::string>& outcome) {
  return out << "\"" << outcome.text << "\", control word 0x" << std::hex << outcome.controlWord << ", flags 0x"
             << outcome.flags << ", MXCSR 0x" << outcome.mxcsr << std::dec;
}

}  // namespace call_environment

namespace {

using namespace call_environment;
using Outcome = CallOutcome<std::string>;

// The top text and this thread's state after FloatOp ran on `stack`.
Outcome CallOnStack(EntryStack& stack, const char* const (&texts)[4]) {
  stack.PushAll({texts[0], texts[1], texts[2], texts[3]});
  FloatOp(nullptr, 1024, nullptr, stack.Slot());
  Outcome outcome = OutcomeNow(std::string());
  StackEntry* const result = stack.Top();
  if (result == nullptr) return outcome;
  outcome.text = result->text;
  stack.Slot()[0] = result->next;
  winapi::GlobalFree(result);
  return outcome;
}

// One call in the caller's state with `pending` raised before it, the state
// a thread starts with put back after it.
Outcome CallUnder(const CallersState& caller, std::uint16_t pending, const char* const (&texts)[4]) {
  EntryStack stack;
  EnterCallersState(caller, pending);
  const Outcome outcome = CallOnStack(stack, texts);
  LeaveCallersState();
  return outcome;
}

// The outcome a call in the caller's state must have: the text of the
// caller's rounding mode, both units as the caller left them.
Outcome Expected(const EnvironmentCall& call, const CallersState& caller, std::uint16_t pending) {
  return {call.expected[CallersRoundingOf(caller)], AsHeld(caller.word), pending, caller.mxcsr};
}

TEST(CallEnvironmentTest, EveryCallersStateGivesItsRoundingsTextAndIsLeftAsItWas) {
  for (const auto& caller : kCallersStates) {
    for (const std::uint16_t pending : {std::uint16_t{0}, PendingFlagFor(caller.word)}) {
      for (const auto& call : kCalls) {
        EXPECT_EQ(CallUnder(caller, pending, call.texts), Expected(call, caller, pending))
            << call.texts[0] << " " << call.texts[3] << " " << call.texts[1] << " (" << call.why << ") under "
            << caller.what << ", flags 0x" << std::hex << pending << " pending";
      }
    }
  }
}

// The caller's trap stays pending, for its own next waiting x87
// instruction: neither taken in the call (the process would end) nor
// cleared. (CallUnder reads the state with non-waiting instructions only and
// clears the flags before it loads the word a thread starts with.)
TEST(CallEnvironmentTest, ACallersPendingTrapIsNeitherTakenNorCleared) {
  for (const auto& call : kCalls) {
    const CallersState caller{kTrapPendingWord, kThreadStartMxcsr, "a trap pending"};
    EXPECT_EQ(CallUnder(caller, kTrapPendingFlag, call.texts), Expected(call, caller, kTrapPendingFlag))
        << call.texts[0] << " " << call.texts[3] << " " << call.texts[1] << " (" << call.why << ")";
  }
}

// The binary64 operation in the rounding mode `rounding` (0 to nearest, 1
// down, 2 up, 3 toward zero), on the SSE unit: apart from the x87 and the
// module's arithmetic. Every exception masked.
[[gnu::target("sse2")]] double SseOperation(const char* code, double a, double b, int rounding) {
  const std::uint32_t saved = sse::ReadControlStatus();
  sse::WriteControlStatus(fp_fields::kMxcsrExceptionMasks |
                          fp_fields::MxcsrRounding(static_cast<fp_fields::RoundingMode>(rounding)));
  double result = a;
  switch (code[0]) {
    case '1': __asm__ __volatile__("addsd %1, %0" : "+x"(result) : "xm"(b)); break;
    case '2': __asm__ __volatile__("subsd %1, %0" : "+x"(result) : "xm"(b)); break;
    case '3': __asm__ __volatile__("divsd %1, %0" : "+x"(result) : "xm"(b)); break;
    default: __asm__ __volatile__("mulsd %1, %0" : "+x"(result) : "xm"(b)); break;
  }
  sse::WriteControlStatus(saved);
  return result;
}

std::string Format17(double value) {
  char text[numtext::kFormatBufferSize];
  numtext::FormatGeneral(value, 17, text);
  return text;
}

// Random operands of every magnitude, in every caller's state: the call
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
      for (const auto& caller : kCallersStates) {
        const double reference = SseOperation(code, numtext::ParseReal(a.c_str()), numtext::ParseReal(b.c_str()),
                                              CallersRoundingOf(caller));
        if (std::fabs(reference) <= DBL_MIN) continue;
        const char* const texts[4] = {a.c_str(), b.c_str(), "17", code};
        const std::uint16_t pending = PendingFlagFor(caller.word);
        EXPECT_EQ(CallUnder(caller, pending, texts),
                  (Outcome{Format17(reference), AsHeld(caller.word), pending, caller.mxcsr}))
            << a << " code " << code << " " << b << " under " << caller.what;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 300 * 4 * 8) << "too few results were in the normal range to compare";
}

// One thread per caller's state, all started at once, each on its own stack
// (with an entry of its own below) and in its own state with its flag
// pending: every call gives what the same call gives on this thread alone.
TEST(CallEnvironmentTest, ThreadsOnTheirOwnStacksGiveWhatTheCallsGiveOneAfterAnother) {
  constexpr int kRounds = 200;
  constexpr std::size_t kThreads = std::size(kCallersStates);
  std::vector<std::vector<Outcome>> sequential(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t) {
    const CallersState& caller = kCallersStates[t];
    for (const auto& call : kCalls)
      sequential[t].push_back(CallUnder(caller, PendingFlagFor(caller.word), call.texts));
  }

  std::vector<std::vector<Outcome>> concurrent(kThreads);
  std::vector<std::string> bottomLeft(kThreads);
  std::latch start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const CallersState& caller = kCallersStates[t];
      const std::string bottom = "bottom of thread " + std::to_string(t);
      EntryStack stack{bottom};
      start.arrive_and_wait();
      EnterCallersState(caller, PendingFlagFor(caller.word));
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& call : kCalls) concurrent[t].push_back(CallOnStack(stack, call.texts));
      }
      LeaveCallersState();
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
        ADD_FAILURE() << "thread " << t << " (" << kCallersStates[t].what << "), call " << i << ": "
                      << concurrent[t][i] << ", alone " << alone;
      }
    }
    EXPECT_EQ(mismatches, 0) << "thread " << t;
  }
}

}  // namespace
#endif
