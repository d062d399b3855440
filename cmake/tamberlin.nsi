; The Windows installer (cmake --build --preset windows-x64 --target
; installer): the desktop program, tamberlin-cli, the README and the
; licence in the user's own programs folder, a Start-menu shortcut, and an
; uninstaller listed under Apps. It asks for no administrator rights: a
; photographer on a shared or locked-down computer can install it too.
; For .x3f files it adds Explorer's thumbnails (tamberlin-thumbnails.dll)
; and Tamberlin to their "Open with" list, for the user alone; it never
; takes over the program that opens them.
;
; makensis -DVERSION=1.0.0 -DARCH=win64 -DFILES=FOLDER -DICON=FILE
;          -DOUTFILE=FILE tamberlin.nsi
; FILES holds what "cmake --install" puts in the ZIP's folder.

Unicode true
!if ${ARCH} == win64
  Target amd64-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamberlin"
; The thumbnail provider's class (thumbnails/win32/ExplorerThumbnail.h), and
; the key under which a file type names its thumbnail provider: the
; interface number of IThumbnailProvider.
!define THUMBNAIL_CLASS "{77FF154D-2E5F-431B-9478-CC29CD73EF6C}"
!define THUMBNAIL_HANDLER "Software\Classes\.x3f\ShellEx\{e357fccd-a995-4576-b01f-234630154e96}"
!define PROGID "Tamberlin.X3F"

Name "Tamberlin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tamberlin"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tamberlin ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "Tamberlin"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Tamberlin ${VERSION} Setup"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 The Tamberlin authors, MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tamberlin.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tamberlin"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
!if ${ARCH} == win64
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "This is the 64-bit Tamberlin. This Windows needs the 32-bit one (win32)."
    Abort
  ${EndIf}
!endif
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Tamberlin"
  SetOutPath "$INSTDIR"
  File "${FILES}\tamberlin.exe"
  File "${FILES}\tamberlin-cli.exe"
  File "${FILES}\tamberlin-thumbnails.dll"
  File "${FILES}\README.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\Tamberlin.lnk" "$INSTDIR\tamberlin.exe" "" "$INSTDIR\tamberlin.exe" 0 \
    SW_SHOWNORMAL "" "Restore damaged X3F raw files and extract their JPEG previews"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tamberlin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tamberlin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tamberlin.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer's thumbnails of .x3f files, as the DLL's DllRegisterServer
  ; writes them, and Tamberlin in their "Open with" list: .x3f's own default
  ; value, the program that opens them, is left alone.
  WriteRegStr HKCU "Software\Classes\CLSID\${THUMBNAIL_CLASS}" "" "Tamberlin's thumbnails of X3F photos"
  WriteRegStr HKCU "Software\Classes\CLSID\${THUMBNAIL_CLASS}\InprocServer32" "" "$INSTDIR\tamberlin-thumbnails.dll"
  WriteRegStr HKCU "Software\Classes\CLSID\${THUMBNAIL_CLASS}\InprocServer32" "ThreadingModel" "Apartment"
  WriteRegStr HKCU "${THUMBNAIL_HANDLER}" "" "${THUMBNAIL_CLASS}"
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "X3F raw photo"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\tamberlin.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tamberlin.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\.x3f\OpenWithProgids" "${PROGID}" ""
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Removes what the installer put there and nothing else: files the user
; saved in the folder keep it, and with it, from being removed.
Section "Uninstall"
  ; First what Explorer reads, so that it stops loading the DLL.
  DeleteRegKey HKCU "Software\Classes\CLSID\${THUMBNAIL_CLASS}"
  ; .x3f's thumbnails only where they are still the installer's.
  ReadRegStr $0 HKCU "${THUMBNAIL_HANDLER}" ""
  ${If} $0 == "${THUMBNAIL_CLASS}"
    DeleteRegKey HKCU "${THUMBNAIL_HANDLER}"
  ${EndIf}
  DeleteRegKey /ifempty HKCU "Software\Classes\.x3f\ShellEx"
  DeleteRegValue HKCU "Software\Classes\.x3f\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.x3f\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.x3f"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  Delete "$SMPROGRAMS\Tamberlin.lnk"
  Delete "$INSTDIR\tamberlin.exe"
  Delete "$INSTDIR\tamberlin-cli.exe"
  Delete "$INSTDIR\tamberlin-thumbnails.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
