// The module's entry routine. The module links no C runtime and no start-up
// files: the linker names this function as the image's entry point, so it is
// all that runs when the loader notifies the module. On process attach it
// makes the load-time x87 setting on the loading thread; it answers every
// notification (process and thread attach and detach) with success.
#include <windows.h>

#include "plugin/call_x87_environment.h"

extern "C" BOOL WINAPI TamberloDllEntry(HINSTANCE module, DWORD reason, LPVOID reserved) {
  static_cast<void>(module);
  static_cast<void>(reserved);
  if (reason == DLL_PROCESS_ATTACH) SetUpX87OnLoad();
  return TRUE;
}
