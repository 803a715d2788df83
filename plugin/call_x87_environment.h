// What loading the module and each call do to the x87 unit.
#pragma once

#include <cstdint>

#include "platform/x87_control.h"

// On x86: sets the x87 precision control of the calling thread to 53 bits
// (bit 9 set, bit 8 clear), keeps every other control-word field (exception
// masks, rounding control), then clears the pending exception flags.
// Elsewhere it does nothing. It runs once on the loading thread: from the
// module's entry routine on process attach on Windows, from the program's
// static initialisation natively. FloatOp never calls it.
void SetUpX87OnLoad();

#if defined(TAMBERLO_HAVE_X87)
// The control word a call computes under, from the caller's: 53-bit
// precision, every exception masked, and the rest as the caller has it (the
// rounding control, and the infinity control, which no x87 since the 80287
// reads).
constexpr std::uint16_t CallControlWord(std::uint16_t callersWord) {
  constexpr auto kCallsOwnFields = static_cast<std::uint16_t>(x87::kPrecisionMask | x87::kExceptionMasks);
  return static_cast<std::uint16_t>((callersWord & ~kCallsOwnFields) | x87::kPrecision53 | x87::kExceptionMasks);
}

// A call's x87 environment, begun at construction and ended at destruction.
// Begun: the calling thread's control and status words are saved and
// CallControlWord is set. Ended: the caller's control word is loaded back
// and its exception flags are made exactly what they were, so none of the
// flags the call raised remains and none the caller had pending is lost.
// Every x87 instruction of the call must run in between: FloatOp keeps the
// call's work in a function of its own that the compiler cannot inline.
//
// fnstenv and fldenv, which save and load everything at once, cost many
// times what storing and loading the words does, so they are used only
// where the words cannot do: when the call raised a flag beside those the
// caller had pending (to load back the caller's flags, which no other
// instruction sets), and when the caller has a trap pending (a flag raised
// under an unmasked exception, which the first waiting x87 instruction, the
// fldcw here, would take): then the caller's whole environment is saved with
// its flags cleared, and loaded back at the end, the trap still pending for
// the caller's own next x87 instruction.
class CallEnvironment {
 public:
  CallEnvironment() : callersControl_(x87::ReadControlWord()), callersStatus_(x87::ReadStatusWord()) {
    trapPending_ = (callersStatus_ & ~callersControl_ & x87::kExceptionFlags) != 0;
    if (trapPending_) {
      x87::StoreEnvironment(saved_);
      x87::ClearExceptions();
    }
    x87::WriteControlWord(CallControlWord(callersControl_));
  }

  ~CallEnvironment() {
    if (trapPending_) {
      x87::LoadEnvironment(saved_);
      return;
    }
    const auto callersFlags = static_cast<std::uint16_t>(callersStatus_ & x87::kExceptionFlags);
    const auto flags = static_cast<std::uint16_t>(x87::ReadStatusWord() & x87::kExceptionFlags);
    if (flags != callersFlags) {
      if (callersFlags != 0) {
        x87::StoreEnvironment(saved_);
        saved_.controlWord = callersControl_;
        saved_.statusWord = static_cast<std::uint16_t>((saved_.statusWord & ~x87::kExceptionFlags) | callersFlags);
        x87::LoadEnvironment(saved_);
        return;
      }
      x87::ClearExceptions();
    }
    x87::WriteControlWord(callersControl_);
  }

  CallEnvironment(const CallEnvironment&) = delete;
  CallEnvironment& operator=(const CallEnvironment&) = delete;

 private:
  std::uint16_t callersControl_;
  std::uint16_t callersStatus_;
  bool trapPending_;
  x87::Environment saved_;  // only where the words cannot do
};
#endif
