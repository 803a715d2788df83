// Properties of one FloatOp call on a fuzzed stack, for the module's stack
// unit (TextUnit): bytes in fuzz_float_op, UTF-16 units in
// fuzz_float_op_wide, which is built with the wide units.
//
// Input record (little-endian; missing bytes read as zero):
//   u8  flags          bit 0: no stack (stackTop null); bit 1: the allocation fails
//   u16 string size    taken modulo 9009, less 8: -8 to 9000
//   u32 window handle, u32 variables   passed as pointers, never to be read
//   u8  entry count    modulo 7: 0 to 6 entries, the first on top
//   per entry: u16 length in units (modulo 5001), u16 literal count, then
//              that many units (at most the length; a unit is one byte, or
//              two little-endian bytes with UTF-16 units, an odd byte at the
//              very end of the input being dropped); the text is the literal
//              repeated to the length ("0"s when there is no literal). Any
//              unit, NUL and unpaired surrogates included, may appear; the
//              block always ends in a NUL unit.
// After the call:
// - with no stack, nothing is popped, pushed, allocated or released;
// - otherwise min(count, 4) entries are released, and exactly one entry is
//   pushed unless the string size is below 1 or the allocation fails: a
//   StackEntryBytes(stringSize) block from flags 0x40, whose text is the
//   result text cut to stringSize - 1 units, with only zero bytes after it;
// - the entries below the fourth stay linked in their order, byte for byte;
// - after the harness releases what is left, no block is live.
// The result text expected is the one the conversions give on the texts as
// the module reads them (cut to 1023 units, missing ones empty; a UTF-16
// unit above 0x7F read as a byte of no class), with the operation of the
// code, or the default NaN for no code.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "numtext/format.h"
#include "numtext/parse.h"
#include "platform/win_services.h"
#include "plugin/arithmetic.h"
#include "plugin/float_op.h"
#include "plugin/stack_entry.h"
#include "tests/entry_stack.h"

namespace fuzzcheck {

struct FuzzedEntry {
  StackEntry* entry;
  std::vector<unsigned char> bytes;  // the whole block as built
};

// Units of `text` before its terminator, at most `limit`.
inline std::size_t UnitLength(const TextUnit* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

// The byte the conversions must see for a unit of a popped text: a byte as
// it is; a UTF-16 unit up to 0x7F as that ASCII byte, any other (surrogates
// included) as a byte of no class. 0xFF stands for those here, a byte the
// grammar gives no part, as it gives none to any byte from 0x80 on.
inline char ByteAsRead(TextUnit unit) {
  const auto value = static_cast<std::make_unsigned_t<TextUnit>>(unit);
  if constexpr (sizeof(TextUnit) == 1) {
    return static_cast<char>(value);
  } else {
    return static_cast<char>(value <= 0x7F ? value : 0xFF);
  }
}

// The text as PopString leaves it in a 1024-unit buffer, as the conversions read it.
inline std::vector<char> ArgumentAsRead(const std::vector<FuzzedEntry>& entries, std::size_t index) {
  constexpr std::size_t kMaxArgumentText = 1023;
  if (index >= entries.size()) return {'\0'};
  const TextUnit* text = entries[index].entry->text;
  std::vector<char> argument;
  for (std::size_t i = 0; i < UnitLength(text, kMaxArgumentText); ++i) argument.push_back(ByteAsRead(text[i]));
  argument.push_back('\0');
  return argument;
}

// The first units of a text for a message: bytes escaped as Escape() does,
// UTF-16 units outside printable ASCII as \uXXXX.
struct UnitsShown {
  char text[320];
  UnitsShown(const TextUnit* units, std::size_t count) {
    if constexpr (sizeof(TextUnit) == 1) {
      Escape(units, count, text, sizeof text);
    } else {
      std::size_t used = 0;
      for (std::size_t i = 0; i < count && used + 7 < sizeof text; ++i) {
        const auto unit = static_cast<unsigned>(static_cast<char16_t>(units[i]));
        if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
          text[used++] = static_cast<char>(unit);
        } else {
          used += static_cast<std::size_t>(std::snprintf(text + used, sizeof text - used, "\\u%04X", unit));
        }
      }
      text[used] = '\0';
    }
  }
};

// The text FloatOp must push at this string size, before the cut.
inline void ExpectedResultText(const std::vector<FuzzedEntry>& entries, char* out) {
  static constexpr const char* kCodes[] = {"1", "2", "3", "4"};
  double a = numtext::ParseReal(ArgumentAsRead(entries, 0).data());
  double b = numtext::ParseReal(ArgumentAsRead(entries, 1).data());
  std::int32_t precision = numtext::ParseInt(ArgumentAsRead(entries, 2).data());
  std::vector<char> code = ArgumentAsRead(entries, 3);
  double result = std::bit_cast<double>(arithmetic::kDefaultNaNBits);
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(code.data(), kCodes[i]) == 0)
      result = arithmetic::Apply(static_cast<arithmetic::Operation>(i), a, b);
  }
  numtext::FormatGeneral(result, precision, out);
}

inline bool CheckFloatOp(const std::uint8_t* data, std::size_t size, Report& report) {
  constexpr std::size_t kMaxText = 5000;
  constexpr std::size_t kTextOffset = offsetof(StackEntry, text);

  // Phase: read the record and build the stack of real entries.
  ByteReader reader(data, size);
  std::uint8_t flags = reader.U8();
  bool noStack = (flags & 1) != 0;
  bool allocationFails = (flags & 2) != 0;
  std::int32_t stringSize = static_cast<std::int32_t>(reader.U16() % 9009) - 8;
  void* windowHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(reader.U32()));
  void* variables = reinterpret_cast<void*>(static_cast<std::uintptr_t>(reader.U32()));
  std::size_t count = reader.U8() % 7;

  std::vector<std::vector<TextUnit>> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = reader.U16() % (kMaxText + 1);
    std::size_t literalCount = reader.U16();
    if (literalCount > length) literalCount = length;
    std::size_t takenBytes = 0;
    const std::uint8_t* literal = reader.Bytes(literalCount * sizeof(TextUnit), &takenBytes);
    std::size_t taken = takenBytes / sizeof(TextUnit);
    std::vector<TextUnit>& text = texts.emplace_back(length, TextUnit{'0'});
    for (std::size_t j = 0; taken > 0 && j < length; ++j) {
      const std::uint8_t* unit = literal + (j % taken) * sizeof(TextUnit);
      std::uint32_t value = unit[0];
      if constexpr (sizeof(TextUnit) == 2) value |= std::uint32_t{unit[1]} << 8;
      text[j] = static_cast<TextUnit>(value);
    }
  }

  winapi::testing::MemoryCounters before = winapi::testing::ReadMemoryCounters();
  EntryStack stack;
  for (std::size_t i = count; i-- > 0;) stack.Push({texts[i].data(), texts[i].size()});
  std::vector<FuzzedEntry> entries;
  for (StackEntry* entry : stack.Entries()) {
    auto* block = reinterpret_cast<unsigned char*>(entry);
    entries.push_back({entry, {block, block + winapi::GlobalSize(entry)}});
  }
  winapi::testing::MemoryCounters built = winapi::testing::ReadMemoryCounters();

  char expected[numtext::kFormatBufferSize];
  ExpectedResultText(entries, expected);
  char context[768];
  std::snprintf(context, sizeof context, "FloatOp(stringSize %d, %zu entries%s%s, top \"%s\")", stringSize, count,
                noStack ? ", no stack" : "", allocationFails ? ", allocation fails" : "",
                count > 0 ? UnitsShown(entries[0].entry->text, UnitLength(entries[0].entry->text, 24)).text : "");

  // Phase: the call.
  if (allocationFails) winapi::testing::FailNextAllocations(1);
  FloatOp(windowHandle, stringSize, variables, noStack ? nullptr : stack.Slot());
  winapi::testing::FailNextAllocations(0);
  winapi::testing::MemoryCounters after = winapi::testing::ReadMemoryCounters();

  // Phase: what was popped, allocated and pushed.
  std::size_t popped = noStack ? 0 : (count < 4 ? count : 4);
  bool pushExpected = !noStack && stringSize >= 1 && !allocationFails;
  std::uint64_t allocations = after.allocations - built.allocations;
  std::uint64_t releases = after.releases - built.releases;
  if (releases != popped)
    report.Fail("%s released %llu blocks, expected %zu", context, static_cast<unsigned long long>(releases), popped);
  if (allocations != (pushExpected ? 1u : 0u)) {
    report.Fail("%s allocated %llu blocks, expected %d", context, static_cast<unsigned long long>(allocations),
                pushExpected ? 1 : 0);
  }
  StackEntry* below = stack.Top();
  StackEntry* pushed = nullptr;
  if (pushExpected && allocations == 1) {
    pushed = stack.Top();
    below = pushed->next;
    std::size_t blockBytes = winapi::GlobalSize(pushed);
    if (blockBytes != StackEntryBytes(stringSize) || after.lastAllocationFlags != winapi::kFixedZeroInit) {
      report.Fail("%s pushed a %zu-byte block with flags 0x%X, expected %zu bytes, 0x40", context, blockBytes,
                  after.lastAllocationFlags, StackEntryBytes(stringSize));
    }
    std::size_t room = (blockBytes - kTextOffset) / sizeof(TextUnit);
    std::size_t length = UnitLength(pushed->text, room);
    std::size_t expectedLength = strnlen(expected, static_cast<std::size_t>(stringSize) - 1);
    bool same = length == expectedLength;
    for (std::size_t i = 0; same && i < length; ++i)
      same = pushed->text[i] == static_cast<TextUnit>(static_cast<unsigned char>(expected[i]));
    if (!same) {
      report.Fail("%s pushed \"%s\", expected \"%s\" cut to %d units", context, UnitsShown(pushed->text, length).text,
                  Escaped(expected).text, stringSize - 1);
    }
    const auto* block = reinterpret_cast<const unsigned char*>(pushed);
    for (std::size_t i = kTextOffset + length * sizeof(TextUnit); i < blockBytes; ++i) {
      if (block[i] != 0) {
        report.Fail("%s: byte %zu after the pushed text is 0x%02X, not 0", context, i - kTextOffset, block[i]);
        break;
      }
    }
  }

  // Phase: the entries below the fourth, in order and untouched.
  for (std::size_t i = popped; i < count; ++i) {
    if (below != entries[i].entry) {
      report.Fail("%s: entry %zu is not linked in its place below the result", context, i);
      break;
    }
    if (std::memcmp(below, entries[i].bytes.data(), entries[i].bytes.size()) != 0) {
      report.Fail("%s: entry %zu changed", context, i);
    }
    below = below->next;
  }
  if (report.ok && below != nullptr) report.Fail("%s: the stack does not end after the entries left", context);

  // Phase: release what is left; nothing may stay live.
  if (report.ok) {
    stack.Clear();
  } else {
    // The links may be broken: release only the pushed entry and keep away from the rest.
    if (pushed != nullptr) winapi::GlobalFree(pushed);
    stack.Abandon();
  }
  winapi::testing::MemoryCounters end = winapi::testing::ReadMemoryCounters();
  if (report.ok && end.liveBlocks != before.liveBlocks) {
    report.Fail("%s leaves %lld blocks live", context,
                static_cast<long long>(end.liveBlocks) - static_cast<long long>(before.liveBlocks));
  }
  return report.ok;
}

}  // namespace fuzzcheck
