// FloatOp end to end on engine stacks of real global-memory blocks: the
// operations and their order, the operator codes, what stays below, the cut
// to the string size, ownership of every entry, and the golden calls.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "numtext/format.h"
#include "plugin/float_op.h"
#include "string_stack_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// A stack built from texts (first on top), one FloatOp call, and what the
// stack holds afterwards, top first.
Texts CallFloatOp(std::initializer_list<std::string_view> stackTopFirst, std::int32_t stringSize = 1024) {
  // FloatOp gets the slot that holds the top pointer, so it can pop and push through it. The texts
  // leave as string copies, so nothing returned points into a block of the local stack.
  EntryStack stack(stackTopFirst);
  FloatOp(nullptr, stringSize, nullptr, stack.Slot());
  return stack.Texts();
}

// Takes the bit pattern, not a decimal literal, so a caller names one exact double and no text
// parsing can round it first.
std::string FormatBits(std::uint64_t bits, std::int32_t digits) {
  char text[numtext::kFormatBufferSize];
  numtext::FormatGeneral(std::bit_cast<double>(bits), digits, text);
  return text;
}

// The first four fields are in stack order, top first, and go to FloatOp as they stand. The reason
// is used in the failure message alone.
struct OperationCase {
  const char* first;
  const char* second;
  const char* precision;
  const char* code;
  const char* expected;
  const char* reason;
};

// The expected texts follow the number format: trailing zeros go but the point stays, so 10 + 4 at
// 3 digits is "14.0" and then "14.". At 1 digit no fraction is left and no point is written, so
// 2.5, rounded half up, gives "3". A code that matches no operation gives the same text as 0 / 0.
TEST(FloatOpTest, PushesTheResultOfTheOperationTheCodeNames) {
  const OperationCase cases[] = {
      {"10", "4", "3", "1", "14.", "addition"},
      {"10", "4", "3", "2", "6.", "10 - 4, not 4 - 10"},
      {"10", "4", "3", "3", "2.5", "10 / 4, not 4 / 10"},
      {"10", "4", "3", "4", "40.", "multiplication"},
      {"1", "0", "6", "3", "1.#INF", "1 / 0"},
      {"-1", "0", "6", "3", "-1.#INF", "-1 / 0"},
      {"1", "-0", "6", "3", "-1.#INF", "1 / -0"},
      {"0", "0", "6", "3", "-1.#IND", "0 / 0: the default NaN"},
      {"1e308", "10", "6", "4", "1.#INF", "overflow"},
      {"1e400", "1e400", "6", "2", "-1.#IND", "inf - inf"},
      {"-1e400", "1e400", "6", "1", "-1.#IND", "-inf + inf"},
      {"0", "1e400", "6", "4", "-1.#IND", "0 x inf"},
      {"1", "3", "17", "3", "0.33333333333333331", "17 digits"},
      {"10", "4", "0", "3", "3", "precision 0 reads as 1 digit"},
      {"10", "4", "-7", "3", "3", "negative precision reads as 1 digit"},
      {"10", "4", "5000", "3", "2.5", "precision beyond the buffer"},
      {"10", "4", "3", " 1", "-1.#IND", "codes match whole texts: leading blank"},
      {"10", "4", "3", "1 ", "-1.#IND", "trailing blank"},
      {"10", "4", "3", "01", "-1.#IND", "leading zero"},
      {"10", "4", "3", "add", "-1.#IND", "a word"},
      {"10", "4", "3", "", "-1.#IND", "empty code"},
      {"10", "4", "3", "5", "-1.#IND", "no fifth operation"},
      {"10", "4", "3", "12", "-1.#IND", "two codes at once"},
  };
  for (const OperationCase& c : cases) {
    // Comparing the whole list also fails when an argument is left behind or a second entry is
    // pushed.
    EXPECT_EQ(CallFloatOp({c.first, c.second, c.precision, c.code}), Texts{c.expected})
        << c.reason << ": " << c.first << " " << c.second << " " << c.precision << " code '" << c.code << "'";
  }
}

// (1 + 2^-30) x 2^-523 squared: 53 bits first, then the subnormal grid.
TEST(FloatOpTest, TinyProductIsRoundedTwice) {
  // The exact square is (1 + 2^-29 + 2^-60) x 2^-1046. In subnormal steps of 2^-1074 that is 2^28
  // + 1/2 + 2^-32. Rounding to 53 bits first drops the 2^-60 term, which leaves an exact tie that
  // goes to the even 0x10000000. Rounding once would still see the excess over one half and go up
  // to 0x10000001.
  const std::string doubleRounded = FormatBits(0x0000000010000000ULL, 17);
  const std::string singlyRounded = FormatBits(0x0000000010000001ULL, 17);
  // If both patterns gave the same text, the check below would pass for either way of rounding.
  ASSERT_NE(doubleRounded, singlyRounded) << "17 digits must tell the two neighbours apart";
  EXPECT_EQ(CallFloatOp({"3.641767938548012e-158", "3.641767938548012e-158", "17", "4"}), Texts{doubleRounded});
}

TEST(FloatOpTest, EntriesBelowTheFourStayInOrderUnderTheResult) {
  EntryStack stack{"10", "4", "3", "2", "fifth", "sixth", ""};
  // Taken before the call, so that index 4, the entry "fifth", can later be compared by address.
  // Equal texts alone would not show whether an entry had been replaced by a copy.
  const std::vector<StackEntry*> entries = stack.Entries();
  FloatOp(nullptr, 1024, nullptr, stack.Slot());
  EXPECT_EQ(stack.Texts(), (Texts{"6.", "fifth", "sixth", ""}));
  const std::vector<StackEntry*> after = stack.Entries();
  // Has to stop the test on a wrong count, because begin() + 1 below is invalid on an empty list.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(std::vector<StackEntry*>(after.begin() + 1, after.end()),
            std::vector<StackEntry*>(entries.begin() + 4, entries.end()))
      << "the entries below must be the engine's own, untouched";
}

TEST(FloatOpTest, PushedTextIsCutToTheStringSize) {
  struct Case {
    std::int32_t stringSize;
    // The size includes the terminator, so size n keeps n - 1 characters: 8 keeps "0.33333" and 1
    // keeps nothing, though an entry is still pushed. The full text has 19 characters, so 20 is
    // the smallest size that holds it whole.
    const char* expected;
  } const cases[] = {{8, "0.33333"}, {2, "0"}, {1, ""}, {20, "0.33333333333333331"}};
  for (const Case& c : cases) {
    EntryStack stack{"1", "3", "17", "3", "below"};
    FloatOp(nullptr, c.stringSize, nullptr, stack.Slot());
    EXPECT_EQ(stack.Texts(), (Texts{c.expected, "below"})) << "string size " << c.stringSize;
    // The block length follows the string size, not the length of the text put into it.
    EXPECT_EQ(winapi::GlobalSize(stack.Top()), StackEntryBytes(c.stringSize)) << "string size " << c.stringSize;
    EXPECT_TRUE(TailIsZero(stack.Top())) << "string size " << c.stringSize;
  }
}

// Each popped entry released once, exactly one block allocated, of the
// string size's entry length, fixed and zero-filled.
TEST(FloatOpTest, ReleasesWhatItPopsAndAllocatesOneEntry) {
  // 70000 is above 65535, so a size held in 16 bits would show up here.
  for (std::int32_t stringSize : {1, 8, 1024, 70000}) {
    EntryStack stack{"10", "4", "3", "3", "below"};
    // Started after the stack is built, so the blocks made for the five test entries are not
    // counted.
    MemoryWatch watch;
    FloatOp(nullptr, stringSize, nullptr, stack.Slot());
    EXPECT_EQ(watch.Delta().releases, 4u) << stringSize;
    EXPECT_EQ(watch.Delta().allocations, 1u) << stringSize;
    const auto counters = winapi::testing::ReadMemoryCounters();
    EXPECT_EQ(counters.lastAllocationBytes, StackEntryBytes(stringSize)) << stringSize;
    // Fixed memory is the absence of the movable flag, so the flags are compared as a whole;
    // testing the zero-fill bit alone would not notice a movable block.
    EXPECT_EQ(counters.lastAllocationFlags, 0x40u) << stringSize;
    // Spells the length out as two pointers plus the text bytes, so the expectation does not rest
    // on StackEntryBytes alone.
    EXPECT_EQ(winapi::GlobalSize(stack.Top()), 2 * sizeof(void*) + static_cast<std::size_t>(stringSize));
    EXPECT_TRUE(TailIsZero(stack.Top())) << stringSize;
  }
}

TEST(FloatOpTest, WithoutStackPopsPushesAndAllocatesNothing) {
  MemoryWatch watch;
  int variables = 0;
  FloatOp(&variables, 1024, &variables, nullptr);
  EXPECT_EQ(watch.Delta().allocations, 0u);
  EXPECT_EQ(watch.Delta().releases, 0u);
}

// The window handle and the variables area are never read: wild values
// change nothing.
TEST(FloatOpTest, WindowHandleAndVariablesMayBeAnything) {
  void* const values[] = {nullptr, reinterpret_cast<void*>(std::uintptr_t{1}),
                          reinterpret_cast<void*>(~std::uintptr_t{0}),
                          reinterpret_cast<void*>(std::uintptr_t{0xDEADBEEF})};
  // Each value is paired with each other one, so both arguments are also wild at the same time.
  for (void* windowHandle : values) {
    for (void* variables : values) {
      EntryStack stack{"10", "4", "3", "3"};
      FloatOp(windowHandle, 1024, variables, stack.Slot());
      EXPECT_EQ(stack.Texts(), Texts{"2.5"});
    }
  }
}

// Argument texts longer than 1023 bytes are cut to their first 1023: a
// 7 after 1023 zeros is never read.
TEST(FloatOpTest, LongArgumentTextsAreCutTo1023Bytes) {
  // The added 1 makes the cut visible: with the 7 read the sum is 8, without it 0 + 1 gives 1.
  struct Case {
    std::string first;
    const char* expected;
    const char* reason;
  } const cases[] = {
      {std::string(1022, '0') + "7", "8.", "1023 bytes: read whole"},
      {std::string(1023, '0') + "7", "1.", "1024 bytes: the 7 is cut"},
      {std::string(1023, '0') + std::string(3977, '7'), "1.", "5000 bytes"},
  };
  for (const Case& c : cases) {
    EntryStack stack{c.first, "1", "6", "1", "below"};
    MemoryWatch watch;
    FloatOp(nullptr, 1024, nullptr, stack.Slot());
    EXPECT_EQ(stack.Texts(), (Texts{c.expected, "below"})) << c.reason;
    EXPECT_EQ(watch.Delta().releases, 4u) << c.reason << ": the long entry must still be released";
  }
}

// Arguments missing from the stack read as empty texts, never as what an
// earlier call left: each short stack is taken right after a call with code
// "1", from the same frame, so stale buffers would still hold that code.
TEST(FloatOpTest, MissingArgumentsReadAsEmptyTexts) {
  // None of these stacks reaches down to the code, so each must end as an unknown operation. A
  // stale "1" would show as a sum instead: with "10" and "4" present, "14.".
  const std::vector<std::vector<std::string_view>> shortStacks = {{"10", "4", "3"}, {"10", "4"}, {"10"}, {}};
  for (const auto& texts : shortStacks) {
    EntryStack full{"10", "4", "3", "1"};
    EntryStack stack;
    // Pushed from last to first, so the first text ends up on top.
    for (auto text = texts.rbegin(); text != texts.rend(); ++text) stack.Push(*text);
    MemoryWatch watch;
    // The two calls must stay next to each other. A check or other call between them could
    // overwrite the stack memory in which leftovers of the first call would be found.
    FloatOp(nullptr, 1024, nullptr, full.Slot());
    FloatOp(nullptr, 1024, nullptr, stack.Slot());
    EXPECT_EQ(full.Texts(), Texts{"14."});
    EXPECT_EQ(stack.Texts(), Texts{"-1.#IND"}) << texts.size() << " entries";
    // Four releases belong to the full stack, the others to the short one, which can release no
    // more entries than it has.
    EXPECT_EQ(watch.Delta().releases, 4 + texts.size());
    EXPECT_EQ(watch.Delta().allocations, 2u);
  }
}

// No entry can be made: the four are still popped and released, nothing is
// pushed, nothing leaks, and the entries below are left as they were.
TEST(FloatOpTest, PushesNothingWhenNoEntryCanBeMade) {
  struct Case {
    std::int32_t stringSize;
    unsigned failingAllocations;
    const char* reason;
  } const cases[] = {
      {0, 0, "string size 0"},
      {-1, 0, "negative string size"},
      {INT32_MIN, 0, "most negative string size"},
      {1024, 1, "allocation fails"},
  };
  for (const Case& c : cases) {
    // Read before the stack exists and compared after the inner block has destroyed it, so the
    // entry "below" must be gone again as well.
    const auto before = winapi::testing::ReadMemoryCounters();
    {
      EntryStack stack{"10", "4", "3", "3", "below"};
      StackEntry* const below = stack.Entries()[4];
      // Set after the stack is built, since building it allocates too and would use up the
      // failure.
      winapi::testing::FailNextAllocations(c.failingAllocations);
      MemoryWatch watch;
      FloatOp(nullptr, c.stringSize, nullptr, stack.Slot());
      // Clears a failure that FloatOp did not use, so it cannot hit a later allocation.
      winapi::testing::FailNextAllocations(0);
      EXPECT_EQ(stack.Top(), below) << c.reason;
      EXPECT_EQ(stack.Texts(), Texts{"below"}) << c.reason;
      EXPECT_EQ(watch.Delta().releases, 4u) << c.reason;
      // Zero is expected for the failed allocation too, so the counter has to count successful
      // ones.
      EXPECT_EQ(watch.Delta().allocations, 0u) << c.reason;
    }
    EXPECT_EQ(winapi::testing::ReadMemoryCounters().liveBlocks, before.liveBlocks) << c.reason << ": leak";
  }
}

// The generated calls with the texts an independent model leaves on top.
// Each line is one call: TAB-separated stack texts, first on top.
std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string, which the line count check in the golden
  // test catches. Binary mode keeps the bytes as stored, without newline translation.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Empty parts are kept, as an empty stack text is an argument in its own right: "a", TAB, TAB, "b"
// gives three parts. Empty input gives one empty part, not none.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

TEST(FloatOpTest, GoldenCallsLeaveTheExpectedText) {
  // The data is looked up beside this source, so the path the compiler was given must still be
  // valid where the test runs.
  const std::string directory = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/golden/data/";
  struct Set {
    const char* cases;
    const char* expected;
    std::int32_t stringSize;
  } const sets[] = {{"cases.txt", "expected.txt", 1024}, {"cases-size8.txt", "expected-size8.txt", 8}};
  for (const Set& set : sets) {
    std::vector<std::string> lines = SplitAt(ReadFile(directory + set.cases), '\n');
    std::vector<std::string> expected = SplitAt(ReadFile(directory + set.expected), '\n');
    ASSERT_GT(lines.size(), 1000u) << set.cases;
    // Must stop the test, as expected is indexed below by the line number of the cases.
    ASSERT_EQ(lines.size(), expected.size()) << set.cases;
    int mismatches = 0;
    // Skips the last part, which is what follows the final newline and not a call.
    for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
      EntryStack stack;
      const std::vector<std::string> texts = SplitAt(lines[line], '\t');
      for (auto text = texts.rbegin(); text != texts.rend(); ++text) stack.Push(*text);
      FloatOp(nullptr, set.stringSize, nullptr, stack.Slot());
      // An empty stack and an empty text on top both read as "" here, so this comparison cannot
      // tell them apart.
      const std::string top = stack.Top() == nullptr ? std::string() : std::string(stack.Top()->text);
      // The count goes up on a mismatch alone, because && skips the increment otherwise. The first
      // ten are printed in detail, and the check after the loop reports the total.
      if (top != expected[line] && ++mismatches <= 10) {
        ADD_FAILURE() << set.cases << " line " << line + 1 << ": '" << lines[line].substr(0, 200) << "' gave '" << top
                      << "', expected '" << expected[line] << "'";
      }
    }
    EXPECT_EQ(mismatches, 0) << set.cases;
  }
}

}  // namespace
