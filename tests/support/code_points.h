#pragma once

#include <QString>

#include <initializer_list>

namespace testsupport {

// A text from Unicode code points, for emoji and other texts beyond the BMP.
inline QString cp(std::initializer_list<char32_t> points) {
    QString out;
    for (char32_t point : points)
        out += QString::fromUcs4(&point, 1);
    return out;
}

} // namespace testsupport
