// What loading the module and each call do to the x87 unit: the load-time
// setting, and the x87 environment each call computes in.
#pragma once

#include <cstdint>

#include "platform/sse_control.h"
#include "platform/x87_control.h"

// The load-time x87 setting. On x86: clears the calling thread's pending
// exception flags, then sets its x87 precision control to 53 bits (bit 9
// set, bit 8 clear) and keeps every other control-word field (exception
// masks, rounding control). Cleared first, with a non-waiting instruction,
// so that a trap the thread has pending (a flag raised under an exception
// its word unmasks) is not taken by the load of the new word. Elsewhere it
// does nothing. It runs once on the loading thread: from the module's entry
// routine on process attach on Windows, from the program's static
// initialisation natively. FloatOp never calls it: every call sets its own
// word (CallEnvironment), and loading still makes this setting because the
// module has always made it and promises it, so a thread whose own x87
// work came to rely on 53 bits after loading the module finds it so.
void SetUpX87OnLoad();

#if defined(TAMBERLO_HAVE_X87)
// The caller's rounding mode, as the x87 rounding field: in 64-bit code the
// rounding field of the caller's MXCSR, which is what a 64-bit program sets
// when it sets its rounding mode (the C runtime's rounding functions, and
// every compiler's, leave the x87 word alone there); in 32-bit code the
// field of the caller's x87 control word, which is the caller's mode there
// (its C runtime sets both units). The two fields encode the modes alike.
inline std::uint16_t CallersRounding([[maybe_unused]] std::uint16_t callersControl) {
#if defined(__x86_64__)
  return static_cast<std::uint16_t>(((sse::ReadControlStatus() & sse::kRoundingMask) >> sse::kRoundingShift)
                                    << x87::kRoundingShift);
#else
  return static_cast<std::uint16_t>(callersControl & x87::kRoundingMask);
#endif
}

// The control word a call computes under, from the caller's word and its
// rounding mode (see CallersRounding): 53-bit precision, every exception
// masked, the caller's rounding, and the rest as the caller's word has it
// (the infinity control, which no x87 since the 80287 reads).
constexpr std::uint16_t CallControlWord(std::uint16_t callersControl, std::uint16_t rounding) {
  constexpr auto kCallsOwnFields =
      static_cast<std::uint16_t>(x87::kPrecisionMask | x87::kExceptionMasks | x87::kRoundingMask);
  return static_cast<std::uint16_t>((callersControl & ~kCallsOwnFields) | x87::kPrecision53 | x87::kExceptionMasks |
                                    rounding);
}

// A call's x87 environment, begun at construction and ended at destruction.
// Begun: the calling thread's control and status words are saved and
// CallControlWord is set (MXCSR, in 64-bit code, is only read). Ended: the
// caller's control word is loaded back and its exception flags are made
// exactly what they were, so none of the flags the call raised remains and
// none the caller had pending is lost. Every x87 instruction of the call
// must run in between: FloatOp keeps the call's work in a function of its
// own that the compiler cannot inline.
//
// fnstenv and fldenv, which save and load everything at once, cost many
// times what storing and loading the words does, so they are used only
// where the words cannot do: when the call raised a flag beside those the
// caller had pending (to load back the caller's flags, which no other
// instruction sets), and when the caller has a trap pending (a flag raised
// under an unmasked exception, which the first waiting x87 instruction, the
// fldcw here, would take): then the caller's whole environment is saved as
// it is, trap included, the unit's flags are cleared, and at the end the
// saved copy is loaded back, the trap still pending for the caller's own next
// x87 instruction.
class CallEnvironment {
 public:
  CallEnvironment() : callersControl_(x87::ReadControlWord()), callersStatus_(x87::ReadStatusWord()) {
    trapPending_ = (callersStatus_ & ~callersControl_ & x87::kExceptionFlags) != 0;
    if (trapPending_) {
      x87::StoreEnvironment(saved_);
      x87::ClearExceptions();
    }
    x87::WriteControlWord(CallControlWord(callersControl_, CallersRounding(callersControl_)));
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
