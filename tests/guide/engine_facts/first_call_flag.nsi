; The engine clears the error flag when it sets up its plug-in folder, before
; the first plug-in call of a process; from the second call on it keeps it.
; Writes first_call_flag.txt beside the installer: "clear set" (the flag
; after a plug-in call made as the first, then after one made as a later
; call), where "set set" would keep it both times. The header's operators
; and TamberloIsNumber save the flag around their call for this reason.
Name "first call flag"
OutFile "first_call_flag.exe"
RequestExecutionLevel user
SilentInstall silent
Var flags
Var file

Section
  SetErrors
  tamberlo::FloatOp "1" "2" "5" "2"
  Pop $0
  StrCpy $flags "clear"
  IfErrors 0 first_done
  StrCpy $flags "set"
  first_done:
  SetErrors
  tamberlo::FloatOp "1" "2" "5" "2"
  Pop $0
  StrCpy $1 "clear"
  IfErrors 0 second_done
  StrCpy $1 "set"
  second_done:
  StrCpy $flags "$flags $1"
  FileOpen $file "$EXEDIR\first_call_flag.txt" w
  FileWrite $file $flags
  FileClose $file
SectionEnd
