// The four operations: the portable integer path on named cases, the wide
// multiply against 128-bit arithmetic, and the x87 instructions against the
// portable path over many operand pairs at 53-bit precision, round-to-nearest.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "x87_control_word_scope.h"
#include "platform/x87_control.h"
#include "plugin/arithmetic.h"

namespace {

using arithmetic::Operation;

// Operands and expected results are held as bit patterns so that an integer comparison can tell -0
// from +0 and one NaN from another. Comparing doubles with == would accept -0 for +0 and reject a
// NaN against itself.
constexpr std::uint64_t kPositiveInfinity = 0x7FF0000000000000ULL;
constexpr std::uint64_t kNegativeInfinity = 0xFFF0000000000000ULL;
// Doubles as the sign mask: or-ing it into a pattern makes the value negative, and its complement
// strips the sign.
constexpr std::uint64_t kNegativeZero = 0x8000000000000000ULL;
// (2 - 2^-52) x 2^1023, whose last place is worth 2^971. The overflow cases add 2^970 (exponent
// field 0x7C9, 1993 - 1023), exactly half of that.
constexpr std::uint64_t kLargestFinite = 0x7FEFFFFFFFFFFFFFULL;
constexpr std::uint64_t kSmallestNormal = 0x0010000000000000ULL;
// 2^-1074, one step of the subnormal grid; a subnormal pattern read as an integer counts these
// steps.
constexpr std::uint64_t kSmallestSubnormal = 0x0000000000000001ULL;
constexpr std::uint64_t kOne = 0x3FF0000000000000ULL;
constexpr std::uint64_t kTwo = 0x4000000000000000ULL;
constexpr std::uint64_t kHalf = 0x3FE0000000000000ULL;
constexpr std::uint64_t kOneAndHalf = 0x3FF8000000000000ULL;
constexpr std::uint64_t kThree = 0x4008000000000000ULL;
constexpr std::uint64_t kFour = 0x4010000000000000ULL;
constexpr std::uint64_t kTen = 0x4024000000000000ULL;
// 3.641767938548012e-158 = (1 + 2^-30) x 2^-523; its square is
// (1 + 2^-29 + 2^-60) x 2^-1046: 53 bits drop the 2^-60, which leaves an
// exact tie on the subnormal grid, rounded to even.
constexpr std::uint64_t kDoubleRoundingFactor = 0x1F40000000400000ULL;
// In steps of 2^-1074 the square is 2^28 + 1/2 + 2^-32. Cut to 53 bits first, it becomes 2^28 +
// 1/2, a tie that goes to the even 2^28. Rounded once, the 2^-32 puts it past the tie and gives
// 2^28 + 1.
constexpr std::uint64_t kDoubleRoundedSquare = 0x0000000010000000ULL;
constexpr std::uint64_t kSinglyRoundedSquare = 0x0000000010000001ULL;

// A double handed over in an x87 register loses its signalling state, so these conversions are
// kept to operands that are not signalling NaNs; the NaN cases go through the functions that take
// bits.
double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t ToBits(double value) { return std::bit_cast<std::uint64_t>(value); }

const char* NameOf(Operation operation) {
  switch (operation) {
    case Operation::Add: return "+";
    case Operation::Subtract: return "-";
    case Operation::Divide: return "/";
    case Operation::Multiply: return "*";
  }
  // Reached when the value matches none of the labels above, so a failure message still gets a
  // printable name.
  return "?";
}

std::string Hex(std::uint64_t bits) {
  // The text needs 19 bytes: the prefix, 16 digits and the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIX64, bits);
  return text;
}

// One row serves both the portable and the x87 test, so `expected` must hold for 53-bit precision,
// nearest even. The order of a and b matters for subtraction and division.
struct ArithmeticCase {
  Operation operation;
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t expected;
  const char* reason;
};

// No operand here is a NaN, so the rows can travel as doubles. Two traces through
// RoundTwiceAndPack: 1 + 2^-53 normalises to 2^63 + 2^10, the 11 dropped bits equal the half 2^10,
// and the kept 2^52 is even, so the result stays 1. For 2^-1074 x 1.5 the grid shift is 52,
// leaving 1 with exactly half dropped; 1 is odd, so it goes up to 2.
const ArithmeticCase kNamedCases[] = {
    // Rounding to nearest, ties to even
    {Operation::Add, kOne, 0x3CA0000000000000ULL, kOne, "1 + 2^-53: tie, stays even"},
    {Operation::Add, 0x3FF0000000000001ULL, 0x3CA0000000000000ULL, 0x3FF0000000000002ULL,
     "odd + half ulp: tie, up to even"},
    {Operation::Add, kOne, 0x3CA0000000000001ULL, 0x3FF0000000000001ULL, "just above the tie"},
    {Operation::Subtract, kOne, 0x3C90000000000000ULL, kOne, "1 - 2^-54: tie below 1, to even"},
    {Operation::Divide, kOne, kTen, 0x3FB999999999999AULL, "1 / 10 rounds up"},
    {Operation::Divide, kOne, kThree, 0x3FD5555555555555ULL, "1 / 3 rounds down"},
    {Operation::Divide, kTen, kFour, 0x4004000000000000ULL, "10 / 4 = 2.5"},
    {Operation::Subtract, kTen, kFour, 0x4018000000000000ULL, "10 - 4 = 6, not 4 - 10"},
    // Signed zeros
    {Operation::Subtract, kTen, kTen, 0, "x - x = +0"},
    {Operation::Add, kNegativeZero, kNegativeZero, kNegativeZero, "-0 + -0 = -0"},
    {Operation::Add, 0, kNegativeZero, 0, "+0 + -0 = +0"},
    {Operation::Subtract, kNegativeZero, 0, kNegativeZero, "-0 - +0 = -0"},
    {Operation::Multiply, kNegativeZero, kTen, kNegativeZero, "-0 x 10"},
    {Operation::Divide, 0, 0xC024000000000000ULL, kNegativeZero, "0 / -10"},
    // Overflow
    {Operation::Multiply, 0x7FE1CCF385EBC8A0ULL, kTen, kPositiveInfinity, "1e308 x 10"},
    {Operation::Add, kLargestFinite, kLargestFinite, kPositiveInfinity, "max + max"},
    {Operation::Add, kLargestFinite, 0x7C90000000000000ULL, kPositiveInfinity,
     "max + half ulp: tie rounds to 2^1024"},
    {Operation::Add, kLargestFinite, 0x7C80000000000000ULL, kLargestFinite, "max + quarter ulp"},
    {Operation::Divide, 0xFFEFFFFFFFFFFFFFULL, kHalf, kNegativeInfinity, "-max / 0.5"},
    // Subnormal results: sums exact, products and quotients rounded twice
    {Operation::Subtract, kSmallestNormal, kSmallestSubnormal, 0x000FFFFFFFFFFFFFULL, "exact subnormal difference"},
    {Operation::Multiply, kDoubleRoundingFactor, kDoubleRoundingFactor, kDoubleRoundedSquare,
     "double rounding, not 0x...10000001"},
    {Operation::Multiply, kSmallestSubnormal, kHalf, 0, "2^-1075: tie to even zero"},
    {Operation::Multiply, kSmallestSubnormal | kNegativeZero, kHalf, kNegativeZero, "-2^-1075: tie to -0"},
    {Operation::Multiply, kSmallestSubnormal, kOneAndHalf, 0x2, "1.5 grid units: tie up to 2"},
    {Operation::Multiply, kSmallestNormal, 0x3FEFFFFFFFFFFFFFULL, kSmallestNormal,
     "half a grid unit below 2^-1022: carries into the normals"},
    {Operation::Divide, kSmallestSubnormal, kTwo, 0, "2^-1075 by division"},
    {Operation::Divide, kSmallestNormal, kTwo, 0x0008000000000000ULL, "exact subnormal quotient"},
    {Operation::Divide, 0x3, kTwo, 0x2, "1.5 grid units by division"},
    // Division by zero and the invalid cases
    {Operation::Divide, kOne, 0, kPositiveInfinity, "1 / 0"},
    {Operation::Divide, 0xBFF0000000000000ULL, 0, kNegativeInfinity, "-1 / 0"},
    {Operation::Divide, kOne, kNegativeZero, kNegativeInfinity, "1 / -0"},
    {Operation::Divide, kPositiveInfinity, 0, kPositiveInfinity, "inf / 0"},
    {Operation::Divide, 0, 0, arithmetic::kDefaultNaNBits, "0 / 0"},
    {Operation::Divide, kNegativeInfinity, kPositiveInfinity, arithmetic::kDefaultNaNBits, "inf / inf"},
    {Operation::Multiply, 0, kNegativeInfinity, arithmetic::kDefaultNaNBits, "0 x inf"},
    {Operation::Subtract, kPositiveInfinity, kPositiveInfinity, arithmetic::kDefaultNaNBits, "inf - inf"},
    {Operation::Add, kPositiveInfinity, kNegativeInfinity, arithmetic::kDefaultNaNBits, "inf + -inf"},
    // Other infinite operands
    {Operation::Add, kPositiveInfinity, kPositiveInfinity, kPositiveInfinity, "inf + inf"},
    {Operation::Subtract, kOne, kPositiveInfinity, kNegativeInfinity, "1 - inf"},
    {Operation::Multiply, 0xC000000000000000ULL, kPositiveInfinity, kNegativeInfinity, "-2 x inf"},
    {Operation::Divide, 0xBFF0000000000000ULL, kPositiveInfinity, kNegativeZero, "-1 / inf"},
    {Operation::Divide, kNegativeInfinity, kThree, kNegativeInfinity, "-inf / 3"},
};

// The portable path is integer arithmetic: the host's rounding mode must
// not change any of its results.
TEST(PortableArithmeticTest, NamedCasesUnderEveryHostRoundingMode) {
  const int modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
  // The rounding mode belongs to the thread, not to this test, so it is saved before the loop
  // changes it.
  const int savedMode = std::fegetround();
  for (int mode : modes) {
    std::fesetround(mode);
    for (const ArithmeticCase& c : kNamedCases) {
      const std::uint64_t got = ToBits(arithmetic::ApplyPortable(c.operation, FromBits(c.a), FromBits(c.b)));
      EXPECT_EQ(got, c.expected) << Hex(c.a) << " " << NameOf(c.operation) << " " << Hex(c.b) << " gave " << Hex(got)
                                 << ", expected " << Hex(c.expected) << " (" << c.reason << "), host rounding mode "
                                 << mode;
    }
  }
  // The checks inside the loop use EXPECT, which records a failure and carries on, so this line is
  // still reached. An ASSERT there would return early and leave later tests running in a changed
  // mode.
  std::fesetround(savedMode);
}

// NaN operands, as the x87 treats them after fld m64 a (which makes a
// signalling a quiet) and the operation with b as its m64 operand; the same
// NaN for all four operations.
struct NaNCase {
  // The roles of a and b are not interchangeable, because a is made quiet before the two are
  // compared. A signalling payload 1 as a beats kQuiet by its larger fraction; the same NaN as b
  // loses to kQuiet.
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t expected;
  const char* reason;
};

// The quiet bit alone, bit 51: the smallest fraction a quiet NaN can have, so it loses to any
// other quiet fraction whatever the signs.
constexpr std::uint64_t kQuiet = 0x7FF8000000000000ULL;
constexpr std::uint64_t kQuietPayload1 = 0x7FF8000000000001ULL;
constexpr std::uint64_t kQuietHigh = 0x7FFC000000000000ULL;
// Bit 51 is clear, which makes it signalling, and the fraction must be non-zero or the pattern
// would be infinity. Setting bit 51 gives kQuietPayload1.
constexpr std::uint64_t kSignallingPayload1 = 0x7FF0000000000001ULL;
// Setting the quiet bit turns 0x7FF4 into 0x7FFC, which is kQuietHigh.
constexpr std::uint64_t kSignallingHigh = 0x7FF4000000000000ULL;

// A row traced through PropagateNaN: a = 0xFFF0000000000001 becomes 0xFFF8000000000001 once quiet,
// b = 0x7FF8000000000001 is already quiet, the fractions are equal and a is negative, so b is
// returned.
const NaNCase kNaNCases[] = {
    // One NaN: it, made quiet
    {kOne, kSignallingPayload1, kQuietPayload1, "signalling b alone: made quiet"},
    {kSignallingHigh, kOne, kQuietHigh, "signalling a alone: made quiet"},
    {kQuietPayload1 | kNegativeZero, kPositiveInfinity, kQuietPayload1 | kNegativeZero,
     "quiet a with infinity: sign and payload kept"},
    {0, 0xFFF7FFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, "largest signalling payload: only the quiet bit added"},
    // A signalling b loses to a, whatever the fractions
    {kQuiet, kSignallingPayload1, kQuiet, "quiet a over signalling b of larger fraction once quiet"},
    {kQuiet, kSignallingHigh, kQuiet, "quiet a over signalling b, 0x7FFC once quiet"},
    {kQuiet, kSignallingPayload1 | kNegativeZero, kQuiet, "quiet a over negative signalling b"},
    {kQuiet | kNegativeZero, kSignallingHigh, kQuiet | kNegativeZero, "negative quiet a over positive signalling b"},
    {kSignallingPayload1, kSignallingHigh, kQuietPayload1,
     "two signalling: a, made quiet by the load, though smaller"},
    // A signalling a is quiet by the time it meets b: the larger fraction wins
    {kSignallingPayload1, kQuiet, kQuietPayload1, "a made quiet has the larger fraction"},
    {kSignallingHigh, kQuietPayload1, kQuietHigh, "a made quiet, 0x7FFC, over 0x7FF8...1"},
    {kSignallingPayload1 | kNegativeZero, kQuietPayload1, kQuietPayload1, "a made quiet equals b: the positive one"},
    // Two quiet NaNs: the larger fraction, then the positive one
    {kQuietPayload1, kQuietHigh, kQuietHigh, "larger fraction in b"},
    {kQuietHigh, kQuietPayload1, kQuietHigh, "larger fraction in a"},
    {kQuietPayload1 | kNegativeZero, kQuiet, kQuietPayload1 | kNegativeZero, "larger fraction wins over the sign"},
    {kQuiet | kNegativeZero, kQuiet, kQuiet, "equal fractions: positive b"},
    {kQuiet, kQuiet | kNegativeZero, kQuiet, "equal fractions: positive a"},
    {0xFFFFFFFFFFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL, "largest payloads: positive b"},
};

// Taking the path as a function on bit patterns lets both implementations face the same table, and
// keeps signalling operands intact on their way in.
void ExpectNaNCases(const char* path, std::uint64_t (*apply)(Operation, std::uint64_t, std::uint64_t)) {
  // Subtraction is worth its own run: ApplyPortableBits flips the sign of b to reuse addition, and
  // has to settle NaNs before that. Otherwise 1 - NaN would come back with the sign of the NaN
  // reversed.
  const Operation operations[] = {Operation::Add, Operation::Subtract, Operation::Divide, Operation::Multiply};
  for (const NaNCase& c : kNaNCases) {
    for (Operation operation : operations) {
      const std::uint64_t got = apply(operation, c.a, c.b);
      EXPECT_EQ(got, c.expected) << path << ": " << Hex(c.a) << " " << NameOf(operation) << " " << Hex(c.b)
                                 << " gave " << Hex(got) << ", expected " << Hex(c.expected) << " (" << c.reason
                                 << ")";
    }
  }
}

TEST(PortableArithmeticTest, NaNOperandsGiveTheNaNTheX87Chooses) {
  ExpectNaNCases("portable", arithmetic::ApplyPortableBits);
}

#if defined(TAMBERLO_HAVE_X87)

// Prints the settings that x87 results depend on, so that a log from a failing machine shows what
// the tests started from. It checks nothing.
TEST(X87ArithmeticTest, ReportsTheFloatingPointEnvironment) {
  std::printf("x87 control word at test start 0x%04X, FLT_EVAL_METHOD %d, %zu-bit pointers\n",
              unsigned{x87::ReadControlWord()}, static_cast<int>(FLT_EVAL_METHOD), 8 * sizeof(void*));
  SUCCEED();
}

TEST(X87ArithmeticTest, NamedCasesAt53BitNearest) {
  // The table's results need this precision and rounding: at 64 bits the double-rounding square
  // would end in 1 instead of 0. The scope has to outlive the loop.
  ControlWordScope scope(kMasked53Nearest);
  for (const ArithmeticCase& c : kNamedCases) {
    const std::uint64_t got = ToBits(arithmetic::ApplyX87(c.operation, FromBits(c.a), FromBits(c.b)));
    EXPECT_EQ(got, c.expected) << Hex(c.a) << " " << NameOf(c.operation) << " " << Hex(c.b) << " gave " << Hex(got)
                               << ", expected " << Hex(c.expected) << " (" << c.reason << ")";
  }
}

TEST(X87ArithmeticTest, NaNOperandsAt53BitNearest) {
  ControlWordScope scope(kMasked53Nearest);
  ExpectNaNCases("x87", arithmetic::ApplyX87Bits);
}

// The instruction runs under whatever word the caller has: the module never
// sets or restores it, nor clears the flags the operation raises.
TEST(X87ArithmeticTest, FollowsTheCallingThreadsControlWord) {
  // The rows form two pairs, each changing one property of the control word. The square shows the
  // precision. For 1 / 10 the exact significand continues past its last kept digit 9 with more
  // nines, so nearest gives a final A and toward zero leaves the 9.
  struct Case {
    std::uint16_t controlWord;
    Operation operation;
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t expected;
    const char* reason;
  } const cases[] = {
      {kMasked53Nearest, Operation::Multiply, kDoubleRoundingFactor, kDoubleRoundingFactor, kDoubleRoundedSquare,
       "53 bits keep the tie"},
      {kMasked64Nearest, Operation::Multiply, kDoubleRoundingFactor, kDoubleRoundingFactor, kSinglyRoundedSquare,
       "64 bits keep 2^-60 past the tie"},
      {kMasked53Nearest, Operation::Divide, kOne, kTen, 0x3FB999999999999AULL, "nearest"},
      {kMasked53TowardZero, Operation::Divide, kOne, kTen, 0x3FB9999999999999ULL, "toward zero"},
  };
  for (const Case& c : cases) {
    // A scope for each row, ending with the iteration, so that one row's control word does not
    // carry over into the next.
    ControlWordScope scope(c.controlWord);
    const std::uint64_t got = ToBits(arithmetic::ApplyX87(c.operation, FromBits(c.a), FromBits(c.b)));
    EXPECT_EQ(got, c.expected) << c.reason << ": control word 0x" << std::hex << c.controlWord << " gave "
                               << Hex(got);
    // Read while the scope is still open: afterwards the word would reflect what the scope left
    // behind, not what the operation did.
    EXPECT_EQ(x87::ReadControlWord(), c.controlWord) << c.reason << ": the operation changed the control word";
  }
  ControlWordScope scope(kMasked53Nearest);
  // The quotient is of no interest; with the exception masked, the division raises its flag and
  // continues instead of trapping.
  arithmetic::ApplyX87(Operation::Divide, 1.0, 0.0);
  // Bit 2 of the x87 status word, which stays set until something clears it.
  constexpr std::uint16_t kZeroDivideFlag = 0x0004;
  EXPECT_NE(x87::ReadStatusWord() & kZeroDivideFlag, 0) << "the zero-divide flag must stay raised";
}

// Operands for the differential sweep, from a fixed seed: random bit
// patterns of every class, and operands whose product or quotient lands
// near the subnormal range or the overflow edge, with sparse significands
// so that exact ties (the double-rounding cases) come up often.
class OperandGenerator {
 public:
  // The standard fixes the output of this engine for a given seed, and the methods reduce it with
  // plain arithmetic instead of library distributions, whose results vary between implementations.
  // A failing pair therefore comes up again on the next run.
  explicit OperandGenerator(std::uint64_t seed) : random_(seed) {}

  // An exponent field of all ones turns up about once in 2048 draws, so the random pairs also
  // bring in some infinities and NaNs.
  std::uint64_t AnyBits() { return random_(); }

  // Returns the 52 fraction bits without the hidden bit, which WithExponent supplies. A quarter of
  // the draws are fully random, a quarter are zero (a power of two) and half are sparse.
  std::uint64_t Significand() {
    switch (random_() % 4) {
      case 0: return random_() & kFractionField;
      case 1: return 0;
      default: {  // one to three set bits
        std::uint64_t fraction = 0;
        const int bits = 1 + static_cast<int>(random_() % 3);
        // Draws may hit the same position, so fewer distinct bits than drawn can be set, though at
        // least one is. Few set bits leave long runs of zeros in a product, which is what an exact
        // tie needs.
        for (int i = 0; i < bits; ++i) fraction |= 1ULL << (random_() % 52);
        return fraction;
      }
    }
  }

  // A finite value with an unbiased exponent, or a subnormal when it is below -1022.
  std::uint64_t WithExponent(int exponent) {
    const std::uint64_t sign = (random_() & 1) << 63;
    if (exponent < -1022) {
      // Distance below the normal range: the hidden bit moves down by this much. For exponent
      // -1074 the shift is 52 and 2^52 becomes 1, which is 2^-1074.
      const int shift = -1022 - exponent;
      // Callers ask for exponents as low as -1280, a shift of 258, and shifting a 64-bit value by
      // 64 or more is undefined. A shift of 53 already clears all 53 bits, so the cap changes no
      // result.
      const std::uint64_t subnormal = ((Significand() | (1ULL << 52)) >> (shift > 53 ? 53 : shift));
      // Anything shifted away completely becomes the smallest subnormal, so this branch never
      // yields a zero; exponents below -1074 all end up there.
      return sign | (subnormal == 0 ? 1 : subnormal);
    }
    // The bias puts -1022 at exponent field 1, the lowest normal one, which is why the branch
    // above takes over just below it.
    return sign | (static_cast<std::uint64_t>(exponent + 1023) << 52) | Significand();
  }

  int Between(int low, int high) {
    // Both ends are included, hence the + 1: -1080 to -1016 gives 65 values. Needs low <= high, or
    // the divisor would be zero or wrap round.
    return low + static_cast<int>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  static constexpr std::uint64_t kFractionField = (1ULL << 52) - 1;
  // Shared by all the methods, so each draw shifts the ones after it: adding or reordering a call
  // changes the operands that follow.
  std::mt19937_64 random_;
};

struct OperandPair {
  std::uint64_t a;
  std::uint64_t b;
};

std::vector<OperandPair> DifferentialOperands() {
  // A fixed seed gives the same list on each run, which keeps the counts checked at the end of the
  // sweep steady.
  OperandGenerator generate(0x7A3B'E110'2024'0001ULL);
  std::vector<OperandPair> pairs;
  // Every pair of the special and boundary values, NaNs included.
  const std::uint64_t specials[] = {0,
                                    kNegativeZero,
                                    kPositiveInfinity,
                                    kNegativeInfinity,
                                    kLargestFinite,
                                    kLargestFinite | kNegativeZero,
                                    kSmallestNormal,
                                    kSmallestSubnormal,
                                    0x000FFFFFFFFFFFFFULL,
                                    kOne,
                                    kHalf,
                                    kThree,
                                    kDoubleRoundingFactor,
                                    0x7FF8000000000000ULL,
                                    0xFFF8000000000000ULL,
                                    0x7FF0000000000001ULL,
                                    0x7FF4000000000000ULL,
                                    0xFFFFFFFFFFFFFFFFULL,
                                    0x7FF8000000000001ULL,
                                    0xFFF8000000000001ULL,
                                    0xFFF0000000000001ULL,
                                    0xFFFC000000000000ULL};
  for (std::uint64_t a : specials) {
    // Both orders and each value with itself are included, since subtraction, division and the
    // choice between two NaNs depend on the order. The 22 values give 484 pairs.
    for (std::uint64_t b : specials) pairs.push_back({a, b});
  }
  // Each round adds five pairs, so the list ends at 500,484 pairs and the sweep runs 2,001,936
  // operations.
  constexpr int kPairsPerKind = 100000;
  for (int i = 0; i < kPairsPerKind; ++i) {
    // The braces matter: an initialiser list is evaluated left to right, so the draws for a come
    // before those for b with any compiler. Function arguments would not promise that.
    pairs.push_back({generate.AnyBits(), generate.AnyBits()});
    // Products near and below 2^-1022 (ea + eb around -1022 ... -1076).
    const int productA = generate.Between(-1074, 200);
    // The second exponent is the wanted sum less the first: with -500 drawn and a sum of -1060, b
    // gets -560.
    pairs.push_back(
        {generate.WithExponent(productA), generate.WithExponent(generate.Between(-1080, -1016) - productA)});
    // Quotients near and below 2^-1022.
    const int quotientB = generate.Between(-60, 1023);
    // The dividend's exponent is the wanted quotient's plus the divisor's: for -1050 and a divisor
    // at 100 it is -950. The quotient lands there, or one lower when a has the smaller
    // significand.
    pairs.push_back(
        {generate.WithExponent(generate.Between(-1080, -1016) + quotientB), generate.WithExponent(quotientB)});
    // Near the overflow edge.
    const int edgeA = generate.Between(0, 1023);
    // Two significands in [1, 2) multiply to less than 4, so an exponent sum of 1021 stays below
    // 2^1023, while at 1023 the significands decide whether the product overflows.
    pairs.push_back({generate.WithExponent(edgeA), generate.WithExponent(generate.Between(1021, 1024) - edgeA)});
    // Small operands: sums and differences at the subnormal level.
    pairs.push_back({generate.WithExponent(generate.Between(-1076, -1000)),
                     generate.WithExponent(generate.Between(-1076, -1000))});
  }
  return pairs;
}

TEST(X87ArithmeticTest, MatchesThePortablePathAt53BitNearest) {
  const std::vector<OperandPair> pairs = DifferentialOperands();
  const Operation operations[] = {Operation::Add, Operation::Subtract, Operation::Divide, Operation::Multiply};
  ControlWordScope scope(kMasked53Nearest);
  std::uint64_t mismatches = 0;
  std::uint64_t subnormalResults = 0;
  std::uint64_t doubleRoundingDiffers = 0;
  for (const OperandPair& pair : pairs) {
    for (Operation operation : operations) {
      // Bit patterns throughout: a double copied through an x87 register
      // would arrive with a signalling NaN made quiet.
      const std::uint64_t x87Bits = arithmetic::ApplyX87Bits(operation, pair.a, pair.b);
      const std::uint64_t portableBits = arithmetic::ApplyPortableBits(operation, pair.a, pair.b);
      // The count goes up on each mismatch, but just the first 20 are printed, so a systematic
      // error does not flood the log. The total is checked after the loop.
      if (x87Bits != portableBits && ++mismatches <= 20) {
        ADD_FAILURE() << Hex(pair.a) << " " << NameOf(operation) << " " << Hex(pair.b) << ": x87 " << Hex(x87Bits)
                      << ", portable " << Hex(portableBits);
      }
      const std::uint64_t magnitude = x87Bits & ~kNegativeZero;
      // Zero is left out, so this counts true subnormals of either sign.
      if (magnitude != 0 && magnitude < kSmallestNormal) ++subnormalResults;
#if defined(__SSE2_MATH__)
      // SSE rounds once: where it differs, the sweep met a double rounding.
      if ((operation == Operation::Multiply || operation == Operation::Divide) && magnitude < kSmallestNormal) {
        const double a = FromBits(pair.a), b = FromBits(pair.b);
        // With SSE arithmetic the x87 control word has no say here, so this is the singly rounded
        // result even inside the scope.
        const double single = operation == Operation::Multiply ? a * b : a / b;
        // A difference here is expected and is no failure; it is evidence that the sweep met a
        // case where the two ways of rounding part.
        if (ToBits(single) != x87Bits) ++doubleRoundingDiffers;
      }
#endif
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << pairs.size() * 4 << " operations";
  std::printf("%zu operations, %" PRIu64 " subnormal results, %" PRIu64 " where double rounding differs\n",
              pairs.size() * 4, subnormalResults, doubleRoundingDiffers);
  // The sweep must actually reach the cases it is meant for.
  EXPECT_GT(subnormalResults, 10000u);
#if defined(__SSE2_MATH__)
  // Guards the generator: if its operands stopped producing ties, the two paths could agree
  // without the second rounding ever being put to the test.
  EXPECT_GT(doubleRoundingDiffers, 100u);
#endif
}

#endif  // TAMBERLO_HAVE_X87

}  // namespace
