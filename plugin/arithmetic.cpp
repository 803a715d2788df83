// The x87 operations and the choice between them and the portable path.
#include "plugin/arithmetic.h"

namespace arithmetic {

#if defined(TAMBERLO_HAVE_X87)

namespace {

// Each operation: fld m64 (a), one arithmetic instruction with b as its m64
// operand, fstp m64. The operands and the result pass through memory, so no
// compiler can keep the value wider than binary64 past the store or do the
// operation in SSE registers instead. volatile: the result depends on the
// control word, which the compiler cannot see, so the instruction must be
// neither moved across a control-word change nor merged with another.
// Word is double or a 64-bit integer holding the same bits: the instructions
// are the same, only the compiler's copies of the operands differ.
template <typename Word>
Word RunX87(Operation operation, const Word& a, const Word& b) {
  static_assert(sizeof(Word) == 8);
  Word result;
  switch (operation) {
    case Operation::Add:
      __asm__ __volatile__("fldl %1\n\tfaddl %2\n\tfstpl %0" : "=m"(result) : "m"(a), "m"(b) : "st");
      break;
    case Operation::Subtract:
      __asm__ __volatile__("fldl %1\n\tfsubl %2\n\tfstpl %0" : "=m"(result) : "m"(a), "m"(b) : "st");
      break;
    case Operation::Divide:
      __asm__ __volatile__("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(result) : "m"(a), "m"(b) : "st");
      break;
    case Operation::Multiply:
    default: __asm__ __volatile__("fldl %1\n\tfmull %2\n\tfstpl %0" : "=m"(result) : "m"(a), "m"(b) : "st"); break;
  }
  return result;
}

}  // namespace

double ApplyX87(Operation operation, double a, double b) { return RunX87(operation, a, b); }

std::uint64_t ApplyX87Bits(Operation operation, std::uint64_t a, std::uint64_t b) { return RunX87(operation, a, b); }

double Apply(Operation operation, double a, double b) { return ApplyX87(operation, a, b); }

#else

double Apply(Operation operation, double a, double b) { return ApplyPortable(operation, a, b); }

#endif

}  // namespace arithmetic
