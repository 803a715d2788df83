// FloatOp: four pops, two operands and a precision read, one operation, the
// result text formatted and pushed.
#include "plugin/float_op.h"

#include <bit>

#include "numtext/format.h"
#include "numtext/parse.h"
#include "plugin/arithmetic.h"
#include "plugin/call_context.h"
#include "plugin/call_x87_environment.h"
#include "plugin/string_stack.h"
#include "plugin/unit_bytes.h"

namespace {

#if !defined(_WIN32)
// Natively FloatOp is linked into the program, so the program's start makes
// the setting that loading the module makes on Windows (there the module's
// entry routine does it, and the module has no static initialisation). It
// lives in FloatOp's translation unit so that every program that links
// FloatOp also gets it. It holds no state.
struct LoadTimeX87SetUp {
  LoadTimeX87SetUp() { SetUpX87OnLoad(); }
};
const LoadTimeX87SetUp loadTimeX87SetUp;
#endif

// The operator codes, matched on their whole text, terminator included.
struct OperatorCode {
  TextUnit text[2];
  arithmetic::Operation operation;
};
constexpr OperatorCode kOperatorCodes[] = {
    {{'1', 0}, arithmetic::Operation::Add},
    {{'2', 0}, arithmetic::Operation::Subtract},
    {{'3', 0}, arithmetic::Operation::Divide},
    {{'4', 0}, arithmetic::Operation::Multiply},
};

// Pops the top text into `text`; where the stack holds none, the text is
// empty.
void PopOrEmpty(const CallContext& call, ArgumentText& text) {
  if (PopString(call, text) != 0) text[0] = 0;
}

bool TextsEqual(const TextUnit* left, const TextUnit* right) {
  for (;; ++left, ++right) {
    if (*left != *right) return false;
    if (*left == 0) return true;
  }
}

// Everything a call does, between the saving of the caller's x87 state and
// its return (see FloatOp). Never inlined: so no x87
// instruction of the call (a copy of a double through an x87 register, the
// load of a subnormal operand, ParseReal's result returned in st(0) on
// 32-bit x86, the operation itself) can be placed outside that span.
[[gnu::noinline]] void RunCall(const CallContext& call) {
  // --- Pop the four texts; a missing one stays empty ---
  ArgumentText firstText;
  ArgumentText secondText;
  ArgumentText precisionText;
  ArgumentText codeText;
  PopOrEmpty(call, firstText);
  PopOrEmpty(call, secondText);
  PopOrEmpty(call, precisionText);
  PopOrEmpty(call, codeText);

  // --- Read the operands and the precision ---
  ByteText bytes;
  const double a = numtext::ParseReal(BytesForConversion(firstText, bytes));
  const double b = numtext::ParseReal(BytesForConversion(secondText, bytes));
  const std::int32_t precision = numtext::ParseInt(BytesForConversion(precisionText, bytes));

  // --- Apply the operation the code names; no match leaves the default NaN ---
  double result = std::bit_cast<double>(arithmetic::kDefaultNaNBits);
  for (const OperatorCode& code : kOperatorCodes) {
    if (TextsEqual(codeText, code.text)) result = arithmetic::Apply(code.operation, a, b);
  }

  // --- Format into the first buffer and push ---
  FormatIntoText(result, precision, firstText, bytes);
  PushString(call, firstText);
}

}  // namespace

extern "C" void TAMBERLO_CALLER_CLEANS FloatOp(void* windowHandle, std::int32_t stringSize, void* variables,
                                               StackEntry** stackTop) {
  static_cast<void>(windowHandle);
  const CallContext call = {stringSize, stackTop, variables};
#if defined(TAMBERLO_HAVE_X87)
  // The caller's x87 state, saved here and put back when RunCall has
  // returned. (Without the x87 the arithmetic is integer arithmetic and
  // there is no state to keep.)
  const CallEnvironment environment;
#endif
  RunCall(call);
}
