// The module's entry routine. The runtime has already initialised the module
// (the x87 setting included) before this runs; it answers every loader
// notification with success and does nothing else.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  static_cast<void>(module);
  static_cast<void>(reason);
  static_cast<void>(reserved);
  return TRUE;
}
