/*
 * Answers the call engine's questions about the signed-in account and the chats from a session,
 * and sends its call requests over that session's connection. The base-class defaults come first:
 * three group requests refuse by throwing, while a group start falls back to the plain one. The
 * session host keeps no connection of its own. Each request looks up the current one, so a request
 * made after a reconnect uses the new connection, and one made with no connection fails with
 * NoConnectionError. Replies are reduced to what the engine takes, such as the call inside a start
 * reply.
 */
#include "calls/call_host.h"

#include "core/errors.h"
#include "core/no_connection_error.h"
#include "l10n/texts_calls.h"
#include "protocol/connection.h"
#include "session/session.h"
#include "store/diag_events.h"

namespace zuno {

QCoro::Task<v1::CallJoined> CallHost::callJoin(qint64, QString) {
    throw StateError(L::conferenceUnavailable());
    // Never reached, but it makes the function a coroutine: the error is kept in the task and
    // thrown where the caller awaits it, not out of the call itself. The two refusals below rely
    // on the same thing.
    co_return {};
}

QCoro::Task<v1::CallInvited> CallHost::callInvite(qint64, QList<qint64>) {
    throw StateError(L::conferenceUnavailable());
    co_return {};
}

// The participant list is dropped here: a list of two accounts and no list at all lead to the same
// callStart, with an empty SDP offer.
QCoro::Task<v1::Call> CallHost::callStartGroup(qint64 chatId, QString installationId,
                                               std::optional<QList<qint64>>) {
    co_return co_await callStart(chatId, QString(), std::move(installationId));
}

QCoro::Task<v1::CallJoined> CallHost::admitConference(qint64, QString, std::optional<QString>) {
    throw StateError(L::conferenceUnavailable());
    co_return {};
}

namespace {

// The call requests of the session's current connection.
class SessionCallHost final : public CallHost {
public:
    SessionCallHost(ZunoSession& session, std::function<QCoro::Task<QString>(qint64)> installationId)
        : _session(session), _installationId(std::move(installationId)) {}

    std::optional<qint64> myId() const override {
        const auto& account = _session.account();
        return account ? std::optional<qint64>(account->id()) : std::nullopt;
    }
    // Both must hold, because conn() throws on a missing connection whatever the state says.
    bool online() const override { return _session.state() == SessionState::online && _session.signalingConnection(); }
    // The connection's address is the key, so a missing connection gives 0.
    quintptr connectionKey() const override { return reinterpret_cast<quintptr>(_session.signalingConnection()); }
    std::optional<qint64> peerIdOf(qint64 chatId) const override {
        const v1::Account* peer = _session.peerOf(chatId);
        return peer ? std::optional<qint64>(peer->id()) : std::nullopt;
    }
    // Falls back in steps: an empty display name with username "anna" gives "anna", and a chat
    // with no known peer gives an ellipsis, so the caller has something to show.
    QString peerNameOf(qint64 chatId) const override {
        const v1::Account* peer = _session.peerOf(chatId);
        if (!peer)
            return QStringLiteral("…");
        const QString display = QString::fromStdString(peer->display_name());
        return display.isEmpty() ? QString::fromStdString(peer->username()) : display;
    }
    QString chatTitleOf(qint64 chatId) const override { return _session.chatTitle(chatId).value_or(QString()); }
    bool isGroupChat(qint64 chatId) const override { return _session.chatTypeOf(chatId) == v1::CHAT_TYPE_GROUP; }
    // Gives an empty string, not an error, when nobody is signed in or no source has been set.
    QCoro::Task<QString> installationId() override {
        const auto id = myId();
        if (!id || !_installationId)
            co_return QString();
        co_return co_await _installationId(*id);
    }

    // Replaces the source given to the constructor; later installationId() calls ask the new one.
    void setInstallationIdSource(std::function<QCoro::Task<QString>(qint64)> source) override {
        _installationId = std::move(source);
    }

    QCoro::Task<v1::Call> callStart(qint64 chatId, QString sdpOffer, QString installationId) override {
        const std::optional<QList<qint64>> everyone; // a one-to-one call names no participants
        const v1::CallStarted started =
            co_await conn().callStart(chatId, std::move(sdpOffer), std::move(installationId), everyone);
        co_return started.call();
    }
    QCoro::Task<> callAccept(qint64 callId, QString sdpAnswer, QString installationId) override {
        co_await conn().callAccept(callId, std::move(sdpAnswer), std::move(installationId));
    }
    QCoro::Task<> callEnd(qint64 callId, v1::CallEndReason reason) override { co_await conn().callEnd(callId, reason); }
    QCoro::Task<> callIce(qint64 callId, QString candidate, qint64 toId) override {
        co_await conn().callIce(callId, std::move(candidate), toId);
    }
    QCoro::Task<> callRenegotiate(qint64 callId, QString sdp, bool isAnswer, qint64 toId) override {
        co_await conn().callRenegotiate(callId, std::move(sdp), isAnswer, toId);
    }
    QCoro::Task<v1::CallStateSnapshot> callState(qint64 callId) override { co_return co_await conn().callState(callId); }
    // Keeps the server's order and grouping: one entry with two URLs stays one entry, with its
    // username and credential shared by both.
    QCoro::Task<QList<rtc::IceServer>> callIceServers() override {
        const QList<v1::IceServer> servers = co_await conn().callIceServers();
        QList<rtc::IceServer> out;
        for (const v1::IceServer& s : servers) {
            rtc::IceServer server;
            for (const auto& url : s.urls())
                server.urls.append(QString::fromStdString(url));
            server.username = QString::fromStdString(s.username());
            server.credential = QString::fromStdString(s.credential());
            out.append(server);
        }
        co_return out;
    }
    // The connection takes separate fields, so a field added to the request message goes out only
    // once it is passed on here too.
    QCoro::Task<> callMediaState(v1::CallMediaStateRequest r) override {
        co_await conn().callMediaState(r.call_id(), r.mic_on(), r.screen_on(), r.speaking(), r.video_on(),
                                       r.video_policy());
    }
    QCoro::Task<> diagEvent(QString event, QString reason, QString detail) override {
        ZunoConnection::DiagEvent e;
        e.event = event;
        e.reason = reason;
        e.detail = detail;
        e.count = 1;
        e.lastAt = QDateTime::currentDateTime();
        e.deviceModel = DiagEvents::deviceModel(); // the platform this runs on
        co_await conn().diagEvent(std::move(e));
    }

    QCoro::Task<v1::CallJoined> callJoin(qint64 callId, QString installationId) override {
        co_return co_await conn().callJoin(callId, std::move(installationId));
    }
    QCoro::Task<v1::CallInvited> callInvite(qint64 callId, QList<qint64> accounts) override {
        co_return co_await conn().callInvite(callId, std::move(accounts));
    }
    // Unlike the base version this passes the participants on; no list means everyone is rung. The
    // SDP offer is empty, as in the fallback.
    QCoro::Task<v1::Call> callStartGroup(qint64 chatId, QString installationId,
                                         std::optional<QList<qint64>> participants) override {
        const v1::CallStarted started =
            co_await conn().callStart(chatId, QString(), std::move(installationId), std::move(participants));
        co_return started.call();
    }
    // False without a connection and also while it has no hello acknowledgement, since the
    // server's answer is read from there.
    bool conferenceAdmission() const override {
        const ZunoConnection* c = _session.signalingConnection();
        return c && c->helloAck() && c->helloAck()->conference_admission();
    }
    QCoro::Task<v1::CallJoined> admitConference(qint64 callId, QString installationId,
                                                std::optional<QString> token) override {
        co_return co_await conn().admitConference(callId, std::move(installationId), std::move(token));
    }

private:
    // Use the reference at once and fetch it anew for the next request: the session may have
    // another connection after a co_await.
    ZunoConnection& conn() const {
        ZunoConnection* c = _session.signalingConnection();
        if (!c)
            throw NoConnectionError();
        return *c;
    }

    // Held by reference, so the session has to outlive this host.
    ZunoSession& _session;
    std::function<QCoro::Task<QString>(qint64)> _installationId;
};

} // namespace

// The host class is local to this file, so other code obtains one only through this function.
std::unique_ptr<CallHost> makeSessionCallHost(ZunoSession& session,
                                              std::function<QCoro::Task<QString>(qint64)> installationId) {
    return std::make_unique<SessionCallHost>(session, std::move(installationId));
}

} // namespace zuno
