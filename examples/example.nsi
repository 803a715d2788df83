; example.nsi: a complete installer script that does floating-point
; arithmetic through tamberlo, by the include file's macros and by one raw
; call. It sets neither Unicode nor Target, so that it compiles for every
; build of the engine (name one with -X"Unicode true" -X"Target x86-unicode"
; before the script's name), and it runs silently to its end.
;
; Each line that leaves a result shows it as a comment.

Name "tamberlo example"
OutFile "tamberlo-example.exe"
RequestExecutionLevel user
SilentInstall silent

!include "tamberlo.nsh"

Section
  ; A share in percent, shown with one decimal.
  ${TamberloDiv} $0 "25" "200" ; "0.125"
  ${TamberloMul} $0 $0 "100" ; "12.5"
  ${TamberloRound} $1 $0 1 ; "12.5"

  ; 123456789012 bytes in GB (2^30 bytes), with two decimals.
  ${TamberloDiv} $2 "123456789012" "1073741824" ; "114.97809459641576"
  ${TamberloRound} $2 $2 2 ; "114.98"

  ; A whole number for the integer commands: rounded, then used by IntOp.
  ${TamberloRound} $3 "-2.5" 0 ; "-3"
  IntOp $3 $3 * 10 ; "-30"

  ; Rounded down to cents: 0.29 x 100 is 28.999999999999996 in binary64.
  ${TamberloFloor} $3 "0.29" 2 ; "0.28"
  ${TamberloCeil} $3 "0.281" 2 ; "0.29"

  ; A text checked before it is used as a number.
  StrCpy $5 " 2.5e3 "
  ${If} ${TamberloIsNumber} $5
    ${TamberloMul} $5 $5 "2" ; "5000."
  ${EndIf}
  ${IfNot} ${TamberloIsNumber} "12 000"
    StrCpy $5 "not one number" ; "not one number"
  ${EndIf}

  ; An overflow stays an infinity along a chain, and sets the error flag.
  ${TamberloMul} $4 "1e308" "10" ; "1.#INF"
  ${If} ${Errors}
    StrCpy $5 "not a finite number" ; "not a finite number"
  ${EndIf}
  ${TamberloMul} $4 $4 "100" ; "1.#INF"

  ; Comparisons as numbers, for LogicLib.nsh's statements.
  ${If} "2.50" F= "2.5"
    StrCpy $6 "equal" ; "equal"
  ${EndIf}
  StrCpy $7 "0"
  StrCpy $9 "0"
  ${Do}
    ${TamberloAdd} $7 $7 "0.25"
    IntOp $9 $9 + 1
  ${LoopUntil} $7 F>= "1"
  StrCpy $9 "$9 steps to $7" ; "4 steps to 1."

  ; The raw call: a, b, the precision, the operator code (3: a / b).
  tamberlo::FloatOp "1" "3" "6" "3"
  Pop $8 ; "0.333333"
SectionEnd
