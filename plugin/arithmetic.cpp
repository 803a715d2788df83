// The x87 operations and the choice between them and the portable path.
#include "plugin/arithmetic.h"

namespace arithmetic {

#if defined(TAMBERLO_HAVE_X87)

// Each operation: fld m64 (a), one arithmetic instruction with b as its m64
// operand, fstp m64. The operands and the result pass through memory, so no
// compiler can keep the value wider than binary64 past the store or do the
// operation in SSE registers instead. volatile: the result depends on the
// control word, which the compiler cannot see, so the instruction must be
// neither moved across a control-word change nor merged with another.
double ApplyX87(Operation operation, double a, double b) {
  double result;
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
    default:
      __asm__ __volatile__("fldl %1\n\tfmull %2\n\tfstpl %0" : "=m"(result) : "m"(a), "m"(b) : "st");
      break;
  }
  return result;
}

double Apply(Operation operation, double a, double b) { return ApplyX87(operation, a, b); }

#else

double Apply(Operation operation, double a, double b) { return ApplyPortable(operation, a, b); }

#endif

}  // namespace arithmetic
