; Velmaro-Setup-<Version>.exe: installs Velmaro for the current user, without administrator
; rights, into %LOCALAPPDATA%\Programs\Velmaro. Built by scripts/windows-installer.sh:
;   makensis -DVERSION=a.b.c.d -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> velmaro.nsi
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit part runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

; The uninstaller is signed like the programs before it goes into the setup
; (-DSIGN_COMMAND="bash scripts/windows-sign.sh sign").
!ifdef SIGN_COMMAND
!uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define PRODUCT "Velmaro"
!define PUBLISHER "Dravon"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmaro"
!define CLASSES "Software\Classes"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velmaro"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductName" "Dravon Velmaro"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "Velmaro-Installationsprogramm"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "© ${PUBLISHER}"

!define MUI_ICON "${STAGE}/velmaro.ico"
!define MUI_UNICON "${STAGE}/velmaro.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\velmaro.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Velmaro starten"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section "Velmaro" SecMain
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; The staging folder holds exactly what the program needs: both programs, Qt's DLLs and
  ; plug-ins, the MinGW runtime, Qt's German texts, qt.conf, the supplied options file, the
  ; handbook and the licence texts of the shipped libraries (Lizenzen).
  File /r "${STAGE}/*.*"

  ; .vrq files open in Velmaro, for this user only (HKCU wins over the machine's entries).
  WriteRegStr HKCU "${CLASSES}\.vrq" "" "Velmaro-Datei"
  WriteRegStr HKCU "${CLASSES}\Velmaro-Datei" "" "Velmaro"
  WriteRegStr HKCU "${CLASSES}\Velmaro-Datei\DefaultIcon" "" "$INSTDIR\velmaro.exe,0"
  WriteRegStr HKCU "${CLASSES}\Velmaro-Datei\shell\open\command" "" '"$INSTDIR\velmaro.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  CreateDirectory "$SMPROGRAMS\Velmaro"
  CreateShortcut "$SMPROGRAMS\Velmaro\Velmaro.lnk" "$INSTDIR\velmaro.exe" "" "$INSTDIR\velmaro.exe" 0
  CreateShortcut "$SMPROGRAMS\Velmaro\Velmaro deinstallieren.lnk" "$INSTDIR\Uninstall.exe"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmaro"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmaro.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only what the installer put there: the user's options and documents in the data folder
  ; and the documents folder stay.
  !include "${STAGE_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Velmaro\Velmaro.lnk"
  Delete "$SMPROGRAMS\Velmaro\Velmaro deinstallieren.lnk"
  RMDir "$SMPROGRAMS\Velmaro"

  ; The file type only while it still points at this installation.
  ReadRegStr $0 HKCU "${CLASSES}\Velmaro-Datei\shell\open\command" ""
  StrCmp $0 '"$INSTDIR\velmaro.exe" "%1"' 0 +4
    DeleteRegKey HKCU "${CLASSES}\Velmaro-Datei"
    DeleteRegKey HKCU "${CLASSES}\.vrq"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
