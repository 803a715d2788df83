// One entry of the engine's string stack: a link to the entry below,
// followed by the NUL-terminated text. Each entry is one fixed block of
// Windows global memory, released by whoever pops it.
#pragma once

#include <cstddef>
#include <cstdint>

// The unit the engine's texts are made of: single bytes, or UTF-16 units in
// the wide flavour (TAMBERLO_WIDE_TEXT), whose engines keep UTF-16 texts.
#if defined(_WIN32)
using WideTextUnit = wchar_t;  // what the platform's UTF-16 text services take
#else
using WideTextUnit = char16_t;
#endif
static_assert(sizeof(WideTextUnit) == 2, "wide texts are UTF-16: 2-byte units");

#if defined(TAMBERLO_WIDE_TEXT)
using TextUnit = WideTextUnit;
#else
using TextUnit = char;
#endif

struct StackEntry {
  StackEntry* next;  // the entry below; nullptr in the bottom entry
  TextUnit text[1];  // the text starts here and runs to the end of the block
};

static_assert(offsetof(StackEntry, text) == sizeof(void*), "the text must follow the link directly");

// Bytes of the entry the module pushes for a given string size: the link,
// then stringSize units of text and one link's width more of room
// (stringSize + 8 on 32-bit Windows, stringSize + 16 on 64-bit; with UTF-16
// units 8 + 2 * stringSize on 32-bit and 16 + 2 * stringSize on 64-bit).
// Returns 0 when stringSize is below 1 or the size does not fit in size_t;
// the computation itself never overflows.
constexpr std::size_t StackEntryBytes(std::int32_t stringSize) {
  constexpr std::size_t kLinkAndRoom = 2 * sizeof(void*);
  constexpr std::size_t kMaxUnits = (SIZE_MAX - kLinkAndRoom) / sizeof(TextUnit);
  if (stringSize < 1) return 0;
  const auto units = static_cast<std::uint64_t>(stringSize);
  if (units > kMaxUnits) return 0;
  return kLinkAndRoom + static_cast<std::size_t>(units) * sizeof(TextUnit);
}

static_assert(StackEntryBytes(1024) == 2 * sizeof(void*) + 1024 * sizeof(TextUnit));
static_assert(StackEntryBytes(1) == 2 * sizeof(void*) + sizeof(TextUnit));
static_assert(StackEntryBytes(0) == 0 && StackEntryBytes(-5) == 0);
static_assert(sizeof(TextUnit) != 1 || StackEntryBytes(INT32_MAX) == 2 * sizeof(void*) + std::size_t{INT32_MAX},
              "single-byte units: every positive string size fits, even in 32 bits");
static_assert(sizeof(TextUnit) == 1 || sizeof(void*) > 4 || StackEntryBytes(INT32_MAX) == 0,
              "UTF-16 units in 32 bits: a string size whose entry exceeds the address space pushes nothing");
