#include "devserver/loopback_service.h"

#include "core/clock.h"

#include <QLoggingCategory>
#include <QTimer>

#include <stdexcept>

namespace testsupport {

Q_LOGGING_CATEGORY(lcService, "zuno.loopback.service")

namespace v1 = zuno::v1;
using v1::Envelope;

namespace {

QDateTime now() { return core::Clock::I().now(); }

// What a client may send before it has signed in.
bool allowedSignedOut(Envelope::BodyCase kind) {
    switch (kind) {
    case Envelope::kHello:
    case Envelope::kRegister:
    case Envelope::kLogin:
    case Envelope::kTokenAuth:
    case Envelope::kTokenRefresh:
    case Envelope::kHeartbeat: // keep-alive carries no account data
        return true;
    default:
        return false;
    }
}

} // namespace

LoopbackService::LoopbackService(int endpoints, QObject* parent) : QObject(parent) {
    v1::IceServer stun;
    stun.add_urls("stun:127.0.0.1:3478");
    _iceServers.push_back(stun);
    for (int i = 0; i < qMax(1, endpoints); ++i)
        addEndpoint();
}

LoopbackService::~LoopbackService() {
    // The servers go first, while the state their callbacks reach is still whole.
    for (auto& server : _endpoints) {
        QObject::disconnect(server.get(), nullptr, this, nullptr);
        server->setFallbackHandler(nullptr);
    }
    _endpoints.clear();
}

LoopbackServer& LoopbackService::addEndpoint(quint16 port) {
    _endpoints.push_back(std::make_unique<LoopbackServer>(nullptr, port));
    _attach(*_endpoints.back());
    return *_endpoints.back();
}

void LoopbackService::_attach(LoopbackServer& server) {
    server.setFallbackHandler([this, &server](const LoopbackServer::Request& request) {
        return _handle(server, request);
    });
    QObject::connect(&server, &LoopbackServer::connectionClosed, this,
                     [this, &server](const QByteArray& id) { _clients.erase({&server, id}); });
}

// ---- one request ----

Reply LoopbackService::_handle(LoopbackServer& server, const LoopbackServer::Request& request) {
    const Envelope::BodyCase kind = request.envelope.body_case();
    std::optional<Reply> faulty;
    bool applyFirst = false;
    if (auto it = _faults.find(kind); it != _faults.end()) {
        faulty = it->second.reply;
        applyFirst = it->second.afterApplying;
        if (it->second.times > 0 && --it->second.times == 0)
            _faults.erase(it);
    }
    if (faulty && !applyFirst)
        return *faulty;

    Reply reply;
    if (request.connection.isEmpty()) {
        // Long polling without a session: nothing to answer for.
        reply = Reply::error(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет сеанса"));
    } else {
        Client& client = _clients[{&server, request.connection}];
        client.server = &server;
        client.id = request.connection;
        try {
            reply = Reply::with(_dispatch(client, request.envelope));
        } catch (const std::exception& e) {
            qCWarning(lcService) << "request failed inside the service:" << e.what();
            reply = Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("внутренняя ошибка"));
        } catch (const ServiceError& refusal) {
            reply = Reply::error(refusal.code, refusal.message);
            if (kind == Envelope::kHello && request.transport == LoopbackServer::Transport::longPoll) {
                reply.withSession({}); // a refused handshake opens no long-poll session
                _clients.erase({&server, request.connection});
            }
        }
    }
    if (!_pushQueue.empty() && !_flushQueued) {
        // After the answer has gone out: the sender sees its reply before the echo.
        _flushQueued = true;
        QTimer::singleShot(0, this, [this] { _flushPushes(); });
    }
    return faulty ? *faulty : reply;
}

Envelope LoopbackService::_dispatch(Client& client, const Envelope& request) {
    const Envelope::BodyCase kind = request.body_case();
    if (kind != Envelope::kHello && !client.greeted)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("первым запросом должен быть hello")};
    if (!allowedSignedOut(kind) && client.accountId == 0)
        throw ServiceError{v1::ERROR_CODE_UNAUTHORIZED, QStringLiteral("требуется вход")};

    Envelope out;
    switch (kind) {
    case Envelope::kHello:
        *out.mutable_hello_ack() = _hello(client, request.hello());
        break;
    case Envelope::kRegister:
        *out.mutable_auth_result() = _register(client, request.register_());
        break;
    case Envelope::kLogin:
        *out.mutable_auth_result() = _login(client, request.login());
        break;
    case Envelope::kTokenAuth:
        *out.mutable_auth_result() = _tokenAuth(client, request.token_auth());
        break;
    case Envelope::kTokenRefresh:
        *out.mutable_auth_result() = _tokenRefresh(client, request.token_refresh());
        break;
    case Envelope::kHeartbeat:
        out.mutable_heartbeat_ack()->set_server_time_unix_ms(now().toMSecsSinceEpoch());
        break;
    case Envelope::kSendMessage:
        *out.mutable_message_accepted() = _sendMessage(client, request.send_message());
        break;
    case Envelope::kSync:
        *out.mutable_update_batch() = _sync(client, request.sync());
        break;
    case Envelope::kUpdateReadState:
        *out.mutable_update_read_state_ack() = _updateReadState(client, request.update_read_state());
        break;
    case Envelope::kGetMessages:
        *out.mutable_message_page() = _getMessages(client, request.get_messages());
        break;
    case Envelope::kListChats:
        *out.mutable_chat_list() = _listChats(client);
        break;
    case Envelope::kGetOrCreatePrivateChat:
        *out.mutable_private_chat_info() = _openPrivateChat(client, request.get_or_create_private_chat());
        break;
    case Envelope::kGetOrCreateFavorites:
        out.mutable_favorites_chat()->set_chat_id(_favorites(client));
        break;
    case Envelope::kListSessions:
        *out.mutable_list_sessions_result() = _listSessions(client, request.list_sessions());
        break;
    case Envelope::kRevokeSession:
        _revokeSession(client, QString::fromStdString(request.revoke_session().session_id()));
        out.mutable_ok();
        break;
    case Envelope::kRevokeOtherSessions:
        _revokeOtherSessions(client, QString::fromStdString(request.revoke_other_sessions().keep_session_id()));
        out.mutable_ok();
        break;
    case Envelope::kCallIceConfigRequest:
        for (const auto& server : _iceServers)
            *out.mutable_call_ice_config()->add_ice_servers() = server;
        out.mutable_call_ice_config();
        break;
    case Envelope::kDiagEvent:
    case Envelope::kCrashReport:
        out.mutable_ok(); // accepted; nothing here reads them
        break;
    default:
        throw ServiceError{v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("запрос не поддерживается")};
    }
    return out;
}

// ---- faults ----

void LoopbackService::setFault(Envelope::BodyCase request, Fault fault) {
    if (fault.times == 0)
        _faults.erase(request);
    else
        _faults[request] = std::move(fault);
}

// ---- accounts and tokens ----

qint64 LoopbackService::addAccount(const NewAccount& spec) { return _accounts.create(spec); }

std::optional<v1::Account> LoopbackService::account(qint64 accountId) const {
    const auto* record = _accounts.find(accountId);
    if (!record)
        return std::nullopt;
    return record->account;
}

void LoopbackService::setBanned(qint64 accountId, bool banned) {
    if (auto* record = _accounts.find(accountId))
        record->account.set_banned(banned);
}

LoopbackService::SignInTokens LoopbackService::signIn(qint64 accountId) {
    if (!_accounts.find(accountId))
        throw std::invalid_argument("signIn: no such account");
    v1::DeviceInfo device;
    device.set_device_type("windows");
    auto& session = _accounts.openSession(accountId, device);
    const auto tokens = _accounts.issue(session, _epoch);
    return {session.sessionId, tokens.accessToken, tokens.refreshToken, tokens.resumeToken};
}

QString LoopbackService::issueAccessToken(const QString& sessionId, const QDateTime& expiresAt) const {
    const auto* session = _accounts.session(sessionId);
    if (!session)
        throw std::invalid_argument("issueAccessToken: no such session");
    return _accounts.accessToken(*session, expiresAt);
}

void LoopbackService::revokeSession(const QString& sessionId) {
    auto* session = _accounts.session(sessionId);
    if (!session)
        return;
    session->revoked = true;
    for (auto& [key, client] : _clients)
        if (client.sessionId == sessionId) {
            client.accountId = 0;
            client.sessionId.clear();
        }
}

QStringList LoopbackService::activeSessions(qint64 accountId) const {
    QStringList out;
    for (const auto* session : _accounts.sessionsOf(accountId))
        if (!session->revoked)
            out.push_back(session->sessionId);
    return out;
}

void LoopbackService::answerTokenRequestAs(Envelope::BodyCase request, std::optional<qint64> accountId) {
    if (accountId)
        _impostors[request] = *accountId;
    else
        _impostors.erase(request);
}

int LoopbackService::signedInConnections(qint64 accountId) const {
    int n = 0;
    for (const auto& [key, client] : _clients)
        if (accountId != 0 && client.accountId == accountId)
            ++n;
    return n;
}

// ---- chats and messages ----

qint64 LoopbackService::addChat(v1::ChatType type, const QList<qint64>& members, const QString& title) {
    for (qint64 id : members)
        if (!_accounts.find(id))
            throw std::invalid_argument("addChat: no such account");
    const qint64 id = _createChat(type, members, title).chat.id();
    _flushPushes();
    return id;
}

void LoopbackService::addMember(qint64 chatId, qint64 accountId, quint64 rights) {
    auto* chat = _chats.find(chatId);
    if (!chat || !_accounts.find(accountId))
        throw std::invalid_argument("addMember: no such chat or account");
    _join(*chat, accountId, rights);
    _flushPushes();
}

v1::Message LoopbackService::postMessage(qint64 chatId, qint64 senderId, const QString& text,
                                         const QString& clientMsgId) {
    auto* chat = _chats.find(chatId);
    if (!chat || !chat->isMember(senderId))
        throw std::invalid_argument("postMessage: no such chat, or the sender is no member");
    v1::Message message;
    message.set_sender_id(senderId);
    message.set_client_msg_id(clientMsgId.toStdString());
    message.set_kind(v1::MESSAGE_KIND_TEXT);
    message.set_text(text.toStdString());
    const v1::Message stored = _store(*chat, std::move(message));
    _flushPushes();
    return stored;
}

QList<v1::Message> LoopbackService::messages(qint64 chatId) const {
    QList<v1::Message> out;
    if (const auto* chat = _chats.find(chatId))
        for (const auto& message : chat->messages)
            out.push_back(message);
    return out;
}

int LoopbackService::countByClientMsgId(qint64 chatId, const QString& clientMsgId) const {
    int n = 0;
    const std::string wanted = clientMsgId.toStdString();
    if (const auto* chat = _chats.find(chatId))
        for (const auto& message : chat->messages)
            if (message.client_msg_id() == wanted)
                ++n;
    return n;
}

std::optional<v1::ReadState> LoopbackService::readState(qint64 chatId, qint64 accountId) const {
    const auto* chat = _chats.find(chatId);
    if (!chat)
        return std::nullopt;
    auto it = chat->readStates.find(accountId);
    if (it == chat->readStates.end())
        return std::nullopt;
    return it->second;
}

// ---- state changes that others hear of ----

LoopbackChats::ChatRecord& LoopbackService::_createChat(v1::ChatType type, const QList<qint64>& members,
                                                        const QString& title) {
    const bool pairwise = type == v1::CHAT_TYPE_PRIVATE;
    if ((pairwise && (members.size() != 2 || members[0] == members[1]))
        || (type == v1::CHAT_TYPE_FAVORITES && members.size() != 1) || members.isEmpty())
        throw std::invalid_argument("a private chat has two members, favourites one, others at least one");
    auto& chat = _chats.create(type, title, now());
    const bool owned = type == v1::CHAT_TYPE_GROUP || type == v1::CHAT_TYPE_CHANNEL;
    // Everyone is in before anyone hears of it, so the first CHAT_ADDED already names the peer.
    for (qsizetype i = 0; i < members.size(); ++i)
        _chats.addMember(chat, members[i], owned && i == 0 ? 1u : 0u, now());
    for (qint64 id : members)
        _logAndPush(id, _chatAdded(chat, id));
    return chat;
}

void LoopbackService::_join(LoopbackChats::ChatRecord& chat, qint64 accountId, quint64 rights) {
    if (!_chats.addMember(chat, accountId, rights, now()))
        return;
    _logAndPush(accountId, _chatAdded(chat, accountId));
    for (qint64 other : chat.memberIds()) {
        if (other == accountId)
            continue;
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_MEMBER_ADDED);
        update.set_chat_id(chat.chat.id());
        *update.mutable_member() = chat.members.at(accountId);
        if (const auto* record = _accounts.find(accountId))
            *update.mutable_account() = record->account;
        _logAndPush(other, update);
    }
}

v1::Update LoopbackService::_chatAdded(const LoopbackChats::ChatRecord& chat, qint64 forAccount) const {
    v1::Update update;
    update.set_kind(v1::UPDATE_KIND_CHAT_ADDED);
    update.set_chat_id(chat.chat.id());
    *update.mutable_chat() = chat.chat;
    if (chat.chat.type() == v1::CHAT_TYPE_PRIVATE)
        for (qint64 other : chat.memberIds())
            if (other != forAccount)
                if (const auto* record = _accounts.find(other))
                    *update.mutable_counterparty() = record->account;
    return update;
}

const v1::Message& LoopbackService::_store(LoopbackChats::ChatRecord& chat, v1::Message message) {
    setTimestamp(message.mutable_created_at(), now());
    const v1::Message& stored = _chats.append(chat, std::move(message));
    for (qint64 member : chat.memberIds()) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_MESSAGE_NEW);
        update.set_chat_id(chat.chat.id());
        *update.mutable_message() = stored;
        _chats.log(member, std::move(update));
        // Members hear of a new message as newMessage; its log entry comes with the next sync.
        Envelope push;
        *push.mutable_new_message()->mutable_message() = stored;
        _queuePush(member, std::move(push));
    }
    return stored;
}

void LoopbackService::_logAndPush(qint64 accountId, v1::Update update) {
    Envelope push;
    *push.mutable_update_batch()->add_updates() = _chats.log(accountId, std::move(update));
    _queuePush(accountId, std::move(push));
}

void LoopbackService::_queuePush(qint64 accountId, Envelope push) { _pushQueue.emplace_back(accountId, std::move(push)); }

void LoopbackService::_flushPushes() {
    _flushQueued = false;
    const auto queue = std::exchange(_pushQueue, {});
    for (const auto& [accountId, push] : queue) {
        // Targets first: a socket that fails while sending leaves _clients at once.
        std::vector<std::pair<LoopbackServer*, QByteArray>> targets;
        for (const auto& [key, client] : _clients)
            if (client.accountId == accountId)
                targets.emplace_back(client.server, client.id);
        for (const auto& [server, id] : targets)
            server->pushTo(id, push);
    }
}

} // namespace testsupport
