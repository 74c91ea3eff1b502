// How one session reads on the devices screen: its title and facts line.
#include "screens/account/session_row.h"

#include "l10n/l10n.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

using namespace zuno;

// Builds SessionInfo messages row by row, passes them through SessionRow::fromProto and compares
// the resulting title and facts line. Expected times are written as local wall-clock text, so
// localSeconds() makes its timestamps from local time too, which keeps the test independent of the
// machine's time zone. The 41 seconds it adds must not show up in the text.
qint64 localSeconds(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, 41)).toSecsSinceEpoch();
}

TEST(SessionRowTest, TitleAndFactsFollowWhatTheServerKnows) {
    // Set before the table, because L::deviceFallbackName() is evaluated while the rows are built.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    const qint64 used = localSeconds(2025, 3, 3, 9, 5);
    const qint64 created = localSeconds(2024, 11, 7, 18, 30);
    struct Row {
        const char* name;
        const char* model;
        const char* type;
        const char* os;
        const char* client;
        qint64 lastUsed; // -1: absent
        qint64 createdAt;
        QString title;
        QString details;
    } rows[] = {
        {"everything", "Pixel 8", "android", "14", "1.0.91", used, created, "Pixel 8",
         "Android 14 · Zuno 1.0.91 · Last seen: 2025-03-03 09:05 · Signed in: 2024-11-07 18:30"},
        {"type as title, Android prefix", "", "android", "13", "", -1, -1, "android", "Android 13"},
        {"other platforms unprefixed", "", "windows", "10", "", -1, -1, "windows", "10"},
        {"no name at all", "", "", "", "", -1, -1, L::deviceFallbackName(), ""},
        {"times at 0 left out", "Mac", "", "", "1.0", 0, 0, "Mac", "Zuno 1.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v1::SessionInfo info;
        info.set_session_id("s-1");
        info.set_device_model(row.model);
        info.set_device_type(row.type);
        info.set_os_version(row.os);
        info.set_client_version(row.client);
        // -1 leaves the field unset, while 0 sets it to a zero timestamp; both must drop the time
        // from the facts line, as the "Mac" row shows with "Zuno 1.0" alone.
        if (row.lastUsed >= 0)
            info.mutable_last_used_at()->set_seconds(row.lastUsed);
        if (row.createdAt >= 0)
            info.mutable_created_at()->set_seconds(row.createdAt);
        info.mutable_expires_at()->set_seconds(used + 1000); // never shown
        const SessionRow out = SessionRow::fromProto(info);
        EXPECT_EQ(out.sessionId, "s-1");
        EXPECT_EQ(out.title, row.title);
        EXPECT_EQ(out.details, row.details);
    }
}

} // namespace
