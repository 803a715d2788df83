// Calls in the states other modules leave a thread in: unmasked exceptions,
// other precisions, directed rounding, in the x87 control word and in MXCSR,
// the caller's mode in one unit and another in the other, a trap pending;
// each checked for its text and for the x87 control word and exception flags
// and the MXCSR it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

#include "tests/windows/caller_state_calls.h"
#include "tests/windows/wine_test_support.h"

namespace wine_test {
namespace {

class CallerEnvironment : public LoadedFloatOp,
                          public ::testing::WithParamInterface<std::tuple<CallersState, EnvironmentCall>> {};

// Without a flag of the caller's pending and with one: the text of the
// caller's rounding mode (MXCSR's in the 64-bit module, the x87 word's in
// the 32-bit ones), the caller's x87 word and flags only, its MXCSR.
TEST_P(CallerEnvironment, GivesTheTextOfTheCallersRoundingAndLeavesBothUnitsAsTheyWere) {
  const auto& [caller, call] = GetParam();
  for (const std::uint16_t pending : {std::uint16_t{0}, PendingFlagFor(caller.word)}) {
    EXPECT_EQ(CallUnder(floatOp_, caller, pending, call), Expected(call, caller, pending))
        << "flags " << Hex(pending) << " pending";
  }
}
INSTANTIATE_TEST_SUITE_P(StatesAndCalls, CallerEnvironment,
                         ::testing::Combine(::testing::ValuesIn(kCallersStates), ::testing::ValuesIn(kCalls)));

// The caller's trap stays pending, for its own next waiting x87
// instruction: neither taken in the call (the process would end) nor
// cleared. (CallUnder reads the state with non-waiting instructions only and
// clears the flags before it loads this thread's first word back.)
class CallerTrap : public LoadedFloatOp {};

TEST_F(CallerTrap, ACallersPendingTrapIsNeitherTakenNorCleared) {
  for (const EnvironmentCall& call : kCalls) {
    const CallersState caller{kTrapPendingWord, kThreadStartMxcsr, "a trap pending"};
    EXPECT_EQ(CallUnder(floatOp_, caller, kTrapPendingFlag, call), Expected(call, caller, kTrapPendingFlag))
        << ::testing::PrintToString(call);
  }
}

}  // namespace
}  // namespace wine_test
