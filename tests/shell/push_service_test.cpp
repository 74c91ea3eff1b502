#include "shell/push_service.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace zuno;

TEST(PushService, InstallationIdIsCreatedOnceAndKept) {
    testsupport::ScopedPreferences prefs;
    const QString first = testsupport::runTask(PushService::installationId(7));
    const QUuid uuid(first);
    EXPECT_FALSE(uuid.isNull());
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(first.size(), 36); // canonical form, no braces
    EXPECT_EQ(prefs.prefs().getString(u"zuno.push.installation.7"_qs), first);

    EXPECT_EQ(testsupport::runTask(PushService::installationId(7)), first);
    EXPECT_EQ(prefs.reopen()->getString(u"zuno.push.installation.7"_qs), first); // survives a restart

    const QString other = testsupport::runTask(PushService::installationId(8));
    EXPECT_NE(other, first);
}

TEST(PushService, EmptyStoredIdIsReplaced) {
    testsupport::ScopedPreferences prefs;
    prefs.prefs().setString(u"zuno.push.installation.7"_qs, QString());
    const QString id = testsupport::runTask(PushService::installationId(7));
    EXPECT_FALSE(QUuid(id).isNull());
    EXPECT_EQ(prefs.prefs().getString(u"zuno.push.installation.7"_qs), id);

    prefs.prefs().setString(u"zuno.push.installation.9"_qs, u"kept-as-is"_qs);
    EXPECT_EQ(testsupport::runTask(PushService::installationId(9)), u"kept-as-is"_qs);
}
