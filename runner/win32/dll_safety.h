#pragma once

// DLLs and data files by absolute path only: a DLL or file of the same name in the
// current directory or on PATH must never be picked up instead of ours.

#include <windows.h>

#include <optional>
#include <string>

namespace zuno::runner::win32 {

// First thing in the entry point: every later load searches only the system
// directory and the executable's own folder. False when the system refused.
bool restrictDllSearch();

// A system DLL from the system directory, by its absolute path; null when missing.
// Never freed: it stays for the life of the process.
HMODULE loadSystemLibrary(const wchar_t* fileName);

// The folder that holds the running executable, without a trailing separator;
// empty when the system cannot tell.
std::wstring executableDirectory();

// `relative` (such as L"data\\icudtl.dat") under `directory`; empty when the
// directory is empty, so a failure never turns into a path relative to the
// current directory.
std::wstring underDirectory(const std::wstring& directory, const std::wstring& relative);

// What the app is loaded from, all under "data" next to the executable.
struct ProjectPaths {
    std::wstring assetsDirectory;
    std::wstring icuDataFile;
    std::wstring appLibrary;
};

std::optional<ProjectPaths> projectPathsUnder(const std::wstring& executableFolder);
std::optional<ProjectPaths> projectPaths();

} // namespace zuno::runner::win32
