#pragma once

#include <QString>

namespace zuno {

// Typed emoticons such as ":-)" turned into emoji while the user types.
struct ShortcodeSubstitution {
    QString text;
    qsizetype caret = 0;
};

// Replaces every shortcode that stands on its own (between spaces, control
// characters, opening brackets, quotes, "<", "|", "~", "-" or the ends of the
// text) by its emoji. `caret` is a UTF-16 offset into `text`, or -1 for none;
// the returned caret keeps its place relative to the text around it and is
// always within the new text (a -1 comes back as 0), except for an empty text,
// which comes back unchanged.
ShortcodeSubstitution substituteShortcodes(const QString& text, qsizetype caret);

} // namespace zuno
