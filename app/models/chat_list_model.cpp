/*
 * Presents the session's chats as a sorted, filterable list model, with ready-worded rows made by
 * chatRowView(). `_rows` holds what was last read of each chat, filtered out or not; `_ids` is the
 * displayed order, and `_views` caches worded rows until they go stale. Chat signals only mark ids
 * as dirty; the session's later `changed` signal makes _onChanged() read those chats again and
 * repaint or move their rows. Lookups are binary searches, so `_ids` must stay sorted by the data
 * in `_rows`.
 */
#include "models/chat_list_model.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "session/session.h"

#include <algorithm>
#include <utility>

namespace zuno {

namespace {

bool isFavorites(const v1::Chat& chat) { return chat.type() == v1::CHAT_TYPE_FAVORITES; }

// The list's order: saved messages first, then the newest activity, then the larger id.
bool above(const ChatListRow& a, const ChatListRow& b) {
    const bool aFavorites = isFavorites(a.chat), bFavorites = isFavorites(b.chat);
    if (aFavorites != bFavorites)
        return aFavorites;
    if (a.activity != b.activity)
        return a.activity > b.activity;
    // Ids differ, so no two chats tie. That gives sorting one possible result and lets _placeFor()
    // land exactly on a chat's own row.
    return a.chatId > b.chatId;
}

// Whether `fresh` sorts where `held` did among rows that did not change.
bool samePlace(const ChatListRow& held, const ChatListRow& fresh) {
    return held.chatId == fresh.chatId && isFavorites(held.chat) == isFavorites(fresh.chat) &&
           held.activity == fresh.activity;
}

ChatRowView::Kind kindOf(v1::ChatType type) {
    switch (type) {
    case v1::CHAT_TYPE_FAVORITES: return ChatRowView::Kind::favorites;
    case v1::CHAT_TYPE_GROUP: return ChatRowView::Kind::group;
    case v1::CHAT_TYPE_CHANNEL: return ChatRowView::Kind::channel;
    default: return ChatRowView::Kind::privateChat;
    }
}

// Returns an empty prefix when the members are not cached or the sender is not among them; the
// preview then shows the text alone. A member without a display name appears as "@" and the
// username.
QString senderPrefix(const ZunoSession& session, const ChatEntry& entry) {
    if (entry.mine)
        return L::chatsYou();
    const auto* members = session.cachedMembers(entry.chatId);
    if (!members)
        return {};
    for (const auto& member : *members) {
        if (member.accountId != entry.senderId)
            continue;
        const QString name = member.displayName.isEmpty() ? QStringLiteral("@") + member.username : member.displayName;
        return name + QStringLiteral(": ");
    }
    return {};
}

QString kindLabel(v1::MessageKind kind) {
    switch (kind) {
    case v1::MESSAGE_KIND_PHOTO: return QStringLiteral("🖼 ") + L::chatsKindPhoto();
    case v1::MESSAGE_KIND_VIDEO: return QStringLiteral("📹 ") + L::chatsKindVideo();
    case v1::MESSAGE_KIND_AUDIO: return QStringLiteral("🎤 ") + L::chatsKindVoice();
    case v1::MESSAGE_KIND_VIDEO_NOTE: return QStringLiteral("📹 ") + L::chatsKindVideoNote();
    case v1::MESSAGE_KIND_DOCUMENT: return QStringLiteral("📎 ") + L::chatsKindDocument();
    // These carry their content outside the text, which may well be empty: a
    // blank preview would hide that anything came.
    case v1::MESSAGE_KIND_POLL: return L::poll2();
    case v1::MESSAGE_KIND_TASK_LIST: return L::taskList2();
    case v1::MESSAGE_KIND_LOCATION: return L::location2();
    case v1::MESSAGE_KIND_CALL: return L::callsCall();
    default: return {};
    }
}

QString previewOf(const ZunoSession& session, const ChatEntry& entry, bool channel, bool group) {
    // The sender is named where it could be in doubt: for group messages and for one's own. System
    // messages, channel posts and the other side of a private chat go without.
    const bool noPrefix = entry.kind == v1::MESSAGE_KIND_SYSTEM || channel || (!group && !entry.mine);
    const QString prefix = noPrefix ? QString() : senderPrefix(session, entry);
    // Checked before kind and text, so nothing of a deleted message's content is shown.
    if (entry.deleted)
        return prefix + L::chatsDeleted();
    const QString label = kindLabel(entry.kind);
    // The label stands in only for missing text: a photo with a caption previews as the caption,
    // one without as the photo label.
    if (!label.isEmpty() && entry.text.isEmpty())
        return prefix + label;
    return prefix + entry.text;
}

} // namespace

// 99 shows as "99", 100 as "99+".
QString countBadge(int count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString ChatRowView::badgeText() const { return unread > 0 ? countBadge(unread) : QString(); }

// Works out one row from the stored chat and the session's current state. Since it reads typing,
// mute, unread and member data from the session, the result goes stale without the row itself
// changing, which is why _onChanged() may clear the whole cache.
ChatRowView chatRowView(ZunoSession& session, const ChatListRow& row) {
    ChatRowView view;
    view.chatId = row.chatId;
    view.kind = kindOf(row.chat.type());
    const bool favorites = view.kind == ChatRowView::Kind::favorites;
    const bool group = view.kind == ChatRowView::Kind::group;
    const bool channel = view.kind == ChatRowView::Kind::channel;

    if (favorites)
        view.title = L::favorites();
    else
        view.title = session.chatTitle(row.chatId).value_or(L::chatsFallbackTitle(row.chatId));
    const v1::Account* peer = favorites ? nullptr : session.peerOf(row.chatId);
    view.muted = !favorites && session.isChatMuted(row.chatId);
    const QStringList typing = favorites ? QStringList() : session.typingNames(row.chatId);
    view.unread = session.unreadCount(row.chatId);

    // Typing takes the place of the last message's preview, but the time and status below still
    // come from that message.
    if (!typing.isEmpty()) {
        view.preview = L::chatsTyping(typing);
        view.typing = true;
    } else if (!row.last) {
        if (channel) {
            const QString address = QString::fromStdString(row.chat.username());
            view.preview = address.isEmpty() ? L::chatsKindChannel() : L::chatsChannelAddress(address);
        } else if (group) {
            view.preview = L::chatsKindGroup();
        }
    } else {
        view.preview = previewOf(session, *row.last, channel, group);
    }

    if (row.last) {
        view.lastTime = row.last->createdAt;
        // Delivery status is meaningful only for one's own messages; for others the field keeps
        // its default.
        if (row.last->mine)
            view.lastStatus = row.last->status;
    }

    // Groups and channels carry their own picture; a private chat shows the peer's. Favorites has
    // no peer here and so gets only its icon.
    if (group || channel) {
        if (!row.chat.avatar_file_id().empty())
            view.avatarFileId = QString::fromStdString(row.chat.avatar_file_id());
    } else if (peer && !peer->avatar_file_id().empty()) {
        view.avatarFileId = QString::fromStdString(peer->avatar_file_id());
    }
    if (favorites)
        view.avatarIcon = QStringLiteral("bookmark");
    else if (channel)
        view.avatarIcon = QStringLiteral("campaign");
    else if (group)
        view.avatarIcon = QStringLiteral("group");
    return view;
}

ChatListModel::ChatListModel(ZunoSession& session, QObject* parent) : QAbstractListModel(parent), _session(&session) {
    connect(&session, &ZunoSession::chatAdded, this, &ChatListModel::_onChatSignal);
    connect(&session, &ZunoSession::chatChanged, this, &ChatListModel::_onChatSignal);
    connect(&session, &ZunoSession::chatRemoved, this, &ChatListModel::_onChatSignal);
    connect(&session, &ZunoSession::changed, this, &ChatListModel::_onChanged);
    connect(&session, &ZunoSession::modelReset, this, &ChatListModel::_onReset);
    // Titles and previews are worded in the current language.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] {
        _views.clear();
        if (!_ids.empty())
            Q_EMIT dataChanged(index(0), index(int(_ids.size()) - 1));
    });
    // Filled without model signals, since no view can be attached during construction. `_ids` is
    // derived from `_rows`, so the rows have to be read first.
    _rereadRows();
    _ids = _orderOfRows();
}

ChatListModel::~ChatListModel() = default;

// Keeps the given order within each part and only brings favorites to the front, in two passes;
// unlike _orderOfRows() it does not sort by activity. No filter keeps every row, an empty set
// keeps none.
std::vector<qint64> ChatListModel::order(const std::vector<ChatListRow>& rows,
                                         const std::optional<std::set<qint64>>& filter) {
    std::vector<qint64> out;
    out.reserve(rows.size());
    auto keep = [&](const ChatListRow& row) { return !filter || filter->contains(row.chatId); };
    for (const auto& row : rows)
        if (isFavorites(row.chat) && keep(row))
            out.push_back(row.chatId);
    for (const auto& row : rows)
        if (!isFavorites(row.chat) && keep(row))
            out.push_back(row.chatId);
    return out;
}

void ChatListModel::setFilter(std::optional<std::set<qint64>> chatIds) {
    // Set before the new order is worked out, because _orderOfRows() asks _shows(). `_rows` also
    // holds the hidden chats, so widening the filter needs nothing from the session.
    _filter = std::move(chatIds);
    _applyOrder(_orderOfRows());
}

int ChatListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_ids.size()); }

bool ChatListModel::_shows(qint64 chatId) const { return !_filter || _filter->contains(chatId); }

// The first position whose row does not sort above `row`. Needs `_ids` sorted and every id in it
// present in `_rows`; at() throws otherwise.
std::vector<qint64>::const_iterator ChatListModel::_placeFor(const ChatListRow& row) const {
    return std::lower_bound(_ids.begin(), _ids.end(), row,
                            [&](qint64 id, const ChatListRow& value) { return above(_rows.at(id), value); });
}

std::optional<int> ChatListModel::rowOf(qint64 chatId) const {
    // The rows are in the order of what was last read of each chat: found by that.
    const auto row = _rows.find(chatId);
    if (row == _rows.end() || !_shows(chatId))
        return std::nullopt;
    const auto it = _placeFor(row->second);
    // The search gives a position even for a chat that is not in `_ids`, so the id found there has
    // to be compared.
    if (it == _ids.end() || *it != chatId)
        return std::nullopt;
    return int(it - _ids.begin());
}

std::vector<qint64> ChatListModel::_orderOfRows() const {
    // Pointers avoid copying whole chats while sorting; they hold because `_rows` does not change
    // in this function.
    std::vector<const ChatListRow*> shown;
    shown.reserve(_rows.size());
    for (const auto& [id, row] : _rows)
        if (_shows(id))
            shown.push_back(&row);
    std::sort(shown.begin(), shown.end(), [](const ChatListRow* a, const ChatListRow* b) { return above(*a, *b); });
    std::vector<qint64> ids;
    ids.reserve(shown.size());
    for (const ChatListRow* row : shown)
        ids.push_back(row->chatId);
    return ids;
}

// Words the row on first use and keeps it until the entry is erased or the cache cleared. The
// reference points at the cached entry, so use it before control returns to code that may update
// the model.
const ChatRowView& ChatListModel::viewAt(int row) const {
    const qint64 id = _ids.at(size_t(row));
    auto it = _views.find(id);
    if (it == _views.end()) {
        const auto source = _rows.find(id);
        ChatRowView view;
        if (source != _rows.end() && _session)
            view = chatRowView(*_session, source->second);
        else
            view.chatId = id;
        it = _views.emplace(id, std::move(view)).first;
    }
    return it->second;
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_ids.size()))
        return {};
    switch (role) {
    case ChatIdRole: return _ids[size_t(index.row())];
    case ViewRole: return QVariant::fromValue(viewAt(index.row()));
    case Qt::DisplayRole: return viewAt(index.row()).title;
    case Qt::AccessibleTextRole: {
        const ChatRowView& view = viewAt(index.row());
        return view.preview.isEmpty() ? view.title : view.title + QStringLiteral(", ") + view.preview;
    }
    case Qt::AccessibleDescriptionRole: {
        const ChatRowView& view = viewAt(index.row());
        QStringList parts;
        if (view.unread > 0)
            parts << L::chatsUnreadCount(view.unread);
        if (view.muted)
            parts << L::chatsMutedDone();
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names.insert(ChatIdRole, "chatId");
    names.insert(ViewRole, "view");
    return names;
}

// Only records the id. Several signals for one chat lead to a single reading when `changed`
// arrives.
void ChatListModel::_onChatSignal(qint64 chatId) {
    _dirty.insert(chatId);
    _chatSignalsInBatch = true;
}

void ChatListModel::_rereadRows() {
    _rows.clear();
    if (!_session)
        return;
    for (auto& row : _session->chatsList())
        _rows.emplace(row.chatId, std::move(row));
}

void ChatListModel::_onChanged() {
    if (!_session)
        return;
    if (!_chatSignalsInBatch) {
        // The batch was about something a row may still show (typing, members,
        // read states) without moving any: every row is worked out again when painted.
        _views.clear();
        if (!_ids.empty())
            Q_EMIT dataChanged(index(0), index(int(_ids.size()) - 1));
        return;
    }
    // Only the chats the batch named are read again. A row that keeps its place
    // (the most of a listing's or of read marks' changes) is told changed with the
    // others in one signal; the rest move to their places one by one after them.
    std::vector<std::pair<qint64, std::optional<ChatListRow>>> moving;
    // Start as an empty range: `last` stays -1 unless some row is updated in place.
    int first = int(_ids.size()), last = -1;
    // Takes the ids out and leaves `_dirty` empty, so an id marked while the signals below are
    // being handled is not lost with this batch.
    for (qint64 id : std::exchange(_dirty, {})) {
        std::optional<ChatListRow> fresh = _session->chatRow(id);
        const auto held = _rows.find(id);
        if (fresh && held != _rows.end() && _shows(id) && samePlace(held->second, *fresh)) {
            if (const std::optional<int> row = rowOf(id)) {
                _views.erase(id);
                // Replacing the data here cannot disturb the binary search, since samePlace()
                // found the sort keys equal.
                held->second = std::move(*fresh);
                first = std::min(first, *row);
                last = std::max(last, *row);
                continue;
            }
        }
        moving.emplace_back(id, std::move(fresh));
    }
    // One signal spans the lowest to the highest row: changes in rows 2 and 7 announce 2 to 7, and
    // the rows between repaint from their cached views. It has to precede the moves below, which
    // would shift these row numbers.
    if (last >= 0)
        Q_EMIT dataChanged(index(first), index(last));
    for (auto& [id, fresh] : moving)
        _place(id, std::move(fresh));
    _chatSignalsInBatch = false;
}

// Brings one chat to its new state: removed, inserted, moved or only repainted. An empty `fresh`
// means the session no longer has the chat.
void ChatListModel::_place(qint64 chatId, std::optional<ChatListRow> fresh) {
    _views.erase(chatId);
    // Must come before `_rows` is touched: the search finds the row by its old sort keys, which
    // `_ids` still follows.
    const std::optional<int> from = rowOf(chatId); // by the row as it was
    if (fresh)
        _rows.insert_or_assign(chatId, std::move(*fresh));
    else
        _rows.erase(chatId);
    if (!fresh || !_shows(chatId)) {
        if (from) {
            beginRemoveRows({}, *from, *from);
            _ids.erase(_ids.begin() + *from);
            endRemoveRows();
        }
        return;
    }
    const ChatListRow& row = _rows.at(chatId);
    if (!from) {
        const int at = int(_placeFor(row) - _ids.begin());
        beginInsertRows({}, at, at);
        _ids.insert(_ids.begin() + at, chatId);
        endInsertRows();
        return;
    }
    // Its place among the others, found without it.
    _ids.erase(_ids.begin() + *from);
    const int to = int(_placeFor(row) - _ids.begin());
    // Put back because beginMoveRows() has to be called while the model still shows the old order.
    _ids.insert(_ids.begin() + *from, chatId);
    if (to != *from) {
        // Qt counts the destination before the move. With rows A, B, C, D and B going last, `to`
        // is 3 in the list without B, but the destination is 4. Moving up needs no correction.
        beginMoveRows({}, *from, *from, {}, to > *from ? to + 1 : to);
        _ids.erase(_ids.begin() + *from);
        _ids.insert(_ids.begin() + to, chatId);
        endMoveRows();
    }
    // Sent after a move as well, since a move alone does not tell views that the content changed.
    Q_EMIT dataChanged(index(to), index(to));
}

void ChatListModel::_onReset() {
    beginResetModel();
    _rereadRows();
    _views.clear();
    _ids = _orderOfRows();
    // Everything has just been read again, so pending ids have nothing left to add.
    _dirty.clear();
    _chatSignalsInBatch = false;
    endResetModel();
}

// Turns the rows into `target` with removes, moves and inserts, so views keep
// their selection and scroll position.
void ChatListModel::_applyOrder(const std::vector<qint64>& target) {
    const std::set<qint64> wanted(target.begin(), target.end());
    // Goes backwards so that removals do not shift the rows still to be checked. Neighbours go in
    // one step: with 1, 2, 3, 4 and only 1 and 4 wanted, rows 1 to 2 are removed together.
    for (int i = int(_ids.size()) - 1; i >= 0; --i) {
        if (wanted.contains(_ids[size_t(i)]))
            continue;
        int first = i;
        while (first > 0 && !wanted.contains(_ids[size_t(first - 1)]))
            --first;
        beginRemoveRows({}, first, i);
        for (int r = first; r <= i; ++r)
            _views.erase(_ids[size_t(r)]);
        _ids.erase(_ids.begin() + first, _ids.begin() + i + 1);
        endRemoveRows();
        i = first;
    }
    std::set<qint64> present(_ids.begin(), _ids.end());
    // Before step i, the first i rows already equal `target`. From 1, 4 to the target 4, 2, 1: 4
    // moves to row 0, 2 is inserted at row 1, and 1 is then in place.
    for (int i = 0; i < int(target.size()); ++i) {
        const qint64 id = target[size_t(i)];
        if (i < int(_ids.size()) && _ids[size_t(i)] == id)
            continue;
        if (present.contains(id)) {
            // The search can start at i because earlier rows are settled and `target` holds each
            // id once. The row therefore moves upwards, and i is the destination as it stands.
            const int from = int(std::find(_ids.begin() + i, _ids.end(), id) - _ids.begin());
            beginMoveRows({}, from, from, {}, i);
            _ids.erase(_ids.begin() + from);
            _ids.insert(_ids.begin() + i, id);
            endMoveRows();
        } else {
            beginInsertRows({}, i, i);
            _ids.insert(_ids.begin() + i, id);
            present.insert(id);
            endInsertRows();
        }
    }
}

} // namespace zuno
