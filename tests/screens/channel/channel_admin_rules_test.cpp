/*
 * Checks the pure rules behind the channel pages: role names, address and date lines, subtitles,
 * the exported statistics text and the bar geometry of the growth chart. Each test hands plain
 * values or hand-filled messages to a function and compares the result with exact text or numbers,
 * so no session, service or window is involved. The tests that compare wording first put a scoped
 * locale in place, because the expected strings depend on the language.
 */
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_stats_views.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// The lowest set bit that stands for a role decides the label: 1 | 2 | 128 holds the administrator
// and editor bits too, yet reads "owner". 1024 alone names no role of its own, so it falls back to
// "subscriber" just like 0.
TEST(ChannelAdminRules, RoleLabelsByFirstBit) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    const std::pair<quint64, const char*> rows[] = {
        {1 | 2 | 128, "owner"}, {2 | 128, "administrator"}, {128 | 512, "editor"},
        {512, "moderator"},     {1024, "subscriber"},       {0, "subscriber"},
    };
    for (const auto& [rights, label] : rows)
        EXPECT_EQ(channelRoleLabel(rights), QString::fromLatin1(label)) << rights;
    EXPECT_EQ(channelRoleForAnswer(QStringLiteral("subscriber")), v1::CHANNEL_ROLE_SUBSCRIBER);
    EXPECT_EQ(channelRoleForAnswer(QStringLiteral("admin")), v1::CHANNEL_ROLE_ADMIN);
    // "remove" is an answer but not a role, so it must give no role at all.
    EXPECT_FALSE(channelRoleForAnswer(QStringLiteral("remove")));
}

TEST(ChannelAdminRules, AddressLine) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    EXPECT_EQ(channelAddressLine({}, false), QStringLiteral("private channel"));
    EXPECT_EQ(channelAddressLine({}, true), QStringLiteral("join by request"));
    EXPECT_EQ(channelAddressLine(QStringLiteral("news"), true), QStringLiteral("@news"));
}

TEST(ChannelAdminRules, DatesInLocalTime) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // The moment is built in local time and passed in as UTC, so the expected 09:05 holds in
    // whatever time zone the test runs. Day and month carry no leading zero, hour and minute do.
    const QDateTime at(QDate(2026, 3, 3), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(suggestedDateText(at.toUTC()), QStringLiteral("3.3 at 09:05"));
    EXPECT_EQ(scheduleTimeText(at.toUTC()), QStringLiteral("Goes out on 3.3.2026 at 09:05"));
}

TEST(ChannelAdminRules, InvitesBansAndLog) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    v1::InviteInfo invite;
    invite.set_uses(3);
    EXPECT_EQ(inviteSubtitle(invite), QStringLiteral("uses: 3"));
    // Without a maximum only the count is shown; with one it becomes 3/10. Revoking then hides
    // both numbers, although they are still set.
    invite.set_max_uses(10);
    EXPECT_EQ(inviteSubtitle(invite), QStringLiteral("uses: 3/10"));
    invite.set_revoked(true);
    EXPECT_EQ(inviteSubtitle(invite), QStringLiteral("revoked"));

    v1::ChannelBanInfo ban;
    ban.mutable_banned_by()->set_username("bob");
    EXPECT_EQ(banSubtitle(ban), QStringLiteral("banned by: @bob"));
    ban.set_reason("spam");
    EXPECT_EQ(banSubtitle(ban), QStringLiteral("spam · banned by: @bob"));

    v1::AdminLogEntry entry;
    entry.set_action("Жалоба на пост");
    entry.set_actor_name("bob");
    EXPECT_FALSE(isReportEntry(entry)); // English looks for "report"
    // Upper case here shows that the search for the word ignores case.
    entry.set_action("New REPORT");
    EXPECT_TRUE(isReportEntry(entry));
    EXPECT_EQ(moderationSubtitle(entry), QStringLiteral("@bob"));
    // The target comes before the actor. It is printed as given, while the bare actor name "bob"
    // gets its @ added.
    entry.set_target("@anna");
    EXPECT_EQ(moderationSubtitle(entry), QStringLiteral("@anna · @bob"));
    // The inner locale takes over from the English one and is destroyed first. The same action
    // text that was no report in English now counts as one.
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    entry.set_action("Жалоба на пост");
    EXPECT_TRUE(isReportEntry(entry));
}

TEST(ChannelAdminRules, ScheduledPostNames) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    v1::ScheduledPostInfo post;
    post.set_has_media(true);
    EXPECT_EQ(scheduledPostName(post), QStringLiteral("media post"));
    post.set_has_media(false);
    EXPECT_EQ(scheduledPostName(post), QString());
}

TEST(ChannelAdminRules, ExportText) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    v1::ChannelStats s;
    s.set_subscribers(1234567);
    s.set_new_7d(5);
    s.set_unsubscribed_total(1);
    s.set_posts(40);
    s.set_posts_today(2);
    s.set_reactions_total(9);
    s.set_comments_total(7);
    s.set_admins(3); // not exported
    // With no title the channel id stands in the heading. With no daily rows the whole growth
    // section is left out, which only a comparison of the full text can show.
    EXPECT_EQ(channelStatsExport(s, std::nullopt, 42),
              QStringLiteral("Channel statistics: 42\n"
                             "Subscribers: 1234567 (new in 7 days: 5, unsubscribes: 1)\n"
                             "Posts: 40 (today: 2)\n"
                             "Reactions: 9; comments: 7\n"));
    auto* day = s.add_daily();
    day->set_day("2026-03-03");
    day->set_joined(4);
    day->set_posts(1);
    // Reactions and comments were not set for this day and are written as 0, so a row has five
    // columns in any case.
    EXPECT_TRUE(channelStatsExport(s, QStringLiteral("News"), 42)
                    .endsWith(QStringLiteral("Daily growth (day; subscribers; posts; reactions; comments):\n"
                                             "2026-03-03; 4; 1; 0; 0\n")));
}

// Bars come in pairs, new subscribers at even indexes and posts at odd ones, so one day gives two
// bars. At width 100 the middle is 50: the first bar is 32 wide and ends 1 px before it, so it
// starts at 17.
TEST(GrowthChartBars, ScaledToEachSeriesOwnMaximum) {
    EXPECT_TRUE(GrowthChart::bars({}, 100, 88).isEmpty());
    std::vector<v1::DailyGrowth> one(1);
    one[0].set_joined(5);
    QList<QRectF> bars = GrowthChart::bars(one, 100, 88);
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0], QRectF(50 - 32 - 1, 0, 32, 88));
    EXPECT_EQ(bars[1].height(), 0); // no posts: a zero-high bar
    std::vector<v1::DailyGrowth> zeros(4);
    for (const QRectF& bar : GrowthChart::bars(zeros, 100, 88))
        EXPECT_EQ(bar.height(), 0); // the maximum counts as 1
    std::vector<v1::DailyGrowth> two(2);
    two[0].set_posts(2);
    two[1].set_posts(4);
    // The largest post count is 4, so 2 posts give 2 / 4 * 88 = 44 and 4 posts the full 88. Two
    // days on 8 px leave 4 px for each pair.
    bars = GrowthChart::bars(two, 8, 88);
    EXPECT_EQ(bars[1].height(), 44);
    EXPECT_EQ(bars[3].height(), 88);
    EXPECT_EQ(bars[0].width(), 2); // at least 2 px wide
}

} // namespace
