/*
 * Wires the session's parts together and forwards the public calls to them. Private builds the
 * parts and joins them with callbacks, so that a push goes from the reconciler to the push router,
 * which works on the shared model with the applier. notify() gathers the changes of one turn, and
 * _tellChanges() turns them into signals after dropping the cached rows they touch. Queries read
 * the model directly, joined with the outbox lists where unsent messages have to show. Once the
 * session is disposed, the signals sent from here stop.
 */
#include "session/session_private.h"

#include "protocol/connection.h"
#include "session/messages/composer_drafts.h"
#include "session/messages/mention_entities.h"
#include "session/permissions.h"
#include "store/local_db.h"
#include "store/secure_vault.h"

namespace zuno {

// ---- the parts and how they meet ------------------------------------------------

ZunoSession::Private::Private(ZunoSession& session, std::unique_ptr<PrefsZunoStore> prefsStore, SecureVault& vault)
    : q(session), store(std::move(prefsStore)), vault(vault), signIn(*store), cache(*store, vault),
      loop(*this, endpoints),
      outbox(*this, *this, *this, modelState.model(), *store,
             [this](qint64 attempt) { return loop.backoff(attempt); }),
      chatActions(*this, *this, *this, modelState,
                  [this](QPointer<ZunoConnection> connection) { return reconciler.reconcileChats(connection); }),
      marks(
          *this, *this, *this, modelState.model(),
          [this](qint64 chatId, qint64 accountId, qint64 delivered, qint64 read) {
              // The applier takes marks in its own constructor, so marks cannot take the applier
              // in return. This callback looks it up when it runs, which must not be before all
              // parts are built.
              applier.mergeReadState(chatId, accountId, delivered, read);
          },
          [this](qint64 chatId) { chatActions.unhideChatLocally(chatId); }),
      applier(modelState, *this, *this, outbox, marks), reconciler(*this, *this, *this, modelState, applier),
      postMetaRefresh(*this, *this, modelState, applier),
      sync(*this, *this, *this, modelState.model(), cache, *store, applier),
      pushes(modelState, *this, applier, sync, cache, signIn), typing(*this, *this, *this, modelState.model()),
      messageActions(*this, *this, modelState.model()), emojiSets(*this, *this),
      forwarding(*this, modelState.model(), outbox),
      history(*this, *this, *this, modelState, applier), notifications(*this, modelState),
      mediaOpens(*this, *this, modelState, *store, [this] {
          // Worked out at each call rather than stored, because the server, its epoch and the
          // account can change while this part lives on.
          return MediaOpenReports::scopeOf(signIn.loginServer(), signIn.serverEpoch(), myAccountId());
      }),
      calls(*this, *this, *this, modelState), notifySettings(*this, *this, *this, modelState, notifications),
      account(*this, *this, *this, signIn), contacts(*this, *this, *this, modelState.model()),
      polls(*this, *this, *this, modelState), locations(*this, *this, *this, modelState),
      community(*this, *this, *this, modelState, applier) {
    // The calls from here on join parts that could not be handed to each other while they were
    // being built. Each callback captures the Private object itself, so none of them may run after
    // it is gone.
    outbox.setUploads(&uploads);
    community.setAvatarPrimer([this](const QString& fileId) {
        primeAvatarCache(fileId); // not awaited: the avatar shows when its bytes are there
    });
    // A refused cache write is passed to storeRetry, the same object localStoreBehind() asks
    // whether the local store lags.
    cache.setRefusalListener([this](int code) { storeRetry.refused(code); });
    applier.setNewMessageListener(
        [this](const v1::Message& message, bool fromSync) { notifications.newMessageArrived(message, fromSync); });
    // The reconciler is handed to no constructor of pushes, and pushes to none of the
    // reconciler's; this route is their only link here. Without it the pushes the reconciler
    // receives would not reach the router.
    reconciler.setPushRoute([this](const v1::Envelope& push) { pushes.route(push); });
    pushes.setCallEndedListener([this] { calls._scheduleCallHistoryRefresh(); });
    applier.setAutoDownloadListener([this](const v1::Message& message) { downloads.maybeAutoDownload(message); });
    applier.setLocationListener([this](const v1::LocationSnapshot& location) { locations.syncLivePilot(location); });
}

// Members are destroyed in the reverse of their declaration order, not the order of the list
// above. A part may therefore use in its destructor only parts declared before it.
ZunoSession::Private::~Private() = default;

// Emitted at once, unlike the model's signals, which wait for the end of the turn. A listener can
// thus hear of a message before the matching messagesAdded.
void ZunoSession::Private::publishMessage(const v1::Message& message) {
    if (!isDisposed)
        Q_EMIT q.messageChanges(message);
}

void ZunoSession::Private::notify() {
    // The changes of one turn (a catch-up page, a burst of pushes, an action and
    // its echo) are told once, after it: listeners re-read what they show once.
    // Rows read before then are built afresh (messagesOf), so nobody sees stale ones.
    if (notifyPosted || isDisposed)
        return;
    // Set before posting, so ten calls in one turn lead to a single _tellChanges().
    notifyPosted = true;
    // The session is the context object: if it is destroyed before the queued call runs, Qt drops
    // the call and the captured pointer is not used.
    QMetaObject::invokeMethod(&q, [this] { _tellChanges(); }, Qt::QueuedConnection);
}

void ZunoSession::Private::_tellChanges() {
    // Cleared before any signal goes out. A listener that changes the model then gets a new round
    // posted; cleared at the end, its change would find the flag still set and stay untold.
    notifyPosted = false;
    // Takes the changes out of the model, so each is told once. Later changes collect for the next
    // round, and messagesOf() may trust its cache again while none are waiting.
    const ModelChanges::Taken taken = model().takeChanges();
    // Stale rows go before the first signal, because listeners answer it by calling messagesOf().
    // After a reset every chat's rows are dropped; otherwise only those of the touched chats, so
    // the others keep their built rows.
    if (taken.reset)
        rowsCache.clear();
    else
        for (qint64 chatId : taken.rowsTouched())
            rowsCache.erase(chatId);
    // The check comes after the cache is cleared: a session disposed while this call was queued
    // still drops its stale rows but sends no signal.
    if (isDisposed)
        return;
    // A reset replaces the detailed signals altogether, so a listener that keeps its own rows has
    // to handle modelReset() by reading everything again.
    if (taken.reset) {
        Q_EMIT q.modelReset();
    } else {
        using Kind = ModelChanges::Kind;
        // Chats are told before messages, so a listener hears chatAdded for a new chat before
        // messagesAdded for its rows. Any kind other than added or changed counts as removed.
        for (const auto& [chatId, kind] : taken.chats) {
            if (kind == Kind::added)
                Q_EMIT q.chatAdded(chatId);
            else if (kind == Kind::changed)
                Q_EMIT q.chatChanged(chatId);
            else
                Q_EMIT q.chatRemoved(chatId);
        }
        // One signal covers a whole range: a single added range with fromSeq 5 and toSeq 9 gives
        // one messagesAdded(chatId, 5, 9), not one signal for each message.
        for (const auto& [chatId, ranges] : taken.messages) {
            for (const auto& range : ranges) {
                if (range.kind == Kind::added)
                    Q_EMIT q.messagesAdded(chatId, range.fromSeq, range.toSeq);
                else if (range.kind == Kind::changed)
                    Q_EMIT q.messagesChanged(chatId, range.fromSeq, range.toSeq);
                else
                    Q_EMIT q.messagesRemoved(chatId, range.fromSeq, range.toSeq);
            }
        }
        for (qint64 chatId : taken.localRows)
            Q_EMIT q.localRowsChanged(chatId);
    }
    // Sent last in every round, after a reset as well, so a listener that needs no detail can
    // follow this signal alone.
    Q_EMIT q.changed();
}

// ---- lifecycle -------------------------------------------------------------------

ZunoSession::ZunoSession(std::unique_ptr<PrefsZunoStore> store, SecureVault& vault, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(*this, std::move(store), vault)) {}

// Runs while the parts still exist, before d is destroyed. After an earlier call to dispose() this
// is the second one, so Private's dispose() has to bear being repeated.
ZunoSession::~ZunoSession() { d->dispose(); }

// The store and the session get the same vault instance, so both work on the same secrets.
QCoro::Task<std::unique_ptr<ZunoSession>> ZunoSession::withPrefs() {
    auto& vault = SecureVault::instance();
    co_return std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
}

QStringList ZunoSession::defaultEndpoints() { return EndpointList::defaultEndpoints(); }

// The two restores run the same code and differ only in the flag; after the chat-list-first one,
// storedHistoryPending() tells whether loadStoredHistory() still has work.
QCoro::Task<> ZunoSession::restore() { return d->restore(false); }
QCoro::Task<> ZunoSession::restoreChatListFirst() { return d->restore(true); }
void ZunoSession::loadStoredHistory() { d->loadStoredHistory(); }
bool ZunoSession::storedHistoryPending() const { return d->historyPending; }
void ZunoSession::start() { d->start(); }
QCoro::Task<> ZunoSession::logout() { return d->logout(); }
QCoro::Task<> ZunoSession::endServerSession() { return d->revokeOwnSession(); }
void ZunoSession::connectivityChanged(const ConnectivityResults& results) { d->loop.connectivityChanged(results); }
void ZunoSession::networkCameBack() { d->loop.networkCameBack(); }
QCoro::Task<> ZunoSession::_refreshPresenceOnce() { return d->loop._refreshPresenceOnce(); }
void ZunoSession::dispose() { d->dispose(); }

// The pointer is kept in two places, here and in the push router. Both are set together, so that
// passing nullptr leaves neither with the old receiver.
void ZunoSession::setCallEvents(CallEvents* events) {
    d->callEvents = events;
    d->pushes.setCallEvents(events);
}

// Null while not online, even if a connection object exists; connection() returns that object
// without this check.
ZunoConnection* ZunoSession::signalingConnection() const { return d->online() ? d->current() : nullptr; }

// ---- state -----------------------------------------------------------------------

SessionState ZunoSession::state() const { return d->sessionState; }
ZunoConnection* ZunoSession::connection() const { return d->current(); }
LocalDb* ZunoSession::localDb() const { return d->db(); }
const std::optional<v1::Account>& ZunoSession::account() const { return d->signIn.account(); }
std::optional<qint64> ZunoSession::myAccountId() const { return d->myAccountId(); }
std::optional<QString> ZunoSession::url() const { return d->endpoints.best(); }

// The address stored with the sign-in, none without one. url() can differ, as it gives the
// endpoint list's current best.
std::optional<QString> ZunoSession::savedServerUrl() const {
    const auto& saved = d->signIn.saved();
    return saved ? std::optional<QString>(saved->url()) : std::nullopt;
}

bool ZunoSession::storedSignInOutOfReach() const { return d->store->outOfReach(); }

// An account missing from the set counts as offline, so an id the model has never heard of gives
// false.
bool ZunoSession::isOnline(qint64 accountId) const { return d->model().onlineAccounts.contains(accountId); }
qint64 ZunoSession::generation() const { return d->currentGeneration; }
std::optional<quint64> ZunoSession::modelToken() const { return d->modelState.token(); }
// These two return the outbox's own lists, not copies. Sending, failing or resending an item
// changes them, so do not hold an iterator across such a call.
const std::vector<OutboxItem>& ZunoSession::outbox() const { return d->outbox.queued(); }
const std::vector<OutboxItem>& ZunoSession::failedItems() const { return d->outbox.failed(); }
bool ZunoSession::outboxKeptInMemory() const { return d->outbox.keptInMemory(); }
bool ZunoSession::localStoreBehind() const { return d->storeRetry.behind(); }
void ZunoSession::_requireConn() const { d->require(); }

// ---- read model queries --------------------------------------------------------------

const v1::Chat* ZunoSession::chatOf(qint64 chatId) const { return d->model().chatOf(chatId); }
const v1::Account* ZunoSession::peerOf(qint64 chatId) const { return d->model().peerOf(chatId); }
std::optional<QString> ZunoSession::chatTitle(qint64 chatId) const { return d->model().chatTitle(chatId); }
v1::ChatType ZunoSession::chatTypeOf(qint64 chatId) const { return d->model().chatTypeOf(chatId); }
std::optional<QString> ZunoSession::avatarFileIdOf(qint64 chatId) const { return d->model().avatarFileIdOf(chatId); }
quint32 ZunoSession::chatAutoDeleteAfter(qint64 chatId) const { return d->model().chatAutoDeleteAfter(chatId); }
std::optional<qint64> ZunoSession::pinnedOf(qint64 chatId) const { return d->model().pinnedOf(chatId); }

const v1::Message* ZunoSession::cachedMessage(qint64 chatId, qint64 seq) const {
    return d->model().cachedMessage(chatId, seq);
}

const v1::MessageReactions* ZunoSession::reactionsOf(qint64 chatId, qint64 seq) const {
    return d->model().reactionsOf(chatId, seq);
}

const v1::ChannelPostMeta* ZunoSession::postMeta(qint64 chatId, qint64 seq) const {
    return d->model().postMeta(chatId, seq);
}

const v1::PollResults* ZunoSession::pollResultsOf(qint64 chatId, qint64 seq) const {
    return d->model().pollResultsOf(chatId, seq);
}

const v1::TaskListSnapshot* ZunoSession::taskListOf(qint64 chatId, qint64 seq) const {
    return d->model().taskListOf(chatId, seq);
}

const v1::LocationSnapshot* ZunoSession::locationOf(qint64 chatId, qint64 seq) const {
    return d->model().locationOf(chatId, seq);
}

const std::vector<ChatMemberInfo>* ZunoSession::cachedMembers(qint64 chatId) const {
    return d->model().cachedMembers(chatId);
}

const ChatMemberInfo* ZunoSession::memberOf(qint64 chatId, qint64 accountId) const {
    return d->model().memberOf(chatId, accountId);
}

bool ZunoSession::isChatMuted(qint64 chatId) const { return d->model().isChatMuted(chatId); }
bool ZunoSession::isChatHidden(qint64 chatId) const { return d->model().isChatHidden(chatId); }

std::optional<SendStatus> ZunoSession::statusOf(const QString& clientMsgId) const {
    return d->model().statusOf(clientMsgId);
}

const v1::ReplyKeyboardMarkup* ZunoSession::replyKeyboardFor(qint64 chatId) const {
    return d->model().replyKeyboardFor(chatId);
}

const std::vector<ChatEntry>& ZunoSession::messagesOf(qint64 chatId) const {
    auto& cached = d->rowsCache;
    // Cached rows are used only while no change waits to be told. With one waiting, even for
    // another chat, the rows are rebuilt on every call until _tellChanges() has taken it.
    if (auto it = cached.find(chatId); it != cached.end() && d->model().changes.empty())
        return it->second;
    // Changes not yet notified: the rows are built afresh and kept until then.
    auto rows = d->model().messagesOf(chatId, myAccountId(), d->outbox.queued(), d->outbox.failed());
    // Replaces the rows an earlier call returned for this chat, so iterators and row pointers from
    // that call go stale. The returned reference itself ends when _tellChanges() erases the entry.
    return cached.insert_or_assign(chatId, std::move(rows)).first->second;
}

// Built anew on each call, without a cache like that of messagesOf(); keep the result rather than
// calling this in a loop.
std::vector<ChatListRow> ZunoSession::chatsList() const {
    return d->model().chatsList(myAccountId(), d->outbox.queued(), d->outbox.failed());
}

std::optional<ChatListRow> ZunoSession::chatRow(qint64 chatId) const {
    return d->model().chatRow(chatId, myAccountId(), d->outbox.queued(), d->outbox.failed());
}

int ZunoSession::unreadCount(qint64 chatId) const { return d->model().unreadCount(chatId, myAccountId()); }
int ZunoSession::unreadOutsideMuted() const { return d->model().unreadOutsideMuted(myAccountId()); }
int ZunoSession::unreadInChatList() const { return d->model().unreadInChatList(myAccountId()); }
QStringList ZunoSession::typingNames(qint64 chatId) { return d->typing.typingNames(chatId); }
qint64 ZunoSession::missedSeenMs() const { return d->modelState.missedSeenMs(); }
const std::optional<QList<v1::Account>>& ZunoSession::cachedContacts() const { return d->contacts.cached(); }
qint64 ZunoSession::contactsVersion() const { return d->contacts.version(); }

const std::optional<v1::CallbackAnswered>& ZunoSession::callbackAnswer() const {
    return d->modelState.callbackAnswer();
}

quint64 ZunoSession::callbackAnswerCount() const { return d->modelState.callbackAnswerCount(); }

const std::vector<QString>& ZunoSession::expiredFileIds() const { return d->modelState.expiredFileIds(); }
// The zuno:: is needed: inside the class the plain name would find this method instead of the free
// function, which searches both the model and the local database.
LocalSearchResult ZunoSession::searchLocal(const QString& query) const { return zuno::searchLocal(d->model(), d->db(), query); }

// ---- local-only marks ------------------------------------------------------------------

void ZunoSession::toggleReplyKeyboard(qint64 chatId) { d->chatActions.toggleReplyKeyboard(chatId); }
void ZunoSession::hideChatLocally(qint64 chatId) { d->chatActions.hideChatLocally(chatId); }
void ZunoSession::unhideChatLocally(qint64 chatId) { d->chatActions.unhideChatLocally(chatId); }

// ---- the outbox --------------------------------------------------------------------------

QString ZunoSession::enqueueMessage(qint64 chatId, QString text, EnqueueOptions options) {
    // The id is returned at once, before the write has ended, so a caller can follow the message
    // through statusOf(). Nothing is passed for entities here; enqueueMessageDurable() takes them.
    auto [id, firstWrite] = d->outbox.enqueue(chatId, std::move(text), options.replyTo, options.kind,
                                              std::move(options.attachment), {});
    Q_UNUSED(firstWrite) // runs on by itself; a failed write moves the item to the failed list
    return id;
}

QCoro::Task<QString> ZunoSession::enqueueMessageDurable(qint64 chatId, QString text, std::vector<v1::Entity> entities,
                                                        std::optional<qint64> replyTo) {
    // With retainFailed false the item is not kept among the failed ones when its write fails; the
    // caller, who waits for the outcome, has to deal with it.
    auto [id, firstWrite] = d->outbox.enqueue(chatId, std::move(text), replyTo, v1::MESSAGE_KIND_TEXT, std::nullopt,
                                              std::move(entities), /*retainFailed=*/false);
    const QString clientMsgId = id;
    // The id is handed out only once the first write has finished. If that write ends in an
    // exception, it is thrown again here and the caller gets no id.
    co_await std::move(firstWrite);
    co_return clientMsgId;
}

void ZunoSession::resend(const QString& clientMsgId) { d->outbox.resend(clientMsgId); }

QCoro::Task<QList<QString>> ZunoSession::forwardToChats(QList<qint64> targets, qint64 sourceChatId, qint64 seq) {
    return d->forwarding.forwardToChats(std::move(targets), sourceChatId, seq);
}

std::vector<v1::Entity> ZunoSession::buildMentionEntities(qint64 chatId, const QString& text) const {
    const auto* members = d->model().cachedMembers(chatId);
    // Without a cached member list there is no one to match names against, so the result is empty
    // and the text goes without mentions.
    return members ? zuno::buildMentionEntities(*members, text) : std::vector<v1::Entity>{};
}
QCoro::Task<> ZunoSession::waitOutboxDrained() { return d->outbox.waitDrained(); }

// ---- read marks -------------------------------------------------------------------------

void ZunoSession::markChatOpen(std::optional<qint64> chatId) {
    // Read before the change, because marks decides whether to accept the new chat; comparing
    // afterwards shows whether it really switched.
    const auto before = d->marks.openChatId();
    d->marks.markChatOpen(chatId);
    // Drafts follow real switches only, closing included. Going from chat 5 to none opens the
    // drafts with no chat and loads no page; opening 5 while it is already open skips both steps.
    if (!d->isDisposed && d->marks.openChatId() != before)
        d->composerDrafts.current().open(chatId);
    if (chatId && !d->isDisposed && d->marks.openChatId() != before)
        d->loadOpenChatPage(*chatId);
    // Not tied to a switch: choosing the chat that is already open still closes its toast.
    if (chatId && !d->isDisposed)
        d->notifications.closeToast(*chatId);
}
void ZunoSession::markOpenChatRead() {
    d->marks.markOpenChatRead();
    // The open chat is read again after marking. Its toast stays while the app is off screen,
    // since the user has not seen the messages then.
    if (const auto open = d->marks.openChatId(); open && !d->isDisposed && d->marks.appOnScreen())
        d->notifications.closeToast(*open);
}
void ZunoSession::markChatRead(qint64 chatId) {
    d->marks.markChatRead(chatId);
    // The user named this chat, so its toast goes whether or not the app is on screen.
    if (!d->isDisposed)
        d->notifications.closeToast(chatId);
}
std::optional<qint64> ZunoSession::openChatId() const { return d->marks.openChatId(); }
void ZunoSession::setAppOnScreen(bool focused) { d->marks.setAppOnScreen(focused); }
void ZunoSession::setWakeMode(bool on) {
    // The flag and the notifications' headless state must stay equal, so change wake mode through
    // this method only.
    d->wakeMode = on;
    d->notifications.setHeadless(on);
}
bool ZunoSession::wakeMode() const { return d->wakeMode; }

// ---- permissions and chat facts --------------------------------------------------------

bool ZunoSession::canDeleteOthers(qint64 chatId) const {
    // The permission answers are worked out from the cached model alone, without asking the
    // server, so they can be no fresher than it is.
    return permissions::canDeleteOthers(d->model(), myAccountId(), chatId);
}

bool ZunoSession::canPublishIn(qint64 chatId) const {
    return permissions::canPublishIn(d->model(), myAccountId(), chatId);
}

bool ZunoSession::isDiscussionOfChannel(qint64 chatId) const {
    return permissions::isDiscussionOfChannel(d->model(), chatId);
}

// ---- actions ----------------------------------------------------------------------------

QCoro::Task<> ZunoSession::updateProfileEx(QString displayName) {
    return updateProfileEx(std::move(displayName), ProfileChange{});
}

QCoro::Task<> ZunoSession::toggleReaction(qint64 chatId, qint64 seq, QString emoji) {
    // The action methods are plain forwarders, not coroutines: the part's own task is returned, so
    // its result or exception reaches the caller unchanged.
    return d->messageActions.toggleReaction(chatId, seq, std::move(emoji));
}

QCoro::Task<> ZunoSession::deleteMessage(qint64 chatId, qint64 seq) {
    return d->messageActions.deleteMessage(chatId, seq);
}

QCoro::Task<> ZunoSession::pinMessage(qint64 chatId, qint64 seq) { return d->messageActions.pinMessage(chatId, seq); }
QCoro::Task<> ZunoSession::unpinMessage(qint64 chatId) { return d->messageActions.unpinMessage(chatId); }

QCoro::Task<> ZunoSession::reportMessage(qint64 chatId, qint64 seq, QString reason) {
    return d->messageActions.reportMessage(chatId, seq, std::move(reason));
}

QCoro::Task<> ZunoSession::sendCallbackQuery(qint64 chatId, qint64 seq, QString callbackData) {
    return d->messageActions.sendCallbackQuery(chatId, seq, std::move(callbackData));
}

QCoro::Task<> ZunoSession::editMessage(qint64 chatId, qint64 seq, QString text, std::vector<v1::Entity> entities) {
    return d->messageActions.editMessage(chatId, seq, std::move(text), std::move(entities));
}

QCoro::Task<> ZunoSession::setChatAutoDelete(qint64 chatId, quint32 seconds) {
    return d->chatActions.setChatAutoDelete(chatId, seconds);
}

QCoro::Task<qint64> ZunoSession::openChatByUsername(QString username) {
    return d->chatActions.openChatByUsername(std::move(username));
}

QCoro::Task<qint64> ZunoSession::favoritesChatId() { return d->chatActions.favoritesChatId(); }
void ZunoSession::notifyTyping(qint64 chatId) { d->typing.notifyTyping(chatId); }
QCoro::Task<> ZunoSession::loadMissingCallChat(qint64 chatId) { return d->chatActions.loadMissingCallChat(chatId); }
QCoro::Task<> ZunoSession::refreshCachedPostMeta(qint64 chatId) {
    return d->postMetaRefresh.refreshCachedPostMeta(chatId);
}

// ---- emoji sets ---------------------------------------------------------------------------

QCoro::Task<v1::EmojiSetList> ZunoSession::listEmojiSets(QString scope) {
    return d->emojiSets.listEmojiSets(std::move(scope));
}

QCoro::Task<v1::EmojiSetList> ZunoSession::listEmojiSetsForPanel() { return d->emojiSets.listEmojiSetsForPanel(); }

// A set is looked up by its install token here, while the calls that change a set take its numeric
// id; the two are not interchangeable.
QCoro::Task<v1::EmojiSet> ZunoSession::getEmojiSet(QString installToken) {
    return d->emojiSets.getEmojiSet(std::move(installToken));
}

QCoro::Task<v1::EmojiSet> ZunoSession::installEmojiSet(InstallEmojiSetOptions options) {
    return d->emojiSets.installEmojiSet(std::move(options));
}

QCoro::Task<> ZunoSession::uninstallEmojiSet(qint64 setId) { return d->emojiSets.uninstallEmojiSet(setId); }
QCoro::Task<v1::EmojiSet> ZunoSession::publishEmojiSet(qint64 setId) { return d->emojiSets.publishEmojiSet(setId); }

QCoro::Task<> ZunoSession::renameEmojiSet(qint64 setId, QString name) {
    return d->emojiSets.renameEmojiSet(setId, std::move(name));
}

QCoro::Task<v1::EmojiSet> ZunoSession::addEmoji(qint64 setId, QString fileId, QString name) {
    return d->emojiSets.addEmoji(setId, std::move(fileId), std::move(name));
}

QCoro::Task<> ZunoSession::deleteEmoji(qint64 setId, qint64 emojiId) { return d->emojiSets.deleteEmoji(setId, emojiId); }

QCoro::Task<v1::EmojiSet> ZunoSession::createEmojiSet(QString name) {
    return d->emojiSets.createEmojiSet(std::move(name));
}

// Answers directly instead of through a task, so it can be used while drawing; an empty optional
// means there is no such path for this file id.
std::optional<QString> ZunoSession::defaultEmojiAssetPath(const QString& fileId) {
    return d->emojiSets.defaultEmojiAssetPath(fileId);
}

} // namespace zuno
