// How the host program reaches the module's FloatOp.
//
// Natively the module is linked in and FloatOp is called directly with the
// engine's four arguments. On Windows the host does what the engine does:
// it loads tamberlo.dll with LoadLibrary (by default the file beside the
// host's own executable, or in the release package its build's module),
// finds FloatOp with GetProcAddress and calls it through a caller-cleans
// pointer with a fifth, harmless argument, as newer engines pass one.
#pragma once

#include <cstdint>

#include "plugin/stack_entry.h"

namespace host {

// Whether this build takes --module PATH (only the Windows host loads the
// module at run time).
#if defined(_WIN32)
inline constexpr bool kModuleIsLoaded = true;
#else
inline constexpr bool kModuleIsLoaded = false;
#endif

struct ModuleBinding {
  void* library = nullptr;     // the loaded module; nullptr when linked in
  void* entryPoint = nullptr;  // FloatOp's address once bound
};

// Binds FloatOp: `modulePath` is the module to load, or nullptr for the
// default. On failure writes one line to standard error and returns false.
bool BindModule(const char* modulePath, ModuleBinding& binding);

// One call of FloatOp, exactly as the engine makes it.
void CallFloatOp(const ModuleBinding& binding, std::int32_t stringSize, void* variables, StackEntry** stackTop);

// Unloads a loaded module; nothing for a linked one.
void ReleaseModule(ModuleBinding& binding);

}  // namespace host
