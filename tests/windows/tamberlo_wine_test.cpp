// The Windows test program: loads the real tamberlo.dll, as the engine does,
// and checks what only the real module can show: what loading does to the
// x87 unit, the export by name and by ordinal, the caller-cleans convention,
// and calls on stacks of real global-memory blocks (results, the blocks
// allocated and released, the entries left below and their order, the new
// entry's size and zero tail), with a sample of edge cases of the operation,
// the operand texts and the result format, and the caller's control word
// and exception flags around a call.
//
//   tamberlo_wine_test.exe [PATH-TO-tamberlo.dll]
//
// Without a path it loads the tamberlo.dll beside itself. It is built for
// each flavour of the module, with that flavour's stack entries: single-byte
// texts in 32 bits, UTF-16 texts in 32 and in 64 bits. The tables are
// written in bytes; the wide flavours' stacks get each byte as the unit of
// the same value, and they also check non-ASCII units.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "check.h"
#include "platform/x87_control.h"
#include "plugin/stack_entry.h"

namespace {

using FloatOpFunction = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                       StackEntry** stackTop);
using FloatOpWithExtra = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                        StackEntry** stackTop, void* extraParameters);

constexpr UINT kFixedZeroInit = 0x40;  // GMEM_FIXED | GMEM_ZEROINIT

// A pushed entry is kEntryFixedBytes + kUnitBytes * stringSize bytes:
// stringSize + 8 (single-byte, 32-bit), 8 + 2 * stringSize (UTF-16, 32-bit),
// 16 + 2 * stringSize (UTF-16, 64-bit).
#if defined(TAMBERLO_WIDE_TEXT)
constexpr std::size_t kUnitBytes = 2;
constexpr const char* kFlavour = "UTF-16 texts";
#else
constexpr std::size_t kUnitBytes = 1;
constexpr const char* kFlavour = "single-byte texts";
#endif
constexpr std::size_t kEntryFixedBytes = sizeof(void*) == 8 ? 16 : 8;
static_assert(sizeof(TextUnit) == kUnitBytes && offsetof(StackEntry, text) == sizeof(void*));

// A text of the flavour's units.
using UnitText = std::basic_string<TextUnit>;

// The control word a Windows thread starts with: every exception masked,
// 53-bit precision, rounding to nearest.
constexpr std::uint16_t kThreadStartControlWord = 0x027F;

// ---- Texts ---------------------------------------------------------------

// Each byte as the unit of the same value.
UnitText Units(const std::string& bytes) {
  UnitText units;
  for (char byte : bytes) units.push_back(static_cast<TextUnit>(static_cast<unsigned char>(byte)));
  return units;
}

std::vector<UnitText> Units(const std::vector<std::string>& texts) {
  std::vector<UnitText> units;
  for (const std::string& text : texts) units.push_back(Units(text));
  return units;
}

// For messages: printable ASCII as itself, other bytes as \xXX, other
// units as \uXXXX.
template <typename Unit>
std::string Shown(const std::basic_string<Unit>& text) {
  std::string shown = "\"";
  const std::size_t length = text.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (i == 48 && length > 64) {
      shown += "...(" + std::to_string(length) + " units)";
      break;
    }
    const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
    if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
      shown += static_cast<char>(unit);
    } else {
      char escape[12];
      std::snprintf(escape, sizeof escape, unit <= 0xFF ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(unit));
      shown += escape;
    }
  }
  return shown + "\"";
}

// ---- The engine's stack --------------------------------------------------

// Pushes real entries, the first text ending on top; entries are sized as
// the engine sizes them.
StackEntry* BuildStack(const std::vector<UnitText>& texts) {
  StackEntry* top = nullptr;
  for (std::size_t i = texts.size(); i-- > 0;) {
    const UnitText& text = texts[i];
    const std::size_t textBytes = (text.size() + 1) * sizeof(TextUnit);
    auto* entry = static_cast<StackEntry*>(GlobalAlloc(kFixedZeroInit, 2 * sizeof(void*) + textBytes));
    if (entry == nullptr) {
      std::printf("cannot allocate a stack entry\n");
      std::exit(1);
    }
    std::memcpy(entry->text, text.c_str(), textBytes);
    entry->next = top;
    top = entry;
  }
  return top;
}

void ReleaseStack(StackEntry* top) {
  while (top != nullptr) {
    StackEntry* below = top->next;
    GlobalFree(top);
    top = below;
  }
}

// An entry's text, up to its terminator.
UnitText TextOf(const StackEntry* entry) { return UnitText(entry->text); }

std::vector<StackEntry*> EntriesOf(StackEntry* top) {
  std::vector<StackEntry*> entries;
  for (; top != nullptr; top = top->next) entries.push_back(top);
  return entries;
}

// Busy blocks in the process heap, which GlobalAlloc takes fixed blocks from:
// the difference across one call is the blocks it allocated less those it
// released. -1 when the heap cannot be walked.
long BusyBlocksInProcessHeap() {
  HANDLE heap = GetProcessHeap();
  if (!HeapLock(heap)) return -1;
  PROCESS_HEAP_ENTRY entry{};
  long busy = 0;
  while (HeapWalk(heap, &entry)) busy += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
  HeapUnlock(heap);
  return busy;
}

// ---- Loading -------------------------------------------------------------

// Raises the zero-divide flag with every exception masked, so that a flag is
// pending when the module loads.
void RaisePendingZeroDivide() {
  double quotient;
  __asm__ __volatile__("fld1\n\tfldz\n\tfdivrp\n\tfstpl %0" : "=m"(quotient));
  (void)quotient;
}

HMODULE LoadAndCheckControlWord(const char* modulePath) {
  check::BeginGroup("loading sets the precision control to 53 bits and nothing else");
  // Round toward zero, 64-bit precision, every exception masked.
  const std::uint16_t before = static_cast<std::uint16_t>(x87::kExceptionMasks | 0x0040 | x87::kPrecision64 |
                                                          x87::kRoundTowardZero);
  x87::WriteControlWord(before);
  x87::ClearExceptions();
  RaisePendingZeroDivide();
  const std::uint16_t statusBefore = x87::ReadStatusWord();
  CHECK((statusBefore & x87::kExceptionFlags) != 0, "no flag pending before the load (status 0x%04X)",
        statusBefore);
  HMODULE module = LoadLibraryA(modulePath);
  const std::uint16_t after = x87::ReadControlWord();
  const std::uint16_t statusAfter = x87::ReadStatusWord();
  if (!CHECK(module != nullptr, "LoadLibrary(%s) failed, error %lu", modulePath, GetLastError())) return nullptr;
  const std::uint16_t expected = static_cast<std::uint16_t>((before & ~x87::kPrecisionMask) | x87::kPrecision53);
  CHECK(after == expected, "control word 0x%04X before the load, 0x%04X after, expected 0x%04X", before, after,
        expected);
  CHECK((statusAfter & x87::kExceptionFlags) == 0, "flags still pending after the load: status 0x%04X",
        statusAfter);
  return module;
}

FloatOpFunction FindFloatOp(HMODULE module) {
  check::BeginGroup("FloatOp is exported by name and at ordinal 1");
  FARPROC byName = GetProcAddress(module, "FloatOp");
  FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
  CHECK(byName != nullptr, "GetProcAddress(\"FloatOp\") found nothing");
  CHECK(byOrdinal == byName, "ordinal 1 is %p, FloatOp is %p", reinterpret_cast<void*>(byOrdinal),
        reinterpret_cast<void*>(byName));
  CHECK(GetProcAddress(module, "_FloatOp") == nullptr && GetProcAddress(module, "FloatOp@16") == nullptr,
        "a decorated FloatOp name is exported");
  FloatOpFunction function;
  std::memcpy(&function, &byName, sizeof function);
  return function;
}

// ---- One call, checked ---------------------------------------------------

struct CallCase {
  std::vector<std::string> texts;  // the stack, top first
  std::int32_t stringSize;
  std::optional<std::string> expected;  // the text pushed; nullopt when nothing may be pushed
  const char* why;
};

// The same with the stack in units.
struct UnitCallCase {
  std::vector<UnitText> texts;
  std::int32_t stringSize;
  std::optional<std::string> expected;
  const char* why;
};

// Calls FloatOp on a stack of real entries and checks the blocks allocated
// and released, the pushed entry (its text, GlobalSize, fixed block, zero
// tail) and everything left below the four popped entries (the same blocks,
// in order, texts untouched).
void CheckCall(FloatOpFunction floatOp, const UnitCallCase& test) {
  StackEntry* top = BuildStack(test.texts);
  const std::vector<StackEntry*> original = EntriesOf(top);
  const std::size_t popped = std::min<std::size_t>(4, original.size());
  const std::vector<StackEntry*> below(original.begin() + static_cast<std::ptrdiff_t>(popped), original.end());
  char variables[1024] = {};
  const long busyBefore = BusyBlocksInProcessHeap();
  floatOp(reinterpret_cast<void*>(0x00010086), test.stringSize, variables, &top);
  const long busyAfter = BusyBlocksInProcessHeap();

  const std::string first = test.texts.empty() ? std::string() : Shown(test.texts[0]);
  const long allocated = test.expected.has_value() ? 1 : 0;
  const long allocatedLessReleased = allocated - static_cast<long>(popped);
  CHECK(busyBefore >= 0 && busyAfter - busyBefore == allocatedLessReleased,
        "%s: the call changed the busy heap blocks by %ld, expected %ld (%ld allocated, %lu released)", test.why,
        busyAfter - busyBefore, allocatedLessReleased, allocated, static_cast<unsigned long>(popped));
  const std::vector<StackEntry*> now = EntriesOf(top);
  std::size_t belowStart = 0;
  if (test.expected.has_value()) {
    belowStart = 1;
    if (CHECK(!now.empty() && (below.empty() || now[0] != below[0]), "%s (first text %s): nothing pushed",
              test.why, first.c_str())) {
      StackEntry* pushed = now[0];
      CHECK(TextOf(pushed) == Units(*test.expected), "%s (first text %s, string size %d): pushed %s, expected %s",
            test.why, first.c_str(), test.stringSize, Shown(TextOf(pushed)).c_str(),
            Shown(*test.expected).c_str());
      CHECK(GlobalHandle(pushed) == static_cast<HGLOBAL>(pushed), "%s: the new entry is not a fixed block",
            test.why);
      const SIZE_T size = GlobalSize(pushed);
      const SIZE_T expectedSize = kEntryFixedBytes + kUnitBytes * static_cast<SIZE_T>(test.stringSize);
      CHECK(size == expectedSize, "%s: the new entry is %lu bytes, expected %lu", test.why,
            static_cast<unsigned long>(size), static_cast<unsigned long>(expectedSize));
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(pushed);
      const std::size_t tailStart = offsetof(StackEntry, text) + (TextOf(pushed).size() + 1) * sizeof(TextUnit);
      std::size_t nonZero = 0;
      for (std::size_t i = tailStart; i < size; ++i) nonZero += bytes[i] != 0;
      CHECK(nonZero == 0, "%s: %lu bytes after the terminator are not 0", test.why,
            static_cast<unsigned long>(nonZero));
    }
  }
  const bool sameBelow =
      now.size() == belowStart + below.size() &&
      std::equal(below.begin(), below.end(), now.begin() + static_cast<std::ptrdiff_t>(belowStart));
  CHECK(sameBelow, "%s: %lu entries left below, expected the %lu lower entries, in order", test.why,
        static_cast<unsigned long>(now.size() - belowStart), static_cast<unsigned long>(below.size()));
  if (sameBelow) {
    for (std::size_t i = 0; i < below.size(); ++i) {
      CHECK(TextOf(below[i]) == test.texts[4 + i], "%s: entry %lu below now reads %s", test.why,
            static_cast<unsigned long>(i), Shown(TextOf(below[i])).c_str());
    }
  }
  ReleaseStack(top);
}

void CheckCalls(FloatOpFunction floatOp, const char* group, const std::vector<CallCase>& cases) {
  check::BeginGroup(group);
  for (const CallCase& test : cases) {
    CheckCall(floatOp, UnitCallCase{Units(test.texts), test.stringSize, test.expected, test.why});
  }
}

// ---- The tables ------------------------------------------------------------

std::string Repeated(char byte, std::size_t count) { return std::string(count, byte); }

void CheckOperations(FloatOpFunction floatOp) {
  CheckCalls(floatOp, "the four codes, operand order, exceptional cases",
             {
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
                 {{"3.641767938548012e-158", "3.641767938548012e-158", "17", "4"}, 1024, "1.3262473693532952e-315",
                  "a subnormal product is rounded twice: 2^-1046, not its neighbour"},
                 {{"1", "2", "6", " 1"}, 1024, "-1.#IND", "a code with a blank before it matches nothing"},
                 {{"1", "2", "6", "1 "}, 1024, "-1.#IND", "a code with a blank after it matches nothing"},
                 {{"1", "2", "6", "01"}, 1024, "-1.#IND", "a code is not read as a number"},
                 {{"1", "2", "6", "add"}, 1024, "-1.#IND", "no other codes"},
             });
  CheckCalls(floatOp, "stack shapes and string sizes",
             {
                 {{"10", "4", "3", "1", "fifth", "sixth", ""}, 1024, "14.", "entries below the four stay, in order"},
                 {{"1", "3", "17", "3"}, 8, "0.33333", "the pushed text is cut to string size - 1 bytes"},
                 {{"1", "3", "17", "3", "below"}, 1, "", "string size 1 pushes an empty text"},
                 {{"1", "3", "17", "3", "below"}, 0, std::nullopt, "string size 0 pushes nothing"},
                 {{"1", "3", "17", "3", "below"}, -5, std::nullopt, "a negative string size pushes nothing"},
                 {{}, 1024, "-1.#IND", "an empty stack: every text reads as empty, no code"},
                 {{"5", "2", "3"}, 1024, "-1.#IND", "three entries: no code"},
                 {{Repeated('0', 1023) + "5", "1", "6", "1"}, 1024, "1.",
                  "a popped text is cut to 1023 bytes (the 5 is dropped)"},
                 {{"1", Repeated('7', 5000), "6", "4", "below"}, 1024, "1.#INF",
                  "a long second operand is cut to 1023 digits and still released"},
             });
  CheckCalls(floatOp, "operand texts",
             {
                 {{"0.1", "0.2", "17", "1"}, 1024, "0.30000000000000004", "correctly rounded operands"},
                 {{"9007199254740995", "0", "17", "1"}, 1024, "9007199254740994.",
                  "an exact half is dropped, not rounded to even"},
                 {{"1.4e23", "0", "17", "1"}, 1024, "1.3999999999999999e+023", "an exact half is dropped"},
                 {{"1.0000000000000001110224", "1", "17", "4"}, 1024, "1.",
                  "23 digits are cut to 64 bits before the scaling"},
                 {{"99999999999999999999999999", "0", "17", "1"}, 1024, "1.e+026",
                  "the 25th digit rounds the 24th, with a carry"},
                 {{"\t\v\f\r\n 5", "0", "6", "1"}, 1024, "5.", "the six blank bytes are skipped"},
                 {{"\xA0" "5", "1", "6", "1"}, 1024, "1.", "byte 0xA0 is no blank"},
                 {{"1d5", "1E-5", "12", "4"}, 1024, "1.", "exponent letters D and E"},
                 {{"0x10", "inf", "6", "1"}, 1024, "0.", "no hexadecimal or words"},
                 {{"-0", "-0", "6", "1"}, 1024, "0.", "a zero has no sign in the result"},
                 {{"4.9e-324", "0", "17", "1"}, 1024, "4.9406564584124654e-324", "the smallest subnormal"},
                 {{"2.4703282292062327e-324", "0", "17", "1"}, 1024, "0.", "half the smallest subnormal is zero"},
                 {{"1e99999999999", "1", "6", "4"}, 1024, "1.#INF", "a huge exponent"},
             });
  CheckCalls(floatOp, "precision texts and the result format",
             {
                 {{"1", "3", "4294967302", "3"}, 1024, "0.333333", "the precision wraps modulo 2^32"},
                 {{"10", "0", " -7", "1"}, 1024, "1e+001", "a precision below 1 counts as 1"},
                 {{"2", "3", "3.9", "3"}, 1024, "0.667", "the precision stops at the point"},
                 {{"1e20", "0", "3", "1"}, 1024, "1.e+020", "the point stays, three exponent digits"},
                 {{"1.45", "0", "2", "1"}, 1024, "1.5", "rounded twice: 17 digits, then the precision"},
                 {{"999999.5", "0", "6", "1"}, 1024, "1000000", "a carry keeps the fixed notation"},
                 {{"0.099999", "0", "2", "1"}, 1024, "1.e-001", "a carry keeps the exponent notation"},
                 {{"0.125", "0", "2", "1"}, 1024, "0.13", "halves go away from zero"},
                 {{"-1.5", "0", "1", "1"}, 1024, "-2", "halves go away from zero, negative"},
                 {{"1000000000000000.25", "0", "17", "1"}, 1024, "1000000000000000.3",
                  "an exact half at the 17th digit goes up"},
                 {{"2.98023223876953125e-8", "0", "17", "1"}, 1024, "2.9802322387695313e-008", "2^-25"},
                 {{"1", "0", "1", "3"}, 1024, "1.#INF", "an infinity at precision 1 keeps its whole text"},
                 {{"1e300", "0", "2000", "1"}, 1024, "10000000000000001" + Repeated('0', 284) + ".",
                  "a precision above 1016 counts as 1016"},
                 {{"-1e-300", "1", "1016", "4"}, 1024, "-1.e-300", "the longest text fills the buffer exactly"},
             });
}

#if defined(TAMBERLO_WIDE_TEXT)
// Units above 0x7F are of no class, wherever they stand, and are never read
// by their low byte (U+0135 ends in 0x35 "5", U+0131 in 0x31 "1", U+0100 in 0).
void CheckNonAsciiUnits(FloatOpFunction floatOp) {
  check::BeginGroup("non-ASCII units are no blanks, digits, signs, points or codes");
  const std::vector<UnitCallCase> cases = {
      {{L"\u00A05", L"1", L"6", L"1"}, 1024, "1.", "U+00A0 no-break space is no blank"},
      {{L"\u3000" L"5", L"1", L"6", L"1"}, 1024, "1.", "U+3000 ideographic space is no blank"},
      {{L"\u0660", L"1", L"6", L"1"}, 1024, "1.", "U+0660 Arabic-Indic zero is no digit"},
      {{L"7\u0660", L"1", L"6", L"4"}, 1024, "7.", "U+0660 after a digit ends the number"},
      {{L"\uFF11", L"1", L"6", L"1"}, 1024, "1.", "U+FF11 fullwidth one is no digit"},
      {{L"2\uFF11", L"1", L"6", L"4"}, 1024, "2.", "U+FF11 after a digit ends the number"},
      {{L"\xD800" L"5", L"1", L"6", L"1"}, 1024, "1.", "an unpaired surrogate is no blank"},
      {{L"5\xD800" L"5", L"1", L"6", L"4"}, 1024, "5.", "an unpaired surrogate ends the number"},
      {{L"7\u0135", L"1", L"6", L"4"}, 1024, "7.", "U+0135 is no 5"},
      {{L"\u2212" L"5", L"1", L"6", L"1"}, 1024, "1.", "U+2212 minus sign is no sign"},
      {{L"1\uFF0E" L"5", L"1", L"6", L"4"}, 1024, "1.", "U+FF0E fullwidth full stop is no point"},
      {{L"1", L"2", L"\uFF11", L"3"}, 1024, "0.5", "U+FF11 is no precision digit"},
      {{L"1", L"2", L"6", L"\uFF11"}, 1024, "-1.#IND", "U+FF11 is no code"},
      {{L"1", L"2", L"6", L"\u0131"}, 1024, "-1.#IND", "U+0131 is no code"},
      {{L"1", L"2", L"6", L"1\u0100"}, 1024, "-1.#IND", "U+0100 does not end a code"},
      {{L"1", L"2", L"6", L"1", L"\u00E9t\u00E9\xD800", L"\uFF11"}, 1024, "3.",
       "entries below with non-ASCII units stay as they were"},
  };
  for (const UnitCallCase& test : cases) CheckCall(floatOp, test);
}
#endif

// ---- The floating-point environment of a call ------------------------------

// One call on a fresh stack; the text then on top.
UnitText TopAfterCall(FloatOpFunction floatOp, const std::vector<std::string>& texts) {
  StackEntry* top = BuildStack(Units(texts));
  char variables[1024] = {};
  floatOp(nullptr, 1024, variables, &top);
  UnitText text = top != nullptr ? TextOf(top) : Units("(empty stack)");
  ReleaseStack(top);
  return text;
}

void CheckTextUnderControlWord(FloatOpFunction floatOp, std::uint16_t controlWord,
                               const std::vector<std::string>& texts, const char* expected, const char* why) {
  x87::WriteControlWord(controlWord);
  x87::ClearExceptions();
  const UnitText text = TopAfterCall(floatOp, texts);
  const std::uint16_t after = x87::ReadControlWord();
  CHECK(text == Units(expected), "%s: under control word 0x%04X %s %s %s gives %s, expected %s", why, controlWord,
        texts[0].c_str(), texts[3].c_str(), texts[1].c_str(), Shown(text).c_str(),
        Shown(std::string(expected)).c_str());
  CHECK(after == controlWord, "%s: the call changed the control word from 0x%04X to 0x%04X", why, controlWord,
        after);
}

void CheckCallEnvironment(FloatOpFunction floatOp) {
  check::BeginGroup("calls run under the caller's control word and leave the flags they raise");
  constexpr std::uint16_t kRoundTowardZero53 = kThreadStartControlWord | x87::kRoundTowardZero;
  constexpr std::uint16_t kNearest64 =
      static_cast<std::uint16_t>((kThreadStartControlWord & ~x87::kPrecisionMask) | x87::kPrecision64);
  CheckTextUnderControlWord(floatOp, kThreadStartControlWord, {"1", "10", "17", "3"}, "0.10000000000000001",
                            "rounding to nearest");
  CheckTextUnderControlWord(floatOp, kRoundTowardZero53, {"1", "10", "17", "3"}, "9.9999999999999992e-002",
                            "rounding toward zero");
  // 1 + (2^-53 + 2^-65): at 64 bits the sum rounds to 1 + 2^-53, a tie that
  // the store to binary64 sends to 1; at 53 bits it rounds up at once.
  CheckTextUnderControlWord(floatOp, kThreadStartControlWord, {"1", "1.110494075168278e-16", "17", "1"},
                            "1.0000000000000002", "53-bit precision rounds once");
  CheckTextUnderControlWord(floatOp, kNearest64, {"1", "1.110494075168278e-16", "17", "1"}, "1.",
                            "64-bit precision rounds twice");

  x87::WriteControlWord(kThreadStartControlWord);
  x87::ClearExceptions();
  TopAfterCall(floatOp, {"1", "0", "6", "3"});
  const std::uint16_t status = x87::ReadStatusWord();
  CHECK((status & 0x0004) != 0, "1 / 0 left no zero-divide flag pending (status 0x%04X)", status);
  x87::ClearExceptions();
}

// ---- The calling convention --------------------------------------------------

#if defined(__i386__)
// Calls `function` with five arguments pushed on the stack and returns how
// many of their bytes are still there on return: 20 for a caller-cleans
// function, 4 for one that removed its four.
std::uint32_t ArgumentBytesLeftByCall(void* function, std::int32_t stringSize, StackEntry** stackTop) {
  struct {
    void* function;
    void* windowHandle;
    std::int32_t stringSize;
    void* variables;
    StackEntry** stackTop;
    void* extraParameters;
  } call = {function, nullptr, stringSize, nullptr, stackTop, nullptr};
  std::uint32_t bytesLeft;
  __asm__ __volatile__(
      "movl %%esp, %%esi\n\t"
      "pushl 20(%%ebx)\n\t"
      "pushl 16(%%ebx)\n\t"
      "pushl 12(%%ebx)\n\t"
      "pushl 8(%%ebx)\n\t"
      "pushl 4(%%ebx)\n\t"
      "call *(%%ebx)\n\t"
      "movl %%esi, %%eax\n\t"
      "subl %%esp, %%eax\n\t"
      "movl %%esi, %%esp\n\t"
      : "=a"(bytesLeft)
      : "b"(&call)
      : "ecx", "edx", "esi", "memory", "cc");
  return bytesLeft;
}
#endif

void CheckCallingConvention(FloatOpFunction floatOp) {
  check::BeginGroup("caller-cleans convention, a fifth argument, no stack");
  StackEntry* top = BuildStack(Units({"7", "5", "6", "2", "below"}));
#if defined(__i386__)
  void* address;
  std::memcpy(&address, &floatOp, sizeof address);
  const std::uint32_t bytesLeft = ArgumentBytesLeftByCall(address, 1024, &top);
  CHECK(bytesLeft == 20, "%u bytes of the five arguments left on return, expected all 20", bytesLeft);
#else
  FloatOpWithExtra withExtra;
  std::memcpy(&withExtra, &floatOp, sizeof withExtra);
  char extra[64] = {};
  withExtra(nullptr, 1024, nullptr, &top, extra);
#endif
  CHECK(top != nullptr && TextOf(top) == Units("2."), "7 - 5 with five arguments pushed %s, expected \"2.\"",
        top != nullptr ? Shown(TextOf(top)).c_str() : "nothing");
  CHECK(top != nullptr && top->next != nullptr && TextOf(top->next) == Units("below") &&
            top->next->next == nullptr,
        "the entry below the four is not left alone");
  ReleaseStack(top);

  // No stack at all: nothing popped, pushed or allocated, no fault.
  const long busyBefore = BusyBlocksInProcessHeap();
  floatOp(nullptr, 1024, nullptr, nullptr);
  const long busyAfter = BusyBlocksInProcessHeap();
  CHECK(busyBefore >= 0 && busyAfter == busyBefore, "a call without a stack changed the busy heap blocks by %ld",
        busyAfter - busyBefore);
}

// ---- Finding the module --------------------------------------------------------

std::string ModuleBesideExecutable() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length < sizeof path ? length : 0);
  const std::size_t separator = directory.find_last_of("\\/");
  directory.resize(separator == std::string::npos ? 0 : separator + 1);
  return directory + "tamberlo.dll";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modulePath = argc > 1 ? argv[1] : ModuleBesideExecutable();
  std::printf("tamberlo_wine_test: module %s, %d-bit process, %s\n", modulePath.c_str(),
              static_cast<int>(8 * sizeof(void*)), kFlavour);
  HMODULE module = LoadAndCheckControlWord(modulePath.c_str());
  if (module == nullptr) return check::Finish();
  FloatOpFunction floatOp = FindFloatOp(module);
  if (floatOp == nullptr) return check::Finish();

  // Every later call runs under the word a Windows thread starts with.
  x87::WriteControlWord(kThreadStartControlWord);
  x87::ClearExceptions();
  CheckCallingConvention(floatOp);
  CheckOperations(floatOp);
#if defined(TAMBERLO_WIDE_TEXT)
  CheckNonAsciiUnits(floatOp);
#endif
  CheckCallEnvironment(floatOp);
  FreeLibrary(module);
  return check::Finish();
}
