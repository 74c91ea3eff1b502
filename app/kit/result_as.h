#pragma once

#include <any>
#include <optional>

namespace kit {

// The typed value of a page's, sheet's or dialog's result; nothing when it was
// dismissed or closed with a value of another type.
template <typename T>
std::optional<T> resultAs(const std::any& result) {
    if (const T* value = std::any_cast<T>(&result))
        return *value;
    return std::nullopt;
}

} // namespace kit
