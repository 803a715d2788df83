; FileOpen's mode "a" keeps the file but writes from its start: without
; FileSeek ... END the second write overwrites the first. Writes
; append_mode.txt beside the installer: "second" over the start of "first
; line", "secondline", where a write at the end would give "first
; linesecond".
Name "append mode"
OutFile "append_mode.exe"
RequestExecutionLevel user
SilentInstall silent
Var file

Section
  FileOpen $file "$EXEDIR\append_mode.txt" w
  FileWrite $file "first line"
  FileClose $file
  FileOpen $file "$EXEDIR\append_mode.txt" a
  FileWrite $file "second"
  FileClose $file
SectionEnd
