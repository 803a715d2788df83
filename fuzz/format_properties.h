// Properties of FormatGeneral on any 64-bit pattern and any 32-bit precision.
//
// Input: 8 bytes of value bits, 4 bytes of precision, 1 byte choosing a
// floating-point environment (all little-endian; missing bytes are zero).
// The precision is taken as the module takes it, clamped to 1..1016; then
// - the text with its NUL fits digits + 8 bytes, and no byte outside that
//   bound changes (a canary around the buffer, and a heap block of exactly
//   that size for AddressSanitizer);
// - the text matches the result grammar and reads back near the value
//   (fuzz/result_text.h);
// - the text is the same for the raw and the clamped precision, and under
//   another rounding mode and x87 precision;
// - at 17 digits or more, ParseReal reads a finite value's text back within
//   one unit in the last place.
#pragma once

#include <cfenv>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "fuzz/result_text.h"
#include "numtext/format.h"
#include "numtext/parse.h"
#include "platform/x87_control.h"

namespace fuzzcheck {

inline std::int32_t ClampedPrecision(std::int32_t digits) {
  if (digits < 1) return 1;
  if (digits > numtext::kMaxFormatDigits) return numtext::kMaxFormatDigits;
  return digits;
}

// Runs `body` with a rounding mode and x87 precision picked by `selector`,
// then restores both.
template <typename Body>
void InOtherFloatingPointEnvironment(std::uint8_t selector, Body body) {
  static constexpr int kRoundings[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST};
  int savedRounding = std::fegetround();
  std::fesetround(kRoundings[selector & 3]);
#if defined(TAMBERLO_HAVE_X87)
  static constexpr std::uint16_t kPrecisions[] = {x87::kPrecision24, x87::kPrecision53, x87::kPrecision64,
                                                  x87::kPrecision24};
  std::uint16_t savedControl = x87::ReadControlWord();
  x87::WriteControlWord(
      static_cast<std::uint16_t>((savedControl & ~x87::kPrecisionMask) | kPrecisions[(selector >> 2) & 3]));
#endif
  body();
#if defined(TAMBERLO_HAVE_X87)
  x87::WriteControlWord(savedControl);
#endif
  std::fesetround(savedRounding);
}

inline bool CheckFormat(const std::uint8_t* data, std::size_t size, Report& report) {
  constexpr std::size_t kGuard = 64;
  constexpr unsigned char kCanary = 0xA5;
  ByteReader reader(data, size);
  std::uint64_t bits = reader.U64();
  auto digits = static_cast<std::int32_t>(reader.U32());
  std::uint8_t environment = reader.U8();
  double value = DoubleFromBits(bits);
  std::int32_t clamped = ClampedPrecision(digits);
  auto bound = static_cast<std::size_t>(clamped) + 8;
  char context[96];
  std::snprintf(context, sizeof context, "FormatGeneral(0x%016llX, %d)", static_cast<unsigned long long>(bits),
                digits);

  // Phase: format between canaries and check the bound.
  unsigned char area[kGuard + numtext::kFormatBufferSize + kGuard];
  std::memset(area, kCanary, sizeof area);
  char* buffer = reinterpret_cast<char*>(area + kGuard);
  char* returned = numtext::FormatGeneral(value, digits, buffer);
  if (returned != buffer)
    report.Fail("%s returned %p, not its buffer %p", context, static_cast<void*>(returned),
                static_cast<void*>(buffer));
  for (std::size_t i = 0; i < sizeof area; ++i) {
    bool inside = i >= kGuard && i < kGuard + bound;
    if (!inside && area[i] != kCanary) {
      report.Fail("%s wrote byte %td (0x%02X) outside its %zu-byte bound", context,
                  static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(kGuard), area[i], bound);
      return false;
    }
  }
  std::size_t length = strnlen(buffer, bound);
  if (length + 1 > bound) {
    report.Fail("%s: no terminator within %zu bytes", context, bound);
    return false;
  }
  char text[numtext::kFormatBufferSize];
  std::memcpy(text, buffer, length + 1);

  // Phase: a heap block of exactly the bound.
  char* exact = static_cast<char*>(std::malloc(bound));
  if (exact == nullptr) std::abort();
  numtext::FormatGeneral(value, digits, exact);
  if (std::strcmp(exact, text) != 0) {
    report.Fail("%s gave \"%s\" and then \"%s\"", context, Escaped(text).text, Escaped(exact).text);
  }
  std::free(exact);

  // Phase: grammar and value.
  CheckResultText(text, value, clamped, context, report);

  // Phase: the same text for the clamped precision and in another environment.
  char again[numtext::kFormatBufferSize];
  if (clamped != digits) {
    numtext::FormatGeneral(value, clamped, again);
    if (std::strcmp(again, text) != 0) {
      report.Fail("%s gave \"%s\" but precision %d gave \"%s\"", context, Escaped(text).text, clamped,
                  Escaped(again).text);
    }
  }
  InOtherFloatingPointEnvironment(environment, [&] { numtext::FormatGeneral(value, digits, again); });
  if (std::strcmp(again, text) != 0) {
    report.Fail("%s gave \"%s\" but \"%s\" under environment %u", context, Escaped(text).text, Escaped(again).text,
                environment);
  }

  // Phase: at 17 digits a finite value reads back within one ulp.
  if (clamped >= 17 && std::isfinite(value)) {
    double back = numtext::ParseReal(text);
    if (UlpDistance(back, value) > 1) {
      report.Fail("%s gave \"%s\", which ParseReal reads as 0x%016llX: more than 1 ulp away", context,
                  Escaped(text).text, static_cast<unsigned long long>(BitsOf(back)));
    }
  }
  return report.ok;
}

}  // namespace fuzzcheck
