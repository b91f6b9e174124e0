; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of Zelkor Service Monitor (makensis). Installs the program under Program Files,
; a Start-menu shortcut that starts it in a folder of the user's own (where "services.xml" is kept and
; can be written), by choice a shortcut in the user's Startup folder that starts it the same way at
; sign-in (chosen by default), and an uninstaller. Refuses Windows older than 10 (version 1607).
;
;   makensis -DVERSION=0.1.0 -DPROGRAM=path\to\zelkor-service-monitor.exe -DOUTFILE=setup.exe zelkor-service-monitor.nsi
;
; Command line of the installer:
;   /S            installs silently, with the default choices (the start at sign-in included)
;   /NOAUTOSTART  leaves the start at sign-in unchosen (with /S: no Startup shortcut)

; The program is 64-bit, and so is the installer (it then needs no 32-bit Windows layer either).
Target amd64-unicode
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinVer.nsh

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef PROGRAM
  !error "PROGRAM is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define PRODUCT "Zelkor Service Monitor"
!define EXE "zelkor-service-monitor.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelkorServiceMonitor"
; Windows 10 version 1607 (the Anniversary Update): the first with the per-monitor resolution calls the
; program is linked against.
!define MINIMUM_BUILD 14393
; ERROR_OLD_WIN_VERSION: the exit code of an installer that refuses an older Windows.
!define EXIT_OLD_WINDOWS 1150

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Zelkor"
VIAddVersionKey "LegalCopyright" "2026 Zelkor Service Monitor developers, GPL-3.0-or-later"

; The licence is shown before anything is installed; /S skips the page as it skips every other.
LicenseData "${__FILEDIR__}/../../COPYING"
LicenseForceSelection checkbox
Page license
Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "-Install"
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The watched list is kept in the working directory, which Program Files is not writable as: the
  ; shortcut starts the program in the user's own application-data folder.
  SetShellVarContext current
  CreateDirectory "$APPDATA\${PRODUCT}"
  SetOutPath "$APPDATA\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Zelkor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Chosen unless unticked on the components page or turned off with /NOAUTOSTART.
Section "Start ${PRODUCT} when I sign in" SecAutostart
  SetShellVarContext current
  ; The same working directory as the Start-menu shortcut: the user's own folder with the list.
  SetOutPath "$APPDATA\${PRODUCT}"
  CreateShortCut "$SMSTARTUP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

; After the sections, whose names it uses.
Function .onInit
  ${IfNot} ${AtLeastWin10}
  ${OrIfNot} ${AtLeastBuild} ${MINIMUM_BUILD}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs Windows 10 (version 1607) or later. It cannot be installed on this version of Windows." /SD IDOK
    SetErrorLevel ${EXIT_OLD_WINDOWS}
    Quit
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOAUTOSTART" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecAutostart}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMSTARTUP\${PRODUCT}.lnk"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; The user's watched list stays: removing the program is no reason to lose it.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
