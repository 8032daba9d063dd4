; Installer of Kovra Dunel for Windows (Inno Setup 6).
;
;   iscc /DBuildDir=C:\src\kovra-dunel\build /DDeployDir=C:\src\kovra-dunel\deploy kovra-dunel.iss
;
; BuildDir is the CMake build folder (its packaging\version.iss carries the version); DeployDir holds
; velmora.exe with the Qt libraries and QML modules windeployqt put next to it (README.md).
;
; The self-update runs the installer elevated with /VERYSILENT /SUPPRESSMSGBOXES /NORESTART and waits
; for its exit code (0 on success). So nothing here may ask a question, show a message that those
; switches do not suppress, or restart Windows; and the application is not started from here in a
; silent run: the update script starts it itself once it has read the new version from velmora.exe.

#ifndef BuildDir
  #error Pass the CMake build folder: iscc /DBuildDir=...
#endif
#ifndef DeployDir
  #error Pass the folder with velmora.exe and its libraries: iscc /DDeployDir=...
#endif
#include AddBackslash(BuildDir) + "packaging\version.iss"

[Setup]
; The same AppId in every release: a new version replaces the installed one in its folder, so the
; update script finds the new velmora.exe at the path of the one it replaced.
AppId={{6F0B3E52-8C1D-4B7A-9E25-3D6A4C1F7B90}
AppName=Kovra Dunel
AppVersion={#AppProductVersion}
AppVerName=Kovra Dunel {#AppVersion}
AppPublisher=Kovra Dunel
VersionInfoVersion={#AppVersion}.{#AppBuild}
VersionInfoProductVersion={#AppVersion}
VersionInfoProductTextVersion={#AppProductVersion}
DefaultDirName={autopf}\Kovra Dunel
DefaultGroupName=Kovra Dunel
UsePreviousAppDir=yes
DisableProgramGroupPage=yes
PrivilegesRequired=admin
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
OutputDir=Output
OutputBaseFilename=kovra-dunel-{#AppVersion}-setup
Compression=lzma2
SolidCompression=yes
WizardStyle=modern
UninstallDisplayIcon={app}\velmora.exe
; Files in use are closed without asking; a silent run never restarts Windows.
CloseApplications=force
RestartApplications=no
RestartIfNeededByRun=no
SetupLogging=yes

[Languages]
Name: "brazilianportuguese"; MessagesFile: "compiler:Languages\BrazilianPortuguese.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"

[Files]
Source: "{#DeployDir}\velmora.exe"; DestDir: "{app}"; Flags: ignoreversion
Source: "{#DeployDir}\*"; Excludes: "velmora.exe"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{group}\Kovra Dunel"; Filename: "{app}\velmora.exe"
Name: "{autodesktop}\Kovra Dunel"; Filename: "{app}\velmora.exe"; Tasks: desktopicon

[Run]
Filename: "{app}\velmora.exe"; Description: "{cm:LaunchProgram,Kovra Dunel}"; Flags: nowait postinstall skipifsilent
