// The engine's side of the string stack, as the host program keeps it.
//
// Every entry is a fixed, zero-filled block of global memory
// (GlobalAlloc(winapi::kFixedZeroInit, ...)) in the entry format the module
// reads: the link to the entry below, then the NUL-terminated text. An
// entry is sized like the module's own entries, StackEntryBytes(length + 1),
// so the text and its terminator always fit. The stack owns its entries: Clear() and the
// destructor release every entry still linked, the module's included.
//
// The host reads and writes bytes. With UTF-16 units (the wide flavour) each
// input byte becomes the unit of the same value (0x00-0xFF), and on output
// each unit up to 0xFF becomes the byte of its value again (any other unit,
// which no input byte gives and the module's ASCII results never hold,
// becomes '?'), so the same input gives the same output in every flavour.
#pragma once

#include <cstddef>

#include "plugin/stack_entry.h"

namespace host {

// Input byte to stack unit.
constexpr TextUnit UnitOfByte(char byte) { return static_cast<TextUnit>(static_cast<unsigned char>(byte)); }

// Stack unit to output byte.
constexpr char ByteOfUnit(char unit) { return unit; }
constexpr char ByteOfUnit(WideTextUnit unit) {
  return static_cast<char16_t>(unit) <= 0xFF ? static_cast<char>(static_cast<unsigned char>(unit)) : '?';
}

// Writes the bytes of `count` units of `text` to `bytes`.
void CopyBytesOfUnits(char* bytes, const TextUnit* text, std::size_t count);

class EngineStack {
 public:
  EngineStack() = default;
  ~EngineStack() { Clear(); }
  EngineStack(const EngineStack&) = delete;
  EngineStack& operator=(const EngineStack&) = delete;

  // Links a copy of the `length` bytes at `text` (as units), which need not
  // be terminated, below every entry appended so far: the texts appended
  // first end on top, as if pushed in the opposite order. A NUL among the
  // bytes ends the text the module sees. Returns false (and links nothing)
  // when the block cannot be allocated. Only for building the stack: once
  // TopSlot() has been handed out, append nothing more.
  bool Append(const char* text, std::size_t length);

  // The stack-top slot, as the engine hands its address to the module.
  StackEntry** TopSlot() { return &top_; }
  const StackEntry* Top() const { return top_; }

  // Releases every entry still linked, top first, and leaves the stack empty.
  void Clear();

 private:
  StackEntry* top_ = nullptr;
  StackEntry** bottomSlot_ = &top_;  // where Append links the next entry
};

// The length of an entry's text in units, never reading past the end of its
// block (a text without a terminator ends there).
std::size_t EntryTextLength(const StackEntry* entry);

}  // namespace host
