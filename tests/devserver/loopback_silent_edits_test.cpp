// The service's scripting for tests of a client that missed updates: silent
// edits of chats, messages and ownership offers, and answers that come late.
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include "loopback_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackService;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;
using B = v1::Envelope;

const QString kPassword = QStringLiteral("Str0ng!Passw0rd");

class LoopbackSilentEditsTest : public ::testing::Test {
protected:
    // The post gets seq 1 and is the only message in the chat, so the tests can address seq 1 as
    // present and seq 2 as missing.
    LoopbackSilentEditsTest() {
        ann = service.addAccount({QStringLiteral("ann"), QStringLiteral("ann@example.com"), kPassword, QStringLiteral("Ann")});
        bob = service.addAccount({QStringLiteral("bob"), QStringLiteral("bob@example.com"), kPassword, QStringLiteral("Bob")});
        chat = service.addChat(v1::CHAT_TYPE_CHANNEL, {ann, bob}, QStringLiteral("News"));
        service.postMessage(chat, ann, QStringLiteral("post"));
    }
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return devservertest::signedIn(service, accountId); }

    // Declared before the service, so the manual clock is in place when the service is built and
    // outlives it on teardown.
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 ann = 0, bob = 0, chat = 0;
};

TEST_F(LoopbackSilentEditsTest, EditsAreServedButNeitherLoggedNorPushed) {
    // Read before the edits; the same value after them shows that none of them added to bob's
    // update log.
    const qint64 logged = service.lastUpdateId(bob);
    service.editChat(chat, [](v1::Chat& c) {
        c.set_title("Renamed");
        c.set_id(1); // the id stays
    });
    v1::ChannelPostMeta meta;
    meta.set_comments_count(4);
    service.editMessage(chat, 1, [&](v1::Message& m) { *m.mutable_post_meta() = meta; });
    // The chat holds one post, so seq 2 names nothing and the edit throws instead of creating a
    // message.
    EXPECT_THROW(service.editMessage(chat, 2, [](v1::Message&) {}), std::invalid_argument);
    EXPECT_EQ(service.lastUpdateId(bob), logged);

    // Bob signs in only now, so what he sees is what the service answers on request.
    auto connection = signedIn(bob);
    const v1::ChatList list = runTask(connection->listChats());
    ASSERT_EQ(list.items_size(), 1);
    EXPECT_EQ(list.items(0).chat().id(), chat);
    EXPECT_EQ(list.items(0).chat().title(), "Renamed");
    ZunoConnection::HistoryOptions options;
    options.seqs = {1};
    EXPECT_EQ(runTask(connection->history(chat, options)).messages(0).post_meta().comments_count(), 4);
}

TEST_F(LoopbackSilentEditsTest, AnOwnershipOfferIsListedToItsAddresseeOnly) {
    v1::OwnerTransferOffer offer;
    offer.set_from_account(ann);
    offer.set_to_account(bob);
    // The offer carries no chat id; the service fills it in, as the listing below shows.
    service.setOwnerOffer(chat, offer);
    auto forBob = runTask(signedIn(bob)->listChats());
    ASSERT_TRUE(forBob.items(0).has_pending_owner_offer());
    EXPECT_EQ(forBob.items(0).pending_owner_offer().chat_id(), chat);
    EXPECT_FALSE(runTask(signedIn(ann)->listChats()).items(0).has_pending_owner_offer());

    service.setOwnerOffer(chat, std::nullopt);
    EXPECT_FALSE(runTask(signedIn(bob)->listChats()).items(0).has_pending_owner_offer());
}

TEST_F(LoopbackSilentEditsTest, ADelayedAnswerIsTheStateWhenAskedAndComesOnTheAppClock) {
    auto connection = signedIn(bob);
    // Holds back one chat list answer by 500 ms; the request after it is answered without the
    // delay.
    service.setReplyDelay(B::kListChats, 500ms, 1);
    auto late = connection->listChats();
    // The request must have reached the service before the title changes, or the answer could be
    // built from the new title.
    ASSERT_TRUE(waitUntil([&] { return service.endpoint().received().back().envelope.body_case() == B::kListChats; }));
    service.editChat(chat, [](v1::Chat& c) { c.set_title("After"); });
    // Gives an answer sent too early its chance to arrive, so that the check for not ready means
    // something.
    testsupport::processQueuedEvents();
    EXPECT_FALSE(late.isReady());
    clock->advance(500);
    EXPECT_EQ(runTask(std::move(late)).items(0).chat().title(), "News");
    EXPECT_EQ(runTask(connection->listChats()).items(0).chat().title(), "After") << "one request only";
}

} // namespace
