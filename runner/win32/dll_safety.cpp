#include "runner/win32/dll_safety.h"

#include <vector>

namespace zuno::runner::win32 {

bool restrictDllSearch() {
    // The legacy order also searched the current directory; take it out as well,
    // in case a load somewhere passes no search flags.
    SetDllDirectoryW(L"");
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR) != 0;
}

HMODULE loadSystemLibrary(const wchar_t* fileName) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    const std::wstring path = underDirectory(std::wstring(system, length), fileName);
    // Its own imports come from the system directory too.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring executableDirectory() {
    // Long paths exceed MAX_PATH; the buffer grows up to the system's path limit.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos)
                return {};
            path.resize(slash);
            return path;
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring underDirectory(const std::wstring& directory, const std::wstring& relative) {
    if (directory.empty())
        return {};
    std::wstring path = directory;
    if (path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path + relative;
}

std::optional<ProjectPaths> projectPathsUnder(const std::wstring& executableFolder) {
    if (executableFolder.empty())
        return std::nullopt;
    return ProjectPaths{underDirectory(executableFolder, L"data\\assets"),
                        underDirectory(executableFolder, L"data\\icudtl.dat"),
                        underDirectory(executableFolder, L"data\\app.so")};
}

std::optional<ProjectPaths> projectPaths() { return projectPathsUnder(executableDirectory()); }

} // namespace zuno::runner::win32
