// Shared pieces of the fuzz properties: the failure report, a reader for
// structured fuzz inputs, bit views of doubles and a page-guarded text.
//
// Every property is a function `bool CheckX(const uint8_t* data, size_t size,
// Report& report)`: it returns false and describes the fault in `report` when
// the module breaks a promise on that input. The fuzzers abort on false (so
// libFuzzer keeps the input); tests/fuzz_regression_test.cpp replays the
// corpus through the same functions.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzcheck {

// ---------------------------------------------------------------- report

struct Report {
  bool ok = true;
  std::size_t length = 0;
  char text[4096] = {};

  // Marks the input as failing and appends one line to the description.
  __attribute__((format(printf, 2, 3))) void Fail(const char* format, ...) {
    ok = false;
    if (length + 1 >= sizeof text) return;
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(text + length, sizeof text - length, format, arguments);
    va_end(arguments);
    if (written > 0) length += static_cast<std::size_t>(written);
    if (length > sizeof text - 2) length = sizeof text - 2;
    text[length++] = '\n';
    text[length] = '\0';
  }
};

// Writes at most `limit` bytes of `bytes` as a C string literal body into
// `out` (size `outSize`), escaping everything outside printable ASCII.
inline const char* Escape(const void* bytes, std::size_t size, char* out, std::size_t outSize,
                          std::size_t limit = 96) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::size_t used = 0;
  for (std::size_t i = 0; i < size && i < limit && used + 5 < outSize; ++i) {
    unsigned char c = in[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out[used++] = static_cast<char>(c);
    } else {
      used += static_cast<std::size_t>(std::snprintf(out + used, outSize - used, "\\x%02X", c));
    }
  }
  if (size > limit && used + 4 < outSize) {
    used += static_cast<std::size_t>(std::snprintf(out + used, outSize - used, "...(%zu bytes)", size));
  }
  out[used < outSize ? used : outSize - 1] = '\0';
  return out;
}

// Escape() into a buffer that lives as long as the expression using it.
struct Escaped {
  char text[640];
  Escaped(const void* bytes, std::size_t size) { Escape(bytes, size, text, sizeof text); }
  explicit Escaped(const char* nulTerminated) : Escaped(nulTerminated, std::strlen(nulTerminated)) {}
};

// ---------------------------------------------------------------- doubles

inline std::uint64_t BitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double DoubleFromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Position of a double on the line of all non-NaN doubles, so that adjacent
// values differ by 1; both zeros are position 0.
inline std::int64_t OrderedPosition(double value) {
  std::uint64_t bits = BitsOf(value);
  auto magnitude = static_cast<std::int64_t>(bits & 0x7FFFFFFFFFFFFFFFULL);
  return (bits >> 63) != 0 ? -magnitude : magnitude;
}

// Units in the last place between two non-NaN doubles (saturating).
inline std::uint64_t UlpDistance(double a, double b) {
  std::int64_t pa = OrderedPosition(a);
  std::int64_t pb = OrderedPosition(b);
  return pa > pb ? static_cast<std::uint64_t>(pa) - static_cast<std::uint64_t>(pb)
                 : static_cast<std::uint64_t>(pb) - static_cast<std::uint64_t>(pa);
}

// ---------------------------------------------------------------- input reader

// Takes fixed-width little-endian fields off the front of a fuzz input;
// reads past the end give zeros, so every input is a valid record.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t Take(std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      std::uint64_t byte = position_ < size_ ? data_[position_] : 0;
      if (position_ < size_) ++position_;
      value |= byte << (8 * i);
    }
    return value;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
  std::uint64_t U64() { return Take(8); }

  // Up to `count` raw bytes, fewer at the end of the input.
  const std::uint8_t* Bytes(std::size_t count, std::size_t* taken) {
    std::size_t available = size_ - position_;
    *taken = count < available ? count : available;
    const std::uint8_t* start = data_ + position_;
    position_ += *taken;
    return start;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// ---------------------------------------------------------------- guarded text

// A copy of a text whose terminating NUL is the last readable byte before an
// inaccessible page: any read past the terminator faults at once, with or
// without a sanitizer.
class PageGuardedText {
 public:
  PageGuardedText(const char* text, std::size_t length) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t dataPages = (length + 1 + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    void* mapping = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) std::abort();
    mapping_ = static_cast<char*>(mapping);
    if (mprotect(mapping_ + dataPages * page, page, PROT_NONE) != 0) std::abort();
    text_ = mapping_ + dataPages * page - (length + 1);
    std::memcpy(text_, text, length);
    text_[length] = '\0';
  }
  ~PageGuardedText() { munmap(mapping_, mappingSize_); }
  PageGuardedText(const PageGuardedText&) = delete;
  PageGuardedText& operator=(const PageGuardedText&) = delete;

  const char* Text() const { return text_; }

 private:
  char* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  char* text_ = nullptr;
};

// A heap copy of exactly length + 1 bytes, the last the NUL: AddressSanitizer
// reports any access past it.
class ExactHeapText {
 public:
  ExactHeapText(const char* text, std::size_t length) : text_(static_cast<char*>(std::malloc(length + 1))) {
    if (text_ == nullptr) std::abort();
    std::memcpy(text_, text, length);
    text_[length] = '\0';
  }
  ~ExactHeapText() { std::free(text_); }
  ExactHeapText(const ExactHeapText&) = delete;
  ExactHeapText& operator=(const ExactHeapText&) = delete;

  const char* Text() const { return text_; }

 private:
  char* text_;
};

// ---------------------------------------------------------------- fuzzer entry

// Defines LLVMFuzzerTestOneInput for a property: a broken property prints
// its report and aborts, which libFuzzer records as a crash with the input.
#define TAMBERLO_FUZZ_TARGET(property)                                                \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    fuzzcheck::Report report;                                                         \
    if (!property(data, size, report)) {                                              \
      std::fprintf(stderr, "property %s broken:\n%s", #property, report.text);        \
      std::abort();                                                                   \
    }                                                                                 \
    return 0;                                                                         \
  }

}  // namespace fuzzcheck
