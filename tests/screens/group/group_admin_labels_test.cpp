/*
 * Checks the text helpers behind the group administration page against one fixed moment and
 * hand-built protobuf messages, with no service and no window. Invites come from one builder that
 * counts expiry from that moment, so a table row states only what differs. Words depend on the
 * interface language, so tests that compare words set a locale for their own scope. The date test
 * changes the time zone of the whole process and has to put it back for the tests after it.
 */
#include "screens/group/group_admin_labels.h"

#include "domain/wire_time.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace zuno;

namespace {

// Passed to the label function as the current time, so the remaining times below don't depend on
// when the test runs.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Expiry counts from kNow: 0 ends exactly then, a negative value lies in the past, and nullopt
// leaves the field unset for a link without a time limit. The creation day is the date that
// expired and revoked labels show.
v1::InviteInfo invite(std::optional<qint64> expiresInSeconds, int maxUses = 0, int uses = 0, bool revoked = false) {
    v1::InviteInfo out;
    out.set_token("tok");
    *out.mutable_created_at() = toTimestamp(QDateTime(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC));
    if (expiresInSeconds)
        *out.mutable_expires_at() = toTimestamp(kNow.addSecs(*expiresInSeconds));
    out.set_max_uses(maxUses);
    out.set_uses(uses);
    out.set_revoked(revoked);
    return out;
}

TEST(GroupAdminLabels, InviteStatusInEnglish) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    struct Case {
        v1::InviteInfo invite;
        const char* label;
    };
    // Remaining time is cut down to whole units but not below one minute: 20 s reads 1 min, and 47
    // h reads 1 d. With maxUses 0 there is no limit, so nine uses still read plain Active.
    const Case cases[] = {
        {invite(20), "Active · 1 min left"},
        {invite(59 * 60 + 59), "Active · 59 min left"},
        {invite(23 * 3600 + 59 * 60), "Active · 23 h left"},
        {invite(47 * 3600), "Active · 1 d left"},
        {invite(0), "Expired · 05.03.2026"}, // expiring now counts as expired, dated by creation
        {invite(std::nullopt, 5, 5), "Limit reached · 5/5"},
        {invite(std::nullopt, 0, 9), "Active"},
        {invite(std::nullopt, 5, 2), "Active · uses 2/5"},
        {invite(3600 * 5, 20, 1), "Active · 5 h left · uses 1/20"},
        {invite(-10, 5, 5, true), "Revoked · 05.03.2026"}, // revoked wins over expired and the limit
        {invite(-10, 5, 5), "Expired · 05.03.2026"},       // expired wins over the limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(inviteStatusLabel(c.invite, kNow), QString::fromUtf8(c.label)) << c.label;
}

TEST(GroupAdminLabels, InviteStatusInRussian) {
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    EXPECT_EQ(inviteStatusLabel(invite(47 * 3600), kNow), QStringLiteral("Действующая · осталось 1 дн."));
}

TEST(GroupAdminLabels, DatesAreUtcInEveryZone) {
    // 23:30 UTC is already 08:30 on 6 March in Tokyo, so a label made in local time would show the
    // next day there.
    const auto at = toTimestamp(QDateTime(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC));
    const QByteArray before = qgetenv("TZ");
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        qputenv("TZ", zone);
        tzset();
        EXPECT_EQ(inviteDateLabel(at), QStringLiteral("05.03.2026")) << zone;
    }
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

TEST(GroupAdminLabels, RolesAndLogRows) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    // Rights are a bit mask. Bit 1 makes an owner even together with bit 2 (3), bit 2 alone makes
    // an administrator, and 8 or 1024 leave a plain member.
    const std::pair<quint64, const char*> roles[] = {{1, "owner"}, {3, "owner"}, {2, "admin"},
                                                     {0, "member"}, {8, "member"}, {1024, "member"}};
    for (const auto& [rights, label] : roles)
        EXPECT_EQ(groupRoleLabel(rights), QString::fromLatin1(label)) << rights;

    // Target, name and time are still unset here, so the title is the bare action and the subtitle
    // falls back to the actor's number.
    v1::AdminLogEntry entry;
    entry.set_actor_id(42);
    entry.set_action("Removed");
    EXPECT_EQ(adminLogTitle(entry), QStringLiteral("Removed"));
    EXPECT_EQ(adminLogSubtitle(entry), QStringLiteral("#42"));
    entry.set_target("@carl");
    entry.set_actor_name("Bob");
    *entry.mutable_created_at() = toTimestamp(QDateTime(QDate(2026, 1, 2), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(adminLogTitle(entry), QStringLiteral("Removed: @carl"));
    EXPECT_EQ(adminLogSubtitle(entry), QStringLiteral("Bob · 02.01.2026"));
}

TEST(GroupAdminLabels, AddressLosesOnlyALeadingAt) {
    // Outer spaces go first, then a single leading "@", which is why "@@x" keeps its second one.
    const std::pair<const char*, const char*> cases[] = {
        {"@team", "team"}, {"  @team ", "team"}, {"", ""}, {"   ", ""}, {"ab@c", "ab@c"}, {"@@x", "@x"}};
    for (const auto& [typed, sent] : cases)
        EXPECT_EQ(groupAddressToSend(QString::fromLatin1(typed)), QString::fromLatin1(sent)) << typed;
}

} // namespace
