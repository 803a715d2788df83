// memset and memcpy for the module, which links no C runtime: the compiler
// emits calls to them for zeroing and copying arrays (the big-number limbs,
// the digit buffers) even where the source never names them. Compiled with
// loop-to-call pattern matching off (see CMakeLists.txt), so neither loop is
// turned back into a call of the function itself.
#include <cstddef>

extern "C" void* memset(void* destination, int value, std::size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  const auto byte = static_cast<unsigned char>(value);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = byte;
  return destination;
}

extern "C" void* memcpy(void* destination, const void* source, std::size_t bytes) {
  auto* out = static_cast<unsigned char*>(destination);
  const auto* in = static_cast<const unsigned char*>(source);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = in[i];
  return destination;
}
