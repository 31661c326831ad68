; The Windows installer of Tessellock, built by the `installer` target of the Windows build:
;   makensis -DVERSION=1.0.2.6 -DPROGRAM=.../Tessellock.exe -DICON=.../app.ico
;            -DPICTURES=... -DLICENSE=... -DICONS_LICENSE=... -DRUNTIME_LICENSE=...
;            -DOUTFILE=... tessellock.nsi
; Installs the program for all users, registers the .tlk file type and the Explorer verbs, and
; adds an "Apps and features" entry. The uninstaller removes exactly what this wrote; the saved
; defaults of the options dialog stay unless asked for (the uninstaller's component, or
; /RemoveSettings on its command line).

; A 64-bit installer, like the program (and a 64-bit Wine prefix has no 32-bit side).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Tessellock"
!define PUBLISHER "Orvanta"
!define PROGID "Tessellock.Archive"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessellock"
; Where the program keeps the saved defaults of its options dialog (HKLM).
!define SETTINGS_KEY "Software\Orvanta\Tessellock"
!define SETTINGS_PARENT "Software\Orvanta"
; Icon 112 of the program: the archive's picture.
!define ARCHIVE_ICON_ID "-112"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Tessellock developers, MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}\installer-side.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURES}\installer-side.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${PICTURES}\installer-header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${PICTURES}\installer-header.bmp"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "${PRODUCT} packs files and folders into password-protected \
archives (.tlk): pick a file or a folder, a password, a cipher and a compression level, and \
${PRODUCT} makes one archive of it. It lists archives, and extracts all or some of their files \
with CRC checks and time stamps.$\r$\n$\r$\nSetup installs ${PRODUCT} for every user of this \
computer, opens .tlk files with it, and adds $\"Encrypt with ${PRODUCT}...$\" and $\"Extract \
with ${PRODUCT}...$\" to Explorer's menus.$\r$\n$\r$\n$_CLICK"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tessellock.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
; The MIT License asks for nothing to be accepted: the page shows it, and Next goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under the MIT License:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You may use, change and share ${PRODUCT} on these terms. \
Its pictures come from the Adwaita icon theme (CC-BY-SA-3.0 or LGPL-3, see ICONS-LICENSE.txt)."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "The saved defaults of the options dialog (cipher, level \
and options) stay unless you tick them below."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Without administrator rights (UAC off, a standard user) the HKLM keys could not be written:
; say so instead of installing half.
!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Administrator rights are needed to install or remove ${PRODUCT}." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro RequireAdmin
  SetShellVarContext all
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=Tessellock.exe" "${PROGRAM}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  File "/oname=ICONS-LICENSE.txt" "${ICONS_LICENSE}"
  File "/oname=RUNTIME-LICENSE.txt" "${RUNTIME_LICENSE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Tessellock.exe" "" \
    "$INSTDIR\Tessellock.exe" 0

  ; The file type: .tlk -> Tessellock.Archive, opened (double-click) as a listing.
  WriteRegStr HKLM "${CLASSES}\.tlk" "" "${PROGID}"
  WriteRegStr HKLM "${CLASSES}\.tlk" "Content Type" "application/x-tessellock"
  WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "${PRODUCT} archive"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" \
    "$INSTDIR\Tessellock.exe,${ARCHIVE_ICON_ID}"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell" "" "open"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\open\command" "" \
    '"$INSTDIR\Tessellock.exe" /View "/Source:%1"'
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\Tessellock.Extract" "" \
    "Extract with ${PRODUCT}..."
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\Tessellock.Extract\command" "" \
    '"$INSTDIR\Tessellock.exe" /Decrypt "/Source:%1"'
  ; "Encrypt with Tessellock..." on every file and every folder.
  WriteRegStr HKLM "${CLASSES}\*\shell\Tessellock.Encrypt" "" "Encrypt with ${PRODUCT}..."
  WriteRegStr HKLM "${CLASSES}\*\shell\Tessellock.Encrypt\command" "" \
    '"$INSTDIR\Tessellock.exe" /Encrypt "/Source:%1"'
  WriteRegStr HKLM "${CLASSES}\Directory\shell\Tessellock.Encrypt" "" \
    "Encrypt with ${PRODUCT}..."
  WriteRegStr HKLM "${CLASSES}\Directory\shell\Tessellock.Encrypt\command" "" \
    '"$INSTDIR\Tessellock.exe" /Encrypt "/Source:%1"'

  ; "Apps and features".
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tessellock.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer shows the new icon and verbs without a restart.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  Delete "$INSTDIR\Tessellock.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\ICONS-LICENSE.txt"
  Delete "$INSTDIR\RUNTIME-LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; .tlk is left alone when another program has taken it over since.
  ReadRegStr $0 HKLM "${CLASSES}\.tlk" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKLM "${CLASSES}\.tlk" ""
    ReadRegStr $1 HKLM "${CLASSES}\.tlk" "Content Type"
    ${If} $1 == "application/x-tessellock"
      DeleteRegValue HKLM "${CLASSES}\.tlk" "Content Type"
    ${EndIf}
    DeleteRegKey /ifempty HKLM "${CLASSES}\.tlk"
  ${EndIf}
  DeleteRegKey HKLM "${CLASSES}\${PROGID}"
  DeleteRegKey HKLM "${CLASSES}\*\shell\Tessellock.Encrypt"
  DeleteRegKey HKLM "${CLASSES}\Directory\shell\Tessellock.Encrypt"
  ; The parents too, where the install was the one that made them (empty now).
  DeleteRegKey /ifempty HKLM "${CLASSES}\*\shell"
  DeleteRegKey /ifempty HKLM "${CLASSES}\*"
  DeleteRegKey /ifempty HKLM "${CLASSES}\Directory\shell"
  DeleteRegKey /ifempty HKLM "${CLASSES}\Directory"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; A short name: the components list has room for about 20 characters; the description below
; says the rest.
Section /o "un.Saved defaults" UnSecSettings
  DeleteRegKey HKLM "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKLM "${SETTINGS_PARENT}"
SectionEnd

; After the sections, whose numbers it uses.
Function un.onInit
  !insertmacro RequireAdmin
  SetShellVarContext all
  ; A silent uninstall keeps the saved defaults too, unless /RemoveSettings is given.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/RemoveSettings" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${UnSecSettings} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "The program, its file type and its menu entries."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "The cipher, level and options the options dialog proposes."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
