/*
 * Keeps a short list of picked emoji in memory and writes it to preferences on each pick. Both
 * public coroutines go through _load, which reads the store once per object.
 */
#include "store/emoji_recents.h"

#include "core/preferences.h"

namespace zuno {

EmojiRecents& EmojiRecents::I() {
    static EmojiRecents recents;
    return recents;
}

void EmojiRecents::_load() {
    if (_loaded)
        return;
    _loaded = true;
    // A stored list longer than the limit stays whole until the next record.
    const QStringList stored =
        core::Preferences::I().getStringList(QString::fromLatin1(kKey)).value_or(QStringList());
    _items.clear();
    for (const QString& item : stored)
        if (!item.isEmpty())
            _items << item;
}

QCoro::Task<> EmojiRecents::load() {
    _load();
    co_return;
}

QCoro::Task<> EmojiRecents::record(QString emoji) {
    if (emoji.isEmpty())
        co_return;
    _load();
    QStringList next{emoji};
    // Recording c over a, b, c gives c, a, b. A new emoji on a full list of 24 pushes out the last
    // one.
    for (const QString& item : std::as_const(_items)) {
        if (next.size() >= kMaxItems)
            break;
        if (item != emoji)
            next << item;
    }
    _items = next;
    core::Preferences::I().setStringList(QString::fromLatin1(kKey), _items);
}

} // namespace zuno
