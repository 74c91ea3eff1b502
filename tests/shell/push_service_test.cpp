/*
 * Runs the push service's static coroutines to completion one after another over a scoped
 * preference store, so the expectations read settled state. The installation id tests compare the
 * returned id with the text stored under the zuno.push.installation key for the same number.
 * Another test pins the answers of a platform without push, where the hide-preview switch still
 * persists. The last one depends on call order: init and then syncRegistration move the service
 * from one state error to the next.
 */
#include "shell/push_service.h"

#include "core/errors.h"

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
    // Only a random UUID will do, since one derived from the number passed in could be the same on
    // two installations.
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(first.size(), 36); // canonical form, no braces
    EXPECT_EQ(prefs.prefs().getString(u"zuno.push.installation.7"_qs), first);

    EXPECT_EQ(testsupport::runTask(PushService::installationId(7)), first);
    EXPECT_EQ(prefs.reopen()->getString(u"zuno.push.installation.7"_qs), first); // survives a restart

    // The number is part of the key, so 8 gets its own id and leaves the one of 7 alone.
    const QString other = testsupport::runTask(PushService::installationId(8));
    EXPECT_NE(other, first);
}

TEST(PushService, EmptyStoredIdIsReplaced) {
    testsupport::ScopedPreferences prefs;
    prefs.prefs().setString(u"zuno.push.installation.7"_qs, QString());
    const QString id = testsupport::runTask(PushService::installationId(7));
    EXPECT_FALSE(QUuid(id).isNull());
    EXPECT_EQ(prefs.prefs().getString(u"zuno.push.installation.7"_qs), id);

    // Text that is not empty comes back unchecked, even when it is no UUID.
    prefs.prefs().setString(u"zuno.push.installation.9"_qs, u"kept-as-is"_qs);
    EXPECT_EQ(testsupport::runTask(PushService::installationId(9)), u"kept-as-is"_qs);
}

TEST(PushService, RegisteredIdNeverCreatesOne) {
    testsupport::ScopedPreferences prefs;
    EXPECT_EQ(testsupport::runTask(PushService::registeredInstallationId(7)), QString());
    // The lookup must not write: a key left here would look like an installation that was already
    // made.
    EXPECT_FALSE(prefs.prefs().contains(u"zuno.push.installation.7"_qs));
    const QString made = testsupport::runTask(PushService::installationId(7));
    EXPECT_EQ(testsupport::runTask(PushService::registeredInstallationId(7)), made);
}

TEST(PushService, ThisPlatformHasNoPushButKeepsTheHidePreviewSwitch) {
    testsupport::ScopedPreferences prefs;
    EXPECT_FALSE(testsupport::runTask(PushService::init(nullptr)));
    EXPECT_EQ(testsupport::runTask(PushService::status()).stage, PushStage::unsupported);
    EXPECT_FALSE(testsupport::runTask(PushService::useDistributor(u"io.heckel.ntfy"_qs)));
    EXPECT_FALSE(FcmPush::hasToken());

    EXPECT_FALSE(testsupport::runTask(PushService::hidePreview()));
    testsupport::runTask(PushService::setHidePreview(true));
    EXPECT_TRUE(testsupport::runTask(PushService::hidePreview()));
    EXPECT_EQ(prefs.reopen()->getBool(PushService::hidePreviewKey), true);
    prefs.prefs().setString(PushService::hidePreviewKey, u"perhaps"_qs);
    EXPECT_FALSE(testsupport::runTask(PushService::hidePreview())) << "an unreadable value reads as off";

    EXPECT_EQ(PushService::distributorTitle(u"org.unifiedpush.distributor.nextpush"_qs), u"NextPush"_qs);
    EXPECT_EQ(PushService::distributorTitle(u"io.heckel.ntfy"_qs), u"ntfy"_qs);
    EXPECT_EQ(PushService::distributorTitle(u"com.example.other"_qs), u"com.example.other"_qs);
}

TEST(PushService, TheTestPushFailsWithItsStateErrors) {
    auto failureOf = [] {
        try {
            testsupport::runTask(PushService::sendTestForCurrentSession());
        } catch (const StateError& e) {
            return e.text();
        }
        // An empty text means nothing was thrown, which fails both comparisons below.
        return QString();
    };
    testsupport::runTask(PushService::init(nullptr));
    EXPECT_EQ(failureOf(), u"сессия не готова"_qs);
    testsupport::runTask(PushService::syncRegistration(reinterpret_cast<ZunoSession*>(0x1)));
    EXPECT_EQ(failureOf(), u"push-endpoint не готов"_qs);
    // The state behind the static calls outlives this test, so the placeholder session must not
    // stay in it.
    testsupport::runTask(PushService::init(nullptr));
}
