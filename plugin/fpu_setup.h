// What loading the module does to the floating-point unit.
#pragma once

// On x86: sets the x87 precision control of the calling thread to 53 bits
// (bit 9 set, bit 8 clear), keeps every other control-word field (exception
// masks, rounding control), then clears the pending exception flags.
// Elsewhere it does nothing. It runs once on the loading thread: from the
// module's entry routine on process attach on Windows, from the program's
// static initialisation natively. FloatOp never calls it.
void SetUpFloatingPointUnit();
