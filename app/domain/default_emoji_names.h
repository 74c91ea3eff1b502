#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace zuno::emoji_sets {

// The emoji of the server's default set stand for ordinary emoji and are drawn
// from the app's own pictures: one row per name the server gives such an
// emoji, with the code point (upper-case hexadecimal) its picture is named by.
struct DefaultEmojiName {
    QStringView name;
    QStringView code;
};

std::span<const DefaultEmojiName> defaultEmojiNames();
// The picture's code for a default emoji's name; none for any other name.
std::optional<QString> defaultEmojiCode(const QString& name);
// Where the app keeps the picture of the code point: "assets/openmoji/<code>.png".
QString defaultEmojiAssetPath(const QString& code);

} // namespace zuno::emoji_sets
