; The installer for Windows: 64-bit, German, for the current user alone (no
; administrator rights), with a Start-menu entry and an uninstaller in the programs
; list that removes every file it installed. Neither goes on while Kunden runs, an
; update first removes the version it replaces with that version's own uninstaller,
; and an older version does not replace a newer one unasked.
; Built by the CMake target windows_pakete:
;   makensis -DVERSION=<version> -DQUELLE=<installed layout> -DLISTEN=<folder> -DAUSGABE=<setup.exe>
;            [-DSIGNIEREN=<signieren.sh>] kunden.nsi
; LISTEN holds dateien.nsh and entfernen.nsh, the layout's files as File and Delete
; lines (dateiliste.cmake).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"
!include "WordFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kunden"

; Signed as the release's kunden.exe is, where SIGNIEREN names the signing script
; (packaging/windows/signieren.sh, which signs only when the environment names a
; certificate): the uninstaller before it is packed, the installer once written.
!ifdef SIGNIEREN
  !uninstfinalize 'bash "${SIGNIEREN}" "%1"' = 0
  !finalize 'bash "${SIGNIEREN}" "%1"' = 0
!endif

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
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION kunden_starten
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${QUELLE}\LICENSE.txt"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ordner_gewaehlt
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; The program's working folder, where its open and save dialogs start: the user's
; documents, never the installation folder among the DLLs.
!define ARBEITSORDNER "$DOCUMENTS"

; Waits until no Kunden runs from the folder on the stack, or ends the installer (or
; uninstaller) with exit code 2, having changed nothing. A running program holds its
; kunden.exe as its image, which Windows (and wine) will not open for writing; without
; the check File cannot replace the program and its DLLs and the install would report
; success with the old files left in place.
!macro KUNDEN_BEENDET_FUNKTION vorsilbe
  Function ${vorsilbe}kunden_beendet
    Exch $0
    Push $1
    ${If} ${FileExists} "$0\kunden.exe"
      nochmal:
      ClearErrors
      FileOpen $1 "$0\kunden.exe" a
      ${If} ${Errors}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "Kunden läuft noch. Bitte beenden Sie Kunden und wählen Sie dann „Wiederholen“." \
          /SD IDCANCEL IDRETRY nochmal
        SetErrorLevel 2
        Quit
      ${EndIf}
      FileClose $1
    ${EndIf}
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro KUNDEN_BEENDET_FUNKTION ""
!insertmacro KUNDEN_BEENDET_FUNKTION "un."

; Where the version this one replaces is installed, or empty.
Var vorherige

; An older version never replaces a newer one unasked: interactively the user is asked,
; "Nein" (keep the newer) the default; silently (/S) the installer ends with exit code
; 3, having changed nothing. The same version again (a repair) goes on.
Function neuere_behalten
  Push $0
  Push $1
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 \
        "Kunden $0 ist installiert, eine neuere Version als diese (${VERSION}).$\r$\n$\r$\nSoll Kunden $0 durch die ältere Version ${VERSION} ersetzt werden?" \
        /SD IDNO IDYES ersetzen
      SetErrorLevel 3
      Quit
      ersetzen:
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "Kunden läuft nur auf 64-Bit-Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  Call neuere_behalten
  ReadRegStr $vorherige HKCU "Software\Kunden" "InstallLocation"
  ${If} $vorherige != ""
    Push $vorherige
    Call kunden_beendet
  ${EndIf}
FunctionEnd

Function ordner_gewaehlt
  Push $INSTDIR
  Call kunden_beendet
FunctionEnd

Function kunden_starten
  SetOutPath "${ARBEITSORDNER}"
  Exec '"$INSTDIR\kunden.exe"'
FunctionEnd

Section "Kunden"
  SetShellVarContext current
  ; The replaced version's own uninstaller knows its files, also those this version no
  ; longer ships. Run in place (_?=) it waits and leaves itself, which goes here.
  ${If} $vorherige != ""
  ${AndIf} ${FileExists} "$vorherige\Deinstallieren.exe"
    ClearErrors
    ExecWait '"$vorherige\Deinstallieren.exe" /S _?=$vorherige' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      SetErrorLevel 2
      Abort "Die installierte Version von Kunden ließ sich nicht entfernen."
    ${EndIf}
    Delete "$vorherige\Deinstallieren.exe"
    RMDir "$vorherige"
  ${EndIf}
  SetOutPath "$INSTDIR"
  !include "${LISTEN}\dateien.nsh"
  WriteUninstaller "$INSTDIR\Deinstallieren.exe"
  ; A shortcut's working folder is the current output folder.
  SetOutPath "${ARBEITSORDNER}"
  CreateShortCut "$SMPROGRAMS\Kunden.lnk" "$INSTDIR\kunden.exe"

  WriteRegStr HKCU "Software\Kunden" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kunden"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kunden-Entwickler"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kunden.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Deinstallieren.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Deinstallieren.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLIERT_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
  Push $INSTDIR
  Call un.kunden_beendet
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
