#pragma once

// The parts of ZunoSession and how they meet; for the session's own files and
// for tests that drive one part.

#include "session/auth/account_actions.h"
#include "session/media/attachment_download.h"
#include "session/media/attachment_uploads.h"
#include "session/calls_link/call_history.h"
#include "session/sync/catch_up.h"
#include "session/community/channel_actions.h"
#include "session/chat_actions.h"
#include "session/sync/chat_reconcile.h"
#include "session/community/community_actions.h"
#include "session/sync/connection_loop.h"
#include "session/contacts.h"
#include "session/direct_requests.h"
#include "session/emoji_sets.h"
#include "session/media/expired_media.h"
#include "session/sync/endpoint_list.h"
#include "session/messages/forwarding.h"
#include "session/messages/history_loader.h"
#include "session/media/media_open_reports.h"
#include "session/local_cache.h"
#include "session/local_store_retry.h"
#include "session/location/location_actions.h"
#include "session/messages/message_actions.h"
#include "session/model_state.h"
#include "session/notifications.h"
#include "session/notify_settings.h"
#include "session/messages/outbox.h"
#include "session/messages/poll_actions.h"
#include "session/community/post_meta_refresh.h"
#include "session/push_router.h"
#include "session/read_marks.h"
#include "session/session.h"
#include "session/session_chat_tabs.h"
#include "session/messages/session_composer_drafts.h"
#include "session/session_context.h"
#include "session/auth/sign_in.h"
#include "session/messages/typing.h"
#include "session/sync/update_applier.h"
#include "store/prefs_store.h"

#include <map>
#include <memory>
#include <vector>

namespace zuno {

struct ZunoSession::Private final : LoopHost, ConnectionProvider, AccountScope, Notifier {
    Private(ZunoSession& session, std::unique_ptr<PrefsZunoStore> prefsStore, SecureVault& vault);
    ~Private() override;

    // ---- the session's own state ----
    ZunoSession& q;
    std::unique_ptr<PrefsZunoStore> store;
    SecureVault& vault;
    core::LifeToken life;
    SessionState sessionState = SessionState::idle;
    qint64 currentGeneration = 0;
    bool isDisposed = false;
    // A push woke the process: new messages go to the background notification path.
    bool wakeMode = false;
    bool loggingOut = false;
    // Only the chat list's rows are loaded yet; the rest of the stored history follows.
    bool historyPending = false;
    bool historyLoading = false; // on the worker pool, or going into the model
    quint64 historyRun = 0;      // each model reset counts one

    CallEvents* callEvents = nullptr; // not owned
    // messagesOf per chat, until the chat changes.
    mutable std::map<qint64, std::vector<ChatEntry>> rowsCache;

    // ---- the parts, each owning its state; each may use those above it ----
    SignIn signIn;
    EndpointList endpoints;
    // Before the cache: a database closing may still report a refused write.
    // Told in the middle of a write: screens hear of it on the next turn.
    LocalStoreRetry storeRetry{[this] { retryCatchUp(); },
                               [this] { QMetaObject::invokeMethod(&q, [this] { notify(); }, Qt::QueuedConnection); }};
    LocalCache cache;
    ModelState modelState;
    ConnectionLoop loop;
    Outbox outbox;
    ChatActions chatActions;
    ReadMarks marks;
    UpdateApplier applier;
    ChatReconciler reconciler;
    PostMetaRefresh postMetaRefresh;
    CatchUp sync;
    PushRouter pushes;
    Typing typing;
    MessageActions messageActions;
    EmojiSets emojiSets;
    Forwarding forwarding;
    HistoryLoader history;
    MessageNotifications notifications;
    MediaOpenReports mediaOpens;
    // Call history, mutes and notification settings (session_calls_mutes.cpp).
    CallHistory calls;
    NotifySettings notifySettings;
    AccountActions account;
    ContactBook contacts;
    PollActions polls;
    LocationActions locations;
    ChannelActions channelActions{*this, *this, *this, modelState, applier};
    CommunityActions community;
    // Media messages: pending files, their uploads and cancels (session_attachments.cpp).
    AttachmentUploads uploads{*this, *this, *this, modelState.model(), *store, outbox};
    ExpiredMedia expiredMedia{*this, *this, modelState, uploads, [this](qint64 chatId) { return mayResendTo(chatId); }};
    // I may publish in the chat and its peer, if any, is neither banned nor blocked by me.
    bool mayResendTo(qint64 chatId) const;
    // Received attachments through the media pipeline (session_media.cpp).
    AttachmentDownloads downloads{*this, *this, *this, modelState};
    // The media pipeline's avatar cache and downloads (session_avatars.cpp); not owned.
    AvatarSource* avatarSource = nullptr;
    // The chat-tabs store of the current scope (session_chat_tabs.cpp).
    SessionChatTabs chatTabs{*this};
    // The composer drafts of the signed-in account (session_composer_drafts.cpp).
    SessionComposerDrafts composerDrafts{*this};
    // Screens' requests that patch nothing (conference links, bots, picker adds).
    DirectRequests requests{*this};

    ReadModel& model() { return modelState.model(); }
    const ReadModel& model() const { return modelState.model(); }

    // ---- the lifecycle that spans the parts (session_lifecycle.cpp) ----
    void setState(SessionState state, bool notify) override;
    // Makes `account` the signed-in one; state kept for another account is dropped.
    void setAccount(std::optional<v1::Account> account);
    // `chatListFirst`: only the chat list's rows before it completes (loadStoredHistory).
    QCoro::Task<> restore(bool chatListFirst);
    void start();
    void resetLifecycle();
    void clearModel();
    void loadFromLocalDb(bool chatRowsOnly = false);
    void loadStoredHistory();
    QCoro::Task<> loadStoredHistoryInSlices();
    // A chat opened while the stored history still loads gets its newest page
    // read beside it (LocalCache::loadOpenPageInto); not awaited.
    void loadOpenChatPage(qint64 chatId);
    // Opens the signed-in account's database, adopting its cursor and mutes;
    // `historyReader` as LocalCache::open has it.
    QCoro::Task<> openAccountDb(bool historyReader = false);
    QCoro::Task<> logout();
    // The revoke request for this sign-in's server session, waited for at most 3 s.
    QCoro::Task<> revokeOwnSession();
    void dispose();
    QCoro::Task<> applyServerEpoch(std::optional<v1::HelloAck> ack);
    void adoptServerEndpoints(const v1::HelloAck& ack);
    // The stored sign-in follows the endpoint list (not awaited).
    void persistEndpoints();

    // ---- sign-in (session_auth.cpp) ----
    // A sign-in's answer on its fresh connection, which the loop then adopts.
    QCoro::Task<> finishAuth(std::unique_ptr<ZunoConnection>& connection, v1::AuthResult result);

    // ---- ConnectionProvider, AccountScope, Notifier ----
    ZunoConnection* current() const override { return loop.connection(); }
    SessionState state() const override { return sessionState; }
    std::optional<qint64> myAccountId() const override { return signIn.accountId(); }
    std::optional<StoreScope> storeScope() const override;
    qint64 generation() const override { return currentGeneration; }
    LocalDb* db() const override { return cache.db(); }
    bool disposed() const override { return isDisposed; }
    void notify() override;
    // What notify() posted: the per-chat signals of the turn's changes, then changed().
    void _tellChanges();
    bool notifyPosted = false;
    void publishMessage(const v1::Message& message) override;
    // A chat's new picture into the media cache, so its avatar shows without a wait:
    // up to three tries half a second apart; never fails (session_avatars.cpp).
    QCoro::Task<> primeAvatarCache(QString fileId);

    // ---- LoopHost (session_online.cpp) ----
    bool hasCredentials() const override { return signIn.hasAnyToken(); }
    std::optional<QString> resumeToken() const override { return signIn.resumeToken(); }
    void resumeRefused() override { signIn.forgetResumeToken(); }
    void dropResumeToken() override { signIn.dropResumeToken(); }
    QCoro::Task<> checkTokens(ZunoConnection& connection) override;
    QCoro::Task<> adoptHello(std::optional<v1::HelloAck> ack, QString endpoint) override;
    void dispatchPush(const v1::Envelope& push) override {
        if (!reconciler.holdPush(push))
            pushes.route(push);
    }
    void wentOnline() override;
    // A store that refuses what the catch-up brings is no fault of the connection:
    // the catch-up is retried on it later (storeRetry).
    QCoro::Task<> catchUp(ZunoConnection* connection) override;
    void retryCatchUp();
    QCoro::Task<> reconcile(ZunoConnection* connection) override;
    QCoro::Task<> flushOutbox(ZunoConnection* connection) override;
    void outboxTick(ZunoConnection* connection) override { outbox.tick(connection); }
    void startBackground(ZunoConnection* connection) override;
    void connectionLost() override {
        outbox.clearRetry();
        storeRetry.cancel();
        mediaOpens._stopMediaOpenDrain();
    }
};

} // namespace zuno
