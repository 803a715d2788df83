// FormatGeneral on any value and precision; see fuzz/format_properties.h.
#include "fuzz/format_properties.h"

TAMBERLO_FUZZ_TARGET(fuzzcheck::CheckFormat)
