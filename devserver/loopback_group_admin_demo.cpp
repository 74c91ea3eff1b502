/*
 * Fills a group that already exists with people, rights, a pending join request, a ban, two
 * invites and log entries. The people come from demoExtraPerson; two of them join, while the
 * applicant and the banned one appear only by id in the community state. Times are counted back
 * from `now`, so the caller decides the moment the history leads up to.
 */
#include "devserver/loopback_channel_admin_demo.h"

#include "domain/member_rights.h"

namespace testsupport {

void seedGroupAdminDemo(LoopbackState& state, LoopbackChats::ChatRecord& group, qint64 owner, qint64 admin,
                        const QDateTime& now) {
    namespace r = zuno::rights;
    const qint64 chatId = group.chat.id();
    group.chat.set_description("Маршрут, снаряжение и сбор в субботу утром");
    state.join(group, demoExtraPerson(state, QStringLiteral("olga_m"), QStringLiteral("Ольга Миронова")),
               r::invite | r::pin);
    state.join(group, demoExtraPerson(state, QStringLiteral("ivan_petrov"), QStringLiteral("Иван Петров")), 0);
    const qint64 applicant = demoExtraPerson(state, QStringLiteral("dmitry_k"), QStringLiteral("Дмитрий Ковалёв"));
    const qint64 spammer = demoExtraPerson(state, QStringLiteral("promo_bot42"), QStringLiteral("Promo Deals"));
    // set_rights replaces what the admin had, so the whole mask is given. An admin who is not a
    // member is passed over, not added.
    if (auto adminMember = group.members.find(admin); adminMember != group.members.end())
        adminMember->second.set_rights(r::administrator | r::invite | r::editProfile | r::deleteOthers | r::pin);
    state.community.fileJoinRequest(chatId, applicant, now.addSecs(-1800));
    state.community.ban(chatId, spammer, owner, QStringLiteral("рассылка рекламы"), now.addDays(-3));
    state.community.createInvite(chatId, 0, 0, now.addDays(-10));
    state.community.createInvite(chatId, 604800, 20, now.addDays(-1));
    // Each entry carries its own time, given to match the state above: the invite one day back,
    // the ban three.
    state.adminLog.record(state.accounts, chatId, owner, QStringLiteral("Назначен администратор"),
                          QStringLiteral("@bob"), now.addDays(-9));
    state.adminLog.record(state.accounts, chatId, owner, QStringLiteral("Создана ссылка-приглашение"), QString(),
                          now.addDays(-1));
    state.adminLog.record(state.accounts, chatId, admin, QStringLiteral("Заблокирован пользователь"),
                          QStringLiteral("@promo_bot42"), now.addDays(-3));
}

} // namespace testsupport
