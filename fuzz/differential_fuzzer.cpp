// Fast against exact expansion, x87 against portable arithmetic; see
// fuzz/differential_properties.h.
#include "fuzz/differential_properties.h"

TAMBERLO_FUZZ_TARGET(fuzzcheck::CheckDifferential)
