#include "session/self_update/update_windows_script.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zuno;

// The script cannot run here (no PowerShell); these pin down what it must do,
// in the order it must do it.
TEST(UpdateWindowsScript, StepsComeInTheSafeOrder) {
    const QString script = windowsUpdateScript();
    const char* steps[] = {
        "[int]$WaitPid",
        "[string]$Zip",
        "[string]$Dir",
        "[string]$Exe",
        "$ErrorActionPreference = 'Stop'",
        "Wait-Process -Id $WaitPid -Timeout 180",
        // still running after the wait: nothing is touched
        "if (Get-Process -Id $WaitPid -ErrorAction SilentlyContinue) {",
        "exit 2",
        "Start-Sleep -Milliseconds 800",
        "[guid]::NewGuid()",
        "Expand-Archive -LiteralPath $Zip -DestinationPath $stage -Force",
        "Select-Object -First 1",
        "throw \"the package holds no $exeName\"",
        // the backup is made before the first file is replaced
        "Copy-Item -LiteralPath $target -Destination $saved -Force",
        "Copy-Item -LiteralPath $file.FullName -Destination $target -Force",
        "$updated = $true",
        "} catch {",
        "Remove-Item -LiteralPath $path -Force",
        "} finally {",
        "Remove-Item -LiteralPath $stage -Recurse -Force",
        "Remove-Item -LiteralPath $backup -Recurse -Force",
        "if ($updated) { Remove-Item -LiteralPath $Zip -Force",
        "$start.FileName = $Exe",
        "[System.Diagnostics.Process]::Start($start)",
        "Remove-Item -LiteralPath $PSCommandPath",
    };
    qsizetype at = 0;
    for (const char* step : steps) {
        const qsizetype found = script.indexOf(QString::fromLatin1(step), at);
        ASSERT_GE(found, 0) << "missing or out of order: " << step;
        at = found + 1;
    }
}

TEST(UpdateWindowsScript, PathsAreOnlyEverUsedLiterally) {
    const QString script = windowsUpdateScript();
    // Nothing evaluates text as code, and no path goes through wildcard expansion.
    for (const char* forbidden : {"Invoke-Expression", "iex ", " -Path ", "Join-Path", "Split-Path", "Start-Process",
                                  "cmd.exe", "& $"})
        EXPECT_FALSE(script.contains(QString::fromLatin1(forbidden), Qt::CaseInsensitive)) << forbidden;
    // Every use of a given path is a named parameter of a cmdlet, never part of a string to run.
    static const QRegularExpression interpolated(QStringLiteral("\"[^\"]*\\$(Zip|Dir|Exe)[^\"]*\""));
    EXPECT_FALSE(interpolated.match(script).hasMatch());
}

TEST(UpdateWindowsScript, ArgumentsNameEveryParameter) {
    const QStringList arguments = windowsUpdateArguments(QStringLiteral("C:\\Temp\\zuno-update-ab12.ps1"), 77,
                                                         QStringLiteral("C:\\Users\\a b\\Downloads\\z.zip"),
                                                         QStringLiteral("C:\\Zuno"), QStringLiteral("C:\\Zuno\\zuno_client.exe"));
    EXPECT_EQ(arguments, (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                                      QStringLiteral("Bypass"), QStringLiteral("-File"),
                                      QStringLiteral("C:\\Temp\\zuno-update-ab12.ps1"), QStringLiteral("-WaitPid"),
                                      QStringLiteral("77"), QStringLiteral("-Zip"),
                                      QStringLiteral("C:\\Users\\a b\\Downloads\\z.zip"), QStringLiteral("-Dir"),
                                      QStringLiteral("C:\\Zuno"), QStringLiteral("-Exe"),
                                      QStringLiteral("C:\\Zuno\\zuno_client.exe")}));
}
