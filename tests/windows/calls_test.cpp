// Calls on stacks of real global-memory blocks, each checked for its
// result, the blocks allocated and released, the entries left below and
// their order, and the new entry's size and zero tail: tables of the codes
// and exceptional cases, stack shapes and string sizes, operand texts, the
// precision and the result format, and in the wide flavours non-ASCII units.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/windows/wine_test_support.h"

namespace wine_test {
namespace {

// Table rows drive one parameterized test: InUnits turns narrow rows into the module's text units,
// GoogleTest hands them one by one to CheckCall, and CheckCall builds the stack, makes the call
// and compares what is left. The pointers of the original entries are taken before the call,
// because afterwards the popped ones may no longer be read. The heap is counted right before and
// right after the call, with nothing else allocated in between. CheckPushedEntry runs only once a
// new top entry has been found.
struct CallCase {
  std::vector<std::string> texts;  // the stack, top first
  // Signed, because 0 and negative sizes are cases of their own.
  std::int32_t stringSize;
  std::optional<std::string> expected;  // the text pushed; nullopt when nothing may be pushed
  const char* why;
};

// The same with the stack in units.
struct UnitCallCase {
  // Held in the module's own units, so a row can also contain units that a narrow literal cannot
  // express.
  std::vector<UnitText> texts;
  std::int32_t stringSize;
  // Stays narrow even here; CheckPushedEntry converts it with Units when it compares. An empty
  // string and nullopt differ: the first still demands a new block, the second demands none.
  std::optional<std::string> expected;
  const char* why;
};

// Converts the stack texts alone, so one narrow table serves each flavour of the module. The why
// pointer is copied as it is, which is sound because the rows use string literals.
std::vector<UnitCallCase> InUnits(const std::vector<CallCase>& cases) {
  std::vector<UnitCallCase> inUnits;
  for (const CallCase& test : cases) {
    inUnits.push_back(UnitCallCase{Units(test.texts), test.stringSize, test.expected, test.why});
  }
  return inUnits;
}

// How GoogleTest shows a case: why, the stack (top first), the string size
// and the text expected.
void PrintTo(const UnitCallCase& test, std::ostream* out) {
  *out << test.why << ": stack {";
  for (std::size_t i = 0; i < test.texts.size(); ++i) *out << (i == 0 ? "" : ", ") << Shown(test.texts[i]);
  *out << "}, string size " << test.stringSize << ", expected "
       << (test.expected.has_value() ? Shown(*test.expected) : std::string("nothing pushed"));
}

// The entry a call pushed: its text, a fixed block of the size the string
// size gives, zero after the terminator.
void CheckPushedEntry(StackEntry* pushed, const UnitCallCase& test) {
  // The expected text must be present here, since dereferencing an empty optional is undefined;
  // CheckCall makes sure of it before calling.
  EXPECT_EQ(TextOf(pushed), Units(*test.expected)) << "the pushed text";
  // For a fixed global block the handle is the pointer itself, whereas a movable block has a
  // handle that differs from its address.
  EXPECT_EQ(GlobalHandle(pushed), static_cast<HGLOBAL>(pushed)) << "the new entry is not a fixed block";
  const SIZE_T size = GlobalSize(pushed);
  // The size follows the string size and not the length of the text, so "14." with string size
  // 1024 still needs room for 1024 units. The cast would turn a negative string size into a huge
  // number, but rows with one expect no entry and do not get here.
  const SIZE_T expectedSize = kEntryFixedBytes + kUnitBytes * static_cast<SIZE_T>(test.stringSize);
  EXPECT_EQ(size, expectedSize) << "bytes in the new entry";
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pushed);
  // The tail begins after the text and its terminator: for "14." that is 3 + 1 = 4 units past the
  // start of the text field.
  const std::size_t tailStart = offsetof(StackEntry, text) + (TextOf(pushed).size() + 1) * sizeof(TextUnit);
  std::size_t nonZero = 0;
  // Adds 1 for each byte that is not 0, so a failure reports how many there are instead of
  // stopping at the first.
  for (std::size_t i = tailStart; i < size; ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u) << "bytes after the terminator that are not 0";
}

// Calls FloatOp on a stack of real entries and checks the blocks allocated
// and released, the pushed entry and everything left below the four popped
// entries (the same blocks, in order, texts untouched).
void CheckCall(FloatOpFunction floatOp, const UnitCallCase& test) {
  // Built before the first heap count, so its own blocks are already part of the baseline.
  OwnedStack stack(test.texts);
  // After the call the first pointers in this list may refer to released blocks; only those copied
  // into below are used again.
  const std::vector<StackEntry*> original = EntriesOf(stack.top);
  // Seven entries give 4 popped and 3 below, three entries give 3 and none, an empty stack gives
  // 0. The cap also keeps the iterator on the next line from passing the end. The explicit
  // template argument is needed because 4 and size() have different types.
  const std::size_t popped = std::min<std::size_t>(4, original.size());
  const std::vector<StackEntry*> below(original.begin() + static_cast<std::ptrdiff_t>(popped), original.end());
  char variables[1024] = {};
  long busyBefore = -1, busyAfter = -1;
  {
    // The inner scope ends the hold on the heap before the checks below, which allocate memory
    // themselves. Anything added between the two counts that allocates or releases would be
    // counted as the call's doing.
    const ProcessHeapHeld heapHeld;
    ASSERT_TRUE(heapHeld.held()) << "the process heap cannot be locked";
    busyBefore = BusyBlocksInProcessHeap();
    // The address of the top pointer is passed, so the call can move it, and stack then refers to
    // whatever the call left.
    floatOp(reinterpret_cast<void*>(0x00010086), test.stringSize, variables, &stack.top);
    busyAfter = BusyBlocksInProcessHeap();
  }

  const long allocated = test.expected.has_value() ? 1 : 0;
  EXPECT_GE(busyBefore, 0) << "the process heap cannot be walked";
  // The net change is compared: seven entries and a result give 1 - 4 = -3, string size 0 with
  // five entries gives 0 - 4 = -4, and an empty stack with a result gives +1. popped is cast to a
  // signed type because the difference may be negative.
  EXPECT_EQ(busyAfter - busyBefore, allocated - static_cast<long>(popped))
      << "change in busy heap blocks across the call, with " << allocated << " allocated and " << popped
      << " released";
  const std::vector<StackEntry*> now = EntriesOf(stack.top);
  std::size_t belowStart = 0;
  if (test.expected.has_value()) {
    belowStart = 1;
    // If nothing was pushed, the top is the first lower entry, and checking it as the new one
    // would mislead. The comparison is with below[0], which is still allocated, and not with the
    // old top, whose address a new block may be given again after its release.
    const bool pushed = !now.empty() && (below.empty() || now[0] != below[0]);
    EXPECT_TRUE(pushed) << "nothing pushed";
    if (pushed) CheckPushedEntry(now[0], test);
  }
  // The size test must come first: this form of std::equal reads as many elements from now as
  // below has. For the row of seven entries the size must be 1 + 3 = 4.
  const bool sameBelow =
      now.size() == belowStart + below.size() &&
      std::equal(below.begin(), below.end(), now.begin() + static_cast<std::ptrdiff_t>(belowStart));
  EXPECT_TRUE(sameBelow) << now.size() << " entries on the stack after the call, expected "
                         << (belowStart == 1 ? "the pushed one and " : "") << "the " << below.size()
                         << " lower entries, in order";
  // The texts are read only when the same blocks are still on the stack, as a missing one may have
  // been released.
  if (sameBelow) {
    for (std::size_t i = 0; i < below.size(); ++i) {
      // A lower entry exists only if four were popped, so below[0] always belongs to texts[4],
      // which is "fifth" in the row of seven.
      EXPECT_EQ(TextOf(below[i]), test.texts[4 + i]) << "entry " << i << " below the four";
    }
  }
}

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from LoadedFloatOp.
class FloatOpCall : public LoadedFloatOp, public ::testing::WithParamInterface<UnitCallCase> {};

TEST_P(FloatOpCall, PushesTheResultAndLeavesTheEntriesBelow) { CheckCall(floatOp_, GetParam()); }

// ---- The tables ------------------------------------------------------------

// The four codes, the operand order, exceptional cases.
const std::vector<CallCase> kCodesAndExceptionalCases = {
    {{"10", "4", "3", "1"}, 1024, "14.", "addition"},
    {{"10", "4", "3", "2"}, 1024, "6.", "subtraction: first minus second"},
    {{"10", "4", "3", "3"}, 1024, "2.5", "division: first by second"},
    {{"10", "4", "3", "4"}, 1024, "40.", "multiplication"},
    {{"1", "0", "6", "3"}, 1024, "1.#INF", "1 / 0"},
    {{"-1", "0", "6", "3"}, 1024, "-1.#INF", "-1 / 0"},
    {{"1", "-0", "6", "3"}, 1024, "-1.#INF", "1 / -0"},
    {{"0", "0", "6", "3"}, 1024, "-1.#IND", "0 / 0 gives the default NaN"},
    {{"1e308", "10", "6", "4"}, 1024, "1.#INF", "overflow"},
    {{"1e400", "1e400", "6", "2"}, 1024, "-1.#IND", "infinity minus infinity"},
    {{"3.641767938548012e-158", "3.641767938548012e-158", "17", "4"},
     1024,
     "1.3262473693532952e-315",
     "a subnormal product is rounded twice: 2^-1046, not its neighbour"},
    {{"1", "2", "6", " 1"}, 1024, "-1.#IND", "a code with a blank before it matches nothing"},
    {{"1", "2", "6", "1 "}, 1024, "-1.#IND", "a code with a blank after it matches nothing"},
    {{"1", "2", "6", "01"}, 1024, "-1.#IND", "a code is not read as a number"},
    {{"1", "2", "6", "add"}, 1024, "-1.#IND", "no other codes"},
};
// GoogleTest numbers the cases by their position in the table, so a row inserted in the middle
// changes the test names of those after it.
INSTANTIATE_TEST_SUITE_P(CodesAndExceptionalCases, FloatOpCall,
                         ::testing::ValuesIn(InUnits(kCodesAndExceptionalCases)));

// Stack shapes and string sizes.
const std::vector<CallCase> kStackShapesAndStringSizes = {
    {{"10", "4", "3", "1", "fifth", "sixth", ""}, 1024, "14.", "entries below the four stay, in order"},
    {{"1", "3", "17", "3"}, 8, "0.33333", "the pushed text is cut to string size - 1 bytes"},
    {{"1", "3", "17", "3", "below"}, 1, "", "string size 1 pushes an empty text"},
    {{"1", "3", "17", "3", "below"}, 0, std::nullopt, "string size 0 pushes nothing"},
    {{"1", "3", "17", "3", "below"}, -5, std::nullopt, "a negative string size pushes nothing"},
    {{}, 1024, "-1.#IND", "an empty stack: every text reads as empty, no code"},
    {{"5", "2", "3"}, 1024, "-1.#IND", "three entries: no code"},
    {{Repeated('0', 1023) + "5", "1", "6", "1"}, 1024, "1.", "a popped text is cut to 1023 bytes (the 5 is dropped)"},
    {{"1", Repeated('7', 5000), "6", "4", "below"},
     1024,
     "1.#INF",
     "a long second operand is cut to 1023 digits and still released"},
};
// In the row with string size 8, "0.33333" is 7 units and the terminator is the eighth. In the row
// of 1023 zeros and a 5, keeping the 5 would give 6 instead of 1.
INSTANTIATE_TEST_SUITE_P(StackShapesAndStringSizes, FloatOpCall,
                         ::testing::ValuesIn(InUnits(kStackShapesAndStringSizes)));

// Operand texts.
const std::vector<CallCase> kOperandTexts = {
    {{"0.1", "0.2", "17", "1"}, 1024, "0.30000000000000004", "correctly rounded operands"},
    {{"9007199254740995", "0", "17", "1"},
     1024,
     "9007199254740994.",
     "an exact half is dropped, not rounded to even"},
    {{"1.4e23", "0", "17", "1"}, 1024, "1.3999999999999999e+023", "an exact half is dropped"},
    {{"1.0000000000000001110224", "1", "17", "4"}, 1024, "1.", "23 digits are cut to 64 bits before the scaling"},
    {{"99999999999999999999999999", "0", "17", "1"}, 1024, "1.e+026", "the 25th digit rounds the 24th, with a carry"},
    {{"\t\v\f\r\n 5", "0", "6", "1"}, 1024, "5.", "the six blank bytes are skipped"},
    {{"\xA0"
      "5",
      "1", "6", "1"},
     1024,
     "1.",
     "byte 0xA0 is no blank"},
    {{"1d5", "1E-5", "12", "4"}, 1024, "1.", "exponent letters D and E"},
    {{"0x10", "inf", "6", "1"}, 1024, "0.", "no hexadecimal or words"},
    {{"-0", "-0", "6", "1"}, 1024, "0.", "a zero has no sign in the result"},
    {{"4.9e-324", "0", "17", "1"}, 1024, "4.9406564584124654e-324", "the smallest subnormal"},
    {{"2.4703282292062327e-324", "0", "17", "1"}, 1024, "0.", "half the smallest subnormal is zero"},
    {{"1e99999999999", "1", "6", "4"}, 1024, "1.#INF", "a huge exponent"},
};
// 9007199254740995 lies midway between the doubles ending in 994 and 996; rounding to even would
// give 996, so the row tells the two rules apart. The literal with \xA0 is split because the
// escape would otherwise take the 5 as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(OperandTexts, FloatOpCall, ::testing::ValuesIn(InUnits(kOperandTexts)));

// Precision texts and the result format.
const std::vector<CallCase> kPrecisionAndResultFormat = {
    {{"1", "3", "4294967302", "3"}, 1024, "0.333333", "the precision wraps modulo 2^32"},
    {{"10", "0", " -7", "1"}, 1024, "1e+001", "a precision below 1 counts as 1"},
    {{"2", "3", "3.9", "3"}, 1024, "0.667", "the precision stops at the point"},
    {{"1e20", "0", "3", "1"}, 1024, "1.e+020", "the point stays, three exponent digits"},
    {{"1.45", "0", "2", "1"}, 1024, "1.5", "rounded twice: 17 digits, then the precision"},
    {{"999999.5", "0", "6", "1"}, 1024, "1000000", "a carry keeps the fixed notation"},
    {{"0.099999", "0", "2", "1"}, 1024, "1.e-001", "a carry keeps the exponent notation"},
    {{"0.125", "0", "2", "1"}, 1024, "0.13", "halves go away from zero"},
    {{"-1.5", "0", "1", "1"}, 1024, "-2", "halves go away from zero, negative"},
    {{"1000000000000000.25", "0", "17", "1"}, 1024, "1000000000000000.3", "an exact half at the 17th digit goes up"},
    {{"2.98023223876953125e-8", "0", "17", "1"}, 1024, "2.9802322387695313e-008", "2^-25"},
    {{"1", "0", "1", "3"}, 1024, "1.#INF", "an infinity at precision 1 keeps its whole text"},
    {{"1e300", "0", "2000", "1"},
     1024,
     "10000000000000001" + Repeated('0', 284) + ".",
     "a precision above 1016 counts as 1016"},
    {{"-1e-300", "1", "1016", "4"}, 1024, "-1.e-300", "the longest text fills the buffer exactly"},
};
// 4294967302 is 2^32 + 6, so it acts as precision 6. The double nearest 1.45 is slightly below it,
// but its 17 digits read 1.4500000000000000, and the second rounding then goes up to 1.5.
INSTANTIATE_TEST_SUITE_P(PrecisionAndResultFormat, FloatOpCall,
                         ::testing::ValuesIn(InUnits(kPrecisionAndResultFormat)));

#if defined(TAMBERLO_WIDE_TEXT)
// Units above 0x7F are of no class, wherever they stand, and are never read
// by their low byte (U+0135 ends in 0x35 "5", U+0131 in 0x31 "1", U+0100 in 0).
const std::vector<UnitCallCase> kNonAsciiUnits = {
    {{L"\u00A05", L"1", L"6", L"1"}, 1024, "1.", "U+00A0 no-break space is no blank"},
    {{L"\u3000"
      L"5",
      L"1", L"6", L"1"},
     1024,
     "1.",
     "U+3000 ideographic space is no blank"},
    {{L"\u0660", L"1", L"6", L"1"}, 1024, "1.", "U+0660 Arabic-Indic zero is no digit"},
    {{L"7\u0660", L"1", L"6", L"4"}, 1024, "7.", "U+0660 after a digit ends the number"},
    {{L"\uFF11", L"1", L"6", L"1"}, 1024, "1.", "U+FF11 fullwidth one is no digit"},
    {{L"2\uFF11", L"1", L"6", L"4"}, 1024, "2.", "U+FF11 after a digit ends the number"},
    {{L"\xD800"
      L"5",
      L"1", L"6", L"1"},
     1024,
     "1.",
     "an unpaired surrogate is no blank"},
    {{L"5\xD800"
      L"5",
      L"1", L"6", L"4"},
     1024,
     "5.",
     "an unpaired surrogate ends the number"},
    {{L"7\u0135", L"1", L"6", L"4"}, 1024, "7.", "U+0135 is no 5"},
    {{L"\u2212"
      L"5",
      L"1", L"6", L"1"},
     1024,
     "1.",
     "U+2212 minus sign is no sign"},
    {{L"1\uFF0E"
      L"5",
      L"1", L"6", L"4"},
     1024,
     "1.",
     "U+FF0E fullwidth full stop is no point"},
    {{L"1", L"2", L"\uFF11", L"3"}, 1024, "0.5", "U+FF11 is no precision digit"},
    {{L"1", L"2", L"6", L"\uFF11"}, 1024, "-1.#IND", "U+FF11 is no code"},
    {{L"1", L"2", L"6", L"\u0131"}, 1024, "-1.#IND", "U+0131 is no code"},
    {{L"1", L"2", L"6", L"1\u0100"}, 1024, "-1.#IND", "U+0100 does not end a code"},
    {{L"1", L"2", L"6", L"1", L"\u00E9t\u00E9\xD800", L"\uFF11"},
     1024,
     "3.",
     "entries below with non-ASCII units stay as they were"},
};
// These rows are already in units and skip InUnits; their wide literals are why the table is
// compiled for the wide flavours alone. Read by its low byte, U+0135 after the 7 would make 75
// where 7 is expected.
INSTANTIATE_TEST_SUITE_P(NonAsciiUnits, FloatOpCall, ::testing::ValuesIn(kNonAsciiUnits));
#endif

}  // namespace
}  // namespace wine_test
