#pragma once

#include "zuno/v1/call_links.pb.h"
#include "zuno/v1/chat.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace zuno {

class ConnectionProvider;
class ZunoConnection;
class ZunoSession;

// Requests a screen makes that patch nothing in the read model: the conference
// links of a running call, the user's bots, one person added from a picker.
// Each is one request on the online connection, else StateError "нет соединения".
class DirectRequests {
public:
    explicit DirectRequests(ConnectionProvider& connection) : _connection(connection) {}

    // A connection is adopted, online or not.
    bool hasConnection() const;
    // The current connection's handshake admits conferences (before it is online too).
    bool conferenceAdmission() const;
    // Tells connections apart: another value for every new connection, 0 without one.
    quint64 connectionSerial() const;

    QCoro::Task<std::optional<v1::ConferencePreview>> activeConference(qint64 chatId);
    QCoro::Task<v1::ConferencePreview> previewConferenceLink(QString token);
    QCoro::Task<v1::ConferenceLink> createConferenceLink(qint64 callId);
    QCoro::Task<> revokeConferenceLink(qint64 callId);
    QCoro::Task<> kickConferenceMember(qint64 callId, qint64 accountId);

    QCoro::Task<v1::MyBotsResult> myBots();
    QCoro::Task<v1::CreateBotResult> createBot(QString username, QString displayName);
    QCoro::Task<v1::RevokeBotTokenResult> revokeBotToken(qint64 botId);

    QCoro::Task<v1::MemberInfo> addMember(qint64 chatId, QString username);
    QCoro::Task<v1::MemberInfo> addChannelSubscriber(qint64 chatId, QString username);

private:
    ConnectionProvider& _connection;
    mutable QPointer<ZunoConnection> _seen;
    mutable quint64 _serial = 0;
};

// The session's part. Reached from here rather than from session.h, so that
// only the screens that make these requests read the protocol types they need.
DirectRequests& directRequests(ZunoSession& session);
const DirectRequests& directRequests(const ZunoSession& session);

} // namespace zuno
