// The four binary64 operations of FloatOp.
//
// On 32- and 64-bit x86 each operation is one x87 instruction on the two
// operands, loaded from binary64, followed by the store to binary64, under
// the control word in force (never set or restored here: FloatOp sets the
// call's own, see call_x87_environment.h). At 53-bit precision and round-to-nearest
// that is the IEEE 754 binary64 result for every normal result; a product
// or quotient below 2^-1022 is rounded twice, to 53 bits first and then to
// the subnormal grid.
//
// The portable path gives exactly that 53-bit, round-to-nearest x87 result
// with integer arithmetic only; it is the arithmetic on other processors.
// Every build but the Windows x86 ones compiles it (plugin/CMakeLists.txt),
// so the native x86 builds have both and the tests compare them.
#pragma once

#include <cstdint>

#include "numtext/core/binary64.h"
#include "platform/x87_control.h"

namespace arithmetic {

enum class Operation : std::uint8_t { Add, Subtract, Divide, Multiply };

// The processor's default NaN: 0 / 0, inf - inf, 0 * inf, inf / inf.
using numtext::binary64::kDefaultNaNBits;

// a + b, a - b, a / b or a * b on this processor's arithmetic.
double Apply(Operation operation, double a, double b);

// The 53-bit, round-to-nearest-even x87 result, computed with integers.
// A NaN operand gives the quiet NaN that x87 chooses (see PropagateNaN).
double ApplyPortable(Operation operation, double a, double b);

// The same on the operands' and the result's bit patterns. On 32-bit x86 a
// double passed by value may be copied through an x87 register (g++ -m32
// does so inside ApplyPortable itself), and that load makes a signalling NaN
// quiet: only these forms see a signalling operand as the caller gave it.
std::uint64_t ApplyPortableBits(Operation operation, std::uint64_t a, std::uint64_t b);

#if defined(TAMBERLO_HAVE_X87)
// One x87 instruction under the control word in force.
double ApplyX87(Operation operation, double a, double b);
// The same instructions on bit patterns in memory (see ApplyPortableBits).
std::uint64_t ApplyX87Bits(Operation operation, std::uint64_t a, std::uint64_t b);
#endif

}  // namespace arithmetic
