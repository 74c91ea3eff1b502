/*
 * Checks the small rules behind group screens: cleaning a title and an address, deciding whether
 * an ownership offer concerns the user, and wording the rows of the admin log.
 */
#include "domain/group_rules.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(GroupRules, TitleAndAddress) {
    EXPECT_EQ(groupTitle(u"  Друзья "_qs), u"Друзья"_qs);
    // A title of blanks alone gives no title, not an empty one.
    EXPECT_EQ(groupTitle(u" \t "_qs), std::nullopt);
    EXPECT_EQ(normalizedAddress(u"  @team_chat "_qs), u"team_chat"_qs);
    // Just one leading @ is removed, so a second one stays in the address.
    EXPECT_EQ(normalizedAddress(u"@@x"_qs), u"@x"_qs);
}

TEST(GroupRules, OwnerOfferKeptOnlyForTheUser) {
    v1::OwnerTransferOffer offer;
    offer.set_to_account(7);
    EXPECT_TRUE(ownerOfferIsForUser(&offer, 7));
    EXPECT_FALSE(ownerOfferIsForUser(&offer, 8));
    // A null offer is a valid argument and counts as not for the user.
    EXPECT_FALSE(ownerOfferIsForUser(nullptr, 7));
}

TEST(GroupRules, AdminLogRows) {
    // The caller supplies the date format, which keeps locale out of the expected text.
    const auto date = [](const QDateTime& when) { return when.toString(u"yyyy-MM-dd"_qs); };
    struct Row {
        qint64 actorId;
        const char* actor;
        const char* action;
        const char* target;
        bool dated;
        QString title, subtitle;
    };
    // Without a target the title has no colon, without a date the subtitle has no separator, and
    // an empty actor name falls back to the id, as in #5.
    const Row rows[] = {
        {5, "Анна", "удалил сообщение", "", false, u"удалил сообщение"_qs, u"Анна"_qs},
        {5, "", "ban", "bob", true, u"ban: bob"_qs, u"#5 · 2026-01-01"_qs},
        {5, "Анна", "pin", "#12", true, u"pin: #12"_qs, u"Анна · 2026-01-01"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        v1::AdminLogEntry entry;
        entry.set_actor_id(row.actorId);
        entry.set_actor_name(row.actor);
        entry.set_action(row.action);
        entry.set_target(row.target);
        if (row.dated)
            entry.mutable_created_at()->set_seconds(QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
        EXPECT_EQ(adminLogTitle(entry), row.title);
        EXPECT_EQ(adminLogSubtitle(entry, date), row.subtitle);
    }
}
