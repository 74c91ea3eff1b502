/*
 * Splits the wide command line by the system's rules and converts each argument to strict UTF-8.
 * An argument that cannot be converted stays in the list as an empty string, so the ones after it
 * keep their positions.
 */
#include "runner/win32/utf8_args.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace zuno::runner::win32 {

std::string toUtf8(const wchar_t* text) {
    if (!text)
        return {};
    const int length = static_cast<int>(wcsnlen(text, 32767));
    // The first call only measures. An empty text has length 0, which the system refuses, so it
    // leaves through the same branch as invalid UTF-16.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string out(static_cast<size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), needed, nullptr, nullptr);
    if (written <= 0)
        return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

std::vector<std::string> splitCommandLineUtf8(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** items = CommandLineToArgvW(commandLine, &count);
    if (!items)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(items[i]));
    // The system returns the pointers and texts as one block, so one free covers them all, after
    // the last conversion.
    LocalFree(items);
    return arguments;
}

std::vector<std::string> commandLineArgumentsUtf8() { return splitCommandLineUtf8(GetCommandLineW()); }

} // namespace zuno::runner::win32
