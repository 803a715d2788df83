// Native stand-ins for the Windows global-memory and text-copy services.
#include "platform/win_services.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace winapi {
namespace {

// Every block carries a header in front of the caller's bytes: a tag that
// marks it live and the requested size (for GlobalSize).
struct alignas(16) BlockHeader {
  std::uint64_t tag;
  std::size_t bytes;
};

constexpr std::uint64_t kLiveTag = 0x74616d626c6f6c76ULL;
constexpr std::uint64_t kDeadTag = 0x64656164626c6f63ULL;

std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint64_t> releaseCount{0};
std::atomic<std::size_t> lastBytes{0};
std::atomic<unsigned> lastFlags{0};
std::atomic<unsigned> failuresPending{0};

BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader));
}

}  // namespace

void* GlobalAlloc(unsigned flags, std::size_t bytes) {
  if (flags != 0 && flags != kFixedZeroInit) return nullptr;
  unsigned pending = failuresPending.load();
  while (pending > 0) {
    if (failuresPending.compare_exchange_weak(pending, pending - 1)) return nullptr;
  }
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  // calloc: the zeros of a large block come from fresh pages as they are
  // touched, so a call costs what it uses, not what the string size reserves.
  void* raw = std::calloc(1, sizeof(BlockHeader) + bytes);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->tag = kLiveTag;
  header->bytes = bytes;
  void* block = header + 1;
  // Blocks are always zero-filled here, so a test cannot tell 0 from 0x40 by
  // content; the flags are recorded for the tests that check them.
  allocationCount.fetch_add(1);
  lastBytes.store(bytes);
  lastFlags.store(flags);
  return block;
}

void* GlobalFree(void* block) {
  if (block == nullptr) return nullptr;
  BlockHeader* header = HeaderOf(block);
  if (header->tag != kLiveTag) std::abort();  // not a live block: double release or foreign pointer
  header->tag = kDeadTag;
  releaseCount.fetch_add(1);
  std::free(header);
  return nullptr;
}

std::size_t GlobalSize(void* block) {
  if (block == nullptr) return 0;
  BlockHeader* header = HeaderOf(block);
  if (header->tag != kLiveTag) std::abort();
  return header->bytes;
}

char* lstrcpynA(char* destination, const char* source, int count) {
  if (count <= 0) return destination;
  int i = 0;
  for (; i < count - 1 && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

char16_t* lstrcpynW(char16_t* destination, const char16_t* source, int count) {
  if (count <= 0) return destination;
  int i = 0;
  for (; i < count - 1 && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
  return destination;
}

namespace testing {

MemoryCounters ReadMemoryCounters() {
  MemoryCounters counters{};
  counters.allocations = allocationCount.load();
  counters.releases = releaseCount.load();
  counters.liveBlocks = counters.allocations - counters.releases;
  counters.lastAllocationBytes = lastBytes.load();
  counters.lastAllocationFlags = lastFlags.load();
  return counters;
}

void FailNextAllocations(unsigned count) { failuresPending.store(count); }

}  // namespace testing
}  // namespace winapi
