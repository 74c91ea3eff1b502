#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace zuno {

// The emoji the user picked lately, most recent first, which the composer's
// emoji panel shows before the built-in groups. One list per process, kept in
// preferences under "emoji_recents_v1".
class EmojiRecents {
public:
    static constexpr const char* kKey = "emoji_recents_v1";
    static constexpr qsizetype kMaxItems = 24;

    // The process-wide list; tests make their own.
    static EmojiRecents& I();

    // Reads the stored list the first time only, empty entries left out; an
    // unreadable one gives an empty list. Later calls do nothing.
    QCoro::Task<> load();
    // Moves the emoji to the front (once), keeps the first 24 and stores the
    // list; an empty emoji is ignored and a refused write only loses the copy
    // on disk. Loads first, so a stored list is never overwritten unread.
    QCoro::Task<> record(QString emoji);
    const QStringList& items() const { return _items; }

private:
    void _load();

    QStringList _items;
    bool _loaded = false;
};

} // namespace zuno
