; The telvane installer. Built by scripts/package.sh, which defines VERSION
; (as the project gives it), VERSION4 (the same in four numbers), ARCH (x64 or
; x86), STAGE (the folder with the files to install) and OUTFILE.
;
; Per user by default, with no administrator rights; /ALLUSERS installs for
; every user of the machine (run it elevated). The uninstaller takes
; /REMOVESETTINGS to delete the handset setting as well; run interactively it
; asks.

Unicode true
!if "${ARCH}" == "x64"
    Target amd64-unicode
!else
    Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "telvane"
!define PUBLISHER "Torvel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\telvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\Torvel\Subkey"
!define MARKER_LABEL "Torvel_Skype_Phone_ZZ_VV"
; Any popup's "Close" command of the tray menu ends the program.
!define TRAY_CLOSE_COMMAND 32775

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

Var AllUsers
Var RemoveSettings

; Ends a running telvane as its tray menu's "Close" does, and waits for it.
; One started from this folder that has not closed in time (a loaded machine,
; a hung program) is ended outright: its files could not be replaced or
; removed while it runs.
!define CLOSE_WAIT_MS 20000
!macro CLOSE_RUNNING_TELVANE un
Function ${un}CloseRunningTelvane
    StrCpy $0 0
    loop:
        FindWindow $0 "#32770" "" 0 $0
        ${If} $0 = 0
            Return
        ${EndIf}
        FindWindow $1 "Static" "${MARKER_LABEL}" $0
        ${If} $1 = 0
            Goto loop
        ${EndIf}
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r2) i'
        ; SYNCHRONIZE, PROCESS_TERMINATE and PROCESS_QUERY_LIMITED_INFORMATION;
        ; only the first for another user's copy.
        System::Call 'kernel32::OpenProcess(i 0x00101001, i 0, i r2) p .r3'
        ${If} $3 P= 0
            System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r2) p .r3'
        ${EndIf}
        System::Call 'user32::PostMessageW(p r0, i 0x0111, p ${TRAY_CLOSE_COMMAND}, p 0) i'
        DetailPrint "Closing the running ${PRODUCT}"
        ${If} $3 P<> 0
            System::Call 'kernel32::WaitForSingleObject(p r3, i ${CLOSE_WAIT_MS}) i .r4'
            ${If} $4 <> 0
                System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r5, *i ${NSIS_MAX_STRLEN}) i .r6'
                ${If} $6 <> 0
                ${AndIf} $5 == "$INSTDIR\telvane.exe"
                    DetailPrint "${PRODUCT} did not close in time: ending it"
                    System::Call 'kernel32::TerminateProcess(p r3, i 1) i'
                    System::Call 'kernel32::WaitForSingleObject(p r3, i 10000) i'
                ${EndIf}
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p r3) i'
        ${Else}
            Sleep 2000
        ${EndIf}
        ; On from this window: one that did not close is not asked again.
        Goto loop
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_TELVANE ""
!insertmacro CLOSE_RUNNING_TELVANE "un."

Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        ; /D= given on the command line has already set the folder. Compared
        ; before the context changes what $LOCALAPPDATA means.
        ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
            !if "${ARCH}" == "x64"
                StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
            !else
                StrCpy $INSTDIR "$PROGRAMFILES32\${PRODUCT}"
            !endif
        ${EndIf}
        SetShellVarContext all
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
    ${EndIf}
    !if "${ARCH}" == "x64"
        SetRegView 64
    !endif
FunctionEnd

Section "telvane"
    Call CloseRunningTelvane
    SetOutPath "$INSTDIR"
    File "${STAGE}\telvane.exe"
    File "${STAGE}\Quorvex.dll"
    File "${STAGE}\CM_HID.dll"
    File "${STAGE}\handsetprobe.exe"
    File "${STAGE}\README.txt"
    File "${STAGE}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\telvane.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

    ${If} $AllUsers = 1
        WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\telvane.exe"'
    ${Else}
        WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\telvane.exe"'
    ${EndIf}
    !macro WRITE_UNINSTALL_ENTRY ROOT
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\telvane.exe"
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
        WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
        WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoModify" 1
        WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
    !macroend
    ${If} $AllUsers = 1
        !insertmacro WRITE_UNINSTALL_ENTRY HKLM
    ${Else}
        !insertmacro WRITE_UNINSTALL_ENTRY HKCU
    ${EndIf}
SectionEnd

Function un.onInit
    !if "${ARCH}" == "x64"
        SetRegView 64
    !endif
    ; Installed for all users when the machine-wide entry names this folder.
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        StrCpy $AllUsers 1
        SetShellVarContext all
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVESETTINGS" $R1
    ${IfNot} ${Errors}
        StrCpy $RemoveSettings 1
    ${Else}
        StrCpy $RemoveSettings 0
    ${EndIf}
FunctionEnd

; Removes what is left of the program's files; $0 answers how many stay.
!macro DELETE_COUNTING path
    Delete "${path}"
    ${If} ${FileExists} "${path}"
        IntOp $0 $0 + 1
    ${EndIf}
!macroend
Function un.DeleteProgramFiles
    StrCpy $0 0
    !insertmacro DELETE_COUNTING "$INSTDIR\telvane.exe"
    !insertmacro DELETE_COUNTING "$INSTDIR\Quorvex.dll"
    !insertmacro DELETE_COUNTING "$INSTDIR\CM_HID.dll"
    !insertmacro DELETE_COUNTING "$INSTDIR\handsetprobe.exe"
    !insertmacro DELETE_COUNTING "$INSTDIR\README.txt"
    !insertmacro DELETE_COUNTING "$INSTDIR\LICENSE.txt"
FunctionEnd

Section "Uninstall"
    Call un.CloseRunningTelvane

    ${If} $RemoveSettings = 0
        MessageBox MB_YESNO|MB_ICONQUESTION "Also remove the handset setting telvane keeps for your account?" /SD IDNO IDNO keep
        StrCpy $RemoveSettings 1
    keep:
    ${EndIf}

    ; A program that has just ended can hold its files a moment longer. Files
    ; that stay fail the uninstall, which then keeps its entries (and itself)
    ; so that it can be run again.
    StrCpy $R0 0
    ${Do}
        Call un.DeleteProgramFiles
        ${If} $0 = 0
        ${OrIf} $R0 >= 40
            ${ExitDo}
        ${EndIf}
        IntOp $R0 $R0 + 1
        Sleep 250
    ${Loop}
    ${If} $0 <> 0
        DetailPrint "$0 of the program's files in $INSTDIR could not be removed"
        MessageBox MB_OK|MB_ICONSTOP "Some of ${PRODUCT}'s files in $INSTDIR are in use and could not be removed. Close the programs using them and run the uninstaller again." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    ${If} $RemoveSettings = 1
        DeleteRegValue HKCU "${SETTINGS_KEY}" "type"
        DeleteRegKey /ifempty HKCU "${SETTINGS_KEY}"
    ${EndIf}

    ; Run in place (_?=) it cannot remove itself, and so not its folder either.
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"

    ${If} $AllUsers = 1
        DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${Else}
        DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd
