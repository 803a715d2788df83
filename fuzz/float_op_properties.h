// Properties of one FloatOp call on a fuzzed stack.
//
// Input record (little-endian; missing bytes read as zero):
//   u8  flags          bit 0: no stack (stackTop null); bit 1: the allocation fails
//   u16 string size    taken modulo 9009, less 8: -8 to 9000
//   u32 window handle, u32 variables   passed as pointers, never to be read
//   u8  entry count    modulo 7: 0 to 6 entries, the first on top
//   per entry: u16 length (modulo 5001), u16 literal count, then that many
//              bytes (at most the length); the text is the literal repeated
//              to the length ("0"s when there is no literal). Any byte,
//              NUL included, may appear; the block always ends in a NUL.
// After the call:
// - with no stack, nothing is popped, pushed, allocated or released;
// - otherwise min(count, 4) entries are released, and exactly one entry is
//   pushed unless the string size is below 1 or the allocation fails: a
//   StackEntryBytes(stringSize) block from flags 0x40, whose text is the
//   result text cut to stringSize - 1 bytes, with only zeros after it;
// - the entries below the fourth stay linked in their order, byte for byte;
// - after the harness releases what is left, no block is live.
// The result text expected is the one the conversions give on the texts as
// the module reads them (cut to 1023 bytes, missing ones empty), with the
// operation of the code, or the default NaN for no code.
#pragma once

#include <bit>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "numtext/format.h"
#include "numtext/parse.h"
#include "platform/win_services.h"
#include "plugin/arithmetic.h"
#include "plugin/float_op.h"
#include "plugin/stack_entry.h"

namespace fuzzcheck {

struct FuzzedEntry {
  StackEntry* entry;
  std::vector<unsigned char> bytes;  // the whole block as built
};

// The text as PopString leaves it in a 1024-byte buffer.
inline std::vector<char> ArgumentAsRead(const std::vector<FuzzedEntry>& entries, std::size_t index) {
  constexpr std::size_t kMaxArgumentText = 1023;
  if (index >= entries.size()) return {'\0'};
  const char* text = entries[index].entry->text;
  std::vector<char> argument(text, text + strnlen(text, kMaxArgumentText));
  argument.push_back('\0');
  return argument;
}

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

  winapi::testing::MemoryCounters before = winapi::testing::ReadMemoryCounters();
  std::vector<FuzzedEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = reader.U16() % (kMaxText + 1);
    std::size_t literalCount = reader.U16();
    if (literalCount > length) literalCount = length;
    std::size_t taken = 0;
    const std::uint8_t* literal = reader.Bytes(literalCount, &taken);
    std::size_t blockBytes = kTextOffset + length + 1;
    auto* entry = static_cast<StackEntry*>(winapi::GlobalAlloc(winapi::kFixedZeroInit, blockBytes));
    if (entry == nullptr) std::abort();
    auto* text = reinterpret_cast<unsigned char*>(entry->text);
    for (std::size_t j = 0; j < length; ++j) text[j] = taken == 0 ? '0' : literal[j % taken];
    entries.push_back({entry, {}});
  }
  for (std::size_t i = 0; i < count; ++i)
    entries[i].entry->next = i + 1 < count ? entries[i + 1].entry : nullptr;
  for (FuzzedEntry& e : entries) {
    auto* block = reinterpret_cast<unsigned char*>(e.entry);
    e.bytes.assign(block, block + winapi::GlobalSize(e.entry));
  }
  StackEntry* slot = count > 0 ? entries[0].entry : nullptr;
  winapi::testing::MemoryCounters built = winapi::testing::ReadMemoryCounters();

  char expected[numtext::kFormatBufferSize];
  ExpectedResultText(entries, expected);
  char context[768];
  std::snprintf(context, sizeof context, "FloatOp(stringSize %d, %zu entries%s%s, top \"%s\")", stringSize,
                count, noStack ? ", no stack" : "", allocationFails ? ", allocation fails" : "",
                count > 0 ? Escaped(entries[0].entry->text, strnlen(entries[0].entry->text, 24)).text : "");

  // Phase: the call.
  if (allocationFails) winapi::testing::FailNextAllocations(1);
  FloatOp(windowHandle, stringSize, variables, noStack ? nullptr : &slot);
  winapi::testing::FailNextAllocations(0);
  winapi::testing::MemoryCounters after = winapi::testing::ReadMemoryCounters();

  // Phase: what was popped, allocated and pushed.
  std::size_t popped = noStack ? 0 : (count < 4 ? count : 4);
  bool pushExpected = !noStack && stringSize >= 1 && !allocationFails;
  std::uint64_t allocations = after.allocations - built.allocations;
  std::uint64_t releases = after.releases - built.releases;
  if (releases != popped)
    report.Fail("%s released %llu blocks, expected %zu", context, static_cast<unsigned long long>(releases),
                popped);
  if (allocations != (pushExpected ? 1u : 0u)) {
    report.Fail("%s allocated %llu blocks, expected %d", context,
                static_cast<unsigned long long>(allocations), pushExpected ? 1 : 0);
  }
  StackEntry* below = slot;
  StackEntry* pushed = nullptr;
  if (pushExpected && allocations == 1) {
    pushed = slot;
    below = pushed->next;
    std::size_t blockBytes = winapi::GlobalSize(pushed);
    if (blockBytes != StackEntryBytes(stringSize) || after.lastAllocationFlags != winapi::kFixedZeroInit) {
      report.Fail("%s pushed a %zu-byte block with flags 0x%X, expected %zu bytes, 0x40", context, blockBytes,
                  after.lastAllocationFlags, StackEntryBytes(stringSize));
    }
    std::size_t room = blockBytes - kTextOffset;
    std::size_t length = strnlen(pushed->text, room);
    std::size_t expectedLength = strnlen(expected, static_cast<std::size_t>(stringSize) - 1);
    if (length != expectedLength || std::memcmp(pushed->text, expected, expectedLength) != 0) {
      report.Fail("%s pushed \"%s\", expected \"%s\" cut to %d bytes", context,
                  Escaped(pushed->text, length).text, Escaped(expected).text, stringSize - 1);
    }
    for (std::size_t i = length; i < room; ++i) {
      if (pushed->text[i] != '\0') {
        report.Fail("%s: byte %zu after the pushed text is 0x%02X, not 0", context, i,
                    static_cast<unsigned char>(pushed->text[i]));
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
  if (report.ok && below != nullptr)
    report.Fail("%s: the stack does not end after the entries left", context);

  // Phase: release what is left; nothing may stay live.
  if (pushed != nullptr) winapi::GlobalFree(pushed);
  if (report.ok) {
    for (std::size_t i = popped; i < count; ++i) winapi::GlobalFree(entries[i].entry);
  }
  winapi::testing::MemoryCounters end = winapi::testing::ReadMemoryCounters();
  if (report.ok && end.liveBlocks != before.liveBlocks) {
    report.Fail("%s leaves %lld blocks live", context,
                static_cast<long long>(end.liveBlocks) - static_cast<long long>(before.liveBlocks));
  }
  return report.ok;
}

}  // namespace fuzzcheck
