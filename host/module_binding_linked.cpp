// Native host: FloatOp is linked in.
#include "host/module_binding.h"

#include "plugin/float_op.h"

namespace host {

bool BindModule(const char* /*modulePath*/, ModuleBinding& binding) {
  binding.library = nullptr;
  binding.entryPoint = reinterpret_cast<void*>(&FloatOp);
  return true;
}

void CallFloatOp(const ModuleBinding& /*binding*/, std::int32_t stringSize, void* variables, StackEntry** stackTop) {
  FloatOp(nullptr, stringSize, variables, stackTop);
}

void ReleaseModule(ModuleBinding& binding) { binding = ModuleBinding{}; }

}  // namespace host
