; The engine clears the error flag when it sets up its plug-in folder, before
; the first plug-in call of a process: a comparison of the header that is
; that call loses a flag set before it. Writes first_call_flag.txt beside
; the installer: "set clear" (the flag after a comparison as the first call,
; then after one as a later call), where "set set" would keep it.
Name "first call flag"
OutFile "first_call_flag.exe"
RequestExecutionLevel user
SilentInstall silent
!include "tamberlo.nsh"
Var flags
Var file

Section
  SetErrors
  ${If} "1" F< "2"
  ${EndIf}
  StrCpy $flags "clear"
  IfErrors 0 +2
  StrCpy $flags "set"
  SetErrors
  ${If} "1" F< "2"
  ${EndIf}
  IfErrors 0 +3
  StrCpy $flags "$flags set"
  Goto +2
  StrCpy $flags "$flags clear"
  FileOpen $file "$EXEDIR\first_call_flag.txt" w
  FileWrite $file $flags
  FileClose $file
SectionEnd
