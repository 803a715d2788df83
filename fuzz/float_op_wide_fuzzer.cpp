// FloatOp with UTF-16 stack units on a fuzzed stack; see fuzz/float_op_properties.h.
#include "fuzz/float_op_properties.h"

static_assert(sizeof(TextUnit) == 2, "fuzz_float_op_wide is built with the wide stack units");

TAMBERLO_FUZZ_TARGET(fuzzcheck::CheckFloatOp)
