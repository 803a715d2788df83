// The load-time x87 setting.
#include "plugin/fpu_setup.h"

#include "platform/x87_control.h"

// Switches the calling thread to 53-bit x87 precision; masks and rounding survive, so 0x0F7F
// becomes 0x0E7F.
void SetUpFloatingPointUnit() {
#if defined(TAMBERLO_HAVE_X87)
  const std::uint16_t controlWord = x87::ReadControlWord();
  x87::WriteControlWord(static_cast<std::uint16_t>((controlWord & ~x87::kPrecisionMask) | x87::kPrecision53));
  x87::ClearExceptions();
#endif
}
