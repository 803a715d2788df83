// The module with UTF-16 stack units (the wide flavour), on engine stacks of
// real global-memory blocks: popping and pushing units, entries of two bytes
// per unit, the cut at 1023 units and at the string size, and how units
// reach the conversions: 0x01-0x7F as themselves, every other unit as a
// byte of no class, so no non-ASCII character is a blank, digit, sign,
// point, exponent letter or code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "numtext/format.h"
#include "numtext/parse.h"
#include "plugin/float_op.h"
#include "plugin/string_stack.h"
#include "string_stack_fixture.h"

static_assert(sizeof(TextUnit) == 2, "this test is built with the wide stack units");

namespace {

using Text = std::u16string;
using Texts = std::vector<Text>;

// Every unit of a text as U+XXXX, for messages.
std::string Shown(const Text& text) {
  std::string shown = "\"";
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
      shown += static_cast<char>(unit);
    } else {
      char escape[12];
      std::snprintf(escape, sizeof escape, "<U+%04X>", static_cast<unsigned>(unit));
      shown += escape;
    }
  }
  return shown + "\"";
}

std::string Shown(const Texts& texts) {
  std::string shown = "{";
  for (const Text& text : texts) {
    if (shown.size() > 1) shown += ", ";
    shown += Shown(text);
  }
  return shown + "}";
}

// before, the unit, after.
Text Around(const char16_t* before, char16_t unit, const char16_t* after) {
  Text text(before);
  text.push_back(unit);
  text.append(after);
  return text;
}

Text Widened(const std::string& bytes) {
  Text text;
  for (char byte : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(byte)));
  return text;
}

// A stack built from texts (first on top), one FloatOp call, and what the
// stack holds afterwards, top first; `releases` gets the entries the call
// released.
Texts CallFloatOp(const Texts& stackTopFirst, std::int32_t stringSize = 1024, std::uint64_t* releases = nullptr) {
  EntryStack stack;
  for (auto text = stackTopFirst.rbegin(); text != stackTopFirst.rend(); ++text) stack.Push(*text);
  MemoryWatch watch;
  FloatOp(nullptr, stringSize, nullptr, stack.Slot());
  if (releases != nullptr) *releases = watch.Delta().releases;
  return stack.Texts();
}

class WideStackTest : public StackContextTest {};

// ---- The stack in units ----------------------------------------------------

TEST_F(WideStackTest, PopCopiesUnitsAndCutsAt1023Units) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  } const cases[] = {{1, 1}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
  for (const Case& c : cases) {
    // Units whose low bytes would be 0 or a digit if the copy went by bytes.
    Text text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(i % 3 == 0 ? u'\u4E00' : i % 3 == 1 ? u'\u0135' : u'x');
    EntryStack stack{text, u"below"};
    UseStack(stack.Slot(), 1024);
    GuardedBuffer buffer;
    std::memset(&buffer, kGuardFill, sizeof buffer);
    MemoryWatch watch;
    ASSERT_EQ(PopString(call_, buffer.text), 0) << c.length;
    EXPECT_EQ(Text(buffer.text), text.substr(0, c.kept)) << c.length << " units";
    EXPECT_TRUE(GuardIntact(buffer)) << c.length << " units: wrote past the buffer";
    EXPECT_EQ(watch.Delta().releases, 1u) << c.length;
    EXPECT_EQ(stack.Texts(), Texts{u"below"}) << c.length;
  }
}

// The pushed entry: the link, then room for stringSize units and four bytes
// more on 32-bit (8 + 2n), eight more on 64-bit (16 + 2n); at most
// stringSize - 1 units of text, a terminator unit, zeros after it.
TEST_F(WideStackTest, PushMakesAnEntryOfTwoBytesPerUnit) {
  struct Case {
    std::int32_t stringSize;
    Text source;
    Text expected;
    const char* reason;
  } const cases[] = {
      {1024, u"2.5", u"2.5", "fits"},
      {8, u"0.33333333333333331", u"0.33333", "cut to 7 units"},
      {8, u"1234567", u"1234567", "exactly stringSize - 1 units"},
      {2, u"40.", u"4", "one unit left"},
      {1, u"14.", u"", "room for the terminator only"},
      {70000, u"-1.#IND", u"-1.#IND", "a string size beyond the argument buffers"},
  };
  for (const Case& c : cases) {
    EntryStack stack{u"below"};
    StackEntry* const below = stack.Top();
    UseStack(stack.Slot(), c.stringSize);
    MemoryWatch watch;
    PushString(call_, c.source.c_str());
    ASSERT_EQ(watch.Delta().allocations, 1u) << c.reason;
    StackEntry* const entry = stack.Top();
    ASSERT_NE(entry, below) << c.reason;
    EXPECT_EQ(entry->next, below) << c.reason;
    EXPECT_EQ(Text(entry->text), c.expected) << c.reason;
    EXPECT_EQ(winapi::GlobalSize(entry), 2 * sizeof(void*) + 2 * static_cast<std::size_t>(c.stringSize)) << c.reason;
    EXPECT_EQ(winapi::testing::ReadMemoryCounters().lastAllocationFlags, 0x40u) << c.reason;
    EXPECT_TRUE(TailIsZero(entry)) << c.reason;
  }
  for (std::int32_t stringSize : {0, -1, INT32_MIN}) {
    EntryStack stack{u"below"};
    UseStack(stack.Slot(), stringSize);
    MemoryWatch watch;
    PushString(call_, u"14.");
    EXPECT_EQ(watch.Delta().allocations, 0u) << "string size " << stringSize;
    EXPECT_EQ(stack.Texts(), Texts{u"below"}) << "string size " << stringSize;
  }
}

// ---- FloatOp on UTF-16 stacks ----------------------------------------------

TEST(WideFloatOpTest, CallsGiveTheSingleByteModulesTexts) {
  struct Case {
    Texts stack;
    std::int32_t stringSize;
    Texts expected;
    const char* reason;
  } const cases[] = {
      {{u"10", u"4", u"3", u"1"}, 1024, {u"14."}, "addition"},
      {{u"10", u"4", u"3", u"2"}, 1024, {u"6."}, "10 - 4, not 4 - 10"},
      {{u"10", u"4", u"3", u"3"}, 1024, {u"2.5"}, "10 / 4, not 4 / 10"},
      {{u"10", u"4", u"3", u"4"}, 1024, {u"40."}, "multiplication"},
      {{u"1", u"-0", u"6", u"3"}, 1024, {u"-1.#INF"}, "1 / -0"},
      {{u"0", u"0", u"6", u"3"}, 1024, {u"-1.#IND"}, "0 / 0: the default NaN"},
      {{u"1e308", u"10", u"6", u"4"}, 1024, {u"1.#INF"}, "overflow"},
      {{u"3.641767938548012e-158", u"3.641767938548012e-158", u"17", u"4"},
       1024,
       {u"1.3262473693532952e-315"},
       "a subnormal product rounded twice"},
      {{u"\t\v\f\r\n 5", u"0", u"6", u"1"}, 1024, {u"5."}, "the six ASCII blanks are skipped"},
      {{u"1", u"2", u"6", u"01"}, 1024, {u"-1.#IND"}, "codes match whole texts"},
      {{u"10", u"4", u"3", u"1", u"fifth", u"sixth", u""},
       1024,
       {u"14.", u"fifth", u"sixth", u""},
       "entries below the four stay, in order"},
      {{u"1", u"3", u"17", u"3", u"below"}, 8, {u"0.33333", u"below"}, "cut to string size - 1 units"},
      {{u"1", u"3", u"17", u"3", u"below"}, 1, {u"", u"below"}, "string size 1: an empty text"},
      {{u"1", u"3", u"17", u"3", u"below"}, 0, {u"below"}, "string size 0: nothing pushed"},
      {{u"5", u"2", u"3"}, 1024, {u"-1.#IND"}, "three entries: no code"},
      {{Text(1022, u'0') + u"7", u"1", u"6", u"1"}, 1024, {u"8."}, "1023 units: read whole"},
      {{Text(1023, u'0') + u"7", u"1", u"6", u"1"}, 1024, {u"1."}, "1024 units: the 7 is cut"},
  };
  for (const Case& c : cases) {
    std::uint64_t releases = 0;
    EXPECT_EQ(CallFloatOp(c.stack, c.stringSize, &releases), c.expected) << c.reason << ": stack " << Shown(c.stack);
    EXPECT_EQ(releases, std::min<std::size_t>(4, c.stack.size())) << c.reason;
  }
}

TEST(WideFloatOpTest, AllocatesOneEntryOfTwoBytesPerUnit) {
  for (std::int32_t stringSize : {1, 8, 1024, 70000}) {
    EntryStack stack{u"10", u"4", u"3", u"3", u"below"};
    MemoryWatch watch;
    FloatOp(nullptr, stringSize, nullptr, stack.Slot());
    EXPECT_EQ(watch.Delta().allocations, 1u) << stringSize;
    EXPECT_EQ(winapi::GlobalSize(stack.Top()), 2 * sizeof(void*) + 2 * static_cast<std::size_t>(stringSize))
        << stringSize;
    EXPECT_TRUE(TailIsZero(stack.Top())) << stringSize;
  }
}

// ---- Non-ASCII units -------------------------------------------------------

// Named units, each where a blank, a digit, a sign, a point, an exponent
// letter or a code would change the result. Several have a low byte that is
// one of those (U+0120 space, U+0131 "1", U+0135 "5", U+012D "-", U+012E
// ".", U+0165 "e", U+0100 NUL): a copy that kept low bytes would misread them.
TEST(WideFloatOpTest, NonAsciiUnitsAreNoBlanksDigitsSignsOrCodes) {
  struct Case {
    Texts stack;
    Text expected;
    const char* reason;
  } const cases[] = {
      {{u"\u00A05", u"1", u"6", u"1"}, u"1.", "U+00A0 no-break space is no blank"},
      {{u"\u30005", u"1", u"6", u"1"}, u"1.", "U+3000 ideographic space is no blank"},
      {{u"\u01205", u"1", u"6", u"1"}, u"1.", "U+0120 is no space"},
      {{u"\u0660", u"1", u"6", u"1"}, u"1.", "U+0660 Arabic-Indic zero is no digit"},
      {{u"7\u0660", u"1", u"6", u"4"}, u"7.", "U+0660 after a digit ends the number"},
      {{u"\uFF11", u"1", u"6", u"1"}, u"1.", "U+FF11 fullwidth one is no digit"},
      {{u"2\uFF11", u"1", u"6", u"4"}, u"2.", "U+FF11 after a digit ends the number"},
      {{u"7\u0135", u"1", u"6", u"4"}, u"7.", "U+0135 is no 5"},
      {{u"\xD800"
        u"5",
        u"1", u"6", u"1"},
       u"1.",
       "an unpaired high surrogate is no blank"},
      {{u"5\xD800"
        u"5",
        u"1", u"6", u"4"},
       u"5.",
       "an unpaired high surrogate ends the number"},
      {{u"5\xDC00"
        u"5",
        u"1", u"6", u"4"},
       u"5.",
       "an unpaired low surrogate ends the number"},
      {{u"5\U0001D7D75", u"1", u"6", u"4"}, u"5.", "a surrogate pair (mathematical digit nine) is no digit"},
      {{u"\u22125", u"1", u"6", u"1"}, u"1.", "U+2212 minus sign is no sign"},
      {{u"\u012D5", u"1", u"6", u"1"}, u"1.", "U+012D is no minus"},
      {{u"1\u012E5", u"1", u"6", u"4"}, u"1.", "U+012E is no point"},
      {{u"1\uFF0E5", u"1", u"6", u"4"}, u"1.", "U+FF0E fullwidth full stop is no point"},
      {{u"1\u01655", u"1", u"6", u"4"}, u"1.", "U+0165 is no exponent letter"},
      {{u"1\u00D95", u"1", u"6", u"4"}, u"1.", "U+00D9 is no exponent letter"},
      {{u"1", u"2", u"1\u0660", u"3"}, u"0.5", "the precision ends at U+0660"},
      {{u"1", u"2", u"\uFF11", u"3"}, u"0.5", "U+FF11 is no precision digit (0 counts as 1)"},
      {{u"1", u"2", u"6", u"\uFF11"}, u"-1.#IND", "U+FF11 is no code"},
      {{u"1", u"2", u"6", u"\u0131"}, u"-1.#IND", "U+0131 is no code"},
      {{u"1", u"2", u"6", u"1\u0100"}, u"-1.#IND", "U+0100 does not end the code"},
      {{u"1", u"2", u"6", u"\u00A01"}, u"-1.#IND", "no blank before a code"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallFloatOp(c.stack), Texts{c.expected}) << c.reason << ": stack " << Shown(c.stack);
  }
}

// Every unit from U+0080 to U+FFFF, wherever it stands: before a number,
// inside one, in the exponent, in the precision and as the code.
TEST(WideFloatOpTest, EveryNonAsciiUnitIsOfNoClass) {
  struct Place {
    Texts (*stack)(char16_t unit);
    Text expected;
    const char* where;
  } const places[] =
      {
          {[](char16_t u) {
    return Texts{Around(u"", u, u"5"), u"1", u"6", u"1"};
           },
           u"1.", "before a number"},
          {[](char16_t u) {
    return Texts{Around(u"7", u, u"5"), u"1", u"6", u"4"};
           },
           u"7.", "after a digit"},
          {[](char16_t u) {
    return Texts{Around(u"7e", u, u"5"), u"1", u"6", u"4"};
           },
           u"7.", "after E"},
      {[](char16_t u) {
    return Texts{u"2", u"3", Around(u"1", u, u"7"), u"3"};
       },
       u"0.7", "in the precision"},
      {[](char16_t u) {
    return Texts{u"1", u"2", u"6", Around(u"", u, u"")};
       },
       u"-1.#IND", "as the code"},
      };
  for (const Place& place : places) {
    int mismatches = 0;
    for (char32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
      const Texts stack = place.stack(static_cast<char16_t>(unit));
      const Texts got = CallFloatOp(stack);
      if (got == Texts{place.expected}) continue;
      if (++mismatches <= 5) {
        ADD_FAILURE() << place.where << ": stack " << Shown(stack) << " left " << Shown(got) << ", expected "
                      << Shown(place.expected);
      }
    }
    EXPECT_EQ(mismatches, 0) << place.where;
  }
}

// Units 0x01-0x7F reach the conversions as the bytes of their values: the
// same texts, as bytes, read directly, give the same operand.
TEST(WideFloatOpTest, AsciiUnitsAreReadAsTheirBytes) {
  const std::string shapes[] = {"@5", "-@5", "5@5", "5.@5", "5e@2", "@.5", "@@9"};
  int mismatches = 0;
  for (int unit = 1; unit <= 0x7F; ++unit) {
    if (unit == '@') continue;
    for (std::string bytes : shapes) {
      for (char& byte : bytes) {
        if (byte == '@') byte = static_cast<char>(unit);
      }
      char expected[numtext::kFormatBufferSize];
      numtext::FormatGeneral(numtext::ParseReal(bytes.c_str()), 17, expected);
      const Texts stack{Widened(bytes), u"1", u"17", u"4"};
      const Texts got = CallFloatOp(stack);
      if (got == Texts{Widened(expected)}) continue;
      if (++mismatches <= 5) {
        ADD_FAILURE() << "stack " << Shown(stack) << " left " << Shown(got) << ", the byte text reads as "
                      << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
