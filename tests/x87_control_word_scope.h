// The x87 environment as a test input.
#pragma once

#include <cstdint>

#include "platform/x87_control.h"

#if defined(TAMBERLO_HAVE_X87)

// Sets the calling thread's x87 control word for one scope, with no flags
// pending, and puts the old word back (flags cleared) afterwards.
class ControlWordScope {
 public:
  explicit ControlWordScope(std::uint16_t word) : saved_(x87::ReadControlWord()) {
    x87::ClearExceptions();
    x87::WriteControlWord(word);
  }
  ~ControlWordScope() {
    x87::ClearExceptions();
    x87::WriteControlWord(saved_);
  }
  ControlWordScope(const ControlWordScope&) = delete;
  ControlWordScope& operator=(const ControlWordScope&) = delete;

 private:
  std::uint16_t saved_;
};

// Control words with every exception masked (bits 0-5 set; bit 6 is reserved
// and reads as 1): precision control (bits 8-9) 2, 53 bits, rounding control
// (bits 10-11) 0, to nearest; precision control 3, 64 bits; rounding control
// 3, toward zero.
inline constexpr std::uint16_t kMasked53Nearest = 0x027F;
inline constexpr std::uint16_t kMasked64Nearest = 0x037F;
inline constexpr std::uint16_t kMasked53TowardZero = 0x0E7F;

#endif
