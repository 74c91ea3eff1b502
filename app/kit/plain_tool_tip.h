#pragma once

#include <QString>

namespace kit {

// A tooltip that shows `text` as the characters it is: Qt reads a tooltip as
// markup when it looks like markup, and peers choose names and titles.
inline QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(text.toHtmlEscaped());
}

} // namespace kit
