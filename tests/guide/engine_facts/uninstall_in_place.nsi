; An uninstaller run in place takes a Windows path after _?=: with a Unix
; one (_?=/tmp/dir) it ends at once with exit status 2 and runs nothing;
; with Z:\tmp\dir it runs, and writes uninstall_in_place.txt beside itself
; with its $CMDLINE, which then leaves out the _?= part. Run the installer
; first: it writes uninstall.exe beside itself.
Name "uninstall in place"
OutFile "uninstall_in_place.exe"
RequestExecutionLevel user
SilentInstall silent
Var file

Section
  WriteUninstaller "$EXEDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  FileOpen $file "$EXEDIR\uninstall_in_place.txt" w
  FileWrite $file "$CMDLINE"
  FileClose $file
SectionEnd
