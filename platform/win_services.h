// The few Windows kernel services the module uses: global memory for stack
// entries and the bounded text copies.
//
// On Windows these are the real KERNEL32 functions. Elsewhere (the native
// build used for unit tests, sanitizers and fuzzers) this folder supplies a
// small implementation with the same meaning, plus counters and a failure
// switch that tests use to check ownership of stack entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winapi {
// The allocation flags of every stack entry, the engine's and the module's:
// GMEM_FIXED | GMEM_ZEROINIT, a fixed, zero-filled block whose handle is its
// address.
inline constexpr unsigned kFixedZeroInit = 0x40;
}  // namespace winapi

#if defined(_WIN32)
#include <windows.h>

static_assert(winapi::kFixedZeroInit == (GMEM_FIXED | GMEM_ZEROINIT));

namespace winapi {
using ::GlobalAlloc;
using ::GlobalFree;
using ::GlobalSize;
using ::lstrcpynA;
using ::lstrcpynW;
}  // namespace winapi

#else

namespace winapi {

// Allocates a block of `bytes` bytes. Only flags 0 and 0x40 are accepted
// (anything else returns nullptr); with 0x40 the block is zero-filled.
// Returns nullptr when the block cannot be had (or a test asked for failure).
void* GlobalAlloc(unsigned flags, std::size_t bytes);

// Releases a block from GlobalAlloc. Returns nullptr on success, as Windows
// does; a pointer that is not a live block aborts the process, so a double
// release in a test never passes unnoticed.
void* GlobalFree(void* block);

// The size the block was allocated with; 0 for nullptr.
std::size_t GlobalSize(void* block);

// Copies at most count - 1 bytes of `source` followed by a NUL; writes
// nothing when count is 0 (and nothing for a negative count).
char* lstrcpynA(char* destination, const char* source, int count);

// The same on 16-bit units.
char16_t* lstrcpynW(char16_t* destination, const char16_t* source, int count);

namespace testing {

struct MemoryCounters {
  std::uint64_t allocations;  // successful GlobalAlloc calls
  std::uint64_t releases;     // GlobalFree calls on live blocks
  std::uint64_t liveBlocks;   // allocations - releases
  std::size_t lastAllocationBytes;
  unsigned lastAllocationFlags;
};

MemoryCounters ReadMemoryCounters();

// Makes the next `count` calls of GlobalAlloc fail (return nullptr).
void FailNextAllocations(unsigned count);

}  // namespace testing
}  // namespace winapi

#endif
