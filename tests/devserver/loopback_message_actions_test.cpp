// Deleting messages and reacting to them on the development server.
#include "devserver/loopback_service.h"
#include "domain/member_rights.h"
#include "domain/message_rules.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include "loopback_fixture.h"
#include "support/api_refusal.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
using B = v1::Envelope;

// Puts accounts, chats and messages straight into the service, lets signed-in clients act on them,
// and reads the outcome from the stored messages, the update logs and the pushes each client
// collects. A person must be registered before client is called with the same name, because client
// logs in with that name and the shared password. reactionsLogged reduces an account's log to
// short strings, so a whole reaction state can be compared in one line. The restart test logs in
// to a second service by hand, as client is bound to the fixture's own.
class MessageActionsTest : public devservertest::ListeningClientsFixture {
protected:
    // The reactions the account's log last heard of for the message: "emoji:ids" per group.
    QStringList reactionsLogged(qint64 accountId, qint64 chatId, qint64 seq) const {
        QStringList out;
        for (const auto& update : service.updates(accountId))
            if (update.kind() == v1::UPDATE_KIND_REACTIONS && update.chat_id() == chatId &&
                update.reactions().seq() == seq) {
                // An update carries the full set of groups, so a later one replaces what an
                // earlier one gave. An empty result therefore means either no such update or a
                // last one without groups.
                out.clear();
                for (const auto& group : update.reactions().groups()) {
                    QStringList ids;
                    for (qint64 id : group.account_ids())
                        ids << QString::number(id);
                    // Accounts 1 and 2 with the same thumbs-up give "👍:1,2", in the order the
                    // update lists them.
                    out << QString::fromStdString(group.emoji()) + u':' + ids.join(u',');
                }
            }
        return out;
    }
};

TEST_F(MessageActionsTest, EachMemberHoldsOneReactionThatReplacesAndTakesBack) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Team"));
    const qint64 seq = service.postMessage(group, bob, QStringLiteral("lunch?")).seq();
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    const QString a = QString::number(ann), b = QString::number(bob);

    runTask(annClient.setReaction(group, seq, QStringLiteral("👍")));
    runTask(bobClient.setReaction(group, seq, QStringLiteral("👍")));
    // Equal reactions share one group, and Ann's id comes first because she reacted first.
    EXPECT_EQ(reactionsLogged(bob, group, seq), QStringList{QStringLiteral("👍:") + a + u',' + b});
    runTask(annClient.setReaction(group, seq, QStringLiteral("custom:em-7")));
    EXPECT_EQ(reactionsLogged(ann, group, seq), (QStringList{QStringLiteral("👍:") + b, QStringLiteral("custom:em-7:") + a}))
        << "a new reaction replaces the old one, after the groups already there";
    runTask(annClient.setReaction(group, seq, QString()));
    runTask(bobClient.setReaction(group, seq, QString()));
    EXPECT_TRUE(reactionsLogged(ann, group, seq).isEmpty()) << "an empty reaction takes it back; no empty groups stay";
    // Pushes arrive while the event loop runs, so the test has to wait for them. Entry 0 is Ann's,
    // since her client was made first.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& p : *pushes[0])
            if (p.has_update_batch() && p.update_batch().updates(0).kind() == v1::UPDATE_KIND_REACTIONS)
                return true;
        return false;
    })) << "the reactions are pushed at once";

    // The group holds a single message, so seq + 9 names none.
    EXPECT_EQ(refusal(annClient.setReaction(group, seq + 9, QStringLiteral("👍"))), v1::ERROR_CODE_NOT_FOUND);
    // The message exists in this row and the next, so the reaction itself is at fault: an emoji
    // followed by a line break, then a string of 200 characters.
    EXPECT_EQ(refusal(annClient.setReaction(group, seq, QStringLiteral("👍\n"))), v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(refusal(annClient.setReaction(group, seq, QString(200, u'x'))), v1::ERROR_CODE_BAD_REQUEST);
}

TEST_F(MessageActionsTest, ATextPastTheLengthLimitIsRefusedWithTheLimitAndNothingChanges) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    ZunoConnection& annClient = client("ann");
    // This letter takes two bytes in UTF-8, so a limit counted in encoded bytes would refuse this
    // text. It has to be accepted, and one more character has to be too many.
    const QString atLimit(zuno::maxMessageTextLength, u'я');
    const QString over = atLimit + u'!';
    const qint64 seq = runTask(annClient.sendMessage(pair, QStringLiteral("m-1"), atLimit, std::nullopt, {},
                                                     v1::MESSAGE_KIND_TEXT))
                           .seq();
    // The second send is checked against this count, so it has to be exactly one before the
    // refusal.
    ASSERT_EQ(service.messages(pair).size(), 1);

    // The whole refusal is kept here, where the refusal helper would give only the code, because
    // its message must name the limit.
    const auto sent = testsupport::refusalOf(
        annClient.sendMessage(pair, QStringLiteral("m-2"), over, std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->code, v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_TRUE(sent->message.contains(QString::number(zuno::maxMessageTextLength))) << sent->message.toStdString();
    EXPECT_EQ(service.messages(pair).size(), 1) << "nothing is stored";

    const auto edited = testsupport::refusalOf(annClient.editMessage(pair, seq, over, {}));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->code, v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(QString::fromStdString(service.messages(pair).back().text()), atLimit) << "the text stays as it was";
    // A refused edit must not mark the message as edited either.
    EXPECT_FALSE(service.messages(pair).back().has_edited_at());
}

TEST_F(MessageActionsTest, OwnMessagesAreDeletedEverywhereOthersOnlyWithTheRight) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 cat = person("cat");
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    // Bob made the group (its owner); Ann is a plain member.
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, ann}, QStringLiteral("Team"));
    // Cat differs from Ann in this group by one right, which is what lets the same deletion
    // succeed for one and fail for the other.
    service.addMember(group, cat, zuno::rights::deleteOthers);
    const qint64 inPair = service.postMessage(pair, bob, QStringLiteral("hi")).seq();
    const qint64 inGroup = service.postMessage(group, bob, QStringLiteral("spam")).seq();
    ZunoConnection& annClient = client("ann");
    ZunoConnection& bobClient = client("bob");
    // Gives the deletion a reaction to clear. Without it the last check would pass on a log that
    // never held one.
    runTask(annClient.setReaction(group, inGroup, QStringLiteral("😡")));

    EXPECT_EQ(refusal(annClient.deleteMessage(pair, inPair)), v1::ERROR_CODE_FORBIDDEN) << "someone else's, private";
    EXPECT_EQ(refusal(annClient.deleteMessage(group, inGroup)), v1::ERROR_CODE_FORBIDDEN) << "a plain member";
    runTask(bobClient.deleteMessage(pair, inPair));
    // The message keeps its place in the list, marked and emptied, so back() still finds it.
    EXPECT_TRUE(service.messages(pair).back().deleted());
    EXPECT_TRUE(service.messages(pair).back().text().empty()) << "the text goes with it";
    EXPECT_EQ(refusal(bobClient.deleteMessage(pair, inPair)), v1::ERROR_CODE_NOT_FOUND) << "already gone";

    runTask(client("cat").deleteMessage(group, inGroup));
    // Later updates overwrite the flag, so it ends as the state in the newest update of this
    // message.
    bool heard = false;
    for (const auto& update : service.updates(ann))
        if (update.kind() == v1::UPDATE_KIND_MESSAGE_UPDATED && update.message().seq() == inGroup)
            heard = update.message().deleted();
    EXPECT_TRUE(heard) << "every member hears of it";
    EXPECT_TRUE(reactionsLogged(ann, group, inGroup).isEmpty()) << "its reactions are cleared";
}

TEST_F(MessageActionsTest, ReactionsOutliveARestart) {
    const qint64 ann = person("ann");
    const qint64 bob = person("bob");
    const qint64 pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    const qint64 seq = service.postMessage(pair, bob, QStringLiteral("hi")).seq();
    runTask(client("ann").setReaction(pair, seq, QStringLiteral("🔥")));
    const QByteArray saved = service.lastingState();

    testsupport::LoopbackService restarted;
    restarted.restoreLastingState(saved);
    ZunoConnection connection(restarted.wsUrl());
    runTask(connection.connect());
    v1::DeviceInfo device;
    device.set_device_type("linux");
    // Logging in by password also shows that the account and its password came back with the saved
    // state.
    runTask(connection.login(device, std::nullopt, QStringLiteral("bob"), kPassword));
    runTask(connection.setReaction(pair, seq, QStringLiteral("🔥")));
    QStringList groups;
    // Keeps the size of the first group in the newest reactions update. Both used the same emoji,
    // so Ann's restored reaction and Bob's new one make 2, and without hers it would be 1.
    for (const auto& update : restarted.updates(bob))
        if (update.kind() == v1::UPDATE_KIND_REACTIONS)
            groups = QStringList{QString::number(update.reactions().groups(0).account_ids_size())};
    EXPECT_EQ(groups, QStringList{QStringLiteral("2")}) << "Bob's reaction joins Ann's from before the restart";
}

} // namespace
