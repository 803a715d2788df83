; tamberlo.nsh: floating-point arithmetic, rounding and comparisons for
; installer scripts, one line each, through the tamberlo plug-in
; (tamberlo::FloatOp). GUIDE.md describes every macro.
;
;   !include "tamberlo.nsh"
;   ${TamberloAdd} OUT A B           OUT = A + B, as FloatOp writes it at 17 digits
;   ${TamberloSub} OUT A B           OUT = A - B
;   ${TamberloMul} OUT A B           OUT = A x B
;   ${TamberloDiv} OUT A B           OUT = A / B
;   ${TamberloRound} OUT VALUE DECIMALS  VALUE to DECIMALS places, half away from zero
;   ${TamberloTrunc} OUT VALUE DECIMALS  VALUE to DECIMALS places, toward zero
;   ${TamberloFloor} OUT VALUE DECIMALS  VALUE to DECIMALS places, down
;   ${TamberloCeil} OUT VALUE DECIMALS   VALUE to DECIMALS places, up
;   ${If} A F< B                     and F<=, F=, F<>, F>=, F> for LogicLib.nsh
;   ${If} ${TamberloIsNumber} TEXT   TEXT, blanks around it aside, is one finite number
;
; An operand that is exactly 1.#INF or -1.#INF (letters in any case) is that
; infinity, and one that is exactly -1.#IND is no number, so that every
; result can be passed back in; any other text is what the module reads of
; it. The arithmetic macros clear the error flag and set it when OUT is not a
; finite number. The rounding macros round the binary64 product VALUE x
; 10^DECIMALS to a whole number N and write N / 10^DECIMALS with exactly
; DECIMALS digits after the point (no point for 0, no sign on a zero); they
; take DECIMALS as exactly one of 0 to 9, clear the flag, and set it and
; leave OUT empty when DECIMALS is not such a digit, VALUE is no finite
; number or the product reaches 10^17 in magnitude. The
; operators and TamberloIsNumber leave the flag as they found it. Each macro
; changes no variable but its OUT ($_LOGICLIB_TEMP for the tests), leaves the
; stack as it found it, and may name one of its inputs as OUT.
;
; Each macro's work is one body, inserted once in the installer and once in
; the uninstaller (Util.nsh's CallArtificialFunction); a use pushes its
; inputs, calls the body and pops the result. ${TAMBERLO_VERBOSE} (3 unless
; the script defines it first) is the verbosity of every use.
;
; Exact texts. StrCmp compares with the system's collation, which ignores
; some characters and takes others for "." or "#", so it only picks out
; candidates for the three special texts: a candidate's length is checked
; with StrLen and its characters, as codes, by writing it to a file in
; $PLUGINSDIR and reading it back. IntOp reads digits, "-" and hexadecimal
; digits exactly ("1x" is 10 or more exactly when x is a digit, "x1" is -1
; exactly when x is "-", "0xx" is 13 for d or D, 14 for e or E, 15 for f or
; F), and the module's own result texts hold nothing but digits, "-", ".",
; "e", "+" and the letters of 1.#INF and -1.#IND; with those the macros read
; the module's texts without comparing a string.
;
; Why the product's text settles the rounding. P = VALUE x 10^DECIMALS is a
; binary64 value and T its text at 17 significant digits. For 10^(k-1) <= |P|
; < 10^k (k from 0 to 17), T is |P| to within half a unit u = 10^(k-17) of
; its 17th digit, while every other binary64 value lies at least |P| x 2^-53
; >= 1.1 u away from P. So T lies on the same side as P of every binary64
; value, and equals one only when P does (a value of at most 17 digits is
; written exactly). Whole numbers up to 2^53 and halves below 2^52 are
; binary64 values, so from 1 up to 2^53 T's whole part is P's, and T's
; fraction is zero, below one half, one half or above exactly when P's is.
; From 2^53 up to 10^17 (the largest P below it is 10^17 - 16), P is a whole
; number, written exactly, without a fraction. From 0.1 up to 1, T's whole
; part is 0, its fraction not empty, and its first fraction digit 5 or more
; exactly when |P| >= 0.5. Below 0.1, T is in exponent notation ("5.e-002"):
; P is not zero and below one half, so every mode has P's sign alone to
; decide. Zero, of either sign, is written "0.". From 10^17 on, T is in
; exponent notation with a "+" exponent ("1.e+017"): refused. So the four
; modes read the magnitude from T: toward zero, the whole part; half away
; from zero, the whole part and one more when the first fraction digit is 5
; or more; down for a negative P and up for a positive one, the whole part
; and one more when the fraction is not empty (the module writes no zero at
; the end of a fraction); down for a positive P and up for a negative one,
; the whole part.

!ifndef TAMBERLO_NSH
!define TAMBERLO_NSH
!verbose push 3

!define /IfNDef TAMBERLO_VERBOSE 3

!include LogicLib.nsh
!include Util.nsh

; ---- Helpers (names that begin with _Tamberlo are not for scripts)

; The next unit of a file: a byte in the ANSI build, a UTF-16 unit in the
; Unicode ones, as the module reads a text's units.
!macro _TamberloReadCode HANDLE CODE
  !if ${NSIS_CHAR_SIZE} > 1
    FileReadWord ${HANDLE} ${CODE}
  !else
    FileReadByte ${HANDLE} ${CODE}
  !endif
!macroend

; _TamberloSaveErrors VARIABLE / _TamberloRestoreErrors VARIABLE: the error
; flag kept in VARIABLE (1 set, 0 clear) and given back.
!macro _TamberloSaveErrors VARIABLE
  !define /redef _TAMBERLO_SAVE_ID ${__COUNTER__}
  StrCpy ${VARIABLE} 1
  IfErrors _tamberlo_saved_${_TAMBERLO_SAVE_ID}
  StrCpy ${VARIABLE} 0
  _tamberlo_saved_${_TAMBERLO_SAVE_ID}:
  !undef _TAMBERLO_SAVE_ID
!macroend

!macro _TamberloRestoreErrors VARIABLE
  !define /redef _TAMBERLO_RESTORE_ID ${__COUNTER__}
  ClearErrors
  IntCmp ${VARIABLE} 0 _tamberlo_restored_${_TAMBERLO_RESTORE_ID}
  SetErrors
  _tamberlo_restored_${_TAMBERLO_RESTORE_ID}:
  !undef _TAMBERLO_RESTORE_ID
!macroend

; _TamberloTakeThree / _TamberloGiveOne: a body's three inputs taken into
; $0, $1, $2 (first pushed in $0), those registers saved; then the result in
; $0 left on the stack in their place and the registers given back.
!macro _TamberloTakeThree
  Exch $2
  Exch
  Exch $1
  Exch 2
  Exch $0
!macroend

!macro _TamberloGiveOne
  Exch $0
  Exch 2
  Pop $1
  Pop $2
!macroend

; Body: in TEXT; out a handle of a file in $PLUGINSDIR, open for reading at
; its start, whose first StrLen(TEXT) units are TEXT's.
!macro _TamberloTextFileBody
  Exch $0
  Push $1
  InitPluginsDir
  FileOpen $1 "$PLUGINSDIR\tamberlo-text" a
  FileSeek $1 0 SET
  !if ${NSIS_CHAR_SIZE} > 1
    FileWriteUTF16LE $1 $0
  !else
    FileWrite $1 $0
  !endif
  FileSeek $1 0 SET
  StrCpy $0 $1
  Pop $1
  Exch $0
!macroend

; _TamberloExpectCode HANDLE CODE WANT MISMATCH: the next unit read into
; CODE; on to MISMATCH unless it is WANT. A WANT above 96 is a lower-case
; letter, which the unit matches in either case.
!macro _TamberloExpectCode HANDLE CODE WANT MISMATCH
  !insertmacro _TamberloReadCode ${HANDLE} ${CODE}
  !if ${WANT} > 96
    IntOp ${CODE} ${CODE} | 32
  !endif
  IntCmp ${CODE} ${WANT} "" ${MISMATCH} ${MISMATCH}
!macroend

; Body: in TEXT; out its kind: 1 when it is exactly 1.#INF, -1 when exactly
; -1.#INF, 2 when exactly -1.#IND (letters in any case), else 0.
!macro _TamberloKindBody
  ; $0: TEXT, the result; $1: the kind; $2: TEXT's length, its file; $3: a unit
  Exch $0
  Push $1
  Push $2
  Push $3
  ; a text exactly equal to one of the three also passes StrCmp; its length
  ; and its units then tell which one it is
  StrCmp $0 "1.#INF" _tamberlo_kind_candidate
  StrCmp $0 "-1.#INF" _tamberlo_kind_candidate
  StrCmp $0 "-1.#IND" _tamberlo_kind_candidate _tamberlo_kind_ordinary
  _tamberlo_kind_candidate:
  StrLen $2 $0
  StrCpy $1 1
  IntCmp $2 6 _tamberlo_kind_codes
  StrCpy $1 -1
  IntCmp $2 7 "" _tamberlo_kind_ordinary _tamberlo_kind_ordinary
  _tamberlo_kind_codes:
  Push $0
  ${CallArtificialFunction} _TamberloTextFileBody
  Pop $2
  IntCmp $1 1 _tamberlo_kind_unsigned
  !insertmacro _TamberloExpectCode $2 $3 45 _tamberlo_kind_mismatch
  _tamberlo_kind_unsigned:
  !insertmacro _TamberloExpectCode $2 $3 49 _tamberlo_kind_mismatch
  !insertmacro _TamberloExpectCode $2 $3 46 _tamberlo_kind_mismatch
  !insertmacro _TamberloExpectCode $2 $3 35 _tamberlo_kind_mismatch
  !insertmacro _TamberloExpectCode $2 $3 105 _tamberlo_kind_mismatch
  !insertmacro _TamberloExpectCode $2 $3 110 _tamberlo_kind_mismatch
  !insertmacro _TamberloReadCode $2 $3
  IntOp $3 $3 | 32
  IntCmp $3 102 _tamberlo_kind_matched
  ; D: no number, which only the signed text is
  IntCmp $3 100 "" _tamberlo_kind_mismatch _tamberlo_kind_mismatch
  IntCmp $1 1 _tamberlo_kind_mismatch
  StrCpy $1 2
  _tamberlo_kind_matched:
  FileClose $2
  Goto _tamberlo_kind_done
  _tamberlo_kind_mismatch:
  FileClose $2
  _tamberlo_kind_ordinary:
  StrCpy $1 0
  _tamberlo_kind_done:
  StrCpy $0 $1
  Pop $3
  Pop $2
  Pop $1
  Exch $0
!macroend

; _TamberloOperand VARIABLE KIND NO_NUMBER: KIND := the kind of VARIABLE's
; text; on to NO_NUMBER for -1.#IND; an infinity's text becomes one that the
; module reads as that infinity.
!macro _TamberloOperand VARIABLE KIND NO_NUMBER
  !define /redef _TAMBERLO_OPERAND_ID ${__COUNTER__}
  Push ${VARIABLE}
  ${CallArtificialFunction} _TamberloKindBody
  Pop ${KIND}
  IntCmp ${KIND} 0 _tamberlo_operand_${_TAMBERLO_OPERAND_ID}
  IntCmp ${KIND} 2 ${NO_NUMBER}
  StrCpy ${VARIABLE} "${KIND}e400"
  _tamberlo_operand_${_TAMBERLO_OPERAND_ID}:
  !undef _TAMBERLO_OPERAND_ID
!macroend

; _TamberloNotFinite TEXT SCRATCH NOT_FINITE: on to NOT_FINITE when TEXT, a
; result of the module, is 1.#INF, -1.#INF or -1.#IND: their last characters
; F and D are the only hexadecimal digits above 9 that end a result.
!macro _TamberloNotFinite TEXT SCRATCH NOT_FINITE
  StrCpy ${SCRATCH} ${TEXT} 1 -1
  IntOp ${SCRATCH} "0x${SCRATCH}" + 0
  IntCmp ${SCRATCH} 10 ${NOT_FINITE} "" ${NOT_FINITE}
!macroend

; ---- Arithmetic

; Body: in A, B, CODE (the module's operator code); out A op B at 17 digits,
; the error flag cleared, and set when the result is not finite.
!macro _TamberloArithmeticBody
  !insertmacro _TamberloTakeThree
  Push $3
  !insertmacro _TamberloOperand $0 $3 _tamberlo_arithmetic_no_number
  !insertmacro _TamberloOperand $1 $3 _tamberlo_arithmetic_no_number
  tamberlo::FloatOp $0 $1 "17" $2
  Pop $0
  Goto _tamberlo_arithmetic_flag
  _tamberlo_arithmetic_no_number:
  StrCpy $0 "-1.#IND"
  _tamberlo_arithmetic_flag:
  ClearErrors
  !insertmacro _TamberloNotFinite $0 $3 _tamberlo_arithmetic_not_finite
  Goto _tamberlo_arithmetic_done
  _tamberlo_arithmetic_not_finite:
  SetErrors
  _tamberlo_arithmetic_done:
  Pop $3
  !insertmacro _TamberloGiveOne
!macroend

!macro _TamberloArithmetic OUT A B CODE
  !verbose push
  !verbose ${TAMBERLO_VERBOSE}
  Push `${A}`
  Push `${B}`
  Push ${CODE}
  ${CallArtificialFunction} _TamberloArithmeticBody
  Pop ${OUT}
  !verbose pop
!macroend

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

; ---- Rounding to DECIMALS places (the head comment says why P's text settles it)

; Body: in VALUE, DECIMALS, MODE (0 toward zero, 1 half away from zero,
; 2 down, 3 up); out the rounded text, the error flag cleared, or the empty
; text with the flag set.
!macro _TamberloRoundBody
  ; $0: VALUE, P's text, its magnitude M, scratch; $1: DECIMALS; $2: MODE;
  ; $3: 1 for a negative P; $4: the whole part W, then the result's digits
  ; V; $5: the fraction's digits, scratch; $6: 1 when the magnitude goes up
  !insertmacro _TamberloTakeThree
  Push $3
  Push $4
  Push $5
  Push $6
  ; DECIMALS is one character, a digit
  StrLen $3 $1
  IntCmp $3 1 "" _tamberlo_round_fail _tamberlo_round_fail
  IntOp $3 "1$1" + 0
  IntCmp $3 10 "" _tamberlo_round_fail
  !insertmacro _TamberloOperand $0 $3 _tamberlo_round_fail
  tamberlo::FloatOp $0 "1e$1" "17" "4"
  Pop $0
  ; the sign
  StrCpy $3 $0 1
  IntOp $3 "$31" + 0
  IntCmp $3 -1 "" _tamberlo_round_positive _tamberlo_round_positive
  StrCpy $3 1
  StrCpy $0 $0 "" 1
  Goto _tamberlo_round_magnitude
  _tamberlo_round_positive:
  StrCpy $3 0
  _tamberlo_round_magnitude:
  !insertmacro _TamberloNotFinite $0 $4 _tamberlo_round_fail
  ; exponent notation: "e" fifth from the end, then the exponent's sign
  StrCpy $4 $0 1 -5
  IntOp $4 "0x$4" + 0
  IntCmp $4 14 "" _tamberlo_round_fixed _tamberlo_round_fixed
  StrCpy $4 $0 1 -4
  IntOp $4 "$41" + 0
  IntCmp $4 -1 "" _tamberlo_round_fail _tamberlo_round_fail
  ; below 0.1: whole part 0 and a fraction that is not zero, below one half
  StrCpy $4 "0"
  StrCpy $5 "1"
  Goto _tamberlo_round_decide
  _tamberlo_round_fixed:
  ; W: the leading digits; the fraction: what follows the point after them
  StrCpy $4 0
  _tamberlo_round_scan:
  StrCpy $5 $0 1 $4
  IntOp $5 "1$5" + 0
  IntCmp $5 10 "" _tamberlo_round_scanned
  IntOp $4 $4 + 1
  Goto _tamberlo_round_scan
  _tamberlo_round_scanned:
  IntOp $5 $4 + 1
  StrCpy $5 $0 "" $5
  StrCpy $4 $0 $4
  _tamberlo_round_decide:
  StrCpy $6 0
  IntCmp $2 1 _tamberlo_round_half _tamberlo_round_add
  ; down and up move the magnitude up for a fraction that is not zero, down
  ; when P is negative, up when it is positive
  StrLen $0 $5
  IntCmp $0 0 _tamberlo_round_add
  IntOp $0 3 - $2
  IntCmp $0 $3 _tamberlo_round_up _tamberlo_round_add _tamberlo_round_add
  _tamberlo_round_half:
  StrCpy $5 $5 1
  IntOp $5 $5 + 0
  IntCmp $5 5 "" _tamberlo_round_add
  _tamberlo_round_up:
  StrCpy $6 1
  _tamberlo_round_add:
  ; V = W + $6, in chunks of at most 9 digits: a low chunk of 9 digits is
  ; read behind a leading 1 (no leading 0 is taken for octal), so that its
  ; carry shows as 2000000000
  StrLen $5 $4
  IntCmp $5 9 _tamberlo_round_short _tamberlo_round_short
  IntOp $5 $5 - 9
  StrCpy $0 $4 "" $5
  StrCpy $4 $4 $5
  IntOp $0 "1$0" + $6
  IntCmp $0 2000000000 "" _tamberlo_round_low _tamberlo_round_low
  IntOp $4 $4 + 1
  _tamberlo_round_low:
  StrCpy $0 $0 "" 1
  StrCpy $4 "$4$0"
  Goto _tamberlo_round_digits
  _tamberlo_round_short:
  IntOp $4 $4 + $6
  _tamberlo_round_digits:
  ; no sign on a zero
  StrLen $5 $4
  IntCmp $5 1 "" _tamberlo_round_signed _tamberlo_round_signed
  IntCmp $4 0 "" _tamberlo_round_signed _tamberlo_round_signed
  StrCpy $3 0
  _tamberlo_round_signed:
  ; the point before the last DECIMALS digits, 0 before it when V has no more
  IntCmp $1 0 _tamberlo_round_sign
  StrCpy $0 "000000000$4" "" -$1
  IntCmp $5 $1 _tamberlo_round_below_one _tamberlo_round_below_one
  IntOp $5 $5 - $1
  StrCpy $4 $4 $5
  Goto _tamberlo_round_point
  _tamberlo_round_below_one:
  StrCpy $4 "0"
  _tamberlo_round_point:
  StrCpy $4 "$4.$0"
  _tamberlo_round_sign:
  StrCpy $0 $4
  IntCmp $3 0 _tamberlo_round_exact
  StrCpy $0 "-$0"
  _tamberlo_round_exact:
  ClearErrors
  Goto _tamberlo_round_done
  _tamberlo_round_fail:
  StrCpy $0 ""
  SetErrors
  _tamberlo_round_done:
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  !insertmacro _TamberloGiveOne
!macroend

!macro _TamberloRound OUT VALUE DECIMALS MODE
  !verbose push
  !verbose ${TAMBERLO_VERBOSE}
  Push `${VALUE}`
  Push `${DECIMALS}`
  Push ${MODE}
  ${CallArtificialFunction} _TamberloRoundBody
  Pop ${OUT}
  !verbose pop
!macroend

!macro TamberloTrunc OUT VALUE DECIMALS
  !insertmacro _TamberloRound `${OUT}` `${VALUE}` `${DECIMALS}` 0
!macroend
!define TamberloTrunc "!insertmacro TamberloTrunc"

!macro TamberloRound OUT VALUE DECIMALS
  !insertmacro _TamberloRound `${OUT}` `${VALUE}` `${DECIMALS}` 1
!macroend
!define TamberloRound "!insertmacro TamberloRound"

!macro TamberloFloor OUT VALUE DECIMALS
  !insertmacro _TamberloRound `${OUT}` `${VALUE}` `${DECIMALS}` 2
!macroend
!define TamberloFloor "!insertmacro TamberloFloor"

!macro TamberloCeil OUT VALUE DECIMALS
  !insertmacro _TamberloRound `${OUT}` `${VALUE}` `${DECIMALS}` 3
!macroend
!define TamberloCeil "!insertmacro TamberloCeil"

; ---- Comparison operators for LogicLib.nsh: ${If} A F< B, and so on. With
; -1.#IND on either side every one is false but F<>.

; Body: in A, B, MASK; out 1 when how A and B compare is in MASK (1 less,
; 2 equal, 4 greater, 8 unordered), else 0; the error flag kept. Their
; difference A - B tells: a zero (written 0.) or the no-number of the same
; infinity on both sides (ending in D) is equality, a leading minus less,
; anything else greater.
!macro _TamberloCompareBody
  !insertmacro _TamberloTakeThree
  Push $3
  Push $4
  !insertmacro _TamberloSaveErrors $3
  !insertmacro _TamberloOperand $0 $4 _tamberlo_compare_unordered
  !insertmacro _TamberloOperand $1 $4 _tamberlo_compare_unordered
  tamberlo::FloatOp $0 $1 "5" "2"
  Pop $0
  StrCpy $4 $0 1 -1
  IntOp $4 "0x$4" + 0
  IntCmp $4 13 _tamberlo_compare_equal
  StrCpy $4 $0 1
  IntOp $4 "$41" + 0
  IntCmp $4 -1 _tamberlo_compare_less
  IntCmp $4 1 "" _tamberlo_compare_greater _tamberlo_compare_greater
  StrLen $4 $0
  IntCmp $4 2 _tamberlo_compare_equal _tamberlo_compare_greater _tamberlo_compare_greater
  _tamberlo_compare_less:
  StrCpy $4 1
  Goto _tamberlo_compare_masked
  _tamberlo_compare_equal:
  StrCpy $4 2
  Goto _tamberlo_compare_masked
  _tamberlo_compare_greater:
  StrCpy $4 4
  Goto _tamberlo_compare_masked
  _tamberlo_compare_unordered:
  StrCpy $4 8
  _tamberlo_compare_masked:
  IntOp $4 $4 & $2
  StrCpy $0 1
  IntCmp $4 0 "" _tamberlo_compare_done _tamberlo_compare_done
  StrCpy $0 0
  _tamberlo_compare_done:
  !insertmacro _TamberloRestoreErrors $3
  Pop $4
  Pop $3
  !insertmacro _TamberloGiveOne
!macroend

!macro _TamberloCompare MASK _a _b _t _f
  !verbose push
  !verbose ${TAMBERLO_VERBOSE}
  !insertmacro _LOGICLIB_TEMP
  Push `${_a}`
  Push `${_b}`
  Push ${MASK}
  ${CallArtificialFunction} _TamberloCompareBody
  Pop $_LOGICLIB_TEMP
  IntCmp $_LOGICLIB_TEMP 0 `${_f}` `${_t}` `${_t}`
  !verbose pop
!macroend

!macro _F< _a _b _t _f
  !insertmacro _TamberloCompare 1 `${_a}` `${_b}` `${_t}` `${_f}`
!macroend

!macro _F<= _a _b _t _f
  !insertmacro _TamberloCompare 3 `${_a}` `${_b}` `${_t}` `${_f}`
!macroend

!macro _F= _a _b _t _f
  !insertmacro _TamberloCompare 2 `${_a}` `${_b}` `${_t}` `${_f}`
!macroend

!macro _F<> _a _b _t _f
  !insertmacro _TamberloCompare 13 `${_a}` `${_b}` `${_t}` `${_f}`
!macroend

!macro _F>= _a _b _t _f
  !insertmacro _TamberloCompare 6 `${_a}` `${_b}` `${_t}` `${_f}`
!macroend

!macro _F> _a _b _t _f
  !insertmacro _TamberloCompare 4 `${_a}` `${_b}` `${_t}` `${_f}`
!macroend

; ---- ${TamberloIsNumber} TEXT for LogicLib.nsh

; _TamberloNextCode: the next unit of the text into $3, -1 past its end
; ($2: the file, $4: the unit's index, $5: the text's length).
!macro _TamberloNextCode
  !define /redef _TAMBERLO_NEXT_ID ${__COUNTER__}
  IntOp $4 $4 + 1
  StrCpy $3 -1
  IntCmp $4 $5 _tamberlo_next_${_TAMBERLO_NEXT_ID} "" _tamberlo_next_${_TAMBERLO_NEXT_ID}
  !insertmacro _TamberloReadCode $2 $3
  _tamberlo_next_${_TAMBERLO_NEXT_ID}:
  !undef _TAMBERLO_NEXT_ID
!macroend

; _TamberloIfCode CLASS YES NO: on to YES when $3 is of CLASS (blank, sign,
; digit, point, exponent), else to NO; one of them 0, for the next line.
!macro _TamberloIfCode CLASS YES NO
  !define /redef _TAMBERLO_CLASS_ID ${__COUNTER__}
  !define /redef _TAMBERLO_YES `${YES}`
  !define /redef _TAMBERLO_NO `${NO}`
  !if `${YES}` == 0
    !define /redef _TAMBERLO_YES _tamberlo_class_${_TAMBERLO_CLASS_ID}
  !else
    !define /redef _TAMBERLO_NO _tamberlo_class_${_TAMBERLO_CLASS_ID}
  !endif
  !if ${CLASS} == blank
    IntCmp $3 32 ${_TAMBERLO_YES}
    IntCmp $3 9 ${_TAMBERLO_YES} ${_TAMBERLO_NO}
    IntCmp $3 13 ${_TAMBERLO_YES} ${_TAMBERLO_YES} ${_TAMBERLO_NO}
  !else if ${CLASS} == sign
    IntCmp $3 43 ${_TAMBERLO_YES}
    IntCmp $3 45 ${_TAMBERLO_YES} ${_TAMBERLO_NO} ${_TAMBERLO_NO}
  !else if ${CLASS} == digit
    IntCmp $3 48 ${_TAMBERLO_YES} ${_TAMBERLO_NO}
    IntCmp $3 57 ${_TAMBERLO_YES} ${_TAMBERLO_YES} ${_TAMBERLO_NO}
  !else if ${CLASS} == point
    IntCmp $3 46 ${_TAMBERLO_YES} ${_TAMBERLO_NO} ${_TAMBERLO_NO}
  !else
    IntCmp $3 69 ${_TAMBERLO_YES}
    IntCmp $3 101 ${_TAMBERLO_YES}
    IntCmp $3 68 ${_TAMBERLO_YES}
    IntCmp $3 100 ${_TAMBERLO_YES} ${_TAMBERLO_NO} ${_TAMBERLO_NO}
  !endif
  _tamberlo_class_${_TAMBERLO_CLASS_ID}:
  !undef _TAMBERLO_YES
  !undef _TAMBERLO_NO
  !undef _TAMBERLO_CLASS_ID
!macroend

; Body: in TEXT; out 1 when TEXT, blanks before and after it aside, is one
; number in the module's syntax (a sign, digits with at most one point and
; at least one digit, then optionally an exponent letter, a sign and at least
; one digit) whose value is finite, else 0; the error flag kept.
!macro _TamberloIsNumberBody
  ; $0: TEXT, the result; $1: the error flag; $2: TEXT's file; $3: a unit;
  ; $4: its index; $5: TEXT's length; $6: digits counted
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  !insertmacro _TamberloSaveErrors $1
  StrLen $5 $0
  Push $0
  ${CallArtificialFunction} _TamberloTextFileBody
  Pop $2
  StrCpy $4 -1
  _tamberlo_is_number_lead:
  !insertmacro _TamberloNextCode
  !insertmacro _TamberloIfCode blank _tamberlo_is_number_lead 0
  !insertmacro _TamberloIfCode sign 0 _tamberlo_is_number_mantissa
  !insertmacro _TamberloNextCode
  _tamberlo_is_number_mantissa:
  StrCpy $6 0
  _tamberlo_is_number_whole:
  !insertmacro _TamberloIfCode digit 0 _tamberlo_is_number_point
  IntOp $6 $6 + 1
  !insertmacro _TamberloNextCode
  Goto _tamberlo_is_number_whole
  _tamberlo_is_number_point:
  !insertmacro _TamberloIfCode point 0 _tamberlo_is_number_digits
  !insertmacro _TamberloNextCode
  _tamberlo_is_number_fraction:
  !insertmacro _TamberloIfCode digit 0 _tamberlo_is_number_digits
  IntOp $6 $6 + 1
  !insertmacro _TamberloNextCode
  Goto _tamberlo_is_number_fraction
  _tamberlo_is_number_digits:
  IntCmp $6 0 _tamberlo_is_number_no
  !insertmacro _TamberloIfCode exponent 0 _tamberlo_is_number_trail
  !insertmacro _TamberloNextCode
  !insertmacro _TamberloIfCode sign 0 _tamberlo_is_number_exponent
  !insertmacro _TamberloNextCode
  _tamberlo_is_number_exponent:
  StrCpy $6 0
  _tamberlo_is_number_exponent_digits:
  !insertmacro _TamberloIfCode digit 0 _tamberlo_is_number_exponent_end
  IntOp $6 $6 + 1
  !insertmacro _TamberloNextCode
  Goto _tamberlo_is_number_exponent_digits
  _tamberlo_is_number_exponent_end:
  IntCmp $6 0 _tamberlo_is_number_no
  _tamberlo_is_number_trail:
  !insertmacro _TamberloIfCode blank 0 _tamberlo_is_number_end
  !insertmacro _TamberloNextCode
  Goto _tamberlo_is_number_trail
  _tamberlo_is_number_end:
  IntCmp $3 -1 "" _tamberlo_is_number_no _tamberlo_is_number_no
  FileClose $2
  ; finite: the value times 0 is a zero, written "0.", and not -1.#IND
  tamberlo::FloatOp $0 "0" "17" "4"
  Pop $0
  IntOp $0 $0 + 1
  Goto _tamberlo_is_number_done
  _tamberlo_is_number_no:
  FileClose $2
  StrCpy $0 0
  _tamberlo_is_number_done:
  !insertmacro _TamberloRestoreErrors $1
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
!macroend

!macro _TamberloIsNumber _a _b _t _f
  !verbose push
  !verbose ${TAMBERLO_VERBOSE}
  !insertmacro _LOGICLIB_TEMP
  Push `${_b}`
  ${CallArtificialFunction} _TamberloIsNumberBody
  Pop $_LOGICLIB_TEMP
  IntCmp $_LOGICLIB_TEMP 0 `${_f}` `${_t}` `${_t}`
  !verbose pop
!macroend
!define TamberloIsNumber `"" TamberloIsNumber`

!verbose pop
!endif
