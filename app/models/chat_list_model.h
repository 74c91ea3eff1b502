#pragma once

#include "session/chat_entry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace zuno {

class ZunoSession;

// What one chat row shows, worked out from the session's read model.
struct ChatRowView {
    enum class Kind { privateChat, favorites, group, channel };

    qint64 chatId = 0;
    Kind kind = Kind::privateChat;
    QString title;
    bool muted = false;
    int unread = 0;
    QString preview;
    bool typing = false; // the preview names who is typing
    std::optional<QDateTime> lastTime;
    // The delivery state of my own last entry; none when the last entry is not mine.
    std::optional<SendStatus> lastStatus;
    std::optional<QString> avatarFileId;
    std::optional<QString> avatarIcon; // a kit icon name drawn instead of the initial

    // The unread badge's text: the count, "99+" from 100; empty without unread messages.
    QString badgeText() const;
    // The second line exists when there is a preview or a mark (badge or status icon).
    bool hasMark() const { return unread > 0 || lastStatus.has_value(); }
    bool operator==(const ChatRowView&) const = default;
};

// The badge label of a count: the number while at most 99, "99+" from 100.
QString countBadge(int count);

// The rules of a row, for one chat of the session's list.
ChatRowView chatRowView(ZunoSession& session, const ChatListRow& row);

// The chats of the chat list: the session's order (newest activity first) with
// the saved-messages chat on top, optionally only the chats of one tab. It
// follows the session's per-chat signals with row inserts, moves, removes and
// changes, reading again only the chats they name, each put in its place by a
// binary search; only a reset of the session's model resets it.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        ViewRole, // a ChatRowView
    };

    explicit ChatListModel(ZunoSession& session, QObject* parent = nullptr);
    ~ChatListModel() override;

    // Only these chats (a tab's set), in the list's order; none shows every chat.
    void setFilter(std::optional<std::set<qint64>> chatIds);
    const std::optional<std::set<qint64>>& filter() const { return _filter; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    qint64 chatIdAt(int row) const { return _ids.at(size_t(row)); }
    std::optional<int> rowOf(qint64 chatId) const;
    // The row's view, computed on first use after a change.
    const ChatRowView& viewAt(int row) const;

    // The display order for the given session rows and filter.
    static std::vector<qint64> order(const std::vector<ChatListRow>& rows,
                                     const std::optional<std::set<qint64>>& filter);

private:
    void _onChatSignal(qint64 chatId);
    void _onChanged();
    void _onReset();
    void _rereadRows();
    // The chat's row as read now (none: the list no longer has it) to its place,
    // with one insert, move or remove and a change of that row.
    void _place(qint64 chatId, std::optional<ChatListRow> fresh);
    bool _shows(qint64 chatId) const;
    // Where `row` goes among the rows shown, by what was last read of each.
    std::vector<qint64>::const_iterator _placeFor(const ChatListRow& row) const;
    // The chats of `_rows` that the filter keeps, in the list's order.
    std::vector<qint64> _orderOfRows() const;
    void _applyOrder(const std::vector<qint64>& target);

    QPointer<ZunoSession> _session;
    std::optional<std::set<qint64>> _filter;
    std::vector<qint64> _ids;
    // The session's rows by chat id, as last read.
    std::unordered_map<qint64, ChatListRow> _rows;
    mutable std::unordered_map<qint64, ChatRowView> _views;
    std::set<qint64> _dirty;
    bool _chatSignalsInBatch = false;
};

} // namespace zuno

Q_DECLARE_METATYPE(zuno::ChatRowView)
