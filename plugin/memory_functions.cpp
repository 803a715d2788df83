// memset and memcpy for the module, which links no C runtime: the compiler
// emits calls to them for zeroing and copying arrays (the big-number limbs,
// long runs of zeros in a result text) even where the source never names
// them. The module is for x86 only, where one string instruction does each:
// a few bytes of code, and fast for the long runs that get here (the short
// ones are written inline).
#include <cstddef>

extern "C" void* memset(void* destination, int value, std::size_t bytes) {
  void* out = destination;
  __asm__ __volatile__("rep stosb" : "+D"(out), "+c"(bytes) : "a"(value) : "memory");
  return destination;
}

extern "C" void* memcpy(void* destination, const void* source, std::size_t bytes) {
  void* out = destination;
  __asm__ __volatile__("rep movsb" : "+D"(out), "+S"(source), "+c"(bytes) : : "memory");
  return destination;
}
