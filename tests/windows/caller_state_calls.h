// Calls in a caller's floating-point state, for the tests of the caller's
// environment and of calls on several threads: the states and calls of
// tests/call_environment_cases.h, one call made and its outcome read, the
// outcome expected, and how GoogleTest shows them.
#pragma once

#include <cstdint>
#include <ostream>

#include "tests/call_environment_cases.h"
#include "tests/windows/wine_test_support.h"

namespace call_environment {

inline void PrintTo(const CallersState& caller, std::ostream* out) {
  *out << "x87 " << wine_test::Hex(caller.word) << ", MXCSR "
       << wine_test::Hex(static_cast<std::uint16_t>(caller.mxcsr)) << " (" << caller.what << ")";
}

inline void PrintTo(const EnvironmentCall& call, std::ostream* out) {
  *out << call.texts[0] << " " << call.texts[3] << " " << call.texts[1] << " at precision " << call.texts[2] << " ("
       << call.why << ")";
}

inline void PrintTo(const CallOutcome<wine_test::UnitText>& outcome, std::ostream* out) {
  *out << wine_test::Shown(outcome.text) << ", control word " << wine_test::Hex(outcome.controlWord) << ", flags "
       << wine_test::Hex(outcome.flags) << ", MXCSR " << wine_test::Hex(static_cast<std::uint16_t>(outcome.mxcsr));
}

}  // namespace call_environment

namespace wine_test {

using namespace call_environment;
using Outcome = call_environment::CallOutcome<UnitText>;

// Pushes the call's four texts on `top`, calls FloatOp, and takes the
// result off again.
inline Outcome CallOnStack(FloatOpFunction floatOp, StackEntry*& top, const EnvironmentCall& call) {
  for (int i = 3; i >= 0; --i) PushText(top, Units(call.texts[i]));
  char variables[1024] = {};
  floatOp(nullptr, 1024, variables, &top);
  Outcome outcome = OutcomeNow(UnitText());
  if (StackEntry* const result = top) {
    outcome.text = TextOf(result);
    top = result->next;
    GlobalFree(result);
  }
  return outcome;
}

// One call on a stack of its own in the caller's state with `pending`
// raised before it; the state a thread starts with put back after it.
inline Outcome CallUnder(FloatOpFunction floatOp, const CallersState& caller, std::uint16_t pending,
                         const EnvironmentCall& call) {
  OwnedStack stack({});
  EnterCallersState(caller, pending);
  Outcome outcome = CallOnStack(floatOp, stack.top, call);
  LeaveCallersState();
  return outcome;
}

// The outcome a call in the caller's state must have: the text of the
// caller's rounding mode, both units as the caller left them.
inline Outcome Expected(const EnvironmentCall& call, const CallersState& caller, std::uint16_t pending) {
  return {Units(call.expected[CallersRoundingOf(caller)]), AsHeld(caller.word), pending, caller.mxcsr};
}

}  // namespace wine_test
