// The callers' floating-point states and the calls that the tests of a
// call's own floating-point environment run, natively and in the Windows
// test program under Wine. Whatever precision and exception masks the caller
// has set, a call gives the text of its caller's rounding mode (in 64-bit
// code MXCSR's, in 32-bit code the x87 word's; see CallersRoundingOf) and
// leaves the caller's x87 control word and exception flags and its MXCSR
// exactly as they were: a flag the caller had pending stays pending, and
// none the call raised remains.
#pragma once

#include <cstdint>
#include <utility>

#include "fp_environment_fields.h"
#include "platform/sse_control.h"
#include "platform/x87_control.h"

#if defined(TAMBERLO_HAVE_X87)

namespace call_environment {

// The texts a call gives under each rounding control: to nearest, down, up,
// toward zero (the field's values 0 to 3, see RoundingOf).
struct EnvironmentCall {
  const char* texts[4];  // the stack, top first: a, b, precision, code
  const char* expected[4];
  const char* why;
};

inline constexpr EnvironmentCall kCalls[] = {
    {{"1", "0", "6", "3"}, {"1.#INF", "1.#INF", "1.#INF", "1.#INF"}, "1 / 0 raises zero-divide"},
    {{"0", "0", "6", "3"}, {"-1.#IND", "-1.#IND", "-1.#IND", "-1.#IND"}, "0 / 0 raises invalid"},
    {{"1e308", "10", "6", "4"}, {"1.#INF", "1.79769e+308", "1.#INF", "1.79769e+308"}, "overflow"},
    {{"-1e308", "10", "6", "4"}, {"-1.#INF", "-1.#INF", "-1.79769e+308", "-1.79769e+308"}, "negative overflow"},
    {{"0.1", "0.2", "17", "1"},
     {"0.30000000000000004", "0.29999999999999999", "0.30000000000000004", "0.29999999999999999"},
     "a tie at 53 bits, 24 bits would give 0.30000001192092896"},
    {{"1", "1.110494075168278e-16", "17", "1"},
     {"1.0000000000000002", "1.", "1.0000000000000002", "1."},
     "1 + 2^-53 + 2^-65: 64 bits would round twice, to 1"},
    {{"1e-310", "1", "17", "4"},
     {"9.9999999999999694e-311", "9.9999999999999694e-311", "9.9999999999999694e-311", "9.9999999999999694e-311"},
     "a subnormal operand raises denormal"},
    {{"1", "10", "17", "3"},
     {"0.10000000000000001", "9.9999999999999992e-002", "0.10000000000000001", "9.9999999999999992e-002"},
     "1 / 10 is inexact"},
    {{"-1", "3", "17", "3"},
     {"-0.33333333333333331", "-0.33333333333333337", "-0.33333333333333331", "-0.33333333333333331"},
     "down and toward zero differ below zero"},
    {{"10", "4", "3", "1"}, {"14.", "14.", "14.", "14."}, "an exact sum raises nothing"},
    {{"2", "3", "17", "3"},
     {"0.66666666666666663", "0.66666666666666663", "0.66666666666666674", "0.66666666666666663"},
     "2 / 3 rounds up only upward"},
    {{"-2", "3", "17", "3"},
     {"-0.66666666666666663", "-0.66666666666666674", "-0.66666666666666663", "-0.66666666666666663"},
     "-2 / 3 rounds away from zero only downward"},
};

// A caller's state: its x87 control word and its MXCSR (the x87 flags
// pending vary apart, see PendingFlagFor).
struct CallersState {
  std::uint16_t word;
  std::uint32_t mxcsr;
  const char* what;
};

// The control word and MXCSR a Windows thread starts with: every exception
// masked, rounding to nearest, 53-bit precision in the x87 (0x027F: bit 6,
// reserved, reads as 1).
inline constexpr std::uint16_t kThreadStartControlWord = 0x027F;
inline constexpr std::uint32_t kThreadStartMxcsr = fp_fields::kMxcsrExceptionMasks;

inline constexpr CallersState kCallersStates[] = {
    {0x027F, 0x1F80, "a Windows thread's first state: every exception masked, 53 bits, to nearest"},
    {0x1332, 0x1900,
     "invalid, zero-divide and overflow unmasked in both units, 64 bits (the word some runtimes set)"},
    {0x0240, 0x0000, "every exception unmasked in both units"},
    {0x007F, 0x1F80, "24-bit precision"},
    {0x037F, 0x1FA0, "64-bit precision, MXCSR's inexact flag pending"},
    {0x067F, 0x3F80, "rounding down in both units"},
    {0x0A7F, 0x5F80, "rounding up in both units"},
    {0x0E7F, 0x7F80, "rounding toward zero in both units"},
    {0x027D, 0x1E80, "denormal-operand exception unmasked in both units"},
    {0x0F40, 0x6000, "rounding toward zero, 64 bits, every exception unmasked, in both units"},
    {0x027F, 0x9FC0, "MXCSR flushes to zero and reads denormals as zero"},
    {0x067F, 0x5F80, "x87 rounding down, MXCSR up"},
    {0x0A7F, 0x1F80, "x87 rounding up, MXCSR to nearest"},
    {0x027F, 0x7F80, "x87 to nearest, MXCSR toward zero"},
    {0x0E7F, 0x3F81, "x87 toward zero, MXCSR down with its invalid flag pending"},
};

// The caller's rounding mode, 0 to nearest, 1 down, 2 up, 3 toward zero
// (the index into `expected`): in 64-bit code MXCSR's, which is what a
// 64-bit program sets; in 32-bit code the x87 word's.
constexpr int CallersRoundingOf(const CallersState& caller) {
#if defined(__x86_64__)
  return fp_fields::MxcsrRoundingOf(caller.mxcsr);
#else
  return fp_fields::X87RoundingOf(caller.word);
#endif
}

// The flag the caller leaves pending in the tests that have one: the lowest
// exception the word masks (a flag pending under an unmasked exception
// would trap the caller's own next x87 instruction); 0 when it masks none.
constexpr std::uint16_t PendingFlagFor(std::uint16_t word) {
  const auto masked = static_cast<std::uint16_t>(word & fp_fields::kX87ExceptionMasks);
  return static_cast<std::uint16_t>(masked & (~masked + 1));
}
static_assert(PendingFlagFor(0x027F) == 0x0001 && PendingFlagFor(0x1332) == 0x0002 && PendingFlagFor(0x0240) == 0);

// A caller with a trap pending: the inexact flag raised while its word
// unmasks the inexact exception, so that its own next waiting x87
// instruction traps. A call must neither take that trap nor clear it.
inline constexpr std::uint16_t kTrapPendingWord = kThreadStartControlWord & ~fp_fields::kX87InexactFlag;
inline constexpr std::uint16_t kTrapPendingFlag = fp_fields::kX87InexactFlag;

// What a call leaves: the text on top (of the stack's units), the x87
// control word and exception flags, MXCSR.
template <typename Text>
struct CallOutcome {
  Text text;
  std::uint16_t controlWord = 0;
  std::uint16_t flags = 0;
  std::uint32_t mxcsr = 0;
  bool operator==(const CallOutcome&) const = default;
};

// The outcome with `text` and this thread's state, read with non-waiting
// instructions only, the flags first: a trap that a wrong environment left
// pending would fire at the next waiting x87 instruction.
template <typename Text>
CallOutcome<Text> OutcomeNow(Text text) {
  const auto flags = static_cast<std::uint16_t>(x87::ReadStatusWord() & fp_fields::kX87ExceptionFlags);
  return {std::move(text), x87::ReadControlWord(), flags, sse::ReadControlStatus()};
}

// Raises exactly `flags` in the status word, leaving the control word as it
// is. A flag the word does not mask leaves a trap pending.
inline void RaiseFlags(std::uint16_t flags) {
  x87::Environment environment;
  x87::StoreEnvironment(environment);
  environment.statusWord = static_cast<std::uint16_t>(environment.statusWord | flags);
  x87::LoadEnvironment(environment);
}

// This thread in the caller's state with exactly `pending` raised in the
// x87 status word.
inline void EnterCallersState(const CallersState& caller, std::uint16_t pending) {
  x87::ClearExceptions();
  x87::WriteControlWord(caller.word);
  RaiseFlags(pending);
  sse::WriteControlStatus(caller.mxcsr);
}

// This thread back in the state a Windows thread starts with: no x87 flag
// pending (cleared first, so that no trap is taken), 53 bits, every
// exception masked, to nearest, in both units.
inline void LeaveCallersState() {
  x87::ClearExceptions();
  x87::WriteControlWord(kThreadStartControlWord);
  sse::WriteControlStatus(kThreadStartMxcsr);
}

// The word as the thread holds it once `word` is loaded: the x87 reads the
// reserved bit 6 as 1 (0x1332 reads back as 0x1372).
inline std::uint16_t AsHeld(std::uint16_t word) {
  EnterCallersState({word, kThreadStartMxcsr, ""}, 0);
  const std::uint16_t held = x87::ReadControlWord();
  LeaveCallersState();
  return held;
}

}  // namespace call_environment

#endif
