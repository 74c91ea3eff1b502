#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace zuno {

// What one painted row of the people lists (call history, contacts, the new
// call sheet) shows: a person or call row, or a section heading.
struct PersonRow {
    enum class Kind { person, section };
    // What sits at the row's end.
    enum class Trailing { none, callIcon, videoIcon, menuButton, addButton, callButton };

    Kind kind = Kind::person;
    qint64 id = 0; // the call id, or the account id
    QString title;
    QString subtitle;
    int subtitleLines = 1;
    bool alert = false;   // subtitle and trailing icon in the error colour
    bool accent = false;  // a section heading in the accent colour
    QString avatarName;
    std::optional<QString> avatarIcon;
    Trailing trailing = Trailing::none;
    bool trailingEnabled = true;
    QString trailingLabel; // the tooltip or accessible name of the trailing part
};

} // namespace zuno

Q_DECLARE_METATYPE(zuno::PersonRow)
