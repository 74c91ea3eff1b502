#pragma once

// The command line as the app's entry point gets it: UTF-8, without the program path.

#include <string>
#include <vector>

namespace zuno::runner::win32 {

// Empty for a null or empty text and for text that is not valid UTF-16 (a lone
// surrogate); at most the first 32,767 units are converted.
std::string toUtf8(const wchar_t* text);

// Split the way the system splits a command line, the first item (the program
// path) dropped; empty when the system cannot split it.
std::vector<std::string> splitCommandLineUtf8(const wchar_t* commandLine);

// This process's command line.
std::vector<std::string> commandLineArgumentsUtf8();

} // namespace zuno::runner::win32
