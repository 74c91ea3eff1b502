// Pinned messages and typing marks on the development server.
#include "devserver/loopback_service.h"
#include "domain/member_rights.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include "loopback_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
using B = v1::Envelope;

// Each test looks at two channels: the update log the service keeps per account, and the pushes
// that reached a connected client. Pins must show up in both, typing marks in the pushes alone.
class PinTest : public devservertest::ListeningClientsFixture {
protected:
    // Keeps the order of the log, so back() is the latest state of the pin. An unpin is an entry
    // too, with seq 0, and is not filtered out.
    std::vector<v1::PinnedMessage> pinsLogged(qint64 accountId, qint64 chatId) const {
        std::vector<v1::PinnedMessage> out;
        for (const auto& update : service.updates(accountId))
            if (update.kind() == v1::UPDATE_KIND_PINNED && update.chat_id() == chatId)
                out.push_back(update.pinned());
        return out;
    }
};

TEST_F(PinTest, OwnersAndHoldersOfThePinRightPinForEveryMember) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Team"));
    // Cat joins as a member holding just the pin right, so her unpinning below succeeds through
    // that right and not through owning the group.
    service.addMember(group, cat, zuno::rights::pin);
    const qint64 seq = service.postMessage(group, bob, QStringLiteral("meet at nine")).seq();
    // The order of these two calls matters: pushes is indexed by client, with Ann at 0 and Bob at
    // 1.
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");

    EXPECT_EQ(refusal(bobClient.pinMessage(group, seq)), v1::ERROR_CODE_FORBIDDEN) << "a plain member";
    // The group holds a single message, so seq + 5 names none. Ann may pin, which leaves the
    // missing message as the reason for the refusal.
    EXPECT_EQ(refusal(annClient.pinMessage(group, seq + 5)), v1::ERROR_CODE_NOT_FOUND) << "no such message";
    EXPECT_TRUE(pinsLogged(cat, group).empty());

    runTask(annClient.pinMessage(group, seq));
    for (const qint64 member : {ann, bob, cat}) {
        const auto pins = pinsLogged(member, group);
        ASSERT_EQ(pins.size(), 1u) << member;
        EXPECT_EQ(pins[0].seq(), seq);
        EXPECT_EQ(pins[0].message().text(), "meet at nine");
    }
    // The push travels over a socket and may arrive after pinMessage has returned, so the test
    // waits for it, whereas the log above can be read straight away.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& p : *pushes[1])
            if (p.has_update_batch() && p.update_batch().updates(0).kind() == v1::UPDATE_KIND_PINNED)
                return true;
        return false;
    })) << "Bob hears of it at once";

    runTask(client("cat").unpinMessage(group));
    EXPECT_EQ(pinsLogged(bob, group).back().seq(), 0) << "seq 0: nothing pinned";
}

TEST_F(PinTest, TypingReachesTheOtherMembersOnlyAndIsNotLogged) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    person("eve");
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    ZunoConnection& annClient = client("ann");
    client("bob");
    ZunoConnection& eveClient = client("eve");
    // Taken before the typing mark, because Bob's log may already hold entries; only growth after
    // this point would count as logging.
    const size_t logged = service.updates(bob).size();

    runTask(annClient.sendTyping(pair));
    // Any push ends the wait, so this relies on Bob having received none before Ann starts typing.
    ASSERT_TRUE(waitUntil([&] { return !pushes[1]->empty(); }));
    const B& heard = pushes[1]->back();
    ASSERT_TRUE(heard.has_typing_event());
    EXPECT_EQ(heard.typing_event().chat_id(), pair);
    EXPECT_EQ(heard.typing_event().account_id(), ann);
    runTask(annClient.heartbeat()); // a push to Ann would have come before its answer
    EXPECT_TRUE(std::none_of(pushes[0]->begin(), pushes[0]->end(), [](const B& p) { return p.has_typing_event(); }))
        << "the one typing hears nothing of it";
    EXPECT_EQ(service.updates(bob).size(), logged);

    EXPECT_EQ(refusal(eveClient.sendTyping(pair)), v1::ERROR_CODE_FORBIDDEN) << "not a member";
}

} // namespace
