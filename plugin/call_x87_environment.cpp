// The load-time x87 setting.
#include "plugin/call_x87_environment.h"

#include "platform/x87_control.h"

// Sets the calling thread's x87 precision field to 53 bits by read-modify-write: control word
// 0x037F becomes 0x027F.
void SetUpX87OnLoad() {
#if defined(TAMBERLO_HAVE_X87)
  const std::uint16_t controlWord = x87::ReadControlWord();
  x87::ClearExceptions();
  x87::WriteControlWord(static_cast<std::uint16_t>((controlWord & ~x87::kPrecisionMask) | x87::kPrecision53));
#endif
}
