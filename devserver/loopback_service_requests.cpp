// The loopback service's answer to each request kind it models.
#include "devserver/loopback_service.h"

#include "core/clock.h"

#include <algorithm>
#include <set>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;

namespace {

constexpr int kMaxHistoryPage = 100;

QDateTime now() { return core::Clock::I().now(); }

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

ServiceError unauthorized(const char* why) { return {v1::ERROR_CODE_UNAUTHORIZED, QString::fromUtf8(why)}; }

} // namespace

// ---- handshake and sign-in ----

v1::HelloAck LoopbackService::_hello(Client& client, const v1::Hello& hello) {
    // One accepted hello per client. greeted is set after the version check, so a client turned
    // away for its version may send another hello.
    if (client.greeted)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("hello уже был")};
    if (hello.protocol_version() != 1)
        throw ServiceError{v1::ERROR_CODE_PROTOCOL_UNSUPPORTED, QStringLiteral("версия протокола не поддерживается")};
    client.greeted = true;

    v1::HelloAck ack;
    ack.set_protocol_version(1);
    ack.set_server_version("loopback-1");
    for (const auto& server : _iceServers)
        *ack.add_ice_servers() = server;
    QList<QUrl> urls;
    // A set _advertised replaces the real endpoints altogether, even with an empty list. Priority
    // is the position in the list: three urls get 0, 1 and 2.
    if (_advertised) {
        urls = *_advertised;
    } else {
        for (const auto& endpoint : _endpoints)
            urls.push_back(endpoint->wsUrl());
    }
    for (qsizetype i = 0; i < urls.size(); ++i) {
        auto* endpoint = ack.add_endpoints();
        endpoint->set_url(urls[i].toString().toStdString());
        endpoint->set_priority(quint32(i));
    }
    ack.set_server_epoch(_epoch.toStdString());
    ack.set_can_refresh_call_ice(_canRefreshCallIce);
    ack.set_conference_admission(_conferenceAdmission);

    bool granted = false;
    if (hello.has_session_resume() && !hello.session_resume().empty() && _resumePolicy != ResumePolicy::refuse) {
        // A resume is valid while the session is not revoked, its account exists and is not
        // banned, the token dates from the current _epoch and its expiry lies ahead; at the exact
        // expiry time it is refused. A failed check raises no error: the hello still succeeds,
        // with resume_granted false.
        auto* session = _accounts.sessionByResumeToken(text(hello.session_resume()));
        const auto* record = session ? _accounts.find(session->accountId) : nullptr;
        const bool valid = session && record && !session->revoked && !record->account.banned()
                           && session->resumeEpoch == _epoch && now() < session->resumeExpiresAt;
        // grantAlways skips the account, epoch and expiry checks, but an unknown or revoked
        // session is still not bound to the client. The ack then says granted although this call
        // set no account.
        if (valid || (_resumePolicy == ResumePolicy::grantAlways && session && !session->revoked)) {
            client.accountId = session->accountId;
            client.sessionId = session->sessionId;
            session->lastUsedAt = now();
        }
        granted = valid || _resumePolicy == ResumePolicy::grantAlways;
    }
    ack.set_resume_granted(granted);
    return ack;
}

v1::AuthResult LoopbackService::_register(Client& client, const v1::RegisterRequest& request) {
    NewAccount spec;
    spec.email = text(request.email());
    spec.password = text(request.password());
    spec.username = text(request.username());
    spec.displayName = text(request.display_name());
    const qint64 id = _accounts.create(spec);
    return _signedIn(client, _accounts.openSession(id, request.device_info()));
}

v1::AuthResult LoopbackService::_login(Client& client, const v1::LoginRequest& request) {
    const QString email = text(request.email()).trimmed();
    const QString nickname = text(request.nickname()).trimmed();
    // Exactly one of the two must be given: with both filled this compares false with false, with
    // neither true with true. Blanks alone count as empty after the trim.
    if (email.isEmpty() == nickname.isEmpty())
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нужен email или username")};
    auto* record = email.isEmpty() ? _accounts.findByUsername(nickname) : _accounts.findByEmail(email);
    // One answer for an unknown name and a wrong password, so neither can be probed.
    if (!record || !_accounts.passwordMatches(*record, text(request.password())))
        throw unauthorized("неверный логин или пароль");
    // Checked after the password, so only a caller who knows it learns of the ban.
    if (record->account.banned())
        throw ServiceError{v1::ERROR_CODE_ACCOUNT_BANNED, QStringLiteral("аккаунт заблокирован")};
    return _signedIn(client, _accounts.openSession(record->account.id(), request.device_info()));
}

v1::AuthResult LoopbackService::_tokenAuth(Client& client, const v1::TokenAuthRequest& request) {
    if (auto impostor = _impostorAnswer(Envelope::kTokenAuth))
        return *impostor;
    const auto claims = _accounts.verifyAccessToken(text(request.access_token()));
    if (!claims)
        throw unauthorized("токен недействителен");
    // Compared in whole seconds: with exp 1000 the token works at 999 and is refused at 1000.
    if (now().toSecsSinceEpoch() >= claims->exp)
        throw unauthorized("токен истёк");
    // Looking up the session lets a revocation shut out access tokens that have not expired yet.
    // The session must also belong to the account named in the claims.
    auto* session = _accounts.session(claims->sessionId);
    const auto* record = _accounts.find(claims->accountId);
    if (!session || session->revoked || session->accountId != claims->accountId || !record)
        throw unauthorized("сеанс завершён");
    if (record->account.banned())
        throw ServiceError{v1::ERROR_CODE_ACCOUNT_BANNED, QStringLiteral("аккаунт заблокирован")};
    client.accountId = record->account.id();
    client.sessionId = session->sessionId;
    session->lastUsedAt = now();

    // The token stays the client's; only the account and the session come back.
    v1::AuthResult result;
    *result.mutable_account() = record->account;
    result.set_session_id(session->sessionId.toStdString());
    result.mutable_access_expires_at()->set_seconds(claims->exp);
    return result;
}

v1::AuthResult LoopbackService::_tokenRefresh(Client& client, const v1::TokenRefreshRequest& request) {
    if (auto impostor = _impostorAnswer(Envelope::kTokenRefresh))
        return *impostor;
    auto* session = _accounts.sessionByRefreshToken(text(request.refresh_token()));
    if (!session || session->revoked || now() >= session->refreshExpiresAt)
        throw unauthorized("refresh-токен недействителен");
    const auto* record = _accounts.find(session->accountId);
    if (!record)
        throw unauthorized("сеанс завершён");
    if (record->account.banned())
        throw ServiceError{v1::ERROR_CODE_ACCOUNT_BANNED, QStringLiteral("аккаунт заблокирован")};
    // Unlike _tokenAuth, which hands out no tokens, this returns a full new set. The session stays
    // the same one, so its id does not change.
    return _signedIn(client, *session);
}

// Shared end of _register, _login and _tokenRefresh: issues the tokens under the current _epoch
// and binds the client to the session. The account must exist, since the result of find is used
// without a check; the callers have just created or found it.
v1::AuthResult LoopbackService::_signedIn(Client& client, LoopbackAccounts::SignIn& session) {
    const auto tokens = _accounts.issue(session, _epoch);
    client.accountId = session.accountId;
    client.sessionId = session.sessionId;
    v1::AuthResult result;
    *result.mutable_account() = _accounts.find(session.accountId)->account;
    result.set_access_token(tokens.accessToken.toStdString());
    result.set_refresh_token(tokens.refreshToken.toStdString());
    setTimestamp(result.mutable_access_expires_at(), tokens.accessExpiresAt);
    result.set_resume_token(tokens.resumeToken.toStdString());
    result.set_session_id(session.sessionId.toStdString());
    return result;
}

// _impostors maps a request kind to an account id, and nullopt means the regular answer applies.
// Both callers ask before they look at the token, so even a bad token gets the impostor's answer.
// The client is not passed in and stays unbound.
std::optional<v1::AuthResult> LoopbackService::_impostorAnswer(Envelope::BodyCase request) {
    auto it = _impostors.find(request);
    if (it == _impostors.end())
        return std::nullopt;
    const auto* record = _accounts.find(it->second);
    if (!record)
        return std::nullopt;
    // Tokens of a sign-in that does not exist: the client must not get anywhere with them.
    LoopbackAccounts::SignIn ghost;
    ghost.sessionId = QStringLiteral("sess-impostor");
    ghost.accountId = record->account.id();
    v1::AuthResult result;
    *result.mutable_account() = record->account;
    // The token has the usual lifetime but names a session that was never opened, so it fails at
    // the session lookup in _tokenAuth. access_expires_at is left unset.
    result.set_access_token(_accounts.accessToken(ghost, now().addSecs(_accounts.accessLifetimeSecs)).toStdString());
    result.set_refresh_token("impostor-refresh");
    result.set_resume_token("impostor-resume");
    result.set_session_id(ghost.sessionId.toStdString());
    return result;
}

// ---- sessions ----

v1::ListSessionsResult LoopbackService::_listSessions(Client& client, const v1::ListSessionsRequest& request) {
    const QString current = text(request.current_session_id());
    v1::ListSessionsResult result;
    for (const auto* session : _accounts.sessionsOf(client.accountId)) {
        if (session->revoked)
            continue;
        auto* info = result.add_sessions();
        info->set_session_id(session->sessionId.toStdString());
        // The mark follows the id sent in the request, not client.sessionId; if that id matches
        // nothing, no session is marked.
        info->set_current(session->sessionId == current);
        info->set_device_type(session->device.device_type());
        info->set_device_model(session->device.device_model());
        info->set_os_version(session->device.os_version());
        info->set_client_version(session->device.client_version());
        setTimestamp(info->mutable_created_at(), session->createdAt);
        setTimestamp(info->mutable_last_used_at(), session->lastUsedAt);
        setTimestamp(info->mutable_expires_at(), session->refreshExpiresAt);
    }
    return result;
}

void LoopbackService::_revokeSession(Client& client, const QString& sessionId) {
    const auto* session = _accounts.session(sessionId);
    // An unknown id, a revoked session and another account's session get the same answer, so a
    // caller cannot find out that a foreign id exists. Revoking the same session again is
    // therefore an error.
    if (!session || session->revoked || session->accountId != client.accountId)
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("сеанс не найден")};
    revokeSession(sessionId);
}

void LoopbackService::_revokeOtherSessions(Client& client, const QString& keepSessionId) {
    const qint64 accountId = client.accountId;
    for (const QString& id : activeSessions(accountId))
        if (id != keepSessionId)
            revokeSession(id);
}

// ---- messages ----

LoopbackChats::ChatRecord& LoopbackService::_memberChat(const Client& client, qint64 chatId) {
    // Gate for handlers that get a chat id from the request: a missing chat and a chat the caller
    // is not in give different errors. The reference is to the stored record, so changes made
    // through it change the service's state.
    auto* chat = _chats.find(chatId);
    if (!chat)
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("чат не найден")};
    if (!chat->isMember(client.accountId))
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет доступа к чату")};
    return *chat;
}

v1::MessageAccepted LoopbackService::_sendMessage(Client& client, const v1::SendMessageRequest& request) {
    auto& chat = _memberChat(client, request.chat_id());
    const QString clientMsgId = text(request.client_msg_id());

    v1::MessageAccepted accepted;
    accepted.set_client_msg_id(request.client_msg_id());
    // A resend is recognised by sender and client_msg_id together. The lookup stands before the
    // rights and content checks, so a retry gets its first answer even if the sender has since
    // lost the right to post, and a different text under a used id is not stored. Without an id,
    // each accepted send stores a new message.
    if (!clientMsgId.isEmpty()) {
        if (const auto earlier = _chats.sentWith(client.accountId, clientMsgId)) {
            // A resend of the same message: the first answer again, nothing new.
            if (earlier->first != chat.chat.id())
                throw ServiceError{v1::ERROR_CODE_CONFLICT, QStringLiteral("clientMsgId уже использован")};
            const v1::Message& first = *chat.message(earlier->second);
            accepted.set_chat_id(first.chat_id());
            accepted.set_seq(first.seq());
            *accepted.mutable_created_at() = first.created_at();
            return accepted;
        }
    }
    // In a channel any one of the bits 1, 2 and 128 is enough: rights 130 & 131 leaves 130 and
    // passes, rights 4 leaves 0 and is refused. In other chat types the bits are not looked at.
    const quint64 rights = chat.members.at(client.accountId).rights();
    if (chat.chat.type() == v1::CHAT_TYPE_CHANNEL && (rights & (1u | 2u | 128u)) == 0)
        throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("публиковать в канале могут только редакторы")};
    if (request.text().empty() && !request.has_attachment())
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пустое сообщение")};
    // A reply_to_seq of 0 counts as no reply; any other value must name a message in this chat.
    if (request.has_reply_to_seq() && request.reply_to_seq() != 0 && !chat.message(request.reply_to_seq()))
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("сообщение для ответа не найдено")};

    v1::Message message;
    message.set_sender_id(client.accountId);
    message.set_client_msg_id(request.client_msg_id());
    message.set_kind(request.kind() == v1::MESSAGE_KIND_UNSPECIFIED ? v1::MESSAGE_KIND_TEXT : request.kind());
    message.set_text(request.text());
    *message.mutable_entities() = request.entities();
    message.set_reply_to_seq(request.reply_to_seq());
    if (request.has_attachment())
        *message.mutable_attachment() = request.attachment();
    // The message built above has no chat id, seq or time. The answer takes them from the stored
    // one, as the resend branch does.
    const v1::Message& stored = _store(chat, std::move(message));
    accepted.set_chat_id(stored.chat_id());
    accepted.set_seq(stored.seq());
    *accepted.mutable_created_at() = stored.created_at();
    return accepted;
}

v1::MessagePage LoopbackService::_getMessages(Client& client, const v1::GetMessagesRequest& request) {
    const auto& chat = _memberChat(client, request.chat_id());
    if (request.has_thread_seq())
        throw ServiceError{v1::ERROR_CODE_NOT_IMPLEMENTED, QStringLiteral("обсуждения не поддерживаются")};
    v1::MessagePage page;
    page.set_last_seq(chat.chat.last_seq());
    // Explicit seqs come back in the order asked, with unknown ones silently left out. The limit
    // and its cap do not apply here.
    if (request.seqs_size() > 0) {
        for (qint64 seq : request.seqs())
            if (const auto* message = chat.message(seq))
                *page.add_messages() = *message;
        return page;
    }
    // Each branch turns the limit into an inclusive range. With last_seq 250 and limit 50,
    // before_seq 101 gives 51 to 100, after_seq 100 gives 101 to 150, and neither gives 201 to
    // 250. before_seq wins if both are set.
    const int limit = std::clamp(request.limit(), 0, kMaxHistoryPage);
    const qint64 last = chat.chat.last_seq();
    qint64 from = 1;
    qint64 to = last;
    if (request.has_before_seq()) {
        to = std::min<qint64>(last, request.before_seq() - 1);
        from = std::max<qint64>(1, to - limit + 1);
    } else if (request.has_after_seq()) {
        from = std::max<qint64>(1, request.after_seq() + 1);
        to = std::min<qint64>(last, from + limit - 1);
    } else {
        from = std::max<qint64>(1, last - limit + 1);
    }
    // Pages run from oldest to newest in all three cases. The result of message is used unchecked,
    // which relies on the seqs 1 to last_seq having no gaps. before_seq 1 makes to 0, so the page
    // is empty.
    for (qint64 seq = from; seq <= to && limit > 0; ++seq)
        *page.add_messages() = *chat.message(seq);
    return page;
}

// ---- sync and read states ----

v1::UpdateBatch LoopbackService::_sync(Client& client, const v1::SyncRequest& request) {
    const auto& log = _chats.updates(client.accountId);
    const qint64 head = qint64(log.size());
    // Ids are positions in the log (1, 2, …), so the page starts at the cursor.
    const qint64 after = std::clamp<qint64>(request.last_update_id(), 0, head);
    // With 250 entries and a page size of 100, cursor 0 sends ids 1 to 100 and has_more true;
    // cursor 200 sends 201 to 250 and has_more false.
    const qint64 end = std::min(head, after + _syncPageSize);
    v1::UpdateBatch batch;
    for (qint64 i = after; i < end; ++i)
        *batch.add_updates() = log[size_t(i)];
    // An empty page names the head of the log, also when the client's cursor is past it.
    batch.set_next_cursor(end > after ? end : head);
    batch.set_has_more(end < head);

    // Presence covers the other members of the account's chats and goes out with each page. The
    // set keeps a person met in several chats to one entry.
    std::set<qint64> visible;
    for (const auto* chat : _chats.chatsOf(client.accountId))
        for (qint64 id : chat->memberIds())
            if (id != client.accountId)
                visible.insert(id);
    for (qint64 id : visible) {
        auto* presence = batch.add_presence();
        presence->set_account_id(id);
        presence->set_online(_online(id));
    }
    return batch;
}

v1::UpdateReadStateAck LoopbackService::_updateReadState(Client& client, const v1::UpdateReadStateRequest& request) {
    auto& chat = _memberChat(client, request.chat_id());
    // Members are told only if raiseReadState reports a change. The list is not filtered, so the
    // reader gets the update too.
    if (_chats.raiseReadState(chat, client.accountId, request.delivered_seq(), request.read_seq())) {
        v1::Update update;
        update.set_kind(v1::UPDATE_KIND_READ_STATE);
        update.set_chat_id(chat.chat.id());
        *update.mutable_read_state() = chat.readStates.at(client.accountId);
        for (qint64 member : chat.memberIds())
            _logAndPush(member, update);
    }
    // The ack gives the stored state, not the numbers from the request; a missing entry reads as
    // 0.
    v1::UpdateReadStateAck ack;
    const auto it = chat.readStates.find(client.accountId);
    ack.set_delivered_seq(it == chat.readStates.end() ? 0 : it->second.delivered_seq());
    ack.set_read_seq(it == chat.readStates.end() ? 0 : it->second.read_seq());
    return ack;
}

// ---- chats ----

v1::ChatList LoopbackService::_listChats(Client& client) {
    v1::ChatList list;
    for (const auto* chat : _chats.chatsOf(client.accountId)) {
        const v1::Update added = _chatAdded(*chat, client.accountId);
        auto* item = list.add_items();
        *item->mutable_chat() = added.chat();
        if (added.has_counterparty())
            *item->mutable_counterparty() = added.counterparty();
    }
    return list;
}

v1::PrivateChatInfo LoopbackService::_openPrivateChat(Client& client, const v1::GetOrCreatePrivateChatRequest& request) {
    auto* peer = _accounts.findByUsername(text(request.peer_username()));
    // A banned peer gets the same answer as an unknown name, even if a chat with them already
    // exists.
    if (!peer || peer->account.banned())
        throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")};
    const qint64 peerId = peer->account.id();
    // Has to come before the lookup, because privateChat with the same id twice is how _favorites
    // looks for its chat.
    if (peerId == client.accountId)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нельзя открыть чат с собой")};
    v1::PrivateChatInfo info;
    auto* chat = _chats.privateChat(client.accountId, peerId);
    info.set_created(chat == nullptr);
    if (!chat)
        chat = &_createChat(v1::CHAT_TYPE_PRIVATE, {client.accountId, peerId}, {});
    *info.mutable_chat() = chat->chat;
    *info.mutable_peer() = peer->account;
    return info;
}

// Looks for a private chat of the account with itself and creates one, with the account as its
// single member, only if there is none. Repeated calls thus return the same id.
qint64 LoopbackService::_favorites(Client& client) {
    if (auto* chat = _chats.privateChat(client.accountId, client.accountId))
        return chat->chat.id();
    return _createChat(v1::CHAT_TYPE_FAVORITES, {client.accountId}, {}).chat.id();
}

} // namespace testsupport
