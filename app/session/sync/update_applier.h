#pragma once

#include "zuno/v1/model.pb.h"
#include "zuno/v1/sync.pb.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

class AccountScope;
class LocalDb;
class ModelState;
class Notifier;
class Outbox;
class ReadMarks;

// Folds server messages and sync updates into the session's read model and
// writes them through to the local database. Everything here runs without
// awaiting, so each message or update lands atomically between events.
class UpdateApplier {
public:
    UpdateApplier(ModelState& state, AccountScope& scope, Notifier& notifier, Outbox& outbox, ReadMarks& marks)
        : _state(state), _scope(scope), _notifier(notifier), _outbox(outbox), _marks(marks) {}

    // Stores one server message. Returns false when the model already held this
    // exact copy (a push followed by the catch-up page that lists it again):
    // then nothing is published or marked a second time, nor written unless the
    // batch writes all.
    bool ingestServerMessage(const v1::Message& message, bool autoDownload = true) {
        return _ingest(v1::Message(message), autoDownload) != nullptr;
    }
    // The same for a message its caller gives up (a page the catch-up owns): moved, not copied.
    bool ingestServerMessage(v1::Message&& message, bool autoDownload = true) {
        return _ingest(std::move(message), autoDownload) != nullptr;
    }
    void applyUpdate(const v1::Update& update);
    // The same for an update its caller gives up: its message moves into the model.
    void applyUpdate(v1::Update&& update);
    // A message new to the model arrived by push or by a catch-up page (`fromSync`).
    using NewMessageListener = std::function<void(const v1::Message& message, bool fromSync)>;
    void setNewMessageListener(NewMessageListener listener) { _onNewMessage = std::move(listener); }
    void announceNewMessage(const v1::Message& message, bool fromSync) {
        if (_onNewMessage)
            _onNewMessage(message, fromSync);
    }
    // A server message was stored with its automatic download on.
    using AutoDownloadListener = std::function<void(const v1::Message& message)>;
    void setAutoDownloadListener(AutoDownloadListener listener) { _onAutoDownload = std::move(listener); }
    // Every location snapshot an update brings, after it is stored (the live-location senders follow them).
    using LocationListener = std::function<void(const v1::LocationSnapshot& location)>;
    void setLocationListener(LocationListener listener) { _onLocation = std::move(listener); }
    // The server says the chat folders changed (the update carries nothing else).
    void setChatTabsListener(std::function<void()> listener) { _onChatTabs = std::move(listener); }
    // A chat left the model; called before its rows leave the database.
    void setChatRemovedListener(std::function<void(qint64 chatId)> listener) { _onChatRemoved = std::move(listener); }
    void applyPostMeta(qint64 chatId, qint64 seq, const std::optional<v1::ChannelPostMeta>& meta);
    void mergeReadState(qint64 chatId, qint64 accountId, qint64 deliveredSeq, qint64 readSeq);
    QDateTime markChatAdded(qint64 chatId);
    void removeChatLocally(qint64 chatId);

    // What a batch writes of what the model already holds.
    enum class Writes {
        changed, // only what changed the model
        // Everything the batch lists, also what the model already holds: a
        // catch-up page whose write failed, or a push whose write failed, is
        // fetched again and must then reach the database. The writers are
        // idempotent, so this costs a repeated row, never a wrong one.
        all,
    };

    // Notifications raised while a batch is open become one at its end; a page
    // or a push is one batch.
    class Batch {
    public:
        explicit Batch(UpdateApplier& applier, Writes writes = Writes::changed);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Notify at the end even if nothing inside asked to.
        void force() { _a._pending = true; }
        // The notification due at the end sets `due` instead: its caller tells the
        // listeners later, with more.
        void deferNotification(bool& due) { _deferredTo = &due; }

    private:
        UpdateApplier& _a;
        bool _wasWritingAll;
        bool* _deferredTo = nullptr;
    };
    void notify();

private:
    // The model's copy when the message changed the model, else null.
    const v1::Message* _ingest(v1::Message&& message, bool autoDownload);
    // Inside a batch, message rows are gathered and written together at its end.
    // `message` is the model's own copy (or one equal to it).
    void _writeMessage(const v1::Message& message);
    // The database after the held message rows are written: for writers that touch
    // those rows too. Writers of other tables need not wait (the rows keep gathering).
    LocalDb* _dbAfterRows();
    void _flushWrites();

    void _applyMemberChange(const v1::Update& update);
    // Service lines for the chat's administrators; shown once per change.
    void _offerUsernamePill(const v1::Update& update);
    void _maybeChannelPillFromCache(qint64 chatId, qint64 accountId, const QString& username, bool removed,
                                    const QString& key);
    void _appendLivePill(qint64 chatId, const QString& text);
    bool _iAdminister(qint64 chatId) const;
    // A read state moved from `fromSeq` to `toSeq`: the rows whose ticks that changes.
    void _noteStatusChanges(qint64 chatId, qint64 accountId, qint64 fromSeq, qint64 toSeq);

    ModelState& _state;
    AccountScope& _scope;
    Notifier& _notifier;
    Outbox& _outbox;
    ReadMarks& _marks;
    int _depth = 0;
    bool _pending = false;
    bool _writeAll = false;
    // Chat and seq of the model's messages a batch still has to write: the rows are
    // the model's own, lent to the database at the end, never copied.
    std::vector<std::pair<qint64, qint64>> _pendingRows;
    NewMessageListener _onNewMessage;
    LocationListener _onLocation;
    AutoDownloadListener _onAutoDownload;
    std::function<void()> _onChatTabs;
    std::function<void(qint64)> _onChatRemoved;
};

} // namespace zuno
