; tamberlo.nsh: floating-point arithmetic, rounding for display and
; comparisons for installer scripts, one line each, through the tamberlo
; plug-in (tamberlo::FloatOp). GUIDE.md describes every macro.
;
;   !include "tamberlo.nsh"
;   ${TamberloAdd} OUT A B      OUT = A + B, as FloatOp writes it at 17 digits
;   ${TamberloSub} OUT A B      OUT = A - B
;   ${TamberloMul} OUT A B      OUT = A x B
;   ${TamberloDiv} OUT A B      OUT = A / B
;   ${TamberloRound} OUT VALUE DECIMALS
;                               VALUE rounded half away from zero to DECIMALS
;                               (0 to 9) places, with exactly that many digits
;                               after the point
;   ${If} A F< B                and F<=, F=, F<>, F>=, F> for LogicLib.nsh
;
; An operand that is exactly 1.#INF or -1.#INF is that infinity, and one that
; is exactly -1.#IND is no number, so that every result can be passed back in.
; The arithmetic macros clear the error flag and set it when OUT is not a
; finite number; TamberloRound sets it, and leaves OUT empty, when it cannot
; give an exact result. The operators leave the error flag alone. Each macro
; changes no variable but its OUT ($_LOGICLIB_TEMP too, for the operators),
; leaves the stack as it found it, and may name one of its inputs as OUT.
; Each may stand any number of times in one section or function: every label
; of an insertion ends in a number of its own (${__COUNTER__}).

!ifndef TAMBERLO_NSH
!define TAMBERLO_NSH

!include LogicLib.nsh

; ---- Helpers (names that begin with _Tamberlo are not for scripts)

; _TamberloOperand VARIABLE: the texts of the two infinities, as results
; write them, become texts that the module reads as those infinities.
!macro _TamberloOperand VARIABLE
  !define /redef _TAMBERLO_OPERAND_ID ${__COUNTER__}
  StrCmp ${VARIABLE} "1.#INF" "" _tamberlo_operand_not_plus_${_TAMBERLO_OPERAND_ID}
  StrCpy ${VARIABLE} "1e400"
  Goto _tamberlo_operand_read_${_TAMBERLO_OPERAND_ID}
  _tamberlo_operand_not_plus_${_TAMBERLO_OPERAND_ID}:
  StrCmp ${VARIABLE} "-1.#INF" "" _tamberlo_operand_read_${_TAMBERLO_OPERAND_ID}
  StrCpy ${VARIABLE} "-1e400"
  _tamberlo_operand_read_${_TAMBERLO_OPERAND_ID}:
  !undef _TAMBERLO_OPERAND_ID
!macroend

; _TamberloArithmetic OUT A B CODE: OUT = A op B at 17 digits (CODE is the
; module's operator code); the error flag set when OUT is not finite.
!macro _TamberloArithmetic OUT A B CODE
  !define /redef _TAMBERLO_ARITHMETIC_ID ${__COUNTER__}
  Push $0
  Push $1
  ; Both inputs are read before $0 and $1 change: either may be one of them.
  Push `${A}`
  Push `${B}`
  Pop $1
  Pop $0
  StrCmp $0 "-1.#IND" _tamberlo_arithmetic_no_number_${_TAMBERLO_ARITHMETIC_ID} ""
  StrCmp $1 "-1.#IND" _tamberlo_arithmetic_no_number_${_TAMBERLO_ARITHMETIC_ID} ""
  !insertmacro _TamberloOperand $0
  !insertmacro _TamberloOperand $1
  tamberlo::FloatOp $0 $1 "17" "${CODE}"
  Pop $0
  Goto _tamberlo_arithmetic_flag_${_TAMBERLO_ARITHMETIC_ID}
  _tamberlo_arithmetic_no_number_${_TAMBERLO_ARITHMETIC_ID}:
  StrCpy $0 "-1.#IND"
  _tamberlo_arithmetic_flag_${_TAMBERLO_ARITHMETIC_ID}:
  ClearErrors
  StrCmp $0 "1.#INF" _tamberlo_arithmetic_not_finite_${_TAMBERLO_ARITHMETIC_ID} ""
  StrCmp $0 "-1.#INF" _tamberlo_arithmetic_not_finite_${_TAMBERLO_ARITHMETIC_ID} ""
  StrCmp $0 "-1.#IND" _tamberlo_arithmetic_not_finite_${_TAMBERLO_ARITHMETIC_ID} _tamberlo_arithmetic_done_${_TAMBERLO_ARITHMETIC_ID}
  _tamberlo_arithmetic_not_finite_${_TAMBERLO_ARITHMETIC_ID}:
  SetErrors
  _tamberlo_arithmetic_done_${_TAMBERLO_ARITHMETIC_ID}:
  Pop $1
  Exch $0
  Pop ${OUT}
  !undef _TAMBERLO_ARITHMETIC_ID
!macroend

; _TamberloCompare A B LESS EQUAL GREATER UNORDERED: $_LOGICLIB_TEMP is the
; one of the four texts that names how A and B compare as numbers. Their
; difference A - B at one digit tells: a zero of either sign (both are
; written 0.) or the no-number of the same infinity on both sides is
; equality, a leading minus is less, anything else is greater.
!macro _TamberloCompare A B LESS EQUAL GREATER UNORDERED
  !define /redef _TAMBERLO_COMPARE_ID ${__COUNTER__}
  !insertmacro _LOGICLIB_TEMP
  Push $0
  Push $1
  Push `${A}`
  Push `${B}`
  Pop $1
  Pop $0
  StrCpy $_LOGICLIB_TEMP "${UNORDERED}"
  StrCmp $0 "-1.#IND" _tamberlo_compare_done_${_TAMBERLO_COMPARE_ID} ""
  StrCmp $1 "-1.#IND" _tamberlo_compare_done_${_TAMBERLO_COMPARE_ID} ""
  !insertmacro _TamberloOperand $0
  !insertmacro _TamberloOperand $1
  tamberlo::FloatOp $0 $1 "1" "2"
  Pop $0
  StrCpy $_LOGICLIB_TEMP "${EQUAL}"
  StrCmp $0 "0." _tamberlo_compare_done_${_TAMBERLO_COMPARE_ID} ""
  StrCmp $0 "-1.#IND" _tamberlo_compare_done_${_TAMBERLO_COMPARE_ID} ""
  StrCpy $_LOGICLIB_TEMP "${GREATER}"
  StrCpy $0 $0 1
  StrCmp $0 "-" "" _tamberlo_compare_done_${_TAMBERLO_COMPARE_ID}
  StrCpy $_LOGICLIB_TEMP "${LESS}"
  _tamberlo_compare_done_${_TAMBERLO_COMPARE_ID}:
  Pop $1
  Pop $0
  !undef _TAMBERLO_COMPARE_ID
!macroend

; ---- Arithmetic

!macro TamberloAdd OUT A B
  !insertmacro _TamberloArithmetic `${OUT}` `${A}` `${B}` 1
!macroend
!define TamberloAdd "!insertmacro TamberloAdd"

!macro TamberloSub OUT A B
  !insertmacro _TamberloArithmetic `${OUT}` `${A}` `${B}` 2
!macroend
!define TamberloSub "!insertmacro TamberloSub"

!macro TamberloMul OUT A B
  !insertmacro _TamberloArithmetic `${OUT}` `${A}` `${B}` 4
!macroend
!define TamberloMul "!insertmacro TamberloMul"

!macro TamberloDiv OUT A B
  !insertmacro _TamberloArithmetic `${OUT}` `${A}` `${B}` 3
!macroend
!define TamberloDiv "!insertmacro TamberloDiv"

; ---- Rounding for display and for the integer commands

; The product P = VALUE x 10^DECIMALS is rounded half away from zero: its
; magnitude M, if below 0.5, gives 0 (M - 0.5 tells: M + 0.5 would round up
; to 1 for 0.49999999999999994); otherwise M + 0.5, cut to its whole part by
; IntOp once it is known to lie below 2^31. From 0.5 on, the sum's rounding
; never reaches the next whole number: a sum that stays in M's binade is
; exact, and one that leaves it lies less than 0.5 above a power of two,
; more than 0.5 below the next whole number. Its text at
; 17 digits holds that whole part: from 1 up to 2^31 the gap between two
; binary64 values is more than half a unit of the 17th digit, so rounding to
; 17 digits never carries into the units. The integer commands then split
; the rounded magnitude at the point.
!macro TamberloRound OUT VALUE DECIMALS
  !define /redef _TAMBERLO_ROUND_ID ${__COUNTER__}
  ; $0: the value, its product, the result; $1: 10^DECIMALS; $2: the sign;
  ; $3: DECIMALS, then scratch; $4: the format of the places
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push `${VALUE}`
  Push `${DECIMALS}`
  Pop $3
  Pop $0
  StrCpy $1 "1"
  StrCmp $3 "0" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "10"
  StrCpy $4 "%01d"
  StrCmp $3 "1" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "100"
  StrCpy $4 "%02d"
  StrCmp $3 "2" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "1000"
  StrCpy $4 "%03d"
  StrCmp $3 "3" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "10000"
  StrCpy $4 "%04d"
  StrCmp $3 "4" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "100000"
  StrCpy $4 "%05d"
  StrCmp $3 "5" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "1000000"
  StrCpy $4 "%06d"
  StrCmp $3 "6" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "10000000"
  StrCpy $4 "%07d"
  StrCmp $3 "7" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "100000000"
  StrCpy $4 "%08d"
  StrCmp $3 "8" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} ""
  StrCpy $1 "1000000000"
  StrCpy $4 "%09d"
  StrCmp $3 "9" _tamberlo_round_factor_${_TAMBERLO_ROUND_ID} _tamberlo_round_fail_${_TAMBERLO_ROUND_ID}
  _tamberlo_round_factor_${_TAMBERLO_ROUND_ID}:
  !insertmacro _TamberloOperand $0
  StrCmp $0 "-1.#IND" _tamberlo_round_fail_${_TAMBERLO_ROUND_ID} ""
  tamberlo::FloatOp $0 $1 "17" "4"
  Pop $0
  StrCmp $0 "1.#INF" _tamberlo_round_fail_${_TAMBERLO_ROUND_ID} ""
  StrCmp $0 "-1.#INF" _tamberlo_round_fail_${_TAMBERLO_ROUND_ID} ""
  StrCpy $2 $0 1
  StrCmp $2 "-" "" _tamberlo_round_positive_${_TAMBERLO_ROUND_ID}
  tamberlo::FloatOp $0 "-1" "17" "4"
  Pop $0
  Goto _tamberlo_round_magnitude_${_TAMBERLO_ROUND_ID}
  _tamberlo_round_positive_${_TAMBERLO_ROUND_ID}:
  StrCpy $2 ""
  _tamberlo_round_magnitude_${_TAMBERLO_ROUND_ID}:
  tamberlo::FloatOp $0 "0.5" "1" "2"
  Pop $3
  StrCpy $3 $3 1
  StrCmp $3 "-" _tamberlo_round_zero_${_TAMBERLO_ROUND_ID} ""
  tamberlo::FloatOp $0 "0.5" "17" "1"
  Pop $0
  tamberlo::FloatOp $0 "2147483648" "1" "2"
  Pop $3
  StrCpy $3 $3 1
  StrCmp $3 "-" "" _tamberlo_round_fail_${_TAMBERLO_ROUND_ID}
  IntOp $0 $0 + 0
  Goto _tamberlo_round_split_${_TAMBERLO_ROUND_ID}
  _tamberlo_round_zero_${_TAMBERLO_ROUND_ID}:
  StrCpy $0 "0"
  StrCpy $2 ""
  _tamberlo_round_split_${_TAMBERLO_ROUND_ID}:
  StrCmp $1 "1" _tamberlo_round_whole_${_TAMBERLO_ROUND_ID} ""
  IntOp $3 $0 % $1
  IntFmt $3 $4 $3
  IntOp $0 $0 / $1
  StrCpy $0 "$2$0.$3"
  Goto _tamberlo_round_exact_${_TAMBERLO_ROUND_ID}
  _tamberlo_round_whole_${_TAMBERLO_ROUND_ID}:
  StrCpy $0 "$2$0"
  _tamberlo_round_exact_${_TAMBERLO_ROUND_ID}:
  ClearErrors
  Goto _tamberlo_round_done_${_TAMBERLO_ROUND_ID}
  _tamberlo_round_fail_${_TAMBERLO_ROUND_ID}:
  StrCpy $0 ""
  SetErrors
  _tamberlo_round_done_${_TAMBERLO_ROUND_ID}:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
  Pop ${OUT}
  !undef _TAMBERLO_ROUND_ID
!macroend
!define TamberloRound "!insertmacro TamberloRound"

; ---- Comparison operators for LogicLib.nsh: ${If} A F< B, and so on. With
; -1.#IND on either side every one is false but F<>.

!macro _F< _a _b _t _f
  !insertmacro _TamberloCompare `${_a}` `${_b}` 1 0 0 0
  StrCmp $_LOGICLIB_TEMP "1" `${_t}` `${_f}`
!macroend

!macro _F<= _a _b _t _f
  !insertmacro _TamberloCompare `${_a}` `${_b}` 1 1 0 0
  StrCmp $_LOGICLIB_TEMP "1" `${_t}` `${_f}`
!macroend

!macro _F= _a _b _t _f
  !insertmacro _TamberloCompare `${_a}` `${_b}` 0 1 0 0
  StrCmp $_LOGICLIB_TEMP "1" `${_t}` `${_f}`
!macroend

!macro _F<> _a _b _t _f
  !insertmacro _TamberloCompare `${_a}` `${_b}` 1 0 1 1
  StrCmp $_LOGICLIB_TEMP "1" `${_t}` `${_f}`
!macroend

!macro _F>= _a _b _t _f
  !insertmacro _TamberloCompare `${_a}` `${_b}` 0 1 1 0
  StrCmp $_LOGICLIB_TEMP "1" `${_t}` `${_f}`
!macroend

!macro _F> _a _b _t _f
  !insertmacro _TamberloCompare `${_a}` `${_b}` 0 0 1 0
  StrCmp $_LOGICLIB_TEMP "1" `${_t}` `${_f}`
!macroend

!endif
