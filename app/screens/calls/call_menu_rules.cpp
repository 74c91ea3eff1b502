/*
 * Decides from a Facts snapshot what the call menu allows, and formats the texts its sheets show.
 * factsOf reads the engine once; reasonFor and its helpers then work on that copy alone, so one
 * set of facts gives consistent answers for all rows. An empty optional means the row can be used,
 * otherwise it holds the text saying why not.
 */
#include "screens/calls/call_menu_rules.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_call_sheets.h"
#include "l10n/texts_calls.h"

#include <algorithm>

namespace zuno::call_menu {

namespace {

constexpr int invited = 1;
constexpr int joined = 2;

bool running(CallPhase phase) { return phase != CallPhase::idle && phase != CallPhase::ended; }

bool sameCallActive(const Facts& f, std::optional<qint64> menuCall) {
    // Checking menuCall itself matters, because two empty optionals compare equal and would pass
    // as the same call.
    return f.phase == CallPhase::active && menuCall && f.callId == menuCall;
}

// An account missing from the map reads as 0, which is not the joined state.
bool userJoined(const Facts& f) { return f.myId && f.memberStates.value(*f.myId) == joined; }

std::optional<QString> inviteReason(const Facts& f, std::optional<qint64> menuCall) {
    if (!sameCallActive(f, menuCall))
        return L::callNeedsConnection();
    if (f.isGroup) {
        if (!userJoined(f))
            return L::callJoinFirst();
        if (!f.chatId)
            return L::callMembersLoadFailed();
        // Invited members hold seats too: with 7 taken one more invitation is allowed, with 8 it
        // is refused. Calls that are not group calls skip this check.
        if (seatsTaken(f.memberStates) > seats - 1)
            return L::callAtCapacity();
    }
    return std::nullopt;
}

// The first failing check supplies the text, so the order decides what the user reads. By the time
// canManage runs, its other conditions have been met and only a missing conferenceAdmission can
// fail it; menuCall is also known to hold a value there.
std::optional<QString> managementReason(const Facts& f, std::optional<qint64> menuCall) {
    if (!f.isGroup)
        return L::callGroupOnly();
    if (!sameCallActive(f, menuCall))
        return L::callNeedsConnection();
    if (!f.isCaller)
        return L::callOrganizerOnly();
    if (!userJoined(f))
        return L::callJoinFirst();
    if (!canManage(f, *menuCall))
        return L::callServerUnsupported();
    return std::nullopt;
}

QString timeOr(const std::optional<qint64>& ms) { return ms ? timerText(*ms) : QStringLiteral("—"); }

} // namespace

Facts factsOf(const CallService& calls, std::optional<qint64> myId, bool conferenceAdmission) {
    // Values are matched to the fields of Facts by position. Keep both in the same order: swapping
    // two of the bools would still compile.
    return {calls.reads().phase(),
            calls.reads().callId(),
            calls.reads().chatId(),
            calls.reads().isGroup(),
            calls.reads().isCaller(),
            calls.reads().memberStates(),
            myId,
            calls.media().mediaBusy(),
            conferenceAdmission};
}

std::optional<QString> reasonFor(Row row, const Facts& f, std::optional<qint64> menuCall) {
    // A menu opened with no call id passes here while the running call has none either;
    // sameCallActive then still refuses inviting and managing.
    if (!running(f.phase) || f.callId != menuCall)
        return L::callManagementUnavailable();
    switch (row) {
    case Row::invite: return inviteReason(f, menuCall);
    case Row::audioOutput: return std::nullopt;
    case Row::quality: return f.mediaBusy ? std::optional(L::callQualityPending()) : std::nullopt;
    case Row::createLink:
    case Row::revokeLink: return managementReason(f, menuCall);
    case Row::remove:
        if (auto reason = managementReason(f, menuCall))
            return reason;
        // Being allowed to manage is not enough, someone else must be invited or joined.
        if (kickTargets(f.memberStates, f.myId).isEmpty())
            return L::callNoRemoveTargets();
        return std::nullopt;
    }
    return std::nullopt;
}

bool canManage(const Facts& f, qint64 callId) {
    return f.isGroup && f.phase == CallPhase::active && f.callId == callId && f.isCaller && userJoined(f) &&
           f.conferenceAdmission;
}

QList<qint64> kickTargets(const QMap<qint64, int>& memberStates, std::optional<qint64> myId) {
    QList<qint64> out;
    // With states 5:2, 7:1 and 9:3 and myId 5, only 7 is returned. When myId is empty the key
    // comparison excludes nobody.
    for (auto it = memberStates.cbegin(); it != memberStates.cend(); ++it)
        if ((it.value() == invited || it.value() == joined) && it.key() != myId)
            out.append(it.key());
    std::sort(out.begin(), out.end());
    return out;
}

int seatsTaken(const QMap<qint64, int>& memberStates) {
    return int(std::count_if(memberStates.cbegin(), memberStates.cend(),
                             [](int state) { return state == invited || state == joined; }));
}

QString participantLabel(qint64 accountId, const QString& name) {
    const QString id = u'#' + QString::number(accountId);
    return name == u"?" ? id : name + QStringLiteral(" (") + id + u')';
}

QString inviteFailText(int code) {
    switch (code) {
    case 3: return L::callErrForbidden();
    case 4: return L::callErrNoUser();
    case 5: return L::callErrBusy();
    // Codes without a case of their own get the retry text.
    default: return L::callErrRetry();
    }
}

QString timerText(qint64 ms) {
    // Negative times count as zero and part seconds are dropped, so 65999 reads 01:05. 3725000
    // gives 3725 seconds and reads 1:02:05; hours are not padded.
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return h > 0 ? QString::number(h) + u':' + mmss : mmss;
}

QString qosDetail(const CallPeerQos& q, bool signalingOnline) {
    QStringList lines;
    // The receive, metrics and route lines are present in every result, with a dash for a missing
    // count or route. The lines between them depend on their value being set, and the gaps line on
    // firstAt.
    lines << L::callQosReceive(q.received ? QString::number(*q.received) : QStringLiteral("—"), timeOr(q.firstAt));
    if (q.remoteAt)
        lines << L::callQosRemote(timerText(*q.remoteAt));
    if (q.firstAt)
        lines << L::callQosGaps(q.gaps, timerText(q.maxGap), q.resets);
    if (q.gapStart)
        lines << L::callQosGapSince(timerText(*q.gapStart));
    if (q.recoveredAt)
        lines << L::callQosRecovered(timerText(*q.recoveredAt));
    lines << L::callQosMetrics(q.lost ? QString::number(*q.lost) : QStringLiteral("—"), L::callQosMs(q.jitterMs),
                               L::callQosMs(q.rttMs));
    lines << L::callQosRoute(q.route.value_or(QStringLiteral("—")), signalingOnline);
    return lines.join(u'\n');
}

} // namespace zuno::call_menu
