// FloatOp on a fuzzed stack; see fuzz/float_op_properties.h.
#include "fuzz/float_op_properties.h"

TAMBERLO_FUZZ_TARGET(fuzzcheck::CheckFloatOp)
