; The desk installer of the program folder (scripts/make-installer builds it).
; Per user, without administrator rights, into a folder the operator can write:
; the program updates itself in place. Installing over an earlier installation
; replaces the program's files and keeps what the desk made there (config.ini,
; FormIni\, log\, AutoUpdateV1.ini, db-ca.pem); uninstalling removes the
; program's files and shortcuts and keeps those unless asked.
;
;   csadmin-setup.exe [/S] [/NODESKTOP] [/D=folder]   (/S silent, /D last and unquoted)
;   uninstall.exe [/S] [/PURGE]                       (/PURGE also removes what the desk made)
;
; Defined by scripts/make-installer: SOURCE (the program folder), OUTFILE,
; VERSION (x.y.z), APP_TITLE (the program title, the settings' application
; name), FILE_LIST (an include with a Delete line per file and an RMDir line per
; folder of SOURCE, deepest first) and SIGN (the command that signs a file given
; after it).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PRODUCT "C/S 관리자"
; A shortcut's name is its file name, which cannot hold "/".
!define SHORTCUT "C／S 관리자"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\csadmin"
!define INSTALL_KEY "Software\csadmin"
!define SETTINGS_KEY "Software\VB and VBA Program Settings"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\csadmin"
InstallDirRegKey HKCU "${INSTALL_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

; The installer and the uninstaller it carries are signed as they are made.
!finalize '${SIGN} "%1"' = 0
!uninstfinalize '${SIGN} "%1"' = 0

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\csadmin.exe"
!define MUI_FINISHPAGE_RUN_TEXT "${PRODUCT} 실행"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Korean"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${PRODUCT} 설치"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "LegalCopyright" ""

Section "프로그램" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File /r "${SOURCE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\csadmin.exe" "" "$INSTDIR\csadmin.exe" 0

  WriteRegStr HKCU "${INSTALL_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\csadmin.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "바탕 화면 바로 가기" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\${SHORTCUT}.lnk" "$INSTDIR\csadmin.exe" "" "$INSTDIR\csadmin.exe" 0
SectionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NODESKTOP" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

; --- uninstall ------------------------------------------------------------------

Section "un.프로그램" UnSecProgram
  SectionIn RO
  !include "${FILE_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
  Delete "$DESKTOP\${SHORTCUT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${INSTALL_KEY}"
SectionEnd

Section /o "un.설정과 기록 (config.ini, FormIni, log, 저장한 암호)" UnSecDeskData
  Delete "$INSTDIR\config.ini"
  Delete "$INSTDIR\AutoUpdateV1.ini"
  Delete "$INSTDIR\db-ca.pem"
  RMDir /r "$INSTDIR\FormIni"
  RMDir /r "$INSTDIR\log"
  ; The program's own settings, and the remembered password of the sign-in.
  DeleteRegKey HKCU "${SETTINGS_KEY}\${APP_TITLE}"
  DeleteRegValue HKCU "${SETTINGS_KEY}\온결 업무관리\Config" "passwd"
  DeleteRegValue HKCU "${SETTINGS_KEY}\온결 업무관리\Config" "issave_passwd"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}\온결 업무관리\Config"
  DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}\온결 업무관리"
SectionEnd

Section "-un.folder"
  ; Only an empty folder goes: what the desk keeps stays with it.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PURGE" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecDeskData}
  ${EndIf}
FunctionEnd
