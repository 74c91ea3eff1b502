#include "text_table.h"

using namespace zuno;
using namespace Qt::StringLiterals;
using l10ntest::TextCase;
using l10ntest::TextTableTest;

TEST_F(TextTableTest, ChannelAdministrationTexts) {
    const TextCase cases[] = {
        {[] { return L::privateChannel(); }, u"приватный канал"_s, u"private channel"_s, __LINE__},
        {[] { return L::addSubscribers(); }, u"+ Добавить подписчиков"_s, u"+ Add subscribers"_s, __LINE__},
        {[] { return L::couldNotLoadTheSubscribersNCheck(); },
         u"Не удалось загрузить подписчиков.\nПроверьте соединение и попробуйте ещё раз."_s,
         u"Could not load the subscribers.\nCheck the connection and try again."_s, __LINE__},
        {[] { return L::theCommentsButtonWillDisappearUnder(); },
         u"Под постами пропадёт кнопка «Комментарии». Существующие обсуждения останутся в группе обсуждения."_s,
         u"The “Comments” button will disappear under the posts. Existing discussions stay in the discussion group."_s,
         __LINE__},
        // Tile labels keep one form whatever the number above them.
        {[] { return L::subscribers2(); }, u"подписчиков"_s, u"subscribers"_s, __LINE__},
        {[] { return L::channelStatisticsSChatTitleWidgetChatId(u"Новости"_s); }, u"Статистика канала: Новости"_s,
         u"Channel statistics: Новости"_s, __LINE__},
        {[] { return L::channelStatisticsSChatTitleWidgetChatId(u"-1001"_s); }, u"Статистика канала: -1001"_s,
         u"Channel statistics: -1001"_s, __LINE__},
        // Numbers in plain digits: no grouping of thousands, no plural forms.
        {[] { return L::subscribersStatsSubscribersToIntNewIn(12345, 21, 1); },
         u"Подписчики: 12345 (новых за 7 дней: 21, отписок: 1)"_s,
         u"Subscribers: 12345 (new in 7 days: 21, unsubscribes: 1)"_s, __LINE__},
        {[] { return L::postsStatsPostsToIntTodayStats(3, 0); }, u"Публикации: 3 (сегодня: 0)"_s,
         u"Posts: 3 (today: 0)"_s, __LINE__},
        {[] { return L::reactionsStatsReactionsTotalToIntCommentsStats(1000, 2); }, u"Реакции: 1000; комментарии: 2"_s,
         u"Reactions: 1000; comments: 2"_s, __LINE__},
        {[] { return L::subscribersMembersLength(0); }, u"Подписчики (0)"_s, u"Subscribers (0)"_s, __LINE__},
        {[] { return L::suggestedPostsPostsLength(2); }, u"Предложенные публикации (2)"_s, u"Suggested posts (2)"_s,
         __LINE__},
        {[] { return L::scheduledPostsPostsLength(11); }, u"Отложенные публикации (11)"_s, u"Scheduled posts (11)"_s,
         __LINE__},
        {[] { return L::blockedBansLength(5); }, u"Заблокированные (5)"_s, u"Blocked (5)"_s, __LINE__},
        {[] { return L::joinRequestsRequestsLength(1); }, u"Заявки на вступление (1)"_s, u"Join requests (1)"_s,
         __LINE__},
        {[] { return L::inviteLinksInvitesLength(4); }, u"Ссылки-приглашения (4)"_s, u"Invite links (4)"_s, __LINE__},
        // Day and month without a leading zero, hour and minute with one.
        {[] { return L::localDayLocalMonthAtHh(5, 3, 9, 5); }, u"5.3 в 09:05"_s, u"5.3 at 09:05"_s, __LINE__},
        {[] { return L::localDayLocalMonthAtHh(31, 12, 23, 59); }, u"31.12 в 23:59"_s, u"31.12 at 23:59"_s, __LINE__},
        {[] { return L::goesOutOnLocalDayLocal(5, 3, 2026, 0, 0); }, u"Выйдет 5.3.2026 в 00:00"_s,
         u"Goes out on 5.3.2026 at 00:00"_s, __LINE__},
        {[] { return L::scheduledPostWillNotGoOut(L::mediaPost()); }, u"«медиа-пост» не выйдет в запланированное время."_s,
         u"“media post” will not go out at the scheduled time."_s, __LINE__},
        {[] { return L::scheduledPostWillNotGoOut(u""_s); }, u"«» не выйдет в запланированное время."_s,
         u"“” will not go out at the scheduled time."_s, __LINE__},
        {[] { return L::report2(); }, u"жалоба"_s, u"report"_s, __LINE__},
    };
    expectInBoth(cases);
}

TEST_F(TextTableTest, GroupAdministrationTexts) {
    const TextCase cases[] = {
        {[] { return L::owner(); }, u"владелец"_s, u"owner"_s, __LINE__},
        {[] { return L::yes(); }, u"Да"_s, u"Yes"_s, __LINE__},
        // Both names give the one text.
        {[] { return L::changeAvatar(); }, u"Сменить аватар"_s, u"Change avatar"_s, __LINE__},
        {[] { return L::profileChangeAvatar(); }, u"Сменить аватар"_s, u"Change avatar"_s, __LINE__},
        {[] { return L::membersMembersLength(0); }, u"Участники (0)"_s, u"Members (0)"_s, __LINE__},
        {[] { return L::membersMembersLength(2000); }, u"Участники (2000)"_s, u"Members (2000)"_s, __LINE__},
        // The duration goes after the word in Russian and before it in English.
        {[] { return L::expiresleftLeft(L::dInDaysD(3)); }, u"осталось 3 дн."_s, u"3 d left"_s, __LINE__},
        {[] { return L::expiresleftLeft(L::dInHoursH(23)); }, u"осталось 23 ч."_s, u"23 h left"_s, __LINE__},
        {[] { return L::expiresleftLeft(L::dInMinutesClamp159Min(1)); }, u"осталось 1 мин."_s, u"1 min left"_s,
         __LINE__},
        {[] { return L::usesInvUsesMaxUses(0, 10); }, u"использований 0/10"_s, u"uses 0/10"_s, __LINE__},
        {[] { return L::limitReachedInvUsesMaxUses(10, 10); }, u"Лимит исчерпан · 10/10"_s,
         u"Limit reached · 10/10"_s, __LINE__},
        {[] { return L::expiredInviteDateLabelInvCreatedAt(u"05.03.26"_s); }, u"Истекла · 05.03.26"_s,
         u"Expired · 05.03.26"_s, __LINE__},
        {[] { return L::revokedInviteDateLabelInvCreatedAt(u"5 мая"_s); }, u"Отозвана · 5 мая"_s,
         u"Revoked · 5 мая"_s, __LINE__},
        {[] { return L::rightsOf(u"@bob"_s); }, u"Права: @bob"_s, u"Rights: @bob"_s, __LINE__},
        {[] { return L::deleteOthersMessages(); }, u"Удалять чужие сообщения"_s, u"Delete others’ messages"_s,
         __LINE__},
        {[] { return L::transferOwnershipName(u"Анна"_s); }, u"Передать владение: Анна"_s,
         u"Transfer ownership: Анна"_s, __LINE__},
        {[] { return L::fromOffersYouTheGroupCreator(L::member()); }, u"Участник предлагает вам права создателя группы"_s,
         u"Member offers you the group creator rights"_s, __LINE__},
        {[] { return L::offerBodyAfterAcceptance(u"Анна"_s, L::asAdministrator()); },
         u"До вашего решения владелец прежний. После принятия Анна останется администратором."_s,
         u"Until you decide the owner stays the same. After accepting, Анна will stay an administrator."_s, __LINE__},
        {[] { return L::offerBodyAfterAcceptance(u"@bob"_s, L::asMember()); },
         u"До вашего решения владелец прежний. После принятия @bob останется участником."_s,
         u"Until you decide the owner stays the same. After accepting, @bob will stay a member."_s, __LINE__},
    };
    expectInBoth(cases);
}
