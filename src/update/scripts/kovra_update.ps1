$Installer = INSTALLER_PATH
$AppPath = APP_PATH
$ExpectedVersion = EXPECTED_VERSION
$LauncherFile = LAUNCHER_PATH
$ReadyFile = READY_PATH

# Installs an update of Kovra Dunel after the application has ended: runs the installer with
# elevation, confirms the installed version and starts the application again. Runs hidden; every
# step goes to the log in the user's TEMP folder, and a failure ends with a message box.

$ErrorActionPreference = 'Stop'
$ScriptFile = $PSCommandPath
$LogFolder = $env:TEMP
if ([string]::IsNullOrEmpty($LogFolder)) {
    $LogFolder = [System.IO.Path]::GetTempPath()
}
$LogFile = Join-Path $LogFolder 'kovra_update.log'

function Write-UpdateLog([string]$Text) {
    try {
        $line = (Get-Date).ToString('o') + ' ' + $Text + "`r`n"
        [System.IO.File]::AppendAllText($LogFile, $line, (New-Object System.Text.UTF8Encoding($false)))
    }
    catch {
    }
}

function Start-Application {
    if (-not (Test-Path -LiteralPath $AppPath -PathType Leaf)) {
        throw ('Executável não encontrado: ' + $AppPath)
    }
    $running = $null
    foreach ($candidate in @(Get-Process -Name 'velmora' -ErrorAction SilentlyContinue)) {
        $candidatePath = $null
        try {
            $candidatePath = $candidate.Path
        }
        catch {
        }
        if ($candidatePath -and $candidatePath -eq $AppPath) {
            $running = $candidate
            break
        }
    }
    if ($running) {
        Write-UpdateLog ('Aplicativo já está aberto (PID ' + $running.Id + ').')
        return
    }
    $started = Start-Process -FilePath $AppPath -WorkingDirectory (Split-Path -Parent $AppPath) -PassThru
    Start-Sleep -Seconds 5
    if (-not (Get-Process -Id $started.Id -ErrorAction SilentlyContinue)) {
        throw ('O aplicativo encerrou durante a inicialização (PID ' + $started.Id + ').')
    }
    Write-UpdateLog ('Aplicativo aberto e confirmado (PID ' + $started.Id + ').')
}

try {
    [System.IO.File]::WriteAllText($ReadyFile, 'ready', [System.Text.Encoding]::ASCII)
    Write-UpdateLog ('Auxiliar iniciado. Versão esperada: ' + $ExpectedVersion + '. Instalador: ' + $Installer)
    Write-UpdateLog 'Solicitando autorização do Windows.'

    $setup = Start-Process -FilePath $Installer -ArgumentList '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART' -Verb RunAs -PassThru
    # Holding the handle keeps the exit code readable once the process has ended.
    $null = $setup.Handle
    $setup.WaitForExit()
    $exitCode = $setup.ExitCode
    Write-UpdateLog ('Instalador terminou com código ' + $exitCode + '.')
    if ($exitCode -ne 0) {
        throw ('Instalador terminou com código ' + $exitCode + '.')
    }

    $found = ''
    $confirmed = $false
    for ($attempt = 1; $attempt -le 20; $attempt++) {
        if (Test-Path -LiteralPath $AppPath -PathType Leaf) {
            $product = [System.Diagnostics.FileVersionInfo]::GetVersionInfo($AppPath).ProductVersion
            if ($null -ne $product) {
                $found = [string]$product
                if ($found.Split('+')[0] -eq $ExpectedVersion) {
                    $confirmed = $true
                    break
                }
            }
        }
        if ($attempt -lt 20) {
            Start-Sleep -Seconds 1
        }
    }
    if (-not $confirmed) {
        throw ('Instalador terminou, mas a versão ' + $ExpectedVersion + ' não foi confirmada. Versão encontrada: ' + $found)
    }

    Write-UpdateLog ('Versão ' + $found + ' confirmada. Abrindo o aplicativo.')
    Start-Application
}
catch {
    $message = $_.Exception.Message
    Write-UpdateLog ('FALHA: ' + $message)
    try {
        Start-Application
    }
    catch {
        Write-UpdateLog ('FALHA ao reabrir o aplicativo: ' + $_.Exception.Message)
    }
    try {
        Add-Type -AssemblyName System.Windows.Forms
        $text = 'A atualização não foi concluída.' + "`r`n" + $message + "`r`n`r`n" + 'O registro está em: ' + $LogFile
        [void][System.Windows.Forms.MessageBox]::Show($text, 'Kovra Dunel - Atualizacao',
            [System.Windows.Forms.MessageBoxButtons]::OK, [System.Windows.Forms.MessageBoxIcon]::Warning)
    }
    catch {
        Write-UpdateLog ('Não foi possível mostrar o aviso: ' + $_.Exception.Message)
    }
}
finally {
    foreach ($file in @($Installer, $ReadyFile, $LauncherFile, $ScriptFile)) {
        try {
            Remove-Item -LiteralPath $file -Force -ErrorAction SilentlyContinue
        }
        catch {
        }
    }
}
