/*
 * Holds the PowerShell script that replaces the installed app and builds the command line that
 * starts it. The script needs a process of its own, because Windows does not let a running
 * executable be overwritten. It copies each file to a backup before replacing it and notes each
 * one it adds, so a copy that fails halfway can be undone. The parameter names at its top and
 * those in windowsUpdateArguments() must match: all four are mandatory, so renaming one on a
 * single side keeps the script from running.
 */
#include "session/self_update/update_windows_script.h"

namespace zuno {

namespace {

// Exit codes: 0 updated, 2 the app did not exit, 3 the package could not be put in place (rolled back).
constexpr char16_t kScript[] = uR"PS(param(
    [Parameter(Mandatory = $true)][int]$WaitPid,
    [Parameter(Mandatory = $true)][string]$Zip,
    [Parameter(Mandatory = $true)][string]$Dir,
    [Parameter(Mandatory = $true)][string]$Exe
)
$ErrorActionPreference = 'Stop'

# The old app must be gone before a single one of its files is replaced.
try { Wait-Process -Id $WaitPid -Timeout 180 -ErrorAction Stop } catch { }
if (Get-Process -Id $WaitPid -ErrorAction SilentlyContinue) {
    Remove-Item -LiteralPath $PSCommandPath -Force -ErrorAction SilentlyContinue
    exit 2
}
Start-Sleep -Milliseconds 800

$temp = [System.IO.Path]::GetTempPath()
$stage = [System.IO.Path]::Combine($temp, 'zuno-update-' + [guid]::NewGuid().ToString())
$backup = [System.IO.Path]::Combine($temp, 'zuno-backup-' + [guid]::NewGuid().ToString())
$exeName = [System.IO.Path]::GetFileName($Exe)
$added = New-Object System.Collections.Generic.List[string]
$updated = $false

function Get-Relative([string]$root, [string]$path) {
    return $path.Substring($root.TrimEnd('\').Length).TrimStart('\')
}

try {
    [void][System.IO.Directory]::CreateDirectory($stage)
    Expand-Archive -LiteralPath $Zip -DestinationPath $stage -Force
    $source = (Get-Item -LiteralPath $stage).FullName
    if (-not (Test-Path -LiteralPath ([System.IO.Path]::Combine($source, $exeName)) -PathType Leaf)) {
        $top = Get-ChildItem -LiteralPath $source -Directory | Select-Object -First 1
        if ($top) { $source = $top.FullName }
    }
    if (-not (Test-Path -LiteralPath ([System.IO.Path]::Combine($source, $exeName)) -PathType Leaf)) {
        throw "the package holds no $exeName"
    }
    $files = @(Get-ChildItem -LiteralPath $source -Recurse -File -Force)

    # Back up what the copy replaces, so that a failed copy can be undone.
    [void][System.IO.Directory]::CreateDirectory($backup)
    foreach ($file in $files) {
        $relative = Get-Relative $source $file.FullName
        $target = [System.IO.Path]::Combine($Dir, $relative)
        if (Test-Path -LiteralPath $target -PathType Leaf) {
            $saved = [System.IO.Path]::Combine($backup, $relative)
            [void][System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($saved))
            Copy-Item -LiteralPath $target -Destination $saved -Force
        }
    }
    foreach ($file in $files) {
        $relative = Get-Relative $source $file.FullName
        $target = [System.IO.Path]::Combine($Dir, $relative)
        $existed = Test-Path -LiteralPath $target -PathType Leaf
        [void][System.IO.Directory]::CreateDirectory([System.IO.Path]::GetDirectoryName($target))
        Copy-Item -LiteralPath $file.FullName -Destination $target -Force
        if (-not $existed) { $added.Add($target) }
    }
    $updated = $true
} catch {
    # Roll back: the replaced files come back, the added ones go.
    if (Test-Path -LiteralPath $backup) {
        $root = (Get-Item -LiteralPath $backup).FullName
        foreach ($file in @(Get-ChildItem -LiteralPath $root -Recurse -File -Force)) {
            $target = [System.IO.Path]::Combine($Dir, (Get-Relative $root $file.FullName))
            Copy-Item -LiteralPath $file.FullName -Destination $target -Force -ErrorAction SilentlyContinue
        }
    }
    foreach ($path in $added) { Remove-Item -LiteralPath $path -Force -ErrorAction SilentlyContinue }
} finally {
    Remove-Item -LiteralPath $stage -Recurse -Force -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath $backup -Recurse -Force -ErrorAction SilentlyContinue
    if ($updated) { Remove-Item -LiteralPath $Zip -Force -ErrorAction SilentlyContinue }
}

$start = New-Object System.Diagnostics.ProcessStartInfo
$start.FileName = $Exe
$start.WorkingDirectory = $Dir
$start.UseShellExecute = $false
[void][System.Diagnostics.Process]::Start($start)
Remove-Item -LiteralPath $PSCommandPath -Force -ErrorAction SilentlyContinue
if ($updated) { exit 0 } else { exit 3 }
)PS";

} // namespace

// The literal is UTF-16 and ends in a zero, which is where fromUtf16 stops, so no length is
// passed. The text is plain ASCII; keep it so, because Windows PowerShell reads a script file
// without a byte order mark in the system's code page.
QString windowsUpdateScript() { return QString::fromUtf16(kScript); }

// Each path stays a list element of its own, so quoting spaces is left to whoever starts the
// process; do not join the list into one string. A waitPid of 4120 becomes "-WaitPid", "4120",
// which the script binds to an int.
QStringList windowsUpdateArguments(const QString& scriptPath, qint64 waitPid, const QString& zip,
                                   const QString& installDir, const QString& executable) {
    // -File has to come after PowerShell's own switches, since everything behind the script path
    // goes to the script. -NoProfile keeps the user's profile from running first, and the
    // execution policy given here applies to this process only, leaving the stored setting alone.
    return {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-File"),      scriptPath,
            QStringLiteral("-WaitPid"),   QString::number(waitPid),
            QStringLiteral("-Zip"),       zip,
            QStringLiteral("-Dir"),       installDir,
            QStringLiteral("-Exe"),       executable};
}

} // namespace zuno
