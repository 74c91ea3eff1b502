/*
 * Lets the user pick one more person and rings them into the running call. A one-to-one call goes
 * straight to the person picker. A group call first loads the members and offers those not yet in
 * the call; the sheet closes with an account id, or with -1 for someone from outside, who is
 * picked separately and added to the group before being rung. The result is reported on the
 * screen, provided it still exists after the wait.
 */
#include "screens/calls/call_invite_sheet.h"

#include "calls/call_service.h"
#include "kit/sheets.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/texts_call_sheets.h"
#include "l10n/texts_calls.h"
#include "screens/calls/call_menu_rules.h"
#include "screens/calls/call_menu_sheet.h"
#include "session/chat_entry.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/people/person_picker.h"
#include "ui/settings_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace zuno {

namespace {

// What a row of the group sheet shows, plus the id that the sheet closes with.
struct Candidate {
    qint64 accountId = 0;
    QString name;
    QString username;
};

// An empty display name gives way to the username, so a row still has something to show.
QString nameOf(const QString& displayName, const QString& username) {
    return displayName.isEmpty() ? username : displayName;
}

QString accountName(const v1::Account& account) {
    return nameOf(QString::fromStdString(account.display_name()), QString::fromStdString(account.username()));
}

// States 1 and 2 count as being in the call; a member in another state can be offered again.
QSet<qint64> inCall(const CallService& calls) {
    QSet<qint64> out;
    const auto& states = calls.reads().memberStates();
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        if (it.value() == 1 || it.value() == 2)
            out.insert(it.key());
    return out;
}

// The first row's answer: a failure unless there is one and it is ok.
QString outcomeText(const QList<v1::CallInviteStatus>& invited, const QString& success) {
    // Each invitation sent from here names one account, so the first status is the whole answer.
    if (!invited.isEmpty() && invited.front().ok())
        return success;
    // An empty answer is worded as code 0.
    return L::callInviteFailed(call_menu::inviteFailText(invited.isEmpty() ? 0 : invited.front().code()));
}

QWidget* candidateRow(const Candidate& c, std::function<void()> onTap, QWidget* parent) {
    auto* row = new kit::TapRow(parent);
    row->setObjectName(QStringLiteral("callInviteCandidate%1").arg(c.accountId));
    row->setOnTap(std::move(onTap));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(16);
    // The name is trimmed for the avatar only; the label below shows it as it came.
    auto* avatar = new ZunoAvatar({.name = c.name.trimmed(), .radius = 20}, row);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(kit::makeLabel(c.name, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, row));
    texts->addWidget(kit::makeLabel(u'@' + c.username, kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, row));
    line->addLayout(texts, 1);
    return row;
}

// Id and name are taken by value because the coroutine waits between using them. Failures are
// caught and reported here, so a caller awaiting this gets no exception from the invitation.
QCoro::Task<> inviteOne(QPointer<QWidget> screen, CallService& calls, qint64 accountId, QString name) {
    try {
        auto inviting = calls.mesh().inviteParticipants({accountId});
        const QList<v1::CallInviteStatus> invited = co_await std::move(inviting);
        if (screen)
            call_sheets::report(screen, outcomeText(invited, L::callRingingUser(name)));
    } catch (...) {
        if (screen)
            call_sheets::report(screen, L::callInviteFailed(friendlyError(std::current_exception())));
    }
}

QCoro::Task<> inviteAccount(QPointer<QWidget> screen, CallService& calls, v1::Account account) {
    // The picked account is handed to the mesh before the ringing starts. Group members skip this
    // step and go to inviteOne directly.
    calls.mesh().seedParticipantInfo(account);
    co_await inviteOne(screen, calls, account.id(), accountName(account));
}

QCoro::Task<> addAndInvite(QPointer<QWidget> screen, ZunoSession& session, CallService& calls, qint64 chatId,
                           v1::Account account) {
    try {
        // The order matters: if adding to the group throws, nobody is rung. If the ringing fails
        // afterwards, the error is reported and the person remains a member, as nothing here
        // undoes the adding.
        auto adding = session.addGroupMember(chatId, QString::fromStdString(account.username()));
        co_await std::move(adding);
        calls.mesh().seedParticipantInfo(account);
        auto inviting = calls.mesh().inviteParticipants({account.id()});
        const QList<v1::CallInviteStatus> invited = co_await std::move(inviting);
        if (screen)
            call_sheets::report(screen, outcomeText(invited, L::callAddedAndRinging(accountName(account))));
    } catch (...) {
        if (screen)
            call_sheets::report(screen, L::callInviteFailed(friendlyError(std::current_exception())));
    }
}

// What the group sheet closes with: a candidate, or the outsider row (-1).
constexpr qint64 outsider = -1;

// Besides an id, the sheet can close with the outsider value. Both are qint64, which the reader of
// the result relies on, and -1 must not be the id of a real account.
QWidget* groupSheet(const QList<Candidate>& candidates) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("callInviteSheetBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(0);
    column->addWidget(call_sheets::sheetTitle(L::callAddParticipant(), body));
    // With nobody left to offer, a note takes the place of the rows; the outsider row below is
    // still there.
    if (candidates.isEmpty()) {
        auto* all = kit::makeLabel(L::callAllInCall(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, body);
        all->setObjectName(QStringLiteral("callInviteAllIn"));
        all->setContentsMargins(24, 4, 24, 8);
        column->addWidget(all);
    }
    for (const Candidate& c : candidates)
        column->addWidget(candidateRow(c, [body, id = c.accountId] { kit::closeModal(body, id); }, body));
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    SettingsItem::Options options{.subtitle = L::callInviteOutsiderHint(),
                                  .onTap = [body] { kit::closeModal(body, outsider); },
                                  .trailing = nullptr};
    auto* outside = new SettingsItem(QStringLiteral("person_add"), L::callInviteOutsider(), options, body);
    outside->setObjectName(QStringLiteral("callInviteOutsider"));
    column->addWidget(outside);
    return body;
}

} // namespace

QCoro::Task<> showCallInviteSheet(QPointer<QWidget> screen, ZunoSession& session, CallService& calls) {
    if (!screen)
        co_return;
    const std::optional<qint64> myId = call_sheets::myIdOf(session);
    // A snapshot from before the picker or sheet opens; people who join in the meantime are not in
    // it.
    const QSet<qint64> already = inCall(calls);
    if (!calls.reads().isGroup()) {
        QSet<qint64> exclude = already;
        // The other side is excluded by peer id as well, whatever state the member list gives for
        // them.
        if (const auto peer = calls.reads().peerId())
            exclude.insert(*peer);
        if (myId)
            exclude.insert(*myId);
        // The picker's callback writes here. The variable lives in the coroutine's frame, so the
        // reference holds during the wait, and it stays empty if the picker is closed without a
        // choice.
        std::optional<v1::Account> picked;
        auto picking = showPersonPicker(L::callInviteAction(), screen,
                                        [&picked](const v1::Account& a) { picked = a; }, &session,
                                        L::callInviteTitle(), exclude);
        co_await std::move(picking);
        if (picked && screen)
            co_await inviteAccount(screen, calls, *picked);
        co_return;
    }
    const std::optional<qint64> chatId = calls.reads().chatId();
    if (!chatId)
        co_return;
    auto loading = session.loadMembers(*chatId);
    // A failed load becomes an empty list, so both cases end in the same message below.
    const std::vector<ChatMemberInfo> members = (co_await std::move(loading)).value_or(std::vector<ChatMemberInfo>{});
    if (!screen)
        co_return;
    if (members.empty()) {
        call_sheets::report(screen, L::callMembersLoadFailed());
        co_return;
    }
    QList<Candidate> candidates;
    QSet<qint64> memberIds;
    for (const ChatMemberInfo& m : members) {
        // Every member is noted, even those in the call, because the outsider picker has to leave
        // all of them out.
        memberIds.insert(m.accountId);
        // With members 1, 2 and 3, own id 1 and member 2 in the call, only 3 becomes a candidate.
        // An unknown own id is an empty optional, differs from every account id, and so filters
        // out nobody.
        if (m.accountId != myId && !already.contains(m.accountId))
            candidates.append({m.accountId, nameOf(m.displayName, m.username), m.username});
    }
    auto showing = kit::openBottomSheet(screen, groupSheet(candidates), {.objectName = QStringLiteral("callInviteSheet")});
    const std::any chosen = co_await std::move(showing);
    // The cast needs exactly qint64; it gives null when the sheet was dismissed without a value.
    const qint64* id = std::any_cast<qint64>(&chosen);
    if (!id || !screen)
        co_return;
    if (*id != outsider) {
        // The id is looked up again to get the name for the message.
        for (const Candidate& c : candidates)
            if (c.accountId == *id)
                co_await inviteOne(screen, calls, c.accountId, c.name);
        co_return;
    }
    // People in the call are joined with the group's members, since someone may be in the call
    // without being listed in the group.
    QSet<qint64> exclude = already + memberIds;
    if (myId)
        exclude.insert(*myId);
    std::optional<v1::Account> picked;
    auto picking = showPersonPicker(L::callInviteAction(), screen, [&picked](const v1::Account& a) { picked = a; },
                                    &session, L::callAddParticipant(), exclude);
    co_await std::move(picking);
    if (picked && screen)
        co_await addAndInvite(screen, session, calls, *chatId, *picked);
}

} // namespace zuno
