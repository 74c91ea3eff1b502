// Checks of the Win32 pieces of the runner, run on Windows or under Wine.
// Prints every failed check and returns non-zero when there was one.

#include "runner/win32/dll_safety.h"
#include "runner/win32/monitors.h"
#include "runner/win32/title_bar.h"
#include "runner/win32/utf8_args.h"
#include "runner/win32/window_placement.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

using namespace zuno::runner;
using namespace zuno::runner::win32;

namespace {

// Raised by check(); main() turns it into the exit code.
int failures = 0;

// A failed check does not stop the run, so one run lists them all. Code that needs a checked value
// must therefore test it again before using it.
void check(bool ok, const char* what, int line) {
    if (!ok) {
        ++failures;
        std::printf("FAILED line %d: %s\n", line, what);
    }
}
// The preprocessor splits arguments at commas inside braces, so a condition such as a == Rect{0,
// 0, 1, 1} needs its own pair of parentheses.
#define CHECK(cond) check((cond), #cond, __LINE__)

// u8 literals have the type char8_t, which does not convert to std::string; the bytes are the
// same.
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// A null module means the running executable.
std::wstring moduleFile(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

std::wstring systemDirectory() {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return std::wstring(path, length);
}

// The system's temp path ends with a backslash, so the name is appended directly. The result of
// the creation is ignored because the folder may exist from an earlier run.
std::wstring tempFolder(const wchar_t* name) {
    wchar_t base[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base, length) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void toUtf8Checks() {
    CHECK(toUtf8(nullptr).empty());
    CHECK(toUtf8(L"").empty());
    CHECK(toUtf8(L"--fcm-bg") == "--fcm-bg");
    CHECK(toUtf8(L"Привет €") == u8(u8"Привет €"));
    // One character beyond U+FFFF: a surrogate pair in UTF-16 and four bytes in UTF-8.
    CHECK(toUtf8(L"\U0001F5A5") == u8(u8"\U0001F5A5"));
    // A high surrogate followed by a letter, and below it a low one with nothing before it. Either
    // makes the whole text empty, the valid letters around it included.
    const wchar_t loneHigh[] = {L'a', 0xD800, L'b', 0};
    const wchar_t loneLow[] = {0xDC00, 0};
    CHECK(toUtf8(loneHigh).empty());
    CHECK(toUtf8(loneLow).empty());
    // Longer than the conversion limit: 40,000 letters are cut to 32,767 and not refused.
    const std::wstring huge(40000, L'a');
    CHECK(toUtf8(huge.c_str()) == std::string(32767, 'a'));
}

void argumentChecks() {
    using Args = std::vector<std::string>;
    CHECK(splitCommandLineUtf8(L"C:\\Zuno\\zuno_client.exe --fcm-bg") == Args{"--fcm-bg"});
    CHECK(splitCommandLineUtf8(L"C:\\Zuno\\zuno_client.exe").empty());
    // Quotes group words and are dropped, while the two spaces inside them stay. The quoted
    // program path counts as one item and is left out.
    CHECK(splitCommandLineUtf8(L"\"C:\\Program Files\\Zuno\\zuno_client.exe\" \"two  words\" last") ==
          (Args{"two  words", "last"}));
    CHECK(splitCommandLineUtf8(L"zuno_client.exe Привет") == Args{u8(u8"Привет")});
    // The first argument ends in a lone surrogate and comes back empty; "y" must still be the
    // second one.
    const wchar_t broken[] = {L'z', L'.', L'e', L'x', L'e', L' ', L'x', 0xD800, L' ', L'y', 0};
    CHECK(splitCommandLineUtf8(broken) == (Args{"", "y"}));
    // This process: ctest starts it without arguments.
    CHECK(commandLineArgumentsUtf8().empty());
}

// Works on a key of its own under the current user, so the real theme setting is neither read nor
// changed. The steps build on each other: no value, three numbers, then a string under the same
// name.
void themeChecks() {
    const wchar_t* key = L"Software\\ZunoSelfTest\\Personalize";
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        // A negated string literal is always false, so this check always fails and its text shows
        // up in the printed line.
        CHECK(!"cannot create the test key");
        return;
    }
    CHECK(!appsUseDarkTheme(HKEY_CURRENT_USER, key).has_value()); // no value yet
    const auto setDword = [&](DWORD value) {
        RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value));
    };
    setDword(0);
    CHECK(appsUseDarkTheme(HKEY_CURRENT_USER, key) == std::optional<bool>(true));
    setDword(1);
    CHECK(appsUseDarkTheme(HKEY_CURRENT_USER, key) == std::optional<bool>(false));
    // Only 0 means dark; any other number counts as light, not just 1.
    setDword(7);
    CHECK(appsUseDarkTheme(HKEY_CURRENT_USER, key) == std::optional<bool>(false));
    // The text "0" would read as dark if the type were ignored. The size passed on includes the
    // terminator.
    const wchar_t text[] = L"0";
    RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    CHECK(!appsUseDarkTheme(HKEY_CURRENT_USER, key).has_value()); // not a DWORD
    RegCloseKey(handle);
    // Removes the parent key with everything under it, so the next run starts again without a
    // value.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZunoSelfTest");
    CHECK(!appsUseDarkTheme(HKEY_CURRENT_USER, L"Software\\ZunoSelfTest\\Gone").has_value());
}

void pathChecks() {
    CHECK(underDirectory(L"C:\\Program Files\\Zuno", L"data\\icudtl.dat") == L"C:\\Program Files\\Zuno\\data\\icudtl.dat");
    // A directory that already ends in a separator does not get a second one.
    CHECK(underDirectory(L"C:\\", L"data\\app.so") == L"C:\\data\\app.so");
    CHECK(underDirectory(L"", L"data\\app.so").empty());
    // An empty folder gives no paths at all, rather than paths relative to the current directory.
    CHECK(!projectPathsUnder(L"").has_value());

    const std::wstring folder = executableDirectory();
    const std::wstring self = moduleFile(nullptr);
    // Absolute means a drive letter with a colon or a network path with two leading backslashes;
    // rfind at position 0 works as a "starts with" test.
    CHECK(folder.size() > 2 && (folder[1] == L':' || folder.rfind(L"\\\\", 0) == 0)); // absolute
    CHECK(self.rfind(folder + L"\\", 0) == 0);

    // The paths do not follow the current directory.
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    // Only the call to projectPaths() runs in the other directory. The old one is set back before
    // the checks, so a failure cannot leave later tests in the wrong place.
    SetCurrentDirectoryW(tempFolder(L"zuno_selftest_cwd").c_str());
    const auto paths = projectPaths();
    SetCurrentDirectoryW(before);
    CHECK(paths.has_value());
    if (paths) {
        CHECK(paths->icuDataFile == folder + L"\\data\\icudtl.dat");
        CHECK(paths->appLibrary == folder + L"\\data\\app.so");
        CHECK(paths->assetsDirectory.rfind(folder + L"\\data\\", 0) == 0);
    }
}

void dllChecks() {
    // This holds for the whole process and is not undone, so every load after this line runs under
    // the restricted search. The bare-name load below depends on it, because LoadLibraryW passes
    // no search flags of its own.
    CHECK(restrictDllSearch());
    HMODULE dwm = loadSystemLibrary(L"dwmapi.dll");
    CHECK(dwm != nullptr);
    // Compared in lower case, since Windows file names ignore case and the two calls may spell the
    // same path differently.
    if (dwm)
        CHECK(lower(moduleFile(dwm)) == lower(systemDirectory() + L"\\dwmapi.dll"));
    CHECK(loadSystemLibrary(L"zuno_not_a_system.dll") == nullptr);

    // A module in the current directory is not found by its bare name, while the
    // same file loads by its absolute path.
    const std::wstring folder = tempFolder(L"zuno_selftest_plant");
    const std::wstring planted = folder + L"\\zunoplanted.dll";
    // The test's own executable serves as the module, as it is a valid image that is sure to
    // exist. FALSE lets the copy replace one from an earlier run.
    CHECK(CopyFileW(moduleFile(nullptr).c_str(), planted.c_str(), FALSE) != 0);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    SetCurrentDirectoryW(folder.c_str());
    HMODULE byName = LoadLibraryW(L"zunoplanted.dll");
    SetCurrentDirectoryW(before);
    CHECK(byName == nullptr);
    // Maps the file as data, without running its code or resolving its imports. It shows that the
    // file can be loaded, so the null result above comes from the search and not from a bad copy.
    HMODULE byPath = LoadLibraryExW(planted.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(byPath != nullptr);
    if (byName)
        FreeLibrary(byName);
    // A mapped file cannot be deleted, so the modules are released before DeleteFileW.
    if (byPath)
        FreeLibrary(byPath);
    DeleteFileW(planted.c_str());
}

// Builds what GetMonitorInfoW would return, so the conversion can be tested for monitors this
// machine does not have. The structure starts zeroed and the copy leaves out the last unit, so the
// name always ends with a terminator.
MONITORINFOEXW monitorInfo(const wchar_t* name, RECT monitor, RECT work, bool primary) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    info.rcMonitor = monitor;
    info.rcWork = work;
    info.dwFlags = primary ? MONITORINFOF_PRIMARY : 0;
    wcsncpy(info.szDevice, name, CCHDEVICENAME - 1);
    return info;
}

void monitorNameChecks() {
    // Two rectangles of 16 bytes and two 4-byte fields make 40, and 32 UTF-16 units of name add
    // 64.
    CHECK(sizeof(MONITORINFOEXW) == 104);
    // DPI 0 stands for unknown and must give scale 1.0; the second monitor's 144 gives 144 / 96 =
    // 1.5.
    const MonitorRecord first =
        monitorRecordFrom(monitorInfo(L"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true), 0);
    const MonitorRecord second =
        monitorRecordFrom(monitorInfo(L"Écran №2", {1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, false), 144);
    CHECK(first.scale == 1.0 && first.primary && first.deviceName == u"\\\\.\\DISPLAY1");
    CHECK(second.scale == 1.5 && !second.primary && second.deviceName == u"Écran №2");
    CHECK((second.work == Rect{1920, 0, 4480, 1400}));

    // The name goes to the app as UTF-8 and comes back the same way; it must find
    // the monitor again, non-ASCII letters included.
    const std::wstring wide(second.deviceName.begin(), second.deviceName.end());
    const std::string stored = toUtf8(wide.c_str());
    CHECK(stored == u8(u8"Écran №2"));
    const auto parsed = parseRestore(std::vector<CodecValue>{stored, 10.0, 20.0, 800.0, 600.0});
    CHECK(std::holds_alternative<RestoreRequest>(parsed));
    if (const auto* request = std::get_if<RestoreRequest>(&parsed)) {
        const auto target = restoreTarget({first, second}, *request);
        CHECK(target && target->monitor.deviceName == second.deviceName);
        // Scale 1.5 from the work area's corner 1920, 0: left 1920 + 15 = 1935, top 30, right 1935
        // + 1200 = 3135, bottom 30 + 900 = 930. It fits the work area, so nothing is cut or
        // pushed.
        CHECK(target && (target->rect == Rect{1935, 30, 3135, 930}));
    }
}

// The test window handles the size limits and DPI changes as the main window does.
PlacementGuard* windowGuard = nullptr;
// Set to make the next move report a DPI change, the way a move onto another monitor does.
bool dpiChangeOnNextMove = false;
// Unlike every rectangle the tests ask for, so the window's final position tells whether the DPI
// change was followed.
const RECT suggestedByDpiChange = {300, 200, 900, 800};

LRESULT CALLBACK testProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GETMINMAXINFO:
        // Windows sends this message during creation too, before a guard is set; the default
        // handling then applies, as it does when the guard leaves the limits unfilled.
        if (windowGuard && fillMinimumTrackSize(window, *windowGuard, reinterpret_cast<MINMAXINFO*>(lparam)))
            return 0;
        break;
    case WM_DPICHANGED:
        if (windowGuard)
            followDpiChange(window, *windowGuard, *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_WINDOWPOSCHANGED:
        if (dpiChangeOnNextMove) {
            // Cleared before sending: following the DPI change moves the window, which brings this
            // message again and would otherwise repeat without end.
            dpiChangeOnNextMove = false;
            // SendMessageW returns after the message is handled, so the nested move is over before
            // the outer SetWindowPos returns. Both halves of wparam carry the new DPI.
            SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggestedByDpiChange));
        }
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Rect windowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

// Needs a display driver; skipped (with a note) where windows cannot be made.
void windowChecks() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = testProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZUNO_SELFTEST_WINDOW";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Zuno", WS_OVERLAPPEDWINDOW, 100, 100, 800, 600,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    const auto monitors = allMonitors();
    // Without a window or a monitor this is a note and not a failure, so the other checks still
    // decide the result.
    if (!window || monitors.empty()) {
        std::printf("note: window checks skipped (no window or no monitor on this desktop)\n");
        if (window)
            DestroyWindow(window);
        return;
    }
    PlacementGuard guard;
    // Set only after the window exists; from here on the window procedure applies the size limits
    // and follows DPI changes.
    windowGuard = &guard;
    const auto call = [&](const char* method, std::optional<std::vector<CodecValue>> argument) {
        return handleGeometryCall(window, guard, method, argument);
    };

    const MonitorRecord& primary = monitors.front();
    const std::wstring name(primary.deviceName.begin(), primary.deviceName.end());
    const std::string utf8Name = toUtf8(name.c_str());
    const GeometryReply restored = call("restore", std::vector<CodecValue>{utf8Name, 10.0, 20.0, 500.0, 400.0});
    // A successful restore is a value reply that carries nothing, unlike an error or an unknown
    // method.
    CHECK(restored.kind == GeometryReply::Kind::value && !restored.value);
    const GeometryReply captured = call("capture", std::nullopt);
    CHECK(captured.kind == GeometryReply::Kind::value && captured.value && captured.value->size() == 5);
    if (captured.value && captured.value->size() == 5) {
        const auto& v = *captured.value;
        // The width was rounded to whole physical pixels and is divided back, so it need not be
        // exactly 500. At 100 DPI, 520.83 becomes 521, which reads back as about 500.16.
        CHECK(std::get_if<double>(&v[3]) && *std::get_if<double>(&v[3]) == std::round(500.0 * primary.scale) / primary.scale);
        CHECK(std::get_if<double>(&v[1]) != nullptr && std::get_if<std::string>(&v[0]) != nullptr);
    }

    // Three dimensions instead of four is a wrong shape. The next call has the right count but an
    // integer where a double belongs, which is reported as bad bounds instead.
    const GeometryReply wrongShape = call("restore", std::vector<CodecValue>{utf8Name, 1.0, 2.0, 3.0});
    CHECK(wrongShape.kind == GeometryReply::Kind::error &&
          wrongShape.errorMessage == "Expected monitor and four dimensions");
    const GeometryReply integer = call("restore", std::vector<CodecValue>{utf8Name, std::int64_t{1}, 2.0, 3.0, 4.0});
    CHECK(integer.kind == GeometryReply::Kind::error && integer.errorMessage == "Invalid window bounds");
    CHECK(call("resize", std::nullopt).kind == GeometryReply::Kind::notImplemented);

    MINMAXINFO info{};
    // The guard is idle here, so the limit is filled in; during a guarded placement it must not
    // be.
    CHECK(fillMinimumTrackSize(window, guard, &info));
    CHECK(info.ptMinTrackSize.x == minimumTrackSize(primary).width);

    // A guarded placement is exact: no minimum size, no DPI-change move.
    CHECK(guard.place(window, {0, 0, 1, 1}));
    // The guard must be idle again once place() returns, or later moves by the user would ignore
    // the minimum size.
    CHECK(!guard.active());
    CHECK((windowRect(window) == Rect{0, 0, 1, 1}));
    // Makes the DPI change arrive in the middle of the guarded move. The window must still end at
    // the requested rectangle and not at the suggested one.
    dpiChangeOnNextMove = true;
    CHECK(guard.place(window, {40, 30, 740, 630}));
    CHECK((windowRect(window) == Rect{40, 30, 740, 630}));
    // Any other move keeps to the minimum size and follows the DPI change.
    SetWindowPos(window, nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
    const Size minimum = minimumTrackSize(primary);
    // 1 by 1 was requested as before, but without the guard the minimum size wins.
    CHECK(windowRect(window).width() == minimum.width && windowRect(window).height() == minimum.height);
    dpiChangeOnNextMove = true;
    SetWindowPos(window, nullptr, 40, 30, 700, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    // The move asked for 40, 30 with 700 by 600; the DPI change that arrives during it has the
    // last word.
    CHECK((windowRect(window) == Rect{300, 200, 900, 800}));

    // A maximized or minimized window has no ordinary rectangle to store, so capture answers with
    // an empty value and not with an error.
    for (const int state : {SW_MAXIMIZE, SW_MINIMIZE}) {
        ShowWindow(window, state);
        // Confirms that the state was really reached; otherwise the capture below would test an
        // ordinary window.
        CHECK(IsZoomed(window) || IsIconic(window));
        const GeometryReply answer = call("capture", std::nullopt);
        CHECK(answer.kind == GeometryReply::Kind::value && !answer.value);
        ShowWindow(window, SW_RESTORE);
    }
    // Destroyed while the guard still lives, since destruction sends messages to the window
    // procedure. The pointer is cleared afterwards because the guard ends with this function.
    DestroyWindow(window);
    windowGuard = nullptr;
}

} // namespace

// The exit code is 1 for any number of failures; the count appears only in the printed line.
// Skipped window checks do not change it.
int main() {
    toUtf8Checks();
    argumentChecks();
    themeChecks();
    pathChecks();
    dllChecks();
    monitorNameChecks();
    windowChecks();
    if (failures == 0)
        std::printf("win32 self-test: all checks passed\n");
    else
        std::printf("win32 self-test: %d failed\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
