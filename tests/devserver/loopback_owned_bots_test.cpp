// The bots a user owns on the development server: making one, the list, a new
// token that ends the old one, what another user may not do, and the bots and
// their tokens' hashes outliving a restart.
#include "devserver/loopback_service.h"
#include "devserver/loopback_state_file.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::LoopbackService;
using testsupport::runTask;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

v1::DeviceInfo device() {
    v1::DeviceInfo info;
    info.set_device_type("linux");
    return info;
}

// Runs the task to its end and turns a refusal into its code, so a test can compare outcomes in
// one line. The result of a successful run is dropped. An exception other than ZunoApiError is not
// caught here and fails the test.
template <typename T>
v1::ErrorCode refusalCode(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::ZunoApiError& e) {
        return e.code();
    }
    return v1::ERROR_CODE_UNSPECIFIED;
}

class OwnedBotsTest : public ::testing::Test {
protected:
    // Registers the name on a connection of its own and hands that connection back signed in, so
    // each user in a test acts through a separate session. The fixed password is the one used to
    // sign in again after the restart.
    std::unique_ptr<ZunoConnection> person(LoopbackService& at, const char* name) {
        auto c = std::make_unique<ZunoConnection>(at.wsUrl());
        runTask(c->connect());
        const QString user = QString::fromLatin1(name);
        runTask(c->register_(device(), user, user + QStringLiteral("@example.com"), QStringLiteral("long-password-1"),
                             user));
        return c;
    }
    // The error of signing in as the bot with this token; UNSPECIFIED when it worked.
    v1::ErrorCode botSignIn(LoopbackService& at, const QString& username, const QString& token) {
        auto c = std::make_unique<ZunoConnection>(at.wsUrl());
        runTask(c->connect());
        // The token travels in the place where a person's password goes. The connection closes on
        // return, yet the session it made stays counted in activeSessions.
        return refusalCode(c->login(device(), std::nullopt, username, token));
    }

    // Set up before the test body and torn down after it, so every service a test creates lives
    // wholly within these scopes and the directory outlasts both the saving and the loading
    // service.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    QTemporaryDir dir;
};

TEST_F(OwnedBotsTest, TheOwnerListsRotatesAndOnlyTheNewestTokenSignsIn) {
    LoopbackService service;
    auto dave = person(service, "dave");
    auto erin = person(service, "erin");
    // The blanks around the name are deliberate: it is stored trimmed, which is why the second
    // createBot below, without blanks, collides with it.
    const v1::CreateBotResult made = runTask(dave->createBot(QStringLiteral(" helper_bot "), QStringLiteral("Helper")));
    EXPECT_EQ(made.bot().username(), "helper_bot");
    EXPECT_EQ(made.bot().type(), v1::ACCOUNT_TYPE_BOT);
    const QString first = QString::fromStdString(made.token());
    // A token is the bot's id, a colon and a secret part, so a bot with id 7 gets "7:" and more.
    EXPECT_TRUE(first.startsWith(QString::number(made.bot().id()) + QLatin1Char(':')));

    const auto mine = runTask(dave->myBots());
    ASSERT_EQ(mine.bots_size(), 1);
    EXPECT_EQ(mine.bots(0).id(), made.bot().id());
    EXPECT_EQ(runTask(erin->myBots()).bots_size(), 0);
    // Someone else's bot is answered as not found rather than forbidden, so the refusal does not
    // confirm to Erin that the id exists.
    EXPECT_EQ(refusalCode(erin->revokeBotToken(made.bot().id())), v1::ERROR_CODE_NOT_FOUND);
    EXPECT_EQ(refusalCode(dave->createBot(QStringLiteral("helper_bot"), QString())), v1::ERROR_CODE_CONFLICT);
    EXPECT_EQ(refusalCode(dave->createBot(QString(), QString())), v1::ERROR_CODE_BAD_REQUEST);

    EXPECT_EQ(botSignIn(service, QStringLiteral("helper_bot"), first), v1::ERROR_CODE_UNSPECIFIED);
    const QString second = QString::fromStdString(runTask(dave->revokeBotToken(made.bot().id())).token());
    EXPECT_NE(second, first);
    EXPECT_EQ(botSignIn(service, QStringLiteral("helper_bot"), first), v1::ERROR_CODE_UNAUTHORIZED);
    EXPECT_EQ(botSignIn(service, QStringLiteral("helper_bot"), second), v1::ERROR_CODE_UNSPECIFIED);
    // Two sign-ins have worked by now, one with each token. One session left means the rotation
    // ended the earlier one; without that there would be two.
    EXPECT_TRUE(service.activeSessions(made.bot().id()).size() == 1) << "the sign-in with the old token ended";

    // A restart keeps the bot and its owner, and the token as a hash only.
    const QString path = dir.filePath(QStringLiteral("state.json"));
    testsupport::LoopbackStateFile written(service, path);
    ASSERT_FALSE(written.load()); // no file yet
    ASSERT_TRUE(written.saveNow());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains(second.toUtf8()));
    // Looks for the part after the colon alone as well, since a file keeping id and secret apart
    // would pass the check above.
    EXPECT_FALSE(stored.contains(second.section(QLatin1Char(':'), 1).toUtf8()));

    LoopbackService after;
    testsupport::LoopbackStateFile read(after, path);
    ASSERT_TRUE(read.load());
    auto daveAgain = std::make_unique<ZunoConnection>(after.wsUrl());
    runTask(daveAgain->connect());
    runTask(daveAgain->login(device(), std::nullopt, QStringLiteral("dave"), QStringLiteral("long-password-1")));
    ASSERT_EQ(runTask(daveAgain->myBots()).bots_size(), 1);
    // The second service has only the stored hash, and that must be enough to accept the token.
    EXPECT_EQ(botSignIn(after, QStringLiteral("helper_bot"), second), v1::ERROR_CODE_UNSPECIFIED);
}

} // namespace
