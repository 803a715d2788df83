// ParseReal and ParseInt on any bytes; see fuzz/parse_properties.h.
#include "fuzz/parse_properties.h"

TAMBERLO_FUZZ_TARGET(fuzzcheck::CheckParse)
