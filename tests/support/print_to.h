#pragma once

#include "kit/theme.h"

#include <ostream>

// How test parameters read in test names and failure messages.
namespace kit {
inline void PrintTo(Brightness b, std::ostream* os) { *os << (b == Brightness::light ? "light" : "dark"); }
} // namespace kit
