; The Windows installer: puts the Glazewheel.vst3 bundle into the folder every Windows VST3 host
; scans, and registers an uninstaller that removes exactly what the installer added.
;
; Built by make-installer.sh:
;   makensis -DVERSION=x.y.z -DBUNDLE=dir/Glazewheel.vst3 -DLICENCE=file -DOUTFILE=file glazewheel.nsi

!ifndef VERSION | BUNDLE | LICENCE | OUTFILE
    !error "define VERSION, BUNDLE, LICENCE and OUTFILE"
!endif

; The plug-in is a 64-bit module, so the installer is a 64-bit program: a 32-bit one would see the
; 32-bit views of Program Files and of the registry.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Glazewheel"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define BUNDLE_FOLDER "${VST3_FOLDER}\Glazewheel.vst3"
!define UNINSTALLER "Uninstall Glazewheel.exe"

Name "Glazewheel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quillfen\Glazewheel"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Glazewheel"
VIAddVersionKey "CompanyName" "Quillfen"
VIAddVersionKey "FileDescription" "Glazewheel ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Quillfen. Free software under the GNU General Public License, version 3 or later"

!include MUI2.nsh
!include LogicLib.nsh

; The licence is shown for information: the GPL asks nobody to accept it before using the program.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Glazewheel is free software under the GNU General Public License. It installs into ${VST3_FOLDER}, where VST3 hosts look for plug-ins."
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Glazewheel"
    ; Whether this installer made the VST3 folder, so that uninstalling removes the folder only
    ; then (and only when empty). An install over an earlier one keeps the earlier answer.
    ClearErrors
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeVst3Folder"
    ${If} ${Errors}
        StrCpy $0 0
    ${EndIf}
    ${IfNot} ${FileExists} "${VST3_FOLDER}\*.*"
        StrCpy $0 1
    ${EndIf}

    ; The bundle is replaced as a whole, so that no file of an earlier version stays behind.
    RMDir /r "${BUNDLE_FOLDER}"
    SetOutPath "${BUNDLE_FOLDER}"
    File /r "${BUNDLE}/*"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    SectionGetSize 0 $1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Glazewheel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quillfen"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${BUNDLE_FOLDER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeVst3Folder" $0
SectionEnd

Section "Uninstall"
    ClearErrors
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeVst3Folder"

    RMDir /r "${BUNDLE_FOLDER}"
    ${If} $0 = 1
        RMDir "${VST3_FOLDER}"
    ${EndIf}

    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ${If} "$INSTDIR" == "$PROGRAMFILES64\Quillfen\Glazewheel"
        RMDir "$PROGRAMFILES64\Quillfen"
    ${EndIf}

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
