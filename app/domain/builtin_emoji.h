#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zuno {

// One group of the composer's built-in emoji palette.
struct EmojiGroup {
    QString title;
    QStringList emoji;
};

// The eight groups in palette order, built anew on every call so that the
// titles follow the current language.
QList<EmojiGroup> builtinEmojiGroups();

} // namespace zuno
