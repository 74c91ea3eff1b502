/*
 * Seeds a demo channel by writing straight into the stores of the shared LoopbackState, without
 * going through the request handlers. The handlers' rights checks and log entries therefore do not
 * happen here, and the log lines are written by hand to match the ban and the invite. The two
 * extra accounts must exist first, because the join request and the ban refer to their ids. Times
 * are offsets from the caller's now, so the data looks equally recent whenever it is made.
 */
#include "devserver/loopback_channel_admin_demo.h"


#include <QUuid>

namespace testsupport {

namespace v1 = zuno::v1;

// Looking the name up first makes a second call return the same id; an existing account keeps its
// own display name.
qint64 demoExtraPerson(LoopbackState& state, const QString& username, const QString& name) {
    if (auto* found = state.accounts.findByUsername(username))
        return found->account.id();
    return state.accounts.create({username, username + QStringLiteral("@demo.invalid"),
                                  QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("-Aa1"), name});
}

void seedChannelAdminDemo(LoopbackState& state, LoopbackChats::ChatRecord& channel, qint64 owner,
                          qint64 reader, const QDateTime& now) {
    const qint64 chatId = channel.chat.id();
    const qint64 applicant = demoExtraPerson(state, QStringLiteral("dmitry_k"), QStringLiteral("Дмитрий Ковалёв"));
    const qint64 spammer = demoExtraPerson(state, QStringLiteral("promo_bot42"), QStringLiteral("Promo Deals"));
    state.community.fileJoinRequest(chatId, applicant, now.addSecs(-3600));
    state.community.ban(chatId, spammer, owner, QStringLiteral("реклама в комментариях"), now.addDays(-2));
    state.community.createInvite(chatId, 0, 0, now.addDays(-5));
    state.community.createInvite(chatId, 0, 50, now.addDays(-1));

    PendingPost scheduled;
    scheduled.chatId = chatId;
    scheduled.authorId = owner;
    scheduled.text = "Дайджест недели: что нового в Zuno";
    scheduled.createdAt = now.addSecs(-7200);
    // Two days ahead of now, so takeDue() leaves the post in the list until then.
    scheduled.publishAt = now.addDays(2);
    state.channelPosts.schedule(std::move(scheduled));
    PendingPost suggested;
    suggested.chatId = chatId;
    suggested.authorId = reader;
    suggested.text = "Предлагаю рассказать про тёмную тему и новые стикеры";
    suggested.createdAt = now.addSecs(-5400);
    state.channelPosts.suggest(std::move(suggested));

    // record() appends and of() reads backwards, so these calls go from oldest to newest: day -5,
    // then the two of day -2, with the ban listed first.
    state.adminLog.record(state.accounts, chatId, owner, QStringLiteral("Создана ссылка-приглашение"), QString(),
                          now.addDays(-5));
    state.adminLog.record(state.accounts, chatId, reader, QStringLiteral("Жалоба на комментарий"),
                          QStringLiteral("@promo_bot42"), now.addDays(-2));
    state.adminLog.record(state.accounts, chatId, owner, QStringLiteral("Заблокирован пользователь"),
                          QStringLiteral("@promo_bot42"), now.addDays(-2));
}

} // namespace testsupport
