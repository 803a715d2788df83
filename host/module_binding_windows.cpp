// Windows host: loads tamberlo.dll and calls FloatOp as the engine does.
#include "host/module_binding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Newer engines pass a fifth argument, the address of a record of extra
// parameters; the caller removes the arguments, so the module may ignore it.
using FloatOpWithExtra = void(__cdecl*)(void* windowHandle, std::int32_t stringSize, void* variables,
                                        StackEntry** stackTop, void* extraParameters);

struct ExtraParameters {
  std::int32_t execFlags[8];
  void* callbacks[4];
};

constexpr char kModuleFileName[] = "tamberlo.dll";
// The module of this build in the release package, from the folder that
// floatop.exe has there (Bin\tamberlo\FOLDER\): the engine's plug-in folder
// of the build (TAMBERLO_PACKAGE_FOLDER, set by CMake from the flavour).
constexpr char kPackageModulePath[] = "..\\..\\..\\Plugins\\" TAMBERLO_PACKAGE_FOLDER "\\tamberlo.dll";

// The module floatop.exe loads when given none: the tamberlo.dll beside it
// where there is one (a build folder), otherwise its build's module in the
// package tree it stands in.
bool DefaultModulePath(char* path, DWORD capacity) {
  const DWORD length = GetModuleFileNameA(nullptr, path, capacity);
  if (length == 0 || length >= capacity) return false;
  DWORD directoryEnd = length;
  while (directoryEnd > 0 && path[directoryEnd - 1] != '\\' && path[directoryEnd - 1] != '/') --directoryEnd;
  if (directoryEnd + sizeof kPackageModulePath > capacity) return false;
  std::memcpy(path + directoryEnd, kModuleFileName, sizeof kModuleFileName);
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    std::memcpy(path + directoryEnd, kPackageModulePath, sizeof kPackageModulePath);
  }
  return true;
}

}  // namespace

bool BindModule(const char* modulePath, ModuleBinding& binding) {
  char defaultPath[4096];
  if (modulePath == nullptr) {
    if (!DefaultModulePath(defaultPath, sizeof defaultPath)) {
      std::fprintf(stderr, "floatop: cannot find the folder of floatop.exe to load %s from\n", kModuleFileName);
      return false;
    }
    modulePath = defaultPath;
  }
  HMODULE library = LoadLibraryA(modulePath);
  if (library == nullptr) {
    std::fprintf(stderr, "floatop: cannot load %s (error %lu)\n", modulePath, GetLastError());
    return false;
  }
  FARPROC entryPoint = GetProcAddress(library, "FloatOp");
  if (entryPoint == nullptr) {
    std::fprintf(stderr, "floatop: %s has no export FloatOp (error %lu)\n", modulePath, GetLastError());
    FreeLibrary(library);
    return false;
  }
  binding.library = reinterpret_cast<void*>(library);
  binding.entryPoint = reinterpret_cast<void*>(entryPoint);
  return true;
}

void CallFloatOp(const ModuleBinding& binding, std::int32_t stringSize, void* variables, StackEntry** stackTop) {
  static_assert(sizeof(FloatOpWithExtra) == sizeof(void*));
  FloatOpWithExtra floatOp;
  std::memcpy(&floatOp, &binding.entryPoint, sizeof floatOp);
  ExtraParameters extra{};
  floatOp(nullptr, stringSize, variables, stackTop, &extra);
}

void ReleaseModule(ModuleBinding& binding) {
  if (binding.library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(binding.library));
  binding = ModuleBinding{};
}

}  // namespace host
