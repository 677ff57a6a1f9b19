; The Windows installer: puts the Glazewheel.vst3 bundle into the folder every Windows VST3 host
; scans and, as a component on by default, the factory presets into the folder where hosts look for
; presets shared by every user; and registers an uninstaller that removes exactly what the
; installer added.
;
; Built by make-installer.sh:
;   makensis -DVERSION=x.y.z -DBUNDLE=dir/Glazewheel.vst3 -DPRESETS=dir -DICON=file.ico
;            -DLICENCE=file -DOUTFILE=file glazewheel.nsi
;
; /S installs silently with both components; /NOPRESETS leaves the presets out.

!ifndef VERSION | BUNDLE | PRESETS | ICON | LICENCE | OUTFILE
    !error "define VERSION, BUNDLE, PRESETS, ICON, LICENCE and OUTFILE"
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
; $APPDATA is %PROGRAMDATA% once the shell folders are every user's (SetShellVarContext all, in
; both .onInit functions): the factory presets are every user's, a user's own are in that user's
; %APPDATA%. The presets folder is the installer's alone, replaced and removed as a whole.
!define PRESETS_ROOT "$APPDATA\VST3 Presets"
!define PRESETS_VENDOR_FOLDER "${PRESETS_ROOT}\Quillfen"
!define PRESETS_FOLDER "${PRESETS_VENDOR_FOLDER}\Glazewheel"

Name "Glazewheel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quillfen\Glazewheel"
BrandingText "Glazewheel ${VERSION} by Quillfen"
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
!include Sections.nsh
!include FileFunc.nsh

; Glazewheel's icon (the editor's donut) on the installer, the uninstaller and so on the uninstall
; entry, whose DisplayIcon is the uninstaller.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

; The licence is shown for information: the GPL asks nobody to accept it before using the program.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Glazewheel is free software under the GNU General Public License. It installs into ${VST3_FOLDER}, where VST3 hosts look for plug-ins."
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether this installer made a folder that others may share, so that uninstalling removes it only
; then (and only when empty): the answer of the first install is kept by every install over it.
!macro RememberWhetherMade VALUE FOLDER REGISTER
    ClearErrors
    ReadRegDWORD ${REGISTER} HKLM "${UNINSTALL_KEY}" "${VALUE}"
    ${If} ${Errors}
        StrCpy ${REGISTER} 0
    ${EndIf}
    ${IfNot} ${FileExists} "${FOLDER}\*.*"
        StrCpy ${REGISTER} 1
    ${EndIf}
!macroend

; The factory presets' folder, and the folders above it where they are empty (the topmost only when
; this installer made it).
!macro RemoveFactoryPresets MADE
    RMDir /r "${PRESETS_FOLDER}"
    RMDir "${PRESETS_VENDOR_FOLDER}"
    ${If} ${MADE} = 1
        RMDir "${PRESETS_ROOT}"
    ${EndIf}
!macroend

Section "Glazewheel (VST3)" SectionPlugin
    SectionIn RO

    !insertmacro RememberWhetherMade "MadeVst3Folder" "${VST3_FOLDER}" $0
    !insertmacro RememberWhetherMade "MadePresetsFolder" "${PRESETS_ROOT}" $2

    ; The bundle, and the presets of an earlier install, are replaced as a whole, so that no file
    ; of an earlier version stays behind.
    RMDir /r "${BUNDLE_FOLDER}"
    !insertmacro RemoveFactoryPresets $2
    SetOutPath "${BUNDLE_FOLDER}"
    File /r "${BUNDLE}/*"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
SectionEnd

Section "Factory presets" SectionPresets
    SetOutPath "${PRESETS_FOLDER}"
    File "${PRESETS}/*.vstpreset"
SectionEnd

; Last, once the size of what was chosen is known.
Section "-Uninstall entry"
    SectionGetSize ${SectionPlugin} $1
    ${If} ${SectionIsSelected} ${SectionPresets}
        SectionGetSize ${SectionPresets} $3
        IntOp $1 $1 + $3
    ${EndIf}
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
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadePresetsFolder" $2
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionPlugin} "The plug-in, Glazewheel.vst3, in ${VST3_FOLDER}."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionPresets} "Glazewheel's factory presets, for every user, in ${PRESETS_FOLDER}."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    SetRegView 64
    SetShellVarContext all
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/NOPRESETS" $R1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SectionPresets}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Uninstall"
    ClearErrors
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeVst3Folder"
    ReadRegDWORD $2 HKLM "${UNINSTALL_KEY}" "MadePresetsFolder"

    RMDir /r "${BUNDLE_FOLDER}"
    ${If} $0 = 1
        RMDir "${VST3_FOLDER}"
    ${EndIf}

    !insertmacro RemoveFactoryPresets $2

    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ${If} "$INSTDIR" == "$PROGRAMFILES64\Quillfen\Glazewheel"
        RMDir "$PROGRAMFILES64\Quillfen"
    ${EndIf}

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
