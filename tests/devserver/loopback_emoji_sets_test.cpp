// The loopback service's emoji sets, driven by real ZunoConnections.
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "domain/default_emoji_names.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QRegularExpression>

#include "loopback_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::LoopbackService;
using testsupport::refusalCode;
using testsupport::runTask;
using zuno::ZunoApiError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// Exercises emoji sets from creation to installation by a second account, using connections signed
// in to one loopback service. The tests compare three views of the same change: the reply to a
// request, the lists another account gets, and what the service itself reports. The long test
// depends on its order, since a set has to be filled and published before Bob can find it. The
// last two compare saved state byte for byte, once to show that refusals leave no trace and once
// across a restart.
const QString kPassword = QStringLiteral("Str0ng!Passw0rd");

// Keeps the order of the list, so comparing the result also checks the order in which the service
// returns its sets.
std::vector<qint64> idsOf(const v1::EmojiSetList& list) {
    std::vector<qint64> out;
    for (const auto& set : list.sets())
        out.push_back(set.id());
    return out;
}

class EmojiSetServiceTest : public ::testing::Test {
protected:
    // The password is needed only to register the account, because signedIn uses a token that the
    // service issues.
    qint64 account(const QString& name, const QString& displayName) {
        return service.addAccount({name, name + QStringLiteral("@example.com"), kPassword, displayName});
    }
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return devservertest::signedIn(service, accountId); }

    // Members are built from top to bottom, so the preferences and the clock are in place before
    // the service starts and are released after it is gone.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    // These initializers call account, which uses service, so they have to stay below it.
    const qint64 ann = account(QStringLiteral("ann"), QStringLiteral("Ann Lee"));
    const qint64 bob = account(QStringLiteral("bob"), QStringLiteral("Bob"));
};

TEST_F(EmojiSetServiceTest, EveryoneHasTheDefaultSetNamedAsTheClientsPictures) {
    auto c = signedIn(ann);
    const auto installed = runTask(c->listEmojiSets(QStringLiteral("installed")));
    // Stops the test when the list differs, because sets(0) on the next line needs an entry to
    // refer to.
    ASSERT_EQ(idsOf(installed), std::vector<qint64>{LoopbackService::kDefaultEmojiSetId});
    const v1::EmojiSet& set = installed.sets(0);
    EXPECT_TRUE(set.is_default());
    EXPECT_TRUE(set.installed());
    EXPECT_TRUE(set.published());
    EXPECT_EQ(set.owner_name(), "Zuno");
    const auto names = zuno::emoji_sets::defaultEmojiNames();
    // The lengths must match before the loop runs, since it indexes names by the position of each
    // item. Order counts too: item i has to carry name i.
    ASSERT_EQ(size_t(set.items_size()), names.size());
    for (int i = 0; i < set.items_size(); ++i) {
        EXPECT_EQ(QString::fromStdString(set.items(i).name()), names[size_t(i)].name.toString());
        EXPECT_EQ(set.items(i).set_id(), set.id());
    }
    // The default set can be looked up by its token like other sets, but it can be neither
    // uninstalled nor added to. An unknown list filter is a bad request and not an empty list.
    EXPECT_EQ(runTask(c->getEmojiSet(QString::fromStdString(set.install_token()))).id(), set.id());
    EXPECT_EQ(refusalCode(c->uninstallEmojiSet(set.id())), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalCode(c->addEmoji(set.id(), QStringLiteral("f"), QStringLiteral("x"))), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalCode(c->listEmojiSets(QStringLiteral("everything"))), v1::ERROR_CODE_BAD_REQUEST);
}

TEST_F(EmojiSetServiceTest, AnOwnSetIsMadeFilledAndPublishedAndOthersInstallItByLink) {
    auto a = signedIn(ann);
    // The spaces test trimming: "  Cats " has to come back as "Cats".
    const v1::EmojiSet made = runTask(a->createEmojiSet(QStringLiteral("  Cats ")));
    EXPECT_EQ(made.name(), "Cats");
    EXPECT_EQ(made.owner_id(), ann);
    EXPECT_EQ(made.owner_name(), "Ann Lee");
    EXPECT_FALSE(made.published());
    // Making a set does not install it, not even for its owner.
    EXPECT_FALSE(made.installed());
    // These characters can stand in a link without being escaped.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$"))
                    .match(QString::fromStdString(made.install_token()))
                    .hasMatch());
    const qint64 id = made.id();
    const QString token = QString::fromStdString(made.install_token());

    runTask(a->addEmoji(id, QStringLiteral("file-1"), QStringLiteral("cat")));
    const v1::EmojiSet filled = runTask(a->addEmoji(id, QStringLiteral("file-2"), QStringLiteral("kitten")));
    ASSERT_EQ(filled.items_size(), 2);
    EXPECT_EQ(filled.items(1).file_id(), "file-2");
    EXPECT_EQ(filled.items(1).set_id(), id);
    EXPECT_NE(filled.items(0).id(), filled.items(1).id());
    // The first emoji is deleted and the set renamed while it is unpublished, so the publish reply
    // has to show the result of both: the name "Kittens" and the single item "kitten".
    runTask(a->deleteEmoji(id, filled.items(0).id()));
    runTask(a->renameEmojiSet(id, QStringLiteral("Kittens")));

    // Unpublished, the set is nobody else's business, by id or by token.
    auto b = signedIn(bob);
    EXPECT_EQ(refusalCode(b->getEmojiSet(token)), v1::ERROR_CODE_NOT_FOUND);
    EXPECT_EQ(refusalCode(b->installEmojiSet(QString(), id)), v1::ERROR_CODE_NOT_FOUND);
    // The answer is NOT_FOUND and not FORBIDDEN, so the code does not tell Bob that the id exists.
    // Once the set is published, his attempts to change it get FORBIDDEN.
    EXPECT_EQ(refusalCode(b->renameEmojiSet(id, QStringLiteral("Mine"))), v1::ERROR_CODE_NOT_FOUND);

    const v1::EmojiSet published = runTask(a->publishEmojiSet(id));
    EXPECT_TRUE(published.published());
    EXPECT_EQ(published.name(), "Kittens");
    ASSERT_EQ(published.items_size(), 1);
    EXPECT_EQ(published.items(0).name(), "kitten");

    // Looking a set up by its token is only a preview and installs nothing.
    const v1::EmojiSet preview = runTask(b->getEmojiSet(token));
    EXPECT_EQ(preview.id(), id);
    EXPECT_FALSE(preview.installed());
    EXPECT_EQ(preview.owner_name(), "Ann Lee");
    // The first install gives the token with id 0 and the second gives the id with an empty token,
    // so either one is enough to name the set.
    EXPECT_TRUE(runTask(b->installEmojiSet(token, 0)).installed());
    EXPECT_TRUE(runTask(b->installEmojiSet(QString(), id)).installed()); // twice is once
    // The default set comes first and the new one after it. The outer parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(service.installedEmojiSets(bob), (QList<qint64>{LoopbackService::kDefaultEmojiSetId, id}));
    EXPECT_EQ(idsOf(runTask(b->listEmojiSets(QStringLiteral("installed")))),
              (std::vector<qint64>{LoopbackService::kDefaultEmojiSetId, id}));
    // The "mine" list goes by owner, so an installed set of Ann's does not appear in Bob's.
    EXPECT_TRUE(runTask(b->listEmojiSets(QStringLiteral("mine"))).sets().empty());
    EXPECT_EQ(idsOf(runTask(b->listEmojiSets(QStringLiteral("published")))),
              (std::vector<qint64>{LoopbackService::kDefaultEmojiSetId, id}));

    // Published, it still is only its owner's to change.
    EXPECT_EQ(refusalCode(b->addEmoji(id, QStringLiteral("file-3"), QStringLiteral("dog"))), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalCode(b->deleteEmoji(id, published.items(0).id())), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalCode(b->publishEmojiSet(id)), v1::ERROR_CODE_FORBIDDEN);

    // Uninstalling changes Bob's list only, and the set itself stays with Ann.
    runTask(b->uninstallEmojiSet(id));
    EXPECT_EQ(service.installedEmojiSets(bob), QList<qint64>{LoopbackService::kDefaultEmojiSetId});
    EXPECT_EQ(idsOf(runTask(a->listEmojiSets(QStringLiteral("mine")))), std::vector<qint64>{id});
}

TEST_F(EmojiSetServiceTest, BadRequestsAreRefusedAndChangeNothing) {
    auto a = signedIn(ann);
    const qint64 id = runTask(a->createEmojiSet(QStringLiteral("Cats"))).id();
    // Taken once "Cats" exists, so the comparison at the end covers the refused requests and
    // nothing else.
    const QByteArray before = service.lastingState();
    const struct {
        const char* what;
        // All rows share the type Task<>. Calls that return a set are wrapped in a coroutine that
        // awaits them and drops the result, while rename and delete already fit.
        std::function<QCoro::Task<>()> call;
        v1::ErrorCode code;
    } rows[] = {
        {"a set without a name", [&]() -> QCoro::Task<> { co_await a->createEmojiSet(QStringLiteral("  ")); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"renamed to nothing", [&] { return a->renameEmojiSet(id, QString()); }, v1::ERROR_CODE_BAD_REQUEST},
        {"an emoji without a name",
         [&]() -> QCoro::Task<> { co_await a->addEmoji(id, QStringLiteral("f"), QString()); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"an emoji without a picture",
         [&]() -> QCoro::Task<> { co_await a->addEmoji(id, QString(), QStringLiteral("cat")); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"an emoji the set has not", [&] { return a->deleteEmoji(id, 424242); }, v1::ERROR_CODE_NOT_FOUND},
        {"a set that does not exist", [&] { return a->renameEmojiSet(9999, QStringLiteral("x")); },
         v1::ERROR_CODE_NOT_FOUND},
        {"a token nobody issued", [&]() -> QCoro::Task<> { co_await a->getEmojiSet(QStringLiteral("nope")); },
         v1::ERROR_CODE_NOT_FOUND},
        {"an install naming nothing", [&]() -> QCoro::Task<> { co_await a->installEmojiSet(QString(), 0); },
         v1::ERROR_CODE_NOT_FOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A coroutine lambda reaches its captures through the lambda object, so that object must
        // outlive the call. Here rows keeps it alive.
        EXPECT_EQ(refusalCode(row.call()), row.code);
    }
    EXPECT_EQ(service.lastingState(), before);
}

TEST_F(EmojiSetServiceTest, SetsAndInstallationsOutliveARestart) {
    const qint64 cats = service.addEmojiSet(ann, QStringLiteral("Cats"),
                                            {{QStringLiteral("file-1"), QStringLiteral("cat")}}, true);
    const qint64 drafts = service.addEmojiSet(ann, QStringLiteral("Drafts"));
    // Bob is not the owner, so this install depends on the set having been added as published.
    runTask(signedIn(bob)->installEmojiSet(QString(), cats));
    const QByteArray state = service.lastingState();

    LoopbackService after;
    after.restoreLastingState(state);
    EXPECT_EQ(after.lastingState(), state);
    // Comparing the serialized messages covers every field at once, including the token and the
    // item ids.
    EXPECT_EQ(after.emojiSet(cats)->SerializeAsString(), service.emojiSet(cats)->SerializeAsString());
    EXPECT_EQ(after.installedEmojiSets(bob), (QList<qint64>{LoopbackService::kDefaultEmojiSetId, cats}));
    EXPECT_TRUE(after.emojiSet(LoopbackService::kDefaultEmojiSetId)->is_default());

    // New sets and emoji take ids after the restored ones.
    const qint64 next = after.addEmojiSet(ann, QStringLiteral("New"), {{QStringLiteral("file-9"), QStringLiteral("new")}});
    // drafts was the last set id given out before the restart. A larger one shows that counting
    // goes on from there and does not reuse an id.
    EXPECT_GT(next, drafts);
    EXPECT_GT(after.emojiSet(next)->items(0).id(), after.emojiSet(cats)->items(0).id());
}

} // namespace
