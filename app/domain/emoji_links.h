#pragma once

#include <QString>

#include <optional>

namespace zuno {

// An emoji-set link found in pasted, scanned or received text.
struct EmojiSetLink {
    QString token; // the set's token, as written
    QString text;  // the part of the input the link covers

    static std::optional<EmojiSetLink> firstFromText(const QString& text);
    // The token of the first emoji-set link in the trimmed input, else the
    // trimmed input itself, so that a bare token can be pasted.
    static QString tokenFromInput(const QString& input);
};

} // namespace zuno
