/*
 * Runs an in-memory chat server whose endpoints share one state. Each endpoint passes the requests
 * it does not handle itself to _handle, which applies a scripted fault if there is one, dispatches
 * through the request table and turns exceptions into error replies. Pushes that a request queues
 * wait for a later turn of the event loop, so the reply goes first. The scripting methods change
 * the same state directly, with no request or reply involved, and those that send pushes flush
 * them before returning. Changes that may need saving are reported through stateTouched.
 */
#include "devserver/loopback_service.h"

#include "core/clock.h"
#include "devserver/loopback_modules.h"
#include "devserver/loopback_state_json.h"

#include "core/clock.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <stdexcept>

namespace testsupport {

Q_LOGGING_CATEGORY(lcService, "zuno.devserver.service")

namespace v1 = zuno::v1;
using v1::Envelope;

// The count becomes a list of zero ports, and port 0 means any free one: 2 gives {0, 0}, while 0
// or a negative count still gives one endpoint.
LoopbackService::LoopbackService(int endpoints, QObject* parent)
    : LoopbackService(QList<quint16>(qMax(1, endpoints), quint16(0)), parent) {}

LoopbackService::LoopbackService(const QList<quint16>& ports, QObject* parent) : QObject(parent) {
    // The whole table is filled before the first endpoint is added, so no request can arrive while
    // some kinds are still without an answer.
    addHandshakeRequests(_requests, _state);
    addAccountRequests(_requests, _state);
    addChatRequests(_requests, _state);
    addMessageRequests(_requests, _state);
    addPinAndTypingRequests(_requests, _state);
    addCallRequests(_requests, _state);
    addConferenceRequests(_requests, _state);
    addAutoDeleteRequests(_requests, _state);
    addEmojiSetRequests(_requests, _state);
    addReportRequests(_requests, _state);
    addMemberRequests(_requests, _state);
    addPollRequests(_requests, _state);
    addTaskListRequests(_requests, _state);
    addMediaRequests(_requests, _state);
    addAudioRequests(_requests, _state);
    addMediaStoreRequests(_requests, _state);
    addCallHistoryRequests(_requests, _state);
    addNotifyRequests(_requests, _state);
    addContactRequests(_requests, _state);
    addProfileRequests(_requests, _state);
    addChannelRequests(_requests, _state);
    addChannelAdminRequests(_requests, _state);
    addCommunityRequests(_requests, _state);
    addInviteRequests(_requests, _state);
    addChatTabRequests(_requests, _state);
    addDraftRequests(_requests, _state);
    addBotRequests(_requests, _state);
    addOwnedBotRequests(_requests, _state);
    for (quint16 port : ports)
        addEndpoint(port);
}

LoopbackService::~LoopbackService() {
    // The servers go first, while the state their callbacks reach is still whole.
    for (auto& server : _endpoints) {
        // Destroying a server may close its connections. With the signal cut and the handler
        // removed, neither lambda from _attach can run with a reference to a server that is going
        // away.
        QObject::disconnect(server.get(), nullptr, this, nullptr);
        server->setFallbackHandler(nullptr);
    }
    // Cleared by hand because _faults and _flushQueued are declared after _endpoints and would
    // otherwise be destroyed before it, although _handle uses both.
    _endpoints.clear();
}

// The vector holds pointers, so a server keeps its address when the vector grows. The raw pointer
// in _state.endpoints and the references captured in _attach depend on that. The server gets no
// QObject parent, which leaves the unique_ptr as its only owner.
LoopbackServer& LoopbackService::addEndpoint(quint16 port) {
    _endpoints.push_back(std::make_unique<LoopbackServer>(nullptr, port));
    _state.endpoints.push_back(_endpoints.back().get());
    _attach(*_endpoints.back());
    return *_endpoints.back();
}

// Ties a server to the service in two ways: unhandled requests go to _handle, and a closed
// connection drops its client record. Clients are keyed by server and connection id together, so
// equal ids on two endpoints do not collide.
void LoopbackService::_attach(LoopbackServer& server) {
    server.setFallbackHandler([this, &server](const LoopbackServer::Request& request) {
        return _handle(server, request);
    });
    QObject::connect(&server, &LoopbackServer::connectionClosed, this, [this, &server](const QByteArray& id) {
        // Taken before the erase, since afterwards there would be nothing to compare with to see
        // whether the account's last connection has gone.
        const std::set<qint64> online = _state.onlineAccounts();
        _state.clients.erase({&server, id});
        _state.announcePresenceSince(online);
        _scheduleFlush();
    });
}

// ---- one request ----

Reply LoopbackService::_handle(LoopbackServer& server, const LoopbackServer::Request& request) {
    const Envelope::BodyCase kind = request.envelope.body_case();
    std::optional<Reply> faulty;
    bool applyFirst = false;
    std::optional<std::chrono::milliseconds> slowBy;
    if (auto it = _faults.find(kind); it != _faults.end()) {
        // What is needed is copied out of the fault here, because the entry may be erased a few
        // lines below. Either slowBy or faulty is set, not both.
        if (it->second.ownAnswerDelayed)
            slowBy = it->second.reply.delay;
        else
            faulty = it->second.reply;
        applyFirst = it->second.afterApplying;
        // With times = 2 the first request leaves 1, the second brings it to 0 and erases the
        // entry, and the third is answered normally. A negative count is not touched, so such a
        // fault stays until it is cleared.
        if (it->second.times > 0 && --it->second.times == 0)
            _faults.erase(it);
    }
    // A plain fault ends here: nothing is dispatched, the session's last use stays as it was and
    // stateTouched is not emitted.
    if (faulty && !applyFirst)
        return *faulty;

    // The picture from before the request, which announcePresenceSince compares with the state
    // after it.
    const std::set<qint64> online = _state.onlineAccounts();
    Reply reply;
    if (request.connection.isEmpty()) {
        // Long polling without a session: nothing to answer for.
        reply = Reply::error(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет сеанса"));
    } else {
        // The first request of a connection creates its record; later ones find the same record,
        // with whatever sign-in it has gained.
        LoopbackState::Client& client = _state.clients[{&server, request.connection}];
        client.server = &server;
        client.id = request.connection;
        // Any request of a signed-in connection is its device checking in.
        if (!client.sessionId.isEmpty())
            if (auto* session = _state.accounts.session(client.sessionId); session && !session->revoked)
                session->lastUsedAt = core::Clock::I().now();
        try {
            reply = Reply::with(_requests.dispatch(client, request.envelope));
        } catch (const std::exception& e) {
            // The exception's text goes to the log only; the client gets a general internal error.
            qCWarning(lcService) << "request failed inside the service:" << e.what();
            reply = Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("внутренняя ошибка"));
        } catch (const ServiceError& refusal) {
            reply = Reply::error(refusal.code, refusal.message);
            if (kind == Envelope::kHello && request.transport == LoopbackServer::Transport::longPoll) {
                reply.withSession({}); // a refused handshake opens no long-poll session
                // The client reference is dangling from here on, so nothing below may use it.
                _state.clients.erase({&server, request.connection});
            }
        }
    }
    _state.announcePresenceSince(online); // a sign-in, a sign-out or a revoked session
    _scheduleFlush();
    Q_EMIT stateTouched();
    // Only the reply is delayed. The flush was scheduled above and does not wait, so pushes caused
    // by a slowed request can arrive before its answer.
    if (slowBy)
        reply.delayed(*slowBy);
    // Reached with afterApplying: the request has changed the state and its pushes are scheduled,
    // but the client sees the scripted reply in place of the real one.
    if (faulty)
        return *faulty;
    return reply; // moved: a page of updates is not copied
}

void LoopbackService::_scheduleFlush() {
    // The flag merges requests: several handled before the event loop comes round share one flush.
    if (_state.hasQueuedPushes() && !_flushQueued) {
        // After the answer has gone out: the sender sees its reply before the echo.
        _flushQueued = true;
        // The service is the context object, so Qt drops a queued flush if the service is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] { _flushPushes(); }, Qt::QueuedConnection);
    }
}

void LoopbackService::_flushPushes() {
    // Reset before flushing, so that pushes queued during the flush can schedule another one.
    _flushQueued = false;
    _state.flushPushes();
}

// ---- faults ----

void LoopbackService::setFault(Envelope::BodyCase request, Fault fault) {
    // Zero times means no fault at all, so it removes an existing one. Anything else replaces the
    // earlier fault of that kind along with its remaining count.
    if (fault.times == 0)
        _faults.erase(request);
    else
        _faults[request] = std::move(fault);
}

// ---- accounts and tokens ----

qint64 LoopbackService::addAccount(const NewAccount& fields) {
    const qint64 id = _state.accounts.create(fields);
    Q_EMIT stateTouched();
    return id;
}

std::optional<v1::Account> LoopbackService::account(qint64 accountId) const {
    const auto* record = _state.accounts.find(accountId);
    if (!record)
        return std::nullopt;
    return record->account;
}

void LoopbackService::setBanned(qint64 accountId, bool banned) {
    // An unknown account is ignored, though stateTouched is still emitted.
    if (auto* record = _state.accounts.find(accountId))
        record->account.set_banned(banned);
    Q_EMIT stateTouched();
}

LoopbackService::SignInTokens LoopbackService::signIn(qint64 accountId) {
    if (!_state.accounts.find(accountId))
        throw std::invalid_argument("signIn: no such account");
    v1::DeviceInfo device;
    device.set_device_type("windows");
    auto& session = _state.accounts.openSession(accountId, device);
    // Tokens are issued under the current epoch, so call setServerEpoch first if they should
    // belong to a new one.
    const auto tokens = _state.accounts.issue(session, _state.epoch);
    Q_EMIT stateTouched();
    return {session.sessionId, tokens.accessToken, tokens.refreshToken, tokens.resumeToken};
}

void LoopbackService::revokeSession(const QString& sessionId) {
    _state.revokeSession(sessionId);
    Q_EMIT stateTouched();
}

QString LoopbackService::issueAccessToken(const QString& sessionId, const QDateTime& expiresAt) const {
    const auto* session = _state.accounts.session(sessionId);
    if (!session)
        throw std::invalid_argument("issueAccessToken: no such session");
    return _state.accounts.accessToken(*session, expiresAt);
}

// Holds one account per request kind; a second call for the same kind replaces the first.
void LoopbackService::answerTokenRequestAs(Envelope::BodyCase request, std::optional<qint64> accountId) {
    if (accountId)
        _state.impostors[request] = *accountId;
    else
        _state.impostors.erase(request);
}

// ---- chats and messages ----

qint64 LoopbackService::addChat(v1::ChatType type, const QList<qint64>& members, const QString& title) {
    // Every member is checked before anything is created, so an unknown id leaves no half-made
    // chat behind.
    for (qint64 id : members)
        if (!_state.accounts.find(id))
            throw std::invalid_argument("addChat: no such account");
    const qint64 id = _state.createChat(type, members, title).chat.id();
    // There is no reply for the pushes to wait behind, so they are flushed at once and have been
    // handled when the caller gets the id.
    _flushPushes();
    Q_EMIT stateTouched();
    return id;
}

bool LoopbackService::requestToJoin(qint64 chatId, qint64 accountId) {
    auto* chat = _state.chats.find(chatId);
    if (!chat || !_state.accounts.find(accountId))
        throw std::invalid_argument("requestToJoin: no such chat or account");
    return _state.requestToJoin(*chat, accountId);
}

void LoopbackService::addMember(qint64 chatId, qint64 accountId, quint64 rights) {
    auto* chat = _state.chats.find(chatId);
    if (!chat || !_state.accounts.find(accountId))
        throw std::invalid_argument("addMember: no such chat or account");
    _state.join(*chat, accountId, rights);
    _flushPushes();
    Q_EMIT stateTouched();
}

v1::Message LoopbackService::postMessage(qint64 chatId, qint64 senderId, const QString& text,
                                         const QString& clientMsgId) {
    auto* chat = _state.chats.find(chatId);
    if (!chat || !chat->isMember(senderId))
        throw std::invalid_argument("postMessage: no such chat, or the sender is no member");
    v1::Message message;
    message.set_sender_id(senderId);
    message.set_client_msg_id(clientMsgId.toStdString());
    message.set_kind(v1::MESSAGE_KIND_TEXT);
    message.set_text(text.toStdString());
    // Goes through _state.store and then flushes, unlike postHistoryOnly, which appends to the
    // chat alone.
    const v1::Message stored = _state.store(*chat, std::move(message));
    _flushPushes();
    Q_EMIT stateTouched();
    return stored;
}

v1::Message LoopbackService::postHistoryOnly(qint64 chatId, qint64 senderId, const QString& text) {
    auto* chat = _state.chats.find(chatId);
    if (!chat || !chat->isMember(senderId))
        throw std::invalid_argument("postHistoryOnly: no such chat, or the sender is no member");
    v1::Message message;
    message.set_sender_id(senderId);
    message.set_kind(v1::MESSAGE_KIND_TEXT);
    message.set_text(text.toStdString());
    // The time is set here from the application clock, so a manual clock decides the dates of
    // history messages too.
    setTimestamp(message.mutable_created_at(), core::Clock::I().now());
    const v1::Message stored = _state.chats.append(*chat, std::move(message));
    Q_EMIT stateTouched();
    return stored;
}

QList<v1::Message> LoopbackService::messages(qint64 chatId) const {
    QList<v1::Message> out;
    if (const auto* chat = _state.chats.find(chatId))
        for (const auto& message : chat->messages)
            out.push_back(message);
    return out;
}

void LoopbackService::editChat(qint64 chatId, const std::function<void(v1::Chat&)>& edit) {
    auto* chat = _state.chats.find(chatId);
    if (!chat)
        throw std::invalid_argument("editChat: no such chat");
    edit(chat->chat);
    // The callback may change or replace the whole chat; the id is put back because the chat is
    // still looked up under chatId.
    chat->chat.set_id(chatId);
    Q_EMIT stateTouched();
}

void LoopbackService::announceChat(qint64 chatId) {
    const auto* chat = _state.chats.find(chatId);
    if (!chat)
        throw std::invalid_argument("announceChat: no such chat");
    _state.chatChanged(*chat);
    _flushPushes();
    Q_EMIT stateTouched();
}

void LoopbackService::setActiveConference(qint64 chatId, std::optional<v1::ConferencePreview> preview) {
    if (!_state.chats.find(chatId))
        throw std::invalid_argument("setActiveConference: no such chat");
    // A preview starts a scripted call. Without one, the running call is marked as ended, and if
    // none is running nothing happens.
    if (preview)
        _state.calls.script(chatId, *preview);
    else if (RelayedCall* running = _state.calls.runningIn(chatId))
        running->state = relayedcall::ended; // a script's call ends unheard
}

void LoopbackService::editMessage(qint64 chatId, qint64 seq, const std::function<void(v1::Message&)>& edit) {
    auto* chat = _state.chats.find(chatId);
    // Sequence numbers start at 1 and the list at 0: with three messages, seq 1 to 3 are accepted
    // and seq 3 edits index 2. Zero, negative and larger values throw.
    if (!chat || seq < 1 || seq > qint64(chat->messages.size()))
        throw std::invalid_argument("editMessage: no such chat or message");
    v1::Message& message = chat->messages.edit(size_t(seq - 1));
    edit(message);
    // Chat and seq are restored after the callback, since the message's place in the list is
    // worked out from its seq.
    message.set_chat_id(chatId);
    message.set_seq(seq);
    Q_EMIT stateTouched();
}

void LoopbackService::setOwnerOffer(qint64 chatId, std::optional<v1::OwnerTransferOffer> offer) {
    if (!_state.chats.find(chatId))
        throw std::invalid_argument("setOwnerOffer: no such chat");
    if (offer) {
        // The offer's own chat id is overwritten, so it cannot disagree with the key it is stored
        // under.
        offer->set_chat_id(chatId);
        _state.ownerOffers[chatId] = *offer;
    } else {
        _state.ownerOffers.erase(chatId);
    }
}

// Goes through the whole chat without stopping at the first match, so a message stored twice shows
// as 2. An unknown chat gives 0.
int LoopbackService::countByClientMsgId(qint64 chatId, const QString& clientMsgId) const {
    int n = 0;
    const std::string wanted = clientMsgId.toStdString();
    if (const auto* chat = _state.chats.find(chatId))
        for (const auto& message : chat->messages)
            if (message.client_msg_id() == wanted)
                ++n;
    return n;
}

// Empty both for an unknown chat and for an account with no read state in it; callers cannot tell
// the two apart.
std::optional<v1::ReadState> LoopbackService::readState(qint64 chatId, qint64 accountId) const {
    const auto* chat = _state.chats.find(chatId);
    if (!chat)
        return std::nullopt;
    auto it = chat->readStates.find(accountId);
    if (it == chat->readStates.end())
        return std::nullopt;
    return it->second;
}

// ---- emoji sets ----

qint64 LoopbackService::addEmojiSet(qint64 ownerId, const QString& name, const QList<NewEmoji>& emoji, bool published) {
    // Checked before the set is created, so a bad owner leaves nothing behind.
    if (!_state.accounts.find(ownerId))
        throw std::invalid_argument("addEmojiSet: no such account");
    auto& set = _state.emojiSets.create(ownerId, name);
    for (const NewEmoji& item : emoji)
        _state.emojiSets.addItem(set, item.fileId, item.name);
    set.set_published(published);
    Q_EMIT stateTouched();
    return set.id();
}

std::optional<v1::EmojiSet> LoopbackService::emojiSet(qint64 setId) const {
    if (const auto* set = _state.emojiSets.find(setId))
        return *set;
    return std::nullopt;
}

QList<qint64> LoopbackService::installedEmojiSets(qint64 accountId) const {
    QList<qint64> out;
    for (const auto* set : _state.emojiSets.installedBy(accountId))
        out << set->id();
    return out;
}

// ---- the demo world and what outlives the process ----

DemoSeedResult LoopbackService::seedDemo() {
    // The qualified name is required: inside the class, plain seedDemo would find this member
    // instead of the free function. The same holds for seedLarge below.
    const DemoSeedResult result = testsupport::seedDemo(_state);
    _flushPushes();
    Q_EMIT stateTouched();
    return result;
}

LargeSeedResult LoopbackService::seedLarge(const LargeSeed& seed) {
    const LargeSeedResult result = testsupport::seedLarge(_state, seed);
    _flushPushes();
    Q_EMIT stateTouched();
    return result;
}

QByteArray LoopbackService::lastingState() const { return lastingStateToJson(_state); }

void LoopbackService::restoreLastingState(const QJsonObject& root) {
    // If loading throws, the signal is not emitted, so listeners are not told of a change that did
    // not happen.
    lastingStateFromJson(root, _state);
    Q_EMIT stateTouched();
}

void LoopbackService::restoreLastingState(QByteArray json) {
    lastingStateFromJson(std::move(json), _state);
    Q_EMIT stateTouched();
}

} // namespace testsupport
