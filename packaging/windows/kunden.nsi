; The installer for Windows: 64-bit, German, for the current user alone (no
; administrator rights), with a Start-menu entry and an uninstaller in the programs
; list that removes every file it installed. Built by the CMake target windows_pakete:
;   makensis -DVERSION=<version> -DQUELLE=<installed layout> -DLISTEN=<folder> -DAUSGABE=<setup.exe> kunden.nsi
; LISTEN holds dateien.nsh and entfernen.nsh, the layout's files as File and Delete
; lines (dateiliste.cmake).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

Name "Kunden"
OutFile "${AUSGABE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Kunden"
InstallDirRegKey HKCU "Software\Kunden" "InstallLocation"
BrandingText "Kunden ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "Kunden"
VIAddVersionKey /LANG=1031 "FileDescription" "Kunden ${VERSION} einrichten"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "2026 Kunden-Entwickler, GPL-3.0-or-later"

!define MUI_ICON "${__FILEDIR__}\kunden.ico"
!define MUI_UNICON "${__FILEDIR__}\kunden.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kunden.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${QUELLE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kunden"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Kunden läuft nur auf 64-Bit-Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Section "Kunden"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !include "${LISTEN}\dateien.nsh"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"
  CreateShortCut "$SMPROGRAMS\Kunden.lnk" "$INSTDIR\kunden.exe"

  WriteRegStr HKCU "Software\Kunden" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kunden"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kunden-Entwickler"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kunden.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Only what the installer put there: customer files the user saved in the folder stay,
; and so does the folder with them.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Kunden.lnk"
  !include "${LISTEN}\entfernen.nsh"
  Delete "$INSTDIR\Deinstallieren.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Kunden"
SectionEnd
