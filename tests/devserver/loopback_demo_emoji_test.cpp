// The demo world's custom emoji set: Alice's own, installed by Bob and Carol,
// its pictures real files of the media store.
#include "devserver/loopback_demo.h"
#include "devserver/loopback_media.h"
#include "devserver/loopback_service.h"
#include "protocol/connection.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QImage>

#include <set>

#include <gtest/gtest.h>

namespace {

using testsupport::LoopbackService;
using testsupport::runTask;
namespace v1 = zuno::v1;

// The members are built before the constructor body runs, so the demo world is seeded with the
// preferences and the clock already in place.
class DemoEmojiTest : public ::testing::Test {
protected:
    DemoEmojiTest() { service.seedDemo(); }
    // Takes the password from the demo account list. A name that is not on it comes back connected
    // but not signed in, and nothing here reports that.
    std::unique_ptr<zuno::ZunoConnection> signedIn(const char* username) {
        auto connection = std::make_unique<zuno::ZunoConnection>(service.wsUrl());
        runTask(connection->connect());
        v1::DeviceInfo device;
        device.set_device_type("linux");
        for (const auto& account : testsupport::demoAccounts())
            if (account.username == QLatin1String(username))
                runTask(connection->login(device, std::nullopt, account.username, account.password));
        return connection;
    }
    // The result points into the list passed in, so the caller must keep that list alive while
    // using it; null means no set has that name.
    const v1::EmojiSet* named(const v1::EmojiSetList& list, const char* name) {
        for (const auto& set : list.sets())
            if (set.name() == name)
                return &set;
        return nullptr;
    }

    // Declaration order matters: preferences and clock are made before the service and outlive it.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    LoopbackService service;
};

TEST_F(DemoEmojiTest, AlicesSetIsHersAndInstalledByTheOthersWithPicturesThatDecode) {
    // The temporary connection lives until the end of the statement, long enough for the request.
    // The reply needs a name of its own because the set found below points into it.
    const v1::EmojiSetList mine = runTask(signedIn("alice")->listEmojiSets(QStringLiteral("mine")));
    const v1::EmojiSet* set = named(mine, "Колобки");
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->published());
    ASSERT_EQ(set->items_size(), testsupport::kDemoEmojiCount);
    for (const char* other : {"bob", "carol"}) {
        SCOPED_TRACE(other);
        const v1::EmojiSetList installed = runTask(signedIn(other)->listEmojiSets(QStringLiteral("installed")));
        const v1::EmojiSet* theirs = named(installed, "Колобки");
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->items_size(), set->items_size());
    }
    // Equal pictures collapse into one entry here, so two identical files would leave the final
    // size below the item count.
    std::set<QByteArray> distinct;
    for (const auto& item : set->items()) {
        const QString fileId = QString::fromStdString(item.file_id());
        ASSERT_TRUE(service.mediaStore()->describe(fileId)) << "a file the client can download";
        const QByteArray bytes = service.mediaStore()->storedBytes(fileId);
        const QImage picture = QImage::fromData(bytes, "PNG");
        ASSERT_FALSE(picture.isNull()) << item.name();
        EXPECT_EQ(picture.size(), QSize(96, 96));
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the corners are transparent";
        // The middle of a 96 by 96 picture must be fully opaque, so a wholly transparent image
        // fails here.
        EXPECT_EQ(qAlpha(picture.pixel(48, 48)), 255);
        distinct.insert(bytes);
    }
    EXPECT_EQ(distinct.size(), size_t(testsupport::kDemoEmojiCount)) << "each face its own";
}

TEST_F(DemoEmojiTest, SeedingAgainMakesNoSecondSet) {
    // The fixture's constructor has already seeded once, which makes this the second run over the
    // same service.
    service.seedDemo();
    const v1::EmojiSetList mine = runTask(signedIn("alice")->listEmojiSets(QStringLiteral("mine")));
    EXPECT_EQ(mine.sets_size(), 1);
}

} // namespace
