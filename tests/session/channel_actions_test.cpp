// The channel actions over a real socket: what each request carries, what its
// reply changes in the model, and replies that fail or come too late.
#include "sync_test_peer.h"

#include "support/api_refusal.h"

#include "core/errors.h"
#include "domain/wire_time.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace zuno {
namespace {

using namespace synctest;
using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;
using B = v1::Envelope;

// Small distinct ids: the channel and the group appear side by side in one request, so swapped
// fields would be noticed.
constexpr qint64 kMe = 1;
constexpr qint64 kChannel = 40;
constexpr qint64 kGroup = 41;

// Id and username are fixed, and the title alone tells where a chat came from: the cache, the join
// reply, the preview or the search.
v1::Chat channelChat(const char* title) {
    v1::Chat chat;
    chat.set_id(kChannel);
    chat.set_type(v1::CHAT_TYPE_CHANNEL);
    chat.set_title(title);
    chat.set_username("news");
    return chat;
}

// A post without an attachment; the tests use it to check that the field is then absent from the
// request.
PostContent textPost(const QString& text) {
    return {.text = text, .kind = v1::MESSAGE_KIND_TEXT, .attachment = std::nullopt};
}

// The file id is what the tests look for, both in requests and in the edited message that comes
// back.
v1::Attachment photo() {
    v1::Attachment attachment;
    attachment.set_file_id("f-1");
    attachment.set_mime("image/jpeg");
    return attachment;
}

// Runs a signed-in session against a server that records each request and answers by its kind. The
// flags at the end choose a refusal, a late reply or a join that has to wait, and they are read
// when a request arrives, so a test sets them before starting the action.
class ChannelActionsTest : public ::testing::Test {
protected:
    ChannelActionsTest() {
        // One handler for all kinds of request, so a test can check the complete list of what was
        // sent.
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            // The greeting is answered but not recorded; otherwise requests would never be empty
            // and the checks for "sends nothing" could not work.
            if (r.envelope.has_hello())
                return Reply::helloAck();
            // Recorded before the outcome is chosen, so refused and late requests are listed too.
            requests.push_back(r.envelope);
            if (failWith)
                return Reply::error(*failWith, QStringLiteral("refused"));
            Reply reply = Reply::with(answerTo(r.envelope));
            // The delay runs in real time, since this fixture has no manual clock. It has to be
            // long enough for a test to see the request and replace the connection or the account
            // before the reply leaves.
            if (late)
                reply.delayed(300ms);
            return reply;
        });
        rig.adopt(server.wsUrl());
        Peer::d(s).notify(); // the sign-in's model reset is told, so the signals below are fine-grained
    }

    // The replies are fixed and mostly ignore what was asked, so a wrong field in a request does
    // not show in the result. The tests check the recorded request for that.
    v1::Envelope answerTo(const v1::Envelope& request) {
        v1::Envelope reply;
        switch (request.body_case()) {
        case B::kJoinChannel: {
            auto* result = reply.mutable_join_channel_result();
            *result->mutable_chat() = channelChat("from the reply");
            result->set_joined(joined);
            // Exactly one of the two is set: the account has either joined or left a request that
            // waits for a decision.
            result->set_requested(!joined);
            break;
        }
        case B::kPreviewChannel:
            *reply.mutable_channel_preview()->mutable_chat() = channelChat("preview");
            reply.mutable_channel_preview()->add_recent()->set_text("latest post");
            break;
        case B::kSearchChannels:
            *reply.mutable_search_channels_result()->add_chats() = channelChat("found");
            // A second result with another id shows that the list arrives complete and in order.
            reply.mutable_search_channels_result()->add_chats()->set_id(kChannel + 1);
            break;
        case B::kEditMessage: {
            // Seq 5 is the message the editing tests put in the model beforehand. The attachment
            // is added even when the request had none, so finding it later proves that the model
            // took the server's copy.
            auto edited = message(kChannel, 5, 9, "edited");
            *edited.mutable_attachment() = photo();
            *reply.mutable_message_updated()->mutable_message() = edited;
            break;
        }
        case B::kSchedulePost:
            reply.mutable_scheduled_post_info()->set_id(7);
            break;
        case B::kSuggestPost:
            reply.mutable_suggested_post_info()->set_id(8);
            break;
        case B::kListScheduledPosts:
            reply.mutable_scheduled_post_list()->add_posts()->set_id(7);
            reply.mutable_scheduled_post_list()->add_posts()->set_id(9);
            break;
        case B::kListSuggestedPosts:
            reply.mutable_suggested_post_list()->add_posts()->set_id(8);
            break;
        case B::kGetAdminLog:
            reply.mutable_admin_log_event()->add_entries()->set_action("Привязана группа обсуждения");
            break;
        case B::kChannelStats:
            reply.mutable_channel_stats_event()->set_subscribers(12);
            break;
        default:
            // Linking a discussion, cancelling a scheduled post and deciding on a suggestion get a
            // bare confirmation. What a link changes in the model must therefore come from the
            // request's own values.
            reply.mutable_ok();
        }
        return reply;
    }

    // Checks that the action sent exactly one request and returns it. The reference is good until
    // requests is cleared or grows.
    const v1::Envelope& only() {
        EXPECT_EQ(requests.size(), 1u);
        return requests.back();
    }
    // Writes to the model alone, with no signal and no database row. A row found afterwards was
    // therefore written by the action under test.
    void cacheChannel(const char* title) {
        Peer::model(s).chats[kChannel] = channelChat(title);
    }
    // The reply is on its way: the request has reached the server, whose answer waits.
    void whenAsked() { ASSERT_TRUE(waitUntil([&] { return !requests.empty(); })); }
    // The old connection stays alive in offline, so a reply on its way to it still arrives and the
    // session has to decide what to do with it. Releasing comes first, since the session holds one
    // connection at a time.
    void replaceConnection() {
        offline = Peer::release(s);
        rig.adopt(server.wsUrl());
    }
    // The connection stays and the account changes, the other way in which a reply can come too
    // late.
    void switchAccount() { Peer::signIn(s, kMe + 1, "other"); }

    LoopbackServer server;
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    std::vector<v1::Envelope> requests;
    // When set, each request after the greeting is refused with this code.
    std::optional<v1::ErrorCode> failWith;
    bool joined = true;
    bool late = false;
    // Owns a released connection until the test ends or another one is released into it.
    std::unique_ptr<ZunoConnection> offline;
};

// Each action must fail by itself, with the same text for the user, when the session has no
// connection. A new action belongs in this list.
TEST_F(ChannelActionsTest, OfflineEveryActionFailsWithNoConnectionAndSendsNothing) {
    offline = Peer::release(s);
    // The actions return tasks of different types, so each is wrapped in a function that yields
    // its failure text.
    const std::vector<std::pair<const char*, std::function<QString()>>> actions = {
        {"joinChannel", [&] { return testsupport::failureText(s.joinChannel(u"news"_qs)); }},
        {"previewChannel", [&] { return testsupport::failureText(s.previewChannel(u"news"_qs)); }},
        {"searchChannels", [&] { return testsupport::failureText(s.searchChannels(u"news"_qs)); }},
        {"linkDiscussion", [&] { return testsupport::failureText(s.linkDiscussion(kChannel, kGroup)); }},
        {"schedulePost",
         [&] { return testsupport::failureText(s.schedulePost(kChannel, textPost(u"soon"_qs), QDateTime::currentDateTimeUtc())); }},
        {"cancelScheduledPost", [&] { return testsupport::failureText(s.cancelScheduledPost(kChannel, 7)); }},
        {"suggestPost", [&] { return testsupport::failureText(s.suggestPost(kChannel, textPost(u"idea"_qs))); }},
        {"decideSuggestedPost", [&] { return testsupport::failureText(s.decideSuggestedPost(kChannel, 8, true, {})); }},
        {"editPost", [&] { return testsupport::failureText(s.editPost(kChannel, 5, u"edited"_qs)); }},
        {"listScheduledPosts", [&] { return testsupport::failureText(s.listScheduledPosts(kChannel)); }},
        {"listSuggestedPosts", [&] { return testsupport::failureText(s.listSuggestedPosts(kChannel)); }},
        {"adminLog", [&] { return testsupport::failureText(s.adminLog(kChannel)); }},
        {"channelStats", [&] { return testsupport::failureText(s.channelStats(kChannel)); }},
    };
    for (const auto& [name, run] : actions)
        EXPECT_EQ(run(), u"нет соединения"_qs) << name;
    // Checked once after the loop: a request from any of the actions would be found here.
    EXPECT_TRUE(requests.empty());
}

// In each row, run performs the action and checks its result, and sent checks the one request the
// server recorded. Together they cover both directions of an action.
TEST_F(ChannelActionsTest, EachActionSendsItsFieldsAndReturnsWhatTheReplyCarries) {
    // 12:30 at +03:00 is 09:30 UTC.
    const QDateTime publishAt(QDate(2026, 3, 1), QTime(12, 30), QTimeZone(3 * 3600));
    struct Row {
        const char* name;
        std::function<void()> run;
        std::function<void(const v1::Envelope&)> sent;
    };
    // A handle may be typed with a leading @, which joining and previewing take off. One is
    // removed and no more: "@@news" is sent as "@news", and "ne@ws" stays as it is.
    const std::vector<Row> rows = {
        {"joinChannel loses one leading @ only",
         [&] { EXPECT_EQ(runTask(s.joinChannel(u"@@news"_qs)).chatId, kChannel); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.join_channel().username(), "@news"); }},
        {"joinChannel keeps an inner @",
         [&] { runTask(s.joinChannel(u"ne@ws"_qs)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.join_channel().username(), "ne@ws"); }},
        {"previewChannel",
         [&] {
             const auto preview = runTask(s.previewChannel(u"@news"_qs));
             EXPECT_EQ(preview.chat().title(), "preview");
             EXPECT_EQ(preview.recent(0).text(), "latest post");
         },
         [](const v1::Envelope& e) { EXPECT_EQ(e.preview_channel().username(), "news"); }},
        {"searchChannels sends the query as typed",
         [&] {
             // The same text that previewing shortens to "news" goes out unchanged here, because a
             // search query is free text and not a handle.
             const auto found = runTask(s.searchChannels(u"@news"_qs));
             ASSERT_EQ(found.size(), 2u);
             EXPECT_EQ(found[0].title(), "found");
             EXPECT_EQ(found[1].id(), kChannel + 1);
         },
         [](const v1::Envelope& e) { EXPECT_EQ(e.search_channels().query(), "@news"); }},
        {"linkDiscussion",
         [&] { runTask(s.linkDiscussion(kChannel, kGroup)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.link_discussion().chat_id(), kChannel);
             // The group travels in its own field; the channel is the chat that is changed.
             EXPECT_EQ(e.link_discussion().discussion_chat_id(), kGroup);
         }},
        {"schedulePost with an attachment, the time in UTC",
         [&] {
             runTask(s.schedulePost(kChannel, {.text = u"soon"_qs, .kind = v1::MESSAGE_KIND_PHOTO, .attachment = photo()},
                                    publishAt));
         },
         [](const v1::Envelope& e) {
             const auto& r = e.schedule_post();
             EXPECT_EQ(r.chat_id(), kChannel);
             EXPECT_EQ(r.kind(), v1::MESSAGE_KIND_PHOTO);
             EXPECT_EQ(r.text(), "soon");
             EXPECT_EQ(r.attachment().file_id(), "f-1");
             // Compared as a point in time in UTC: 12:30 less three hours. Sending the local clock
             // time would be three hours off.
             EXPECT_EQ(fromTimestamp(r.publish_at()), QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
         }},
        {"schedulePost without an attachment",
         [&] { runTask(s.schedulePost(kChannel, textPost(u"soon"_qs), publishAt)); },
         [](const v1::Envelope& e) {
             // The field has to be absent and not merely empty, because has_attachment is how a
             // reader tells the two apart.
             EXPECT_FALSE(e.schedule_post().has_attachment());
             EXPECT_EQ(e.schedule_post().kind(), v1::MESSAGE_KIND_TEXT);
         }},
        {"cancelScheduledPost",
         [&] { runTask(s.cancelScheduledPost(kChannel, 7)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.cancel_scheduled_post().chat_id(), kChannel);
             EXPECT_EQ(e.cancel_scheduled_post().post_id(), 7);
         }},
        {"suggestPost with an attachment",
         [&] { runTask(s.suggestPost(kChannel, {.text = u"idea"_qs, .kind = v1::MESSAGE_KIND_PHOTO, .attachment = photo()})); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.suggest_post().chat_id(), kChannel);
             EXPECT_EQ(e.suggest_post().text(), "idea");
             EXPECT_EQ(e.suggest_post().kind(), v1::MESSAGE_KIND_PHOTO);
             EXPECT_EQ(e.suggest_post().attachment().file_id(), "f-1");
         }},
        {"suggestPost without an attachment",
         [&] { runTask(s.suggestPost(kChannel, textPost(u"idea"_qs))); },
         [](const v1::Envelope& e) { EXPECT_FALSE(e.suggest_post().has_attachment()); }},
        {"decideSuggestedPost",
         [&] { runTask(s.decideSuggestedPost(kChannel, 8, true, u"better words"_qs)); },
         [](const v1::Envelope& e) {
             const auto& r = e.decide_suggested_post();
             EXPECT_EQ(r.chat_id(), kChannel);
             EXPECT_EQ(r.post_id(), 8);
             EXPECT_TRUE(r.approve());
             // The moderator's wording travels with the approval in the same request.
             EXPECT_EQ(r.new_text(), "better words");
         }},
        {"editPost with an attachment and no entities",
         [&] {
             const v1::Message edited = runTask(s.editPost(kChannel, 5, u"edited"_qs, photo()));
             EXPECT_EQ(edited.text(), "edited");
         },
         [](const v1::Envelope& e) {
             const auto& r = e.edit_message();
             EXPECT_EQ(r.chat_id(), kChannel);
             EXPECT_EQ(r.seq(), 5);
             EXPECT_EQ(r.text(), "edited");
             // No entities were passed, so none may be made up from the text.
             EXPECT_EQ(r.entities_size(), 0);
             EXPECT_EQ(r.attachment().file_id(), "f-1");
             // A new attachment replaces the old one by itself; the removal flag is for an edit
             // that leaves the message without one.
             EXPECT_FALSE(r.remove_attachment());
         }},
        {"editPost removing the attachment",
         [&] { runTask(s.editPost(kChannel, 5, u"edited"_qs, std::nullopt, true)); },
         [](const v1::Envelope& e) {
             // The opposite case: no attachment in the request and the flag set. Leaving out the
             // attachment alone does not ask for its removal.
             EXPECT_FALSE(e.edit_message().has_attachment());
             EXPECT_TRUE(e.edit_message().remove_attachment());
         }},
        {"listScheduledPosts",
         [&] {
             const auto posts = runTask(s.listScheduledPosts(kChannel));
             ASSERT_EQ(posts.size(), 2u);
             // The second of two posts, 7 and 9, so the order is checked as well as the count.
             EXPECT_EQ(posts[1].id(), 9);
         },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_scheduled_posts().chat_id(), kChannel); }},
        {"listSuggestedPosts",
         [&] { EXPECT_EQ(runTask(s.listSuggestedPosts(kChannel)).at(0).id(), 8); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_suggested_posts().chat_id(), kChannel); }},
        {"adminLog",
         [&] { EXPECT_EQ(runTask(s.adminLog(kChannel)).entries(0).action(), "Привязана группа обсуждения"); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.get_admin_log().chat_id(), kChannel); }},
        {"channelStats",
         [&] { EXPECT_EQ(runTask(s.channelStats(kChannel)).subscribers(), 12); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.channel_stats().chat_id(), kChannel); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, only() would count the requests of earlier rows.
        requests.clear();
        row.run();
        row.sent(only());
    }
}

// A default-constructed QDateTime is invalid and names no point in time. It is refused as a bad
// argument before a request is made, so the server never has to interpret it.
TEST_F(ChannelActionsTest, AnInvalidPublicationTimeSendsNothing) {
    EXPECT_THROW(runTask(s.schedulePost(kChannel, textPost(u"soon"_qs), QDateTime())), ArgumentError);
    EXPECT_TRUE(requests.empty());
}

// A join reply carries a chat, but storing it is right in one case of three. A waiting request
// gives no membership yet, and a chat already in the model must not be overwritten by the copy in
// the reply.
TEST_F(ChannelActionsTest, JoiningStoresOnlyAChannelJoinedNowAndNotKnownYet) {
    struct Row {
        const char* name;
        bool joined;
        bool cachedBefore;
        bool inModel;
        const char* title; // in the model afterwards
        // Also decides whether chatAdded is sent and whether the time of joining is recorded; the
        // three go together.
        bool written;      // to the local database by this action
    };
    const Row rows[] = {
        {"joined, new", true, false, true, "from the reply", true},
        {"a request waits, not joined", false, false, false, "", false},
        {"joined, already known", true, true, true, "cached", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Peer::model(s).chats.clear();
        Peer::model(s).chatAddedAt.clear();
        // The rows share one session and one database, so what an earlier row stored has to be
        // removed from both.
        rig.db().deleteChat(kChannel);
        if (row.cachedBefore)
            cacheChannel("cached");
        joined = row.joined;
        // Notifications still queued from the set-up would otherwise be counted by the spies
        // created next.
        testsupport::processQueuedEvents(); // what the set-up told
        QSignalSpy changed(&s, &ZunoSession::changed);
        QSignalSpy added(&s, &ZunoSession::chatAdded);

        const ChannelJoin join = runTask(s.joinChannel(u"news"_qs));
        EXPECT_EQ(join.chatId, kChannel);
        EXPECT_EQ(join.joined, row.joined);
        // A waiting request is not a failure: the caller gets a normal result and tells the two
        // apart by these flags.
        EXPECT_EQ(join.requested, !row.joined);
        EXPECT_EQ(testsupport::settledCount(changed, 1), 1) << "notified in every case";
        ASSERT_EQ(s.chatOf(kChannel) != nullptr, row.inModel);
        if (row.inModel) {
            // In the third row this is still "cached", which proves that the reply's chat did not
            // replace the known one.
            EXPECT_EQ(s.chatOf(kChannel)->title(), row.title);
        }
        EXPECT_EQ(added.count(), row.written ? 1 : 0);
        EXPECT_EQ(Peer::model(s).chatAddedAt.contains(kChannel), row.written);
        // False in the third row as well: cacheChannel wrote no row, and joining a known channel
        // adds none.
        EXPECT_EQ(rig.db().load().chats.contains(kChannel), row.written);
    }
}

// First with a channel the model lacks, then with one it has. The reply is a bare confirmation, so
// there is nothing to build a missing chat from, and it must not appear in the model or the
// database.
TEST_F(ChannelActionsTest, ALinkedDiscussionPatchesACachedChannelAndNotifiesEitherWay) {
    testsupport::processQueuedEvents(); // what the sign-in told
    QSignalSpy changed(&s, &ZunoSession::changed);
    runTask(s.linkDiscussion(kChannel, kGroup)); // not cached
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_EQ(s.chatOf(kChannel), nullptr);
    EXPECT_FALSE(rig.db().load().chats.contains(kChannel));

    cacheChannel("cached");
    testsupport::processQueuedEvents();
    // The same spy is used again, so the first link's notification must not count towards the
    // second.
    changed.clear();
    QSignalSpy chatChanged(&s, &ZunoSession::chatChanged);
    runTask(s.linkDiscussion(kChannel, kGroup));
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    EXPECT_EQ(chatChanged.count(), 1);
    EXPECT_EQ(s.chatOf(kChannel)->discussion_chat_id(), kGroup);
    // Only the link is patched; the rest of the cached chat stays as it was.
    EXPECT_EQ(s.chatOf(kChannel)->title(), "cached");
    // The row did not exist before, so the action wrote the whole chat and not just one field.
    EXPECT_EQ(rig.db().load().chats.value(kChannel).discussion_chat_id(), kGroup);

    // Linking to 0 is how the discussion is taken off, and the 0 has to reach the database too, or
    // the old link would be back after a restart.
    runTask(s.linkDiscussion(kChannel, 0)); // comments off
    EXPECT_EQ(s.chatOf(kChannel)->discussion_chat_id(), 0);
    EXPECT_EQ(rig.db().load().chats.value(kChannel).discussion_chat_id(), 0);
}

// The caller may read the model as soon as the task is done, so the edit has to be applied before
// the task completes and not by a later push.
TEST_F(ChannelActionsTest, AnEditedPostIsInTheModelWhenTheActionReturns) {
    cacheChannel("cached");
    // Same chat and seq as the server's reply, so the edit replaces this message instead of adding
    // one.
    Peer::model(s).messages[kChannel][5] = message(kChannel, 5, 9, "before");
    testsupport::processQueuedEvents(); // what the sign-in told
    QSignalSpy changed(&s, &ZunoSession::messagesChanged);
    QSignalSpy published(&s, &ZunoSession::messageChanges);
    runTask(s.editPost(kChannel, 5, u"edited"_qs));
    ASSERT_NE(s.cachedMessage(kChannel, 5), nullptr);
    EXPECT_EQ(s.cachedMessage(kChannel, 5)->text(), "edited");
    // The request carried no attachment. This one comes from the reply, so the model holds the
    // server's version and not a patched local copy.
    EXPECT_EQ(s.cachedMessage(kChannel, 5)->attachment().file_id(), "f-1");
    EXPECT_EQ(testsupport::settledCount(changed, 1), 1);
    // The change is published once for the edit, and the database copy below already has the new
    // text.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(rig.db().load().messages[kChannel][5].text(), "edited");
}

// The refusal's code has to come through unchanged so that a caller can react to it, and the
// cached chat and message must stay as they were.
TEST_F(ChannelActionsTest, AnErrorReplyReachesTheCallerAndChangesNothing) {
    cacheChannel("cached");
    Peer::model(s).messages[kChannel][5] = message(kChannel, 5, 9, "before");
    // From here on each request is refused; the set-up above does not need the server.
    failWith = v1::ERROR_CODE_FORBIDDEN;
    testsupport::processQueuedEvents(); // what the set-up told
    QSignalSpy changed(&s, &ZunoSession::changed);
    using testsupport::refusalCode;
    // One of each family: joining, posts, reads.
    EXPECT_EQ(refusalCode(s.linkDiscussion(kChannel, kGroup)), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalCode(s.editPost(kChannel, 5, u"edited"_qs)), v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalCode(s.adminLog(kChannel)), v1::ERROR_CODE_FORBIDDEN);
    // 0 means no discussion: the link is set after the server agrees, not in advance.
    EXPECT_EQ(s.chatOf(kChannel)->discussion_chat_id(), 0);
    EXPECT_EQ(s.cachedMessage(kChannel, 5)->text(), "before");
    // With nothing changed there is nothing to tell, unlike a successful link, which notifies even
    // for an unknown channel.
    EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
}

// Each row starts an action, waits until the server has the request, then changes the connection
// or the account before the reply arrives. The caller still gets its answer, but the model now
// belongs to another situation and must not be patched.
TEST_F(ChannelActionsTest, ALateReplyPatchesNothing) {
    late = true;
    struct Row {
        const char* name;
        std::function<void()> act; // starts the action; its reply comes after the change
        std::function<void()> unchanged;
    };
    const auto inModel = [&] { return s.chatOf(kChannel) != nullptr; };
    const std::vector<Row> rows = {
        {"joinChannel after the connection was replaced",
         [&] {
             // The task is kept and awaited after the change. Waiting here would let the reply in
             // first.
             auto join = s.joinChannel(u"news"_qs);
             whenAsked();
             replaceConnection();
             EXPECT_TRUE(runTask(std::move(join)).joined); // the answer still reaches the screen
         },
         [&] {
             EXPECT_FALSE(inModel());
             EXPECT_FALSE(rig.db().load().chats.contains(kChannel));
         }},
        {"linkDiscussion after another account signed in",
         [&] {
             cacheChannel("cached");
             auto link = s.linkDiscussion(kChannel, kGroup);
             whenAsked();
             // The linked channel stays in the model across the switch, so a patch made by the
             // late reply would be seen in it.
             switchAccount();
             runTask(std::move(link));
         },
         [&] { EXPECT_EQ(s.chatOf(kChannel)->discussion_chat_id(), 0); }},
        {"editPost after the connection was replaced",
         [&] {
             // Put in by the row itself, because the loop clears the chats between rows but not
             // the messages.
             Peer::model(s).messages[kChannel][5] = message(kChannel, 5, 9, "before");
             auto edit = s.editPost(kChannel, 5, u"edited"_qs);
             whenAsked();
             replaceConnection();
             EXPECT_EQ(runTask(std::move(edit)).text(), "edited");
         },
         [&] { EXPECT_EQ(s.cachedMessage(kChannel, 5)->text(), "before"); }},
        {"channelStats after another account signed in",
         [&] {
             // Statistics are handed to the caller and kept nowhere, so this row has no state to
             // check; the missing notification is its test.
             auto stats = s.channelStats(kChannel);
             whenAsked();
             switchAccount();
             EXPECT_EQ(runTask(std::move(stats)).subscribers(), 12);
         },
         [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Some rows end with the other account signed in, so each row starts by going back to the
        // first.
        Peer::signIn(s, kMe);
        Peer::model(s).chats.clear();
        // Needed for whenAsked: with an old request still listed it would return at once, and the
        // change could come before the request was sent.
        requests.clear();
        testsupport::processQueuedEvents(); // what the set-up told
        QSignalSpy changed(&s, &ZunoSession::changed);
        row.act();
        row.unchanged();
        // Covers each row, including the replaced connection and the switched account: the late
        // reply must not even cause a redraw.
        EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    }
}

} // namespace
} // namespace zuno
