#pragma once

// The decisions of the call menu and its sheets, taken from what the engine
// shows at the moment: which rows can be used (and why not), who may be
// removed, how a participant is labelled and how packet reception reads.

#include "calls/call_peer.h"
#include "calls/call_service.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zuno::call_menu {

// The seat limit of a call.
inline constexpr int seats = 8;

struct Facts {
    CallPhase phase = CallPhase::idle;
    std::optional<qint64> callId;
    std::optional<qint64> chatId;
    bool isGroup = false;
    bool isCaller = false;
    QMap<qint64, int> memberStates;
    std::optional<qint64> myId;
    bool mediaBusy = false;
    bool conferenceAdmission = false; // the server's hello announced it
};
Facts factsOf(const CallService& calls, std::optional<qint64> myId, bool conferenceAdmission);

enum class Row { invite, audioOutput, quality, createLink, revokeLink, remove };
inline constexpr Row rows[] = {Row::invite, Row::audioOutput, Row::quality, Row::createLink, Row::revokeLink, Row::remove};

// Why `row` of a menu opened on `menuCall` cannot be used now; none when it can.
std::optional<QString> reasonFor(Row row, const Facts& facts, std::optional<qint64> menuCall);

// Whether the organizer may manage call `callId` now (the screen being shown aside).
bool canManage(const Facts& facts, qint64 callId);
// The others invited or joined, ascending.
QList<qint64> kickTargets(const QMap<qint64, int>& memberStates, std::optional<qint64> myId);
// Accounts invited or joined, the user included.
int seatsTaken(const QMap<qint64, int>& memberStates);

// "#id" for an unknown name ("?"), else "name (#id)".
QString participantLabel(qint64 accountId, const QString& name);
// The reason after "Could not invite: " for a refusal code.
QString inviteFailText(int code);

// [H:]MM:SS.
QString timerText(qint64 ms);
// The connection detail of one pair, line by line.
QString qosDetail(const CallPeerQos& qos, bool signalingOnline);

} // namespace zuno::call_menu
