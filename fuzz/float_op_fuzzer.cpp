// FloatOp on a fuzzed stack; see fuzz/float_op_properties.h.
#include "fuzz/float_op_properties.h"

static_assert(sizeof(TextUnit) == 1, "fuzz_float_op is built with the single-byte stack units");

TAMBERLO_FUZZ_TARGET(fuzzcheck::CheckFloatOp)
