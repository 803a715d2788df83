// PopString and PushString against an engine stack of real global-memory
// blocks: what each takes, leaves, allocates and releases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/string_stack.h"
#include "string_stack_fixture.h"

namespace {

// Each test points call_ at its own stack with UseStack before it calls PopString or PushString.
// Where a test checks the memory counters, its MemoryWatch is made after the stack is built, so
// the change it reads comes from the call alone.
class StringStackTest : public StackContextTest {};

constexpr unsigned char kFill = kGuardFill;

TEST_F(StringStackTest, PopWithoutStackOrFromEmptyStackTouchesNothing) {
  EntryStack empty;
  // A null slot and a slot whose top entry is null are separate conditions; PopString must answer
  // 1 to both.
  struct Case {
    StackEntry** slot;
    const char* reason;
  } const cases[] = {{nullptr, "no stack"}, {empty.Slot(), "empty stack"}};
  for (const Case& c : cases) {
    UseStack(c.slot, 1024);
    GuardedBuffer buffer;
    // Filled before the call so that even a lone terminator shows: an empty text written to the
    // buffer would turn text[0] from 0xA5 into 0.
    std::memset(&buffer, kFill, sizeof buffer);
    MemoryWatch watch;
    EXPECT_EQ(PopString(call_, buffer.text), 1) << c.reason;
    EXPECT_EQ(watch.Delta().releases, 0u) << c.reason;
    EXPECT_EQ(static_cast<unsigned char>(buffer.text[0]), kFill) << c.reason << ": destination changed";
    EXPECT_EQ(empty.Top(), nullptr);
  }
}

TEST_F(StringStackTest, PopCopiesTheTopTextUnlinksAndReleasesIt) {
  EntryStack stack{"top", "middle", "bottom"};
  // Fetched before the pop, which releases the top block. Comparing this pointer afterwards shows
  // that the same entry moved up, which equal text alone would not prove.
  StackEntry* const middle = stack.Entries()[1];
  UseStack(stack.Slot(), 1024);
  MemoryWatch watch;
  ArgumentText text;
  ASSERT_EQ(PopString(call_, text), 0);
  EXPECT_STREQ(text, "top");
  EXPECT_EQ(stack.Top(), middle) << "the entry below must become the top, untouched";
  EXPECT_EQ(stack.Texts(), (std::vector<std::string>{"middle", "bottom"}));
  EXPECT_EQ(watch.Delta().releases, 1u);
  EXPECT_EQ(watch.Delta().allocations, 0u);
}

// Texts that do not fit the 1024-byte buffer are cut to 1023 bytes; the
// entry is released all the same, and nothing past the buffer is written.
TEST_F(StringStackTest, PopCutsLongTextsToTheBuffer) {
  // 1023 is the longest text that fits with its terminator, and 1024 is the first to lose a byte.
  struct Case {
    std::size_t length;
    std::size_t kept;
  } const cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    // Cycling letters tie each byte to its position, so a copy from a wrong offset fails: byte
    // 1022, the last one kept, is 'i' (1022 % 26 = 8).
    for (std::size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
    EntryStack stack{text};
    UseStack(stack.Slot(), 1024);
    GuardedBuffer buffer;
    std::memset(&buffer, kFill, sizeof buffer);
    MemoryWatch watch;
    ASSERT_EQ(PopString(call_, buffer.text), 0) << c.length;
    // The fill is not zero, so this also checks the terminator: if it were missing, the string
    // would run on past the kept bytes.
    EXPECT_EQ(std::string(buffer.text), text.substr(0, c.kept)) << c.length;
    EXPECT_TRUE(GuardIntact(buffer)) << c.length << "-byte text wrote past the buffer";
    EXPECT_EQ(watch.Delta().releases, 1u) << c.length;
    EXPECT_EQ(stack.Top(), nullptr);
  }
}

// What PushString leaves on top for a string size: the text cut to
// stringSize - 1 bytes in a zero-filled block of StackEntryBytes bytes,
// allocated with flags 0x40; or, for sizes below 1, nothing at all.
TEST_F(StringStackTest, PushMakesOneEntryOfTheStringSize) {
  struct Case {
    // Size 1 still pushes an empty text while 0 pushes nothing. For INT32_MIN, computing
    // stringSize - 1 would itself overflow.
    std::int32_t stringSize;
    const char* source;
    const char* expected;  // nullptr: nothing pushed
    const char* reason;
  } const cases[] = {
      {1024, "2.5", "2.5", "fits"},
      {8, "0.33333333333333331", "0.33333", "cut to 7 bytes"},
      {8, "1234567", "1234567", "exactly stringSize - 1 bytes"},
      {2, "40.", "4", "one byte left"},
      {1, "14.", "", "room for the terminator only"},
      {1024, "", "", "empty text"},
      {0, "14.", nullptr, "string size 0"},
      {-1, "14.", nullptr, "negative string size"},
      {INT32_MIN, "14.", nullptr, "most negative string size"},
  };
  for (const Case& c : cases) {
    EntryStack stack{"below"};
    StackEntry* const below = stack.Top();
    UseStack(stack.Slot(), c.stringSize);
    MemoryWatch watch;
    PushString(call_, c.source);
    if (c.expected == nullptr) {
      EXPECT_EQ(watch.Delta().allocations, 0u) << c.reason;
      EXPECT_EQ(stack.Top(), below) << c.reason;
      continue;
    }
    // Fatal, because without a new entry the top is still "below" and the later checks would
    // examine the wrong block.
    ASSERT_EQ(watch.Delta().allocations, 1u) << c.reason;
    StackEntry* const entry = stack.Top();
    ASSERT_NE(entry, below) << c.reason;
    EXPECT_EQ(entry->next, below) << c.reason;
    EXPECT_STREQ(entry->text, c.expected) << c.reason;
    EXPECT_EQ(winapi::GlobalSize(entry), StackEntryBytes(c.stringSize)) << c.reason;
    // Spells the size out independently of StackEntryBytes, so a change to that helper cannot pass
    // unnoticed: size 8 with 8-byte pointers gives 16 + 8 = 24 bytes.
    EXPECT_EQ(winapi::GlobalSize(entry), 2 * sizeof(void*) + static_cast<std::size_t>(c.stringSize)) << c.reason;
    EXPECT_EQ(winapi::testing::ReadMemoryCounters().lastAllocationFlags, 0x40u) << c.reason;
    EXPECT_TRUE(TailIsZero(entry)) << c.reason;
  }
}

TEST_F(StringStackTest, PushWithoutStackAllocatesNothing) {
  UseStack(nullptr, 1024);
  MemoryWatch watch;
  PushString(call_, "14.");
  // With no slot to link it into, an allocated block would be lost.
  EXPECT_EQ(watch.Delta().allocations, 0u);
}

TEST_F(StringStackTest, PushOntoEmptyStackEndsTheList) {
  EntryStack stack;
  UseStack(stack.Slot(), 16);
  PushString(call_, "6.");
  ASSERT_NE(stack.Top(), nullptr);
  // The old null top becomes the new entry's link, which is what ends a walk down the list.
  EXPECT_EQ(stack.Top()->next, nullptr);
  EXPECT_EQ(stack.Texts(), (std::vector<std::string>{"6."}));
}

TEST_F(StringStackTest, PushThatCannotAllocateLeavesTheStackAsItWas) {
  EntryStack stack{"below"};
  StackEntry* const below = stack.Top();
  UseStack(stack.Slot(), 1024);
  // Armed only once the stack is built, so that the failure falls on PushString's allocation and
  // not on the entry "below".
  winapi::testing::FailNextAllocations(1);
  MemoryWatch watch;
  PushString(call_, "14.");
  EXPECT_EQ(watch.Delta().allocations, 0u);
  EXPECT_EQ(stack.Top(), below);
  PushString(call_, "14.");  // the failure was one-off: the next push works
  EXPECT_EQ(stack.Texts(), (std::vector<std::string>{"14.", "below"}));
}

}  // namespace
