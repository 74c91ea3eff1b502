/*
 * Keeps one account's chat folders editable without a connection and reconciles them with the
 * server later. The state has three parts: the server's last list with its version, a queue of
 * pending operations, and the visible list, which is the first with the second applied. A local
 * edit joins the queue, changes the visible list, is cached and starts a drain. Only the drain
 * talks to the server: one runs at a time, it writes the whole visible list, and it drops
 * operations only after a reply without a conflict. Awaits may outlive the object, so it checks a
 * life token after them.
 */
#include "store/chat_tabs.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/preferences.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include <QJsonDocument>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace zuno {

namespace {

// These names are part of the cached queue: one run writes them and a later one reads them, so a
// renamed key makes stored edits lose their meaning.
const QString kOp = QStringLiteral("op");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kIcon = QStringLiteral("icon");
const QString kAdd = QStringLiteral("add");
const QString kRemove = QStringLiteral("remove");
const QString kBefore = QStringLiteral("before");

QString cacheWriteFailed() { return QStringLiteral("Chat tab cache write failed"); }
QString placementWriteFailed() { return QStringLiteral("Chat tab placement write failed"); }

// From the third conflict in a row a drain waits before writing again, up to 10 s:
// a server that keeps moving its version costs a request a second, not a busy loop.
constexpr int kConflictsBeforeWaiting = 3;
constexpr qint64 kConflictWaitStepMs = 1000;
constexpr qint64 kConflictWaitMaxMs = 10'000;

qsizetype indexOf(const QList<ChatTabItem>& tabs, const QString& id) {
    for (qsizetype i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id)
            return i;
    return -1;
}

QJsonArray idArray(const QList<qint64>& ids) {
    QJsonArray out;
    for (qint64 id : ids)
        out.append(id);
    return out;
}

// Chat ids of an operation; numbers as written, decimal texts tolerated.
QList<qint64> idsOf(const QJsonValue& value) {
    QList<qint64> out;
    // A missing or non-array value gives an empty array here, so an operation may leave out "add"
    // or "remove". Items that are neither numbers nor decimal texts are dropped.
    for (const QJsonValue& item : value.toArray()) {
        if (item.isDouble())
            out.append(item.toInteger());
        else if (bool ok = false; item.isString()) {
            const qint64 id = item.toString().toLongLong(&ok);
            if (ok)
                out.append(id);
        }
    }
    return out;
}

void appendOnce(QList<qint64>& ids, qint64 id) {
    if (!ids.contains(id))
        ids.append(id);
}

bool isVisibleCategory(QChar::Category category) {
    // Spaces, combining marks and format characters such as the zero-width joiner fall to the
    // default, so a name made only of them counts as blank.
    switch (category) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: return true;
    default: return false;
    }
}

} // namespace

// ---- the folder and its names ----

ChatTabItem ChatTabItem::fromWire(const v1::ChatTab& tab) {
    ChatTabItem item;
    item.id = QString::fromStdString(tab.id());
    item.name = QString::fromStdString(tab.name());
    item.icon = QString::fromStdString(tab.icon_id());
    for (qint64 id : tab.chat_ids())
        appendOnce(item.chatIds, id);
    return item;
}

v1::ChatTab ChatTabItem::toWire() const {
    v1::ChatTab tab;
    tab.set_id(id.toStdString());
    tab.set_name(name.toStdString());
    tab.set_icon_id(icon.toStdString());
    for (qint64 chatId : chatIds)
        tab.add_chat_ids(chatId);
    return tab;
}

QString chatTabPlacementName(ChatTabPlacement placement) {
    switch (placement) {
    case ChatTabPlacement::top: return QStringLiteral("top");
    case ChatTabPlacement::bottom: return QStringLiteral("bottom");
    case ChatTabPlacement::left: return QStringLiteral("left");
    case ChatTabPlacement::right: return QStringLiteral("right");
    }
    return QStringLiteral("top");
}

std::optional<ChatTabPlacement> chatTabPlacementFromName(const QString& name) {
    // Searches through the forward mapping, so the two directions cannot disagree about a stored
    // name.
    for (auto p : {ChatTabPlacement::top, ChatTabPlacement::bottom, ChatTabPlacement::left, ChatTabPlacement::right})
        if (chatTabPlacementName(p) == name)
            return p;
    return std::nullopt;
}

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so each positive result closes one
    // character. An "e" followed by a combining accent has one such boundary and counts as 1; an
    // empty text counts as 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString firstGraphemes(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The text has fewer than `count` characters, so nothing needs cutting.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

bool validChatTabName(const QString& name, const std::optional<QString>& oldName) {
    bool visible = false;
    // Goes by code points, not UTF-16 units: half of a surrogate pair has no visible category, so
    // an emoji-only name would otherwise be refused.
    for (char32_t c : name.toUcs4()) {
        const auto category = QChar::category(c);
        // The line and paragraph separators have categories of their own, not the control one, and
        // so need naming here.
        if (category == QChar::Other_Control || c == 0x2028 || c == 0x2029)
            return false;
        visible = visible || isVisibleCategory(category);
    }
    if (!visible)
        return false;
    // Waives only the length limit, for the character checks have already run: an unchanged name
    // of 12 characters passes, an unchanged blank one does not.
    if (oldName && name == *oldName)
        return true;
    return graphemeCount(name.trimmed()) <= ChatTabs::kMaxNameGraphemes;
}

// ---- applying operations ----

QList<ChatTabItem> ChatTabs::apply(QList<ChatTabItem> tabs, const QJsonArray& operations) {
    // Works on its own copy and skips what no longer fits instead of failing, because the queue is
    // replayed on server lists that may have changed since the edit was made.
    for (const QJsonValue& value : operations) {
        const QJsonObject op = value.toObject();
        const QString kind = op.value(kOp).toString();
        const QString id = op.value(kId).toString();
        const qsizetype found = indexOf(tabs, id);
        if (kind == u"delete") {
            if (found >= 0)
                tabs.removeAt(found);
        } else if (kind == u"move") {
            if (found < 0)
                continue;
            // Taken out before the target is looked up, so the index found fits the shortened
            // list. Moving A before C in [A, B, C] leaves [B, C], finds C at 1 and gives [B, A,
            // C]. A folder placed before itself is no longer found and goes to the end.
            ChatTabItem moved = tabs.takeAt(found);
            const QJsonValue before = op.value(kBefore);
            const qsizetype at = before.isString() ? indexOf(tabs, before.toString()) : -1;
            tabs.insert(at >= 0 ? at : tabs.size(), std::move(moved));
        } else if (kind == u"create" || kind == u"edit") {
            const bool create = kind == u"create";
            if (create == (found >= 0))
                continue; // an edit of a gone folder, or a second create of one id
            ChatTabItem tab;
            if (create)
                tab.id = id;
            else
                tab = tabs[found];
            // Removal comes first, so a chat id in both lists ends up present, at the end.
            const QList<qint64> removed = idsOf(op.value(kRemove));
            tab.chatIds.removeIf([&](qint64 chatId) { return removed.contains(chatId); });
            for (qint64 chatId : idsOf(op.value(kAdd)))
                appendOnce(tab.chatIds, chatId);
            // A field the operation does not carry keeps its value; membership edits rely on this
            // to leave name and icon alone.
            if (const QJsonValue name = op.value(kName); name.isString())
                tab.name = name.toString();
            if (const QJsonValue icon = op.value(kIcon); icon.isString())
                tab.icon = icon.toString();
            if (create)
                tabs.append(std::move(tab));
            else
                tabs[found] = std::move(tab);
        }
    }
    return tabs;
}

// ---- life ----

ChatTabs::ChatTabs(QString scope, ConnectionGetter connection, QObject* parent)
    : QObject(parent), _scope(std::move(scope)), _connection(std::move(connection)) {
    _restore();
}

ChatTabs::~ChatTabs() {
    // Ended before any waiter is resumed, so that the code which runs next already finds the token
    // dead.
    _life.end();
    // Whoever waits for the drain is let go; the drain itself stops at its next check.
    if (auto syncing = std::exchange(_syncing, nullptr))
        syncing->complete(true);
}

void ChatTabs::dispose() {
    if (_disposed)
        return;
    // Does not complete the waiters: a running drain sees the flag when its current await returns,
    // and completes them itself. The queue stays in the cache for the next store of this scope.
    _disposed = true;
    disconnect(this, nullptr, nullptr, nullptr);
}

QCoro::Task<> ChatTabs::ready() {
    // The cache is read synchronously at construction.
    co_return;
}

std::optional<ChatTabItem> ChatTabs::find(const QString& id) const {
    const qsizetype at = indexOf(_tabs, id);
    if (at < 0)
        return std::nullopt;
    return _tabs[at];
}

void ChatTabs::_setTabs(QList<ChatTabItem> tabs) {
    _tabs = std::move(tabs);
    // Every replacement of the list goes through here, so that an unchanged revision means an
    // unchanged list.
    ++_tabsRevision;
}

void ChatTabs::_notify() {
    if (!_disposed)
        Q_EMIT changed();
}

// ---- the cache ----

void ChatTabs::_restore() {
    auto& prefs = core::Preferences::I();
    if (const auto stored = prefs.getString(QString::fromLatin1(kPlacementKey)))
        _placement = chatTabPlacementFromName(*stored).value_or(ChatTabPlacement::top);
    const auto text = prefs.getString(cacheKey());
    if (!text)
        return;
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw DecodeError(QStringLiteral("chat tab cache: not a JSON object"));
        const QJsonObject root = document.object();
        // The strict option matters: by default Qt skips invalid characters, and a damaged
        // snapshot could then decode to other bytes.
        const auto decoded = QByteArray::fromBase64Encoding(root.value(QStringLiteral("snapshot")).toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        v1::ChatTabsResult snapshot;
        if (!decoded || !snapshot.ParseFromArray(decoded.decoded.constData(), int(decoded.decoded.size())))
            throw DecodeError(QStringLiteral("chat tab cache: the snapshot does not decode"));
        const QJsonValue pendingValue = root.value(QStringLiteral("pending"));
        if (!pendingValue.isArray() && !pendingValue.isUndefined())
            throw DecodeError(QStringLiteral("chat tab cache: \"pending\" is not a list"));
        QJsonArray pending;
        for (const QJsonValue& value : pendingValue.toArray()) {
            if (!value.isObject())
                continue;
            QJsonObject op = value.toObject();
            // An older client let longer names into the queue; the server would refuse them.
            if (const QJsonValue name = op.value(kName);
                name.isString() && graphemeCount(name.toString()) > kMaxNameGraphemes)
                op.insert(kName, firstGraphemes(name.toString(), kMaxNameGraphemes));
            pending.append(op);
        }
        QList<ChatTabItem> serverTabs;
        for (const auto& tab : snapshot.tabs())
            serverTabs.append(ChatTabItem::fromWire(tab));
        // Members are assigned only once all decoding checks have passed, so an unreadable cache
        // leaves an empty list at version 0 with no queue, not half of the stored state.
        _serverTabs = std::move(serverTabs);
        _version = snapshot.version();
        _membershipNotice = root.value(QStringLiteral("membershipNotice")).toBool();
        _pending = std::move(pending);
        _setTabs(apply(_serverTabs, _pending));
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "chat tabs: the cache is unreadable:" << e.what();
        if (!_error)
            _error = std::current_exception();
    }
}

QString ChatTabs::_cacheText() const {
    v1::ChatTabsResult snapshot;
    snapshot.set_version(_version);
    // Stores the server's list and not the visible one. `_restore()` rebuilds the latter from this
    // and the queue; caching the visible list as the server's would apply the operations twice.
    for (const auto& tab : _serverTabs)
        *snapshot.add_tabs() = tab.toWire();
    const std::string bytes = snapshot.SerializeAsString();
    const QJsonObject root{
        {QStringLiteral("snapshot"), QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64())},
        {QStringLiteral("pending"), _pending},
        {QStringLiteral("membershipNotice"), _membershipNotice},
    };
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

void ChatTabs::_persist() {
    if (!core::Preferences::I().setString(cacheKey(), _cacheText()))
        throw StateError(cacheWriteFailed());
}

// ---- local changes ----

QCoro::Task<> ChatTabs::_change(QJsonArray batch) {
    co_await ready();
    // An empty batch ends here without a notification, a cache write or a drain.
    if (_disposed || batch.isEmpty())
        co_return;
    for (const QJsonValue& op : batch)
        _pending.append(op);
    // Applying just the new batch to the visible list equals replaying the whole queue on the
    // server's list, because the batch stands last in the queue.
    _setTabs(apply(_tabs, batch));
    _notify();
    _persist(); // a refused write stays applied and queued, and goes with the next one
    if (!_disposed)
        sync(); // not awaited: the edit is done once it is cached
}

QCoro::Task<> ChatTabs::saveTab(ChatTabItem tab, std::optional<ChatTabItem> old) {
    const std::optional<QString> oldName = old ? std::optional(old->name) : std::nullopt;
    if (!validChatTabName(tab.name, oldName))
        throw ArgumentError(QStringLiteral("Invalid chat tab name: \"%1\"").arg(tab.name));
    // Records only the differences from `old`, so that a replay after a conflict leaves alone what
    // another client changed in the same folder. Going from chats 1, 2, 3 to 2, 3, 4 gives add [4]
    // and remove [1].
    QJsonObject op{{kOp, old ? QStringLiteral("edit") : QStringLiteral("create")}, {kId, tab.id}};
    // An unchanged name is not trimmed; otherwise an old name with outer spaces would be queued as
    // a rename on every save.
    const QString name = (oldName && tab.name == *oldName) ? tab.name : tab.name.trimmed();
    if (!oldName || name != *oldName)
        op.insert(kName, name);
    if (!old || tab.icon != old->icon)
        op.insert(kIcon, tab.icon);
    const QList<qint64> before = old ? old->chatIds : QList<qint64>{};
    QList<qint64> added, removed;
    for (qint64 chatId : tab.chatIds)
        if (!before.contains(chatId))
            appendOnce(added, chatId);
    for (qint64 chatId : before)
        if (!tab.chatIds.contains(chatId))
            removed.append(chatId);
    op.insert(kAdd, idArray(added));
    op.insert(kRemove, idArray(removed));
    QJsonArray batch{op};
    co_await _change(std::move(batch));
}

QCoro::Task<> ChatTabs::remove(QString id) {
    QJsonArray batch{QJsonObject{{kOp, QStringLiteral("delete")}, {kId, id}}};
    co_await _change(std::move(batch));
}

QCoro::Task<> ChatTabs::move(QString id, std::optional<QString> before) {
    QJsonArray batch{QJsonObject{
        {kOp, QStringLiteral("move")}, {kId, id}, {kBefore, before ? QJsonValue(*before) : QJsonValue(QJsonValue::Null)}}};
    co_await _change(std::move(batch));
}

QCoro::Task<> ChatTabs::setMembership(qint64 chatId, QList<QString> heldBy, QList<QString> shouldHold) {
    QJsonArray batch;
    // One edit for each folder that differs: held by A and B, wanted in B and C, gives an add for
    // C and a remove for A, while B is not touched.
    for (const QString& id : shouldHold)
        if (!heldBy.contains(id))
            batch.append(QJsonObject{{kOp, QStringLiteral("edit")}, {kId, id}, {kAdd, QJsonArray{chatId}}});
    for (const QString& id : heldBy)
        if (!shouldHold.contains(id))
            batch.append(QJsonObject{{kOp, QStringLiteral("edit")}, {kId, id}, {kRemove, QJsonArray{chatId}}});
    co_await _change(std::move(batch));
}

QCoro::Task<> ChatTabs::setPlacement(ChatTabPlacement placement) {
    co_await ready();
    if (_disposed)
        co_return;
    // Set and announced before the write, so a refused write still leaves the new placement in use
    // for this run.
    _placement = placement;
    _notify();
    if (!core::Preferences::I().setString(QString::fromLatin1(kPlacementKey), chatTabPlacementName(placement)))
        throw StateError(placementWriteFailed());
}

QCoro::Task<> ChatTabs::dismissMembershipNotice() {
    co_await ready();
    if (_disposed)
        co_return;
    _membershipNotice = false;
    _notify();
    _persist();
}

// ---- syncing ----

QCoro::Task<> ChatTabs::sync(bool refresh) {
    // Noted even while a drain is running; that drain reads the flag at the start of its next
    // pass.
    if (refresh)
        _refreshRequested = true;
    if (_disposed)
        co_return;
    if (!_syncing) {
        // Must exist before the call below, because `_drain()` runs at once up to its first
        // suspension and takes its copy of the completer there.
        _syncing = std::make_shared<core::Completer<bool>>();
        _drain(); // not awaited: every sync() waits for its completer instead
    }
    // The drain may already have ended inside that call, for instance without a connection, which
    // leaves this null. Otherwise the copy keeps the completer alive after the drain has reset the
    // member.
    const auto syncing = _syncing;
    if (syncing)
        co_await syncing->wait();
}

void ChatTabs::_adopt(const v1::ChatTabsResult& result) {
    QList<ChatTabItem> serverTabs;
    for (const auto& tab : result.tabs())
        serverTabs.append(ChatTabItem::fromWire(tab));
    _serverTabs = std::move(serverTabs);
    _version = result.version();
    // The caller must have dropped the confirmed operations by now. After a conflict they are all
    // still queued: a server list [A, B] with a pending delete of A shows as [B].
    _setTabs(apply(_serverTabs, _pending));
    _error = nullptr;
    _notify();
    _persist();
}

void ChatTabs::_fail(std::exception_ptr error) {
    qCInfo(lcSession).noquote() << "chat tabs: sync stopped:" << failureText(error);
    // The queue is left as it is, so the next `sync()` tries the same operations again.
    _error = std::move(error);
    _notify();
}

QCoro::Task<> ChatTabs::_drain() {
    // The object may be destroyed during any await. After each one this token has to be tested
    // before a member is read, `_disposed` included.
    const auto alive = _life.watch();
    const auto done = _syncing;
    co_await ready();
    std::exception_ptr failure;
    QPointer<ZunoConnection> lastUsed;
    _conflictsInARow = 0;
    while (alive && !_disposed) {
        // Being offline is not a failure: the drain just ends, and both the queue and a requested
        // refresh wait for a later call.
        ZunoConnection* const current = _connection ? _connection() : nullptr;
        if (!current)
            break;
        const QPointer<ZunoConnection> connection(current);
        lastUsed = connection;
        // One pass either reads or writes. A read goes first, so that the write after it is based
        // on the newest version.
        const bool refresh = _refreshRequested;
        if (!refresh && _pending.isEmpty())
            break;
        // Cleared before the request goes out, so that a refresh asked for during the await is
        // kept for the next pass.
        _refreshRequested = false;
        // Edits made during the await are appended behind this count. With 2 operations sent and a
        // third added meanwhile, an accepted reply drops the first 2, and the third goes out in
        // the next pass.
        const qsizetype sent = _pending.size();

        v1::ChatTabsResult result;
        std::exception_ptr error;
        try {
            if (refresh) {
                auto reading = current->getChatTabs();
                result = co_await std::move(reading);
            } else {
                QList<v1::ChatTab> wire;
                // A write carries the complete folder list and the version it is based on; the
                // operations themselves are never sent.
                for (const auto& tab : _tabs)
                    wire.append(tab.toWire());
                auto writing = current->setChatTabs(_version, std::move(wire));
                result = co_await std::move(writing);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive)
            co_return; // gone: its destructor let the waiters go
        if (_disposed)
            break;
        if (!connection || _connection() != connection.data()) {
            // The answer belongs to a connection that is no more; read afresh on the next.
            _refreshRequested = true;
            // The queue is untouched, so a write whose reply was lost is replayed on the list read
            // next. If its create did get through, `apply()` skips the second one.
            continue;
        }

        if (error) {
            bool forbidden = false;
            // Only a refused write can be repaired by taking chats out; a refused read ends the
            // drain like other errors.
            if (!refresh) {
                try {
                    std::rethrow_exception(error);
                } catch (const ZunoApiError& e) {
                    forbidden = e.code() == v1::ERROR_CODE_FORBIDDEN;
                } catch (...) {
                }
            }
            if (!forbidden) {
                failure = error;
                break;
            }
            // The list holds chats the user has left: take them out and write again.
            v1::ChatList chats;
            std::exception_ptr listError;
            try {
                auto listing = current->listChats();
                chats = co_await std::move(listing);
            } catch (...) {
                listError = std::current_exception();
            }
            // The second await of this pass calls for the same checks as the first, in the same
            // order.
            if (!alive)
                co_return;
            if (_disposed)
                break;
            if (!connection || _connection() != connection.data()) {
                _refreshRequested = true;
                continue;
            }
            if (listError) {
                failure = listError;
                break;
            }
            QSet<qint64> mine;
            for (const auto& item : chats.items())
                mine.insert(item.chat().id());
            // The repair is made of ordinary edit operations, so it is cached and replayed like
            // the user's own. A folder with chats 5, 7, 9 of a user who is only in 5 and 9 gets
            // remove [7].
            QJsonArray repair;
            for (const auto& tab : _tabs) {
                QList<qint64> gone;
                for (qint64 chatId : tab.chatIds)
                    if (!mine.contains(chatId))
                        gone.append(chatId);
                if (!gone.isEmpty())
                    repair.append(QJsonObject{{kOp, QStringLiteral("edit")}, {kId, tab.id}, {kRemove, idArray(gone)}});
            }
            // No folder holds a foreign chat, so the same write would be refused again without
            // end; stop with the original error instead.
            if (repair.isEmpty()) {
                failure = error;
                break;
            }
            for (const QJsonValue& op : repair)
                _pending.append(op);
            _setTabs(apply(_tabs, repair));
            _membershipNotice = true;
            _notify();
            try {
                _persist();
            } catch (...) {
                failure = std::current_exception();
                break;
            }
            continue;
        }

        // A read confirms nothing, and a conflict means the write was not taken; in both cases the
        // queue stays and is applied again on the list adopted below, whose version the next write
        // uses.
        if (!refresh && !result.conflict()) {
            for (qsizetype i = 0; i < sent && !_pending.isEmpty(); ++i)
                _pending.removeFirst();
            _conflictsInARow = 0;
        } else if (!refresh) {
            ++_conflictsInARow;
        }
        try {
            _adopt(result);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (!alive)
            co_return;
        // The third conflict in a row waits 1000 * (3 - 3 + 1) = 1000 ms, the fourth 2000 ms, and
        // from the twelfth on it stays at 10000 ms.
        if (_conflictsInARow >= kConflictsBeforeWaiting) {
            const qint64 waitMs = std::min(kConflictWaitStepMs * (_conflictsInARow - kConflictsBeforeWaiting + 1),
                                           kConflictWaitMaxMs);
            co_await core::Clock::I().sleep(waitMs);
            if (!alive)
                co_return;
        }
    }
    if (!alive)
        co_return;
    // Reset before the waiters and the receivers of `changed()` run: `syncing()` is then false for
    // them, and a `sync()` they call starts a new drain instead of joining this finished one.
    _syncing.reset();
    if (_disposed) {
        done->complete(true);
        co_return;
    }
    if (failure)
        _fail(failure);
    done->complete(true); // its waiters run now and may end this store
    if (!alive)
        co_return;
    // A refresh can still be wanted when the loop broke off. It restarts at once only on a
    // connection other than the last one used; on the same one, a lasting failure could repeat
    // without pause.
    if (!_disposed && _refreshRequested) {
        ZunoConnection* const now = _connection ? _connection() : nullptr;
        if (now && now != lastUsed.data())
            sync(true); // not awaited: a new connection reads the list afresh
    }
}

} // namespace zuno
