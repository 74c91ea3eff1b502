#pragma once

#include "core/completer.h"
#include "core/life_token.h"

#include "zuno/v1/chat_tabs.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuno {

class ZunoConnection;

// One chat folder ("tab") as the user sees it.
struct ChatTabItem {
    QString id;
    QString name;
    QString icon;
    QList<qint64> chatIds; // a set in insertion order: no id twice

    // Duplicate chat ids of the wire collapse to their first place.
    static ChatTabItem fromWire(const v1::ChatTab& tab);
    v1::ChatTab toWire() const;
    bool operator==(const ChatTabItem&) const = default;
};

// Where the tab strip sits; stored by these names.
enum class ChatTabPlacement { top, bottom, left, right };
QString chatTabPlacementName(ChatTabPlacement placement);
std::optional<ChatTabPlacement> chatTabPlacementFromName(const QString& name);

// The user-perceived characters of a text.
qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters of a text.
QString firstGraphemes(const QString& text, qsizetype count);

// A folder name the user may give: some visible character, no control or line
// separator, at most 8 user-perceived characters once trimmed; an unchanged old
// name always passes.
bool validChatTabName(const QString& name, const std::optional<QString>& oldName);

// The chat folders of one account scope, edited offline first: every edit is
// applied at once as an operation in a durable queue (the preferences cache),
// and the queue is drained to the server with optimistic versioning; after a
// conflict the queue is re-applied on top of the server's list. The session
// makes one per scope, tells it when to refresh and disposes it.
class ChatTabs : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCachePrefix = "chatTabs.v1.";
    static constexpr const char* kPlacementKey = "chatTabs.position";
    static constexpr qsizetype kMaxNameGraphemes = 8;

    // The session's connection while it is online and not logging out; else null.
    using ConnectionGetter = std::function<ZunoConnection*()>;

    // Restores the cache at once; `ready()` is complete on return.
    ChatTabs(QString scope, ConnectionGetter connection, QObject* parent = nullptr);
    ~ChatTabs() override;

    const QString& scope() const { return _scope; }
    QString cacheKey() const { return QString::fromLatin1(kCachePrefix) + _scope; }

    // ---- readers ----
    QCoro::Task<> ready();
    // The server's list with every queued operation applied, in display order.
    const QList<ChatTabItem>& tabs() const { return _tabs; }
    // Grows each time the list is replaced (any change of tabs, names, icons or chats).
    quint64 tabsRevision() const { return _tabsRevision; }
    ChatTabPlacement placement() const { return _placement; }
    qint64 version() const { return _version; }
    // The last failure of restoring or syncing; null after an adopted reply.
    std::exception_ptr error() const { return _error; }
    bool membershipNotice() const { return _membershipNotice; }
    bool pending() const { return !_pending.isEmpty(); }
    // The queued operations, oldest first (as cached).
    const QJsonArray& pendingOperations() const { return _pending; }
    bool disposed() const { return _disposed; }
    bool syncing() const { return bool(_syncing); }

    std::optional<ChatTabItem> find(const QString& id) const;

    // ---- local changes: applied and notified at once, then cached; a refused
    // cache write fails with StateError "Chat tab cache write failed" ----
    // `old`: the folder as it was, none for a new one. An invalid name throws
    // ArgumentError and queues nothing.
    QCoro::Task<> saveTab(ChatTabItem tab, std::optional<ChatTabItem> old);
    QCoro::Task<> remove(QString id);
    // `before`: the folder to place it before; none (or an unknown id) is the end.
    QCoro::Task<> move(QString id, std::optional<QString> before);
    QCoro::Task<> setMembership(qint64 chatId, QList<QString> heldBy, QList<QString> shouldHold);
    // Local only; a refused write throws StateError "Chat tab placement write failed".
    QCoro::Task<> setPlacement(ChatTabPlacement placement);
    QCoro::Task<> dismissMembershipNotice();

    // Starts a drain unless one runs; `refresh` asks for a read of the server's
    // list first. Completes when the running drain ends; never fails (a failure
    // becomes error()).
    QCoro::Task<> sync(bool refresh = false);
    // Nothing notifies or runs afterwards; running work stops at its next check.
    void dispose();

    // The folder list after the operations, in order; unknown operations are skipped.
    static QList<ChatTabItem> apply(QList<ChatTabItem> tabs, const QJsonArray& operations);

Q_SIGNALS:
    void changed();

private:
    void _restore();
    QString _cacheText() const;
    // Throws StateError when the store refuses the write.
    void _persist();
    void _setTabs(QList<ChatTabItem> tabs);
    void _notify();
    QCoro::Task<> _change(QJsonArray batch);
    QCoro::Task<> _drain();
    enum class Pass { next, stop };
    QCoro::Task<Pass> _repairMembership(QPointer<ZunoConnection> connection);
    void _adopt(const v1::ChatTabsResult& result);
    void _fail(std::exception_ptr error);

    QString _scope;
    ConnectionGetter _connection;
    core::LifeToken _life;
    ChatTabPlacement _placement = ChatTabPlacement::top;
    qint64 _version = 0;
    QList<ChatTabItem> _serverTabs;
    QList<ChatTabItem> _tabs;
    quint64 _tabsRevision = 0;
    QJsonArray _pending;
    std::exception_ptr _error;
    bool _membershipNotice = false;
    // The running drain's end, for every sync() that waits for it.
    std::shared_ptr<core::Completer<bool>> _syncing;
    bool _refreshRequested = false;
    bool _disposed = false;
    int _conflictsInARow = 0;
};

} // namespace zuno
