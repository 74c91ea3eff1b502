// The service's channels as their subscribers and administrators use them:
// joining public channels, the discussion group, scheduled and suggested posts,
// the moderation log and the statistics, with who may do what.
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "domain/member_rights.h"
#include "domain/wire_time.h"
#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackService;
using testsupport::refusalCode;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;
namespace rights = zuno::rights;

// One password serves every account here, since no test types it: as() takes its token straight
// from the service.
const QString kPassword = QStringLiteral("Str0ng!Passw0rd");

// Every test starts from a public channel holding one post, with an owner, an editor and a plain
// reader as members, and an outsider in no chat. Tests act through as(), so each request crosses a
// real connection and is judged by the rights of the account that sends it. They check the outcome
// either in the replies or in what the service itself holds.
class LoopbackChannelsTest : public ::testing::Test {
protected:
    // The accounts come first because their ids go into the member lists. The first id given to
    // addChat ends up administering the chat; the others are plain members, which the refusal and
    // statistics tests count on.
    LoopbackChannelsTest() {
        owner = person("olga", "Ольга");
        editor = person("egor", "Егор");
        reader = person("rita", "Рита");
        outsider = person("oleg", "Олег");
        channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {owner, reader}, QStringLiteral("Горные тропы"));
        // The editor is added apart from the list because this call takes explicit rights: posting
        // and editing their own posts, but not deciding suggestions or touching the posts of
        // others.
        service.addMember(channel, editor, rights::editor);
        // Searching, previewing and joining work by this user name, and only while the public flag
        // is set as well.
        service.editChat(channel, [](v1::Chat& c) {
            c.set_is_public(true);
            c.set_username("trails");
        });
        group = service.addChat(v1::CHAT_TYPE_GROUP, {owner, reader}, QStringLiteral("Обсуждение троп"));
        // This post takes message id 1 and seq 1, so the next one in the channel is number 2.
        // Several tests name posts by those literal numbers.
        service.postMessage(channel, owner, QStringLiteral("Первая публикация"));
    }
    // Returns the new account's id. The e-mail address is built from the user name, so distinct
    // names give distinct addresses. User names are plain ASCII, while the Cyrillic display name
    // has to be decoded as UTF-8.
    qint64 person(const char* username, const char* name) {
        return service.addAccount({QString::fromLatin1(username), QString::fromLatin1(username) + u"@example.com"_qs,
                                   kPassword, QString::fromUtf8(name)});
    }
    // Opens an account's connection on first use and hands back the same one afterwards, so a
    // handler attached to it keeps hearing later pushes. The map lookup inserts an empty pointer,
    // which is then filled, connected and signed in, in that order. The returned reference
    // survives later insertions because the connection lives on the heap.
    ZunoConnection& as(qint64 accountId) {
        auto& connection = connections[accountId];
        if (!connection) {
            connection = std::make_unique<ZunoConnection>(service.wsUrl());
            runTask(connection->connect());
            runTask(connection->tokenAuth(service.signIn(accountId).accessToken));
        }
        return *connection;
    }
    // Reads the channel's posts from the service without sending a request, oldest first.
    QStringList texts() const {
        QStringList out;
        for (const auto& message : service.messages(channel))
            out << QString::fromStdString(message.text());
        return out;
    }
    // Gives the actions of the moderation log, newest first. It is a real request, so the account
    // must be allowed to read the log.
    QStringList logged(qint64 accountId) {
        QStringList out;
        // The reply needs a name: entries() refers into it, and looping over a temporary would
        // leave that reference dangling.
        const v1::AdminLog log = runTask(as(accountId).getAdminLog(channel));
        for (const auto& entry : log.entries())
            out << QString::fromStdString(entry.action());
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the manual clock is in place
    // before the service starts and outlasts it.
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    // Declared after the service so that the clients are destroyed while the service they talk to
    // still exists.
    std::map<qint64, std::unique_ptr<ZunoConnection>> connections;
    qint64 owner = 0, editor = 0, reader = 0, outsider = 0, channel = 0, group = 0;
};

// Each row is one request and the code it must be refused with. The checks after the loop then
// show that the refusals changed nothing.
TEST_F(LoopbackChannelsTest, EachRequestIsRefusedToWhoeverMayNotMakeIt) {
    const QDateTime soon = clock->now().addSecs(600);
    // The clock stands still unless moved, so one second back is enough to be reliably in the
    // past.
    const QDateTime past = clock->now().addSecs(-1);
    // The reader is listed first and administers this group, so the owner is only a member and may
    // not link it.
    const qint64 otherGroup = service.addChat(v1::CHAT_TYPE_GROUP, {reader, owner}, QStringLiteral("Чужая группа"));
    const qint64 hidden = service.addChat(v1::CHAT_TYPE_CHANNEL, {reader}, QStringLiteral("Закрытый"));
    // The channel gets a user name but stays closed. Joining it by that name must give the same
    // answer as a name nobody has.
    service.editChat(hidden, [](v1::Chat& c) { c.set_username("closed"); });
    // Keeps the id for the row in which the editor tries to withdraw it. This is also the one
    // scheduled post that must remain at the end.
    const qint64 ownerPost = runTask(as(owner).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, soon, u"позже"_qs)).id();
    service.postMessage(channel, editor, QStringLiteral("от редактора"));
    // The request is wrapped in a function so that it is sent when the loop reaches its row, not
    // while the table is being built.
    struct Row {
        const char* name;
        std::function<v1::ErrorCode()> ask;
        v1::ErrorCode code;
    };
    // Some rows also fix the order of the checks. The subscriber decides on suggestion 1 although
    // none exists, and still gets FORBIDDEN rather than NOT_FOUND, so rights are looked at before
    // the id.
    const std::vector<Row> rows = {
        {"a subscriber schedules",
         [&] { return refusalCode(as(reader).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, soon, u"x"_qs)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"an outsider schedules",
         [&] { return refusalCode(as(outsider).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, soon, u"x"_qs)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"a time gone by",
         [&] { return refusalCode(as(owner).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, past, u"x"_qs)); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"an empty post",
         [&] { return refusalCode(as(owner).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, soon, {})); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"a subscriber lists the scheduled posts", [&] { return refusalCode(as(reader).listScheduledPosts(channel)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"an editor withdraws the owner's post", [&] { return refusalCode(as(editor).cancelScheduledPost(channel, ownerPost)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"a post of no such id", [&] { return refusalCode(as(owner).cancelScheduledPost(channel, 999)); },
         v1::ERROR_CODE_NOT_FOUND},
        {"an empty suggestion",
         [&] { return refusalCode(as(reader).suggestPost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, {})); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"an outsider suggests",
         [&] { return refusalCode(as(outsider).suggestPost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, u"x"_qs)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"an editor lists suggestions", [&] { return refusalCode(as(editor).listSuggestedPosts(channel)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"a subscriber decides", [&] { return refusalCode(as(reader).decideSuggestedPost(channel, 1, true, {})); },
         v1::ERROR_CODE_FORBIDDEN},
        {"a subscriber links a group", [&] { return refusalCode(as(reader).linkDiscussion(channel, group)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"a group the owner does not administer", [&] { return refusalCode(as(owner).linkDiscussion(channel, otherGroup)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"a channel as the discussion", [&] { return refusalCode(as(owner).linkDiscussion(channel, channel)); },
         v1::ERROR_CODE_BAD_REQUEST},
        {"a group that does not exist", [&] { return refusalCode(as(owner).linkDiscussion(channel, 987654)); },
         v1::ERROR_CODE_NOT_FOUND},
        {"a subscriber reads the log", [&] { return refusalCode(as(reader).getAdminLog(channel)); }, v1::ERROR_CODE_FORBIDDEN},
        {"a subscriber reads the statistics", [&] { return refusalCode(as(reader).channelStats(channel)); },
         v1::ERROR_CODE_FORBIDDEN},
        {"the statistics of a group", [&] { return refusalCode(as(owner).channelStats(group)); }, v1::ERROR_CODE_BAD_REQUEST},
        {"a subscriber edits a post", [&] { return refusalCode(as(reader).editMessage(channel, 1, u"моё"_qs, {})); },
         v1::ERROR_CODE_FORBIDDEN},
        {"an editor edits the owner's post", [&] { return refusalCode(as(editor).editMessage(channel, 1, u"моё"_qs, {})); },
         v1::ERROR_CODE_FORBIDDEN},
        {"joining a channel that is not public", [&] { return refusalCode(as(outsider).joinChannel(u"closed"_qs)); },
         v1::ERROR_CODE_NOT_FOUND},
        {"previewing a user name nobody has", [&] { return refusalCode(as(outsider).previewChannel(u"nobody"_qs)); },
         v1::ERROR_CODE_NOT_FOUND},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    for (const Row& row : rows)
        EXPECT_EQ(row.ask(), row.code) << row.name;
    // Nothing refused left a trace.
    EXPECT_EQ(texts(), (QStringList{u"Первая публикация"_qs, u"от редактора"_qs}));
    // The one left is the owner's: no refused scheduling was stored and the editor's withdrawal
    // did not take effect.
    EXPECT_EQ(runTask(as(owner).listScheduledPosts(channel)).posts_size(), 1);
    EXPECT_EQ(runTask(as(owner).listSuggestedPosts(channel)).posts_size(), 0);
}

TEST_F(LoopbackChannelsTest, AdministratorsEditEveryPostAndEditorsTheirOwn) {
    // This becomes message 2, which both edits below refer to.
    service.postMessage(channel, editor, QStringLiteral("от редактора"));
    EXPECT_EQ(runTask(as(editor).editMessage(channel, 2, u"поправил"_qs, {})).message().text(), "поправил");
    EXPECT_EQ(runTask(as(owner).editMessage(channel, 2, u"поправила"_qs, {})).message().text(), "поправила");
    EXPECT_EQ(texts(), (QStringList{u"Первая публикация"_qs, u"поправила"_qs}));
    // Two edits were made, but the editor's change to their own post leaves no entry.
    EXPECT_EQ(logged(owner), QStringList{u"Изменена публикация"_qs}) << "only the edit of another's post";
}

TEST_F(LoopbackChannelsTest, AScheduledPostGoesOutAtItsTimeToEveryMember) {
    std::vector<v1::Message> heard;
    // Attached before anything is scheduled, so no push can be missed. Other kinds of push also
    // arrive here and are filtered out.
    QObject::connect(&as(reader), &ZunoConnection::pushes, [&](const v1::Envelope& push) {
        if (push.has_new_message())
            heard.push_back(push.new_message().message());
    });
    const QDateTime at = clock->now().addSecs(600);
    // The later post, due at 660 seconds, is scheduled before the one due at 600. The listing
    // below can therefore only come out right if it is sorted by time and not by order of arrival.
    runTask(as(editor).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, at.addSecs(60), u"вторая"_qs));
    const auto first = runTask(as(owner).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, at, u"первая"_qs));
    EXPECT_EQ(zuno::fromTimestamp(first.publish_at()), at);
    EXPECT_EQ(first.author().id(), owner);
    // The editor sees both posts, the owner's included, although withdrawing the owner's would be
    // refused.
    const auto listed = runTask(as(editor).listScheduledPosts(channel));
    ASSERT_EQ(listed.posts_size(), 2);
    EXPECT_EQ(listed.posts(0).text(), "первая") << "by publication time";

    // At 599 seconds the first post is one second short of due. The next step lands exactly on
    // 600, which shows that a post goes out at its time and not after it.
    clock->advance(599'000);
    EXPECT_EQ(texts().size(), 1);
    clock->advance(1'000);
    EXPECT_EQ(texts(), (QStringList{u"Первая публикация"_qs, u"первая"_qs}));
    // The post is already stored, but the push still has to cross the socket, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0].sender_id(), owner);
    EXPECT_EQ(heard[0].seq(), 2);
    EXPECT_EQ(runTask(as(owner).listScheduledPosts(channel)).posts_size(), 1);

    // A wall clock that jumps fires no timer: the next request finds the post published.
    clock->setNow(clock->now().addSecs(120));
    // The clock now stands at 600 + 120 = 720 seconds, past the second post's 660. The request
    // comes from an account in no chat at all, so any request is enough to publish what is due.
    EXPECT_EQ(runTask(as(outsider).listChats()).items_size(), 0);
    EXPECT_EQ(texts().last(), u"вторая");
    EXPECT_EQ(runTask(as(owner).listScheduledPosts(channel)).posts_size(), 0);
}

TEST_F(LoopbackChannelsTest, AWithdrawnPostDoesNotGoOut) {
    const auto post =
        runTask(as(editor).schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, clock->now().addSecs(60), u"x"_qs));
    runTask(as(owner).cancelScheduledPost(channel, post.id())); // an administrator withdraws anyone's
    // Runs 60 seconds past the publication time, so a post that was still waiting would have gone
    // out.
    clock->advance(120'000);
    EXPECT_EQ(texts().size(), 1);
    EXPECT_EQ(runTask(as(editor).listScheduledPosts(channel)).posts_size(), 0);
    EXPECT_EQ(logged(owner), (QStringList{u"Отменена отложенная публикация"_qs, u"Запланирована публикация"_qs}));
}

TEST_F(LoopbackChannelsTest, ASuggestionApprovedGoesOutWithTheNewTextOneDeclinedDoesNot) {
    v1::Attachment photo;
    photo.set_file_id("f-1");
    // The suggestion carries media as well as text, to show that approving with a new text
    // replaces only the text.
    const auto idea = runTask(as(reader).suggestPost(photo, channel, v1::MESSAGE_KIND_PHOTO, u"черновик"_qs));
    const auto other = runTask(as(reader).suggestPost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, u"реклама"_qs));
    EXPECT_TRUE(idea.has_media());
    const auto waiting = runTask(as(owner).listSuggestedPosts(channel));
    ASSERT_EQ(waiting.posts_size(), 2);
    EXPECT_EQ(waiting.posts(0).author().id(), reader);

    // A text given with the approval is published in place of the suggested one.
    runTask(as(owner).decideSuggestedPost(channel, idea.id(), true, u"чистовик"_qs));
    runTask(as(owner).decideSuggestedPost(channel, other.id(), false, {}));
    const auto messages = service.messages(channel);
    // The opening post and the approved suggestion; the declined one never becomes a message.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.back().text(), "чистовик");
    EXPECT_EQ(messages.back().attachment().file_id(), "f-1");
    EXPECT_EQ(messages.back().kind(), v1::MESSAGE_KIND_PHOTO);
    // The post goes out under the owner, not under the reader who suggested it.
    EXPECT_EQ(messages.back().sender_id(), owner);
    EXPECT_EQ(runTask(as(owner).listSuggestedPosts(channel)).posts_size(), 0);
    EXPECT_EQ(refusalCode(as(owner).decideSuggestedPost(channel, idea.id(), true, {})), v1::ERROR_CODE_NOT_FOUND)
        << "decided once";
    // Only the decisions are logged, newest first. The two suggestions themselves left no entry.
    EXPECT_EQ(logged(owner), (QStringList{u"Отклонена предложенная публикация"_qs,
                                          u"Одобрена предложенная публикация"_qs}));
}

TEST_F(LoopbackChannelsTest, APublicChannelIsFoundAndJoinedOrAsksFirst) {
    // Upper case against a title in mixed case: matching ignores case for Cyrillic too, and part
    // of the title is enough.
    const auto found = runTask(as(outsider).searchChannels(u"ГОРНЫЕ"_qs));
    ASSERT_EQ(found.chats_size(), 1);
    EXPECT_EQ(found.chats(0).id(), channel);
    // A leading @ searches by user name, and again a part of it will do.
    EXPECT_EQ(runTask(as(outsider).searchChannels(u"@trai"_qs)).chats_size(), 1);
    EXPECT_EQ(runTask(as(outsider).searchChannels(u"Обсуждение"_qs)).chats_size(), 0) << "groups are not listed";
    // A blank query lists the public channels, as the catalog opens with them.
    const auto all = runTask(as(outsider).searchChannels(u"  "_qs));
    ASSERT_EQ(all.chats_size(), 1);
    EXPECT_EQ(all.chats(0).id(), channel);

    // A preview shows recent posts to someone who has not joined, and finds the user name whatever
    // its case.
    const auto preview = runTask(as(outsider).previewChannel(u"TRAILS"_qs));
    EXPECT_FALSE(preview.joined());
    ASSERT_EQ(preview.recent_size(), 1);
    EXPECT_EQ(preview.recent(0).text(), "Первая публикация");

    const auto joined = runTask(as(outsider).joinChannel(u"trails"_qs));
    EXPECT_TRUE(joined.joined());
    EXPECT_FALSE(joined.requested());
    // Owner, reader and editor from the fixture, plus the outsider who has just joined.
    EXPECT_EQ(joined.chat().member_count(), 4);
    EXPECT_TRUE(runTask(as(outsider).joinChannel(u"trails"_qs)).joined()) << "again: still joined";

    service.editChat(channel, [](v1::Chat& c) { c.set_join_requests_required(true); });
    // A new account is needed, because the outsider is a member by now and would not have to ask.
    const qint64 late = person("lena", "Лена");
    const auto asked = runTask(as(late).joinChannel(u"trails"_qs));
    EXPECT_FALSE(asked.joined());
    EXPECT_TRUE(asked.requested());
    runTask(as(late).joinChannel(u"trails"_qs));
    EXPECT_TRUE(runTask(as(late).previewChannel(u"trails"_qs)).requested());
    EXPECT_EQ(runTask(as(owner).channelStats(channel)).pending_requests(), 1) << "asked twice, waiting once";
    // Asking does not make a member: the channel is absent from the chat list until the join goes
    // through.
    EXPECT_EQ(runTask(as(late).listChats()).items_size(), 0);

    service.editChat(channel, [](v1::Chat& c) { c.set_join_requests_required(false); });
    EXPECT_TRUE(runTask(as(late).joinChannel(u"trails"_qs)).joined());
    EXPECT_EQ(runTask(as(owner).channelStats(channel)).pending_requests(), 0) << "the join answered the request";
}

TEST_F(LoopbackChannelsTest, ALinkedDiscussionReachesEveryMemberAndTheLog) {
    // Only the difference matters, since building the fixture may already have produced updates.
    const qint64 before = service.lastUpdateId(reader);
    runTask(as(owner).linkDiscussion(channel, group));
    // The reader belongs to both the channel and the group, yet gets a single update.
    ASSERT_EQ(service.lastUpdateId(reader), before + 1);
    const auto& update = service.updates(reader).back();
    EXPECT_EQ(update.kind(), v1::UPDATE_KIND_CHAT_UPDATED);
    EXPECT_EQ(update.chat().discussion_chat_id(), group);
    EXPECT_EQ(refusalCode(as(owner).linkDiscussion(channel + 100, group)), v1::ERROR_CODE_NOT_FOUND);

    // The owner runs this channel as well, so the refusal can only come from the group being
    // linked already.
    const qint64 second = service.addChat(v1::CHAT_TYPE_CHANNEL, {owner}, QStringLiteral("Второй канал"));
    EXPECT_EQ(refusalCode(as(owner).linkDiscussion(second, group)), v1::ERROR_CODE_CONFLICT) << "one channel per group";
    // A group id of 0 unlinks the discussion.
    runTask(as(owner).linkDiscussion(channel, 0));
    EXPECT_EQ(service.updates(reader).back().chat().discussion_chat_id(), 0);
    // auto copies the entries out, because the reply is a temporary that is gone after this
    // statement.
    const auto entries = runTask(as(owner).getAdminLog(channel)).entries();
    // The link and the unlink; neither refused attempt was logged.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].action(), "Отвязана группа обсуждения");
    EXPECT_EQ(entries[1].action(), "Привязана группа обсуждения");
    EXPECT_EQ(entries[1].target(), "Обсуждение троп");
    EXPECT_EQ(entries[1].actor_id(), owner);
    EXPECT_EQ(entries[1].actor_name(), "Ольга");
}

TEST_F(LoopbackChannelsTest, TheStatisticsCountWhatTheChannelHolds) {
    // Eight days put the fixture's members outside the seven-day window and its post outside
    // today. Whatever is added next is all that counts as new.
    clock->advance(8LL * 24 * 3600 * 1000);
    service.addMember(channel, outsider, 0);
    service.postMessage(channel, owner, QStringLiteral("сегодня"));
    const auto stats = runTask(as(owner).channelStats(channel));
    EXPECT_EQ(stats.chat_id(), channel);
    EXPECT_EQ(stats.subscribers(), 4);
    // The editor can post but is not counted as an administrator.
    EXPECT_EQ(stats.admins(), 1);
    EXPECT_EQ(stats.new_7d(), 1);
    EXPECT_EQ(stats.posts(), 2);
    EXPECT_EQ(stats.posts_today(), 1);
    ASSERT_EQ(stats.daily_size(), 14);
    // The fourteen days run up to today, which is the last element, index 13.
    EXPECT_EQ(stats.daily(13).day(), clock->now().date().toString(Qt::ISODate).toStdString());
    EXPECT_EQ(stats.daily(13).joined(), 1);
    EXPECT_EQ(stats.daily(13).posts(), 1);
}

// Leaves one scheduled post, one suggestion and one join request waiting, then loads the saved
// state into fresh services, once whole and once with the channels part removed.
TEST_F(LoopbackChannelsTest, WhatWaitsOutlivesARestartAndAFileWithoutItStillLoads) {
    v1::Attachment photo;
    photo.set_file_id("f-1");
    const QDateTime at = clock->now().addSecs(600);
    runTask(as(owner).schedulePost(photo, channel, v1::MESSAGE_KIND_PHOTO, at, u"позже"_qs));
    runTask(as(reader).suggestPost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, u"идея"_qs));
    service.editChat(channel, [](v1::Chat& c) { c.set_join_requests_required(true); });
    runTask(as(outsider).joinChannel(u"trails"_qs));
    const QByteArray json = service.lastingState();

    LoopbackService after;
    after.restoreLastingState(json);
    // Saving again right after loading must give the same bytes, so nothing was lost or reordered
    // on the way.
    EXPECT_EQ(after.lastingState(), json);
    // as() only reaches the fixture's own service, so the restored one gets a connection of its
    // own. Account ids are kept, so owner is still valid here.
    ZunoConnection olga(after.wsUrl());
    runTask(olga.connect());
    runTask(olga.tokenAuth(after.signIn(owner).accessToken));
    const auto scheduled = runTask(olga.listScheduledPosts(channel));
    ASSERT_EQ(scheduled.posts_size(), 1);
    EXPECT_TRUE(scheduled.posts(0).has_media());
    EXPECT_EQ(zuno::fromTimestamp(scheduled.posts(0).publish_at()), at);
    EXPECT_EQ(runTask(olga.listSuggestedPosts(channel)).posts(0).text(), "идея");
    EXPECT_EQ(runTask(olga.channelStats(channel)).pending_requests(), 1);
    // The newest entry is the scheduling, which came first: suggesting and asking to join are not
    // logged.
    EXPECT_EQ(runTask(olga.getAdminLog(channel)).entries(0).action(), "Запланирована публикация");
    // New posts continue after the stored ids.
    const auto next = runTask(olga.schedulePost(std::nullopt, channel, v1::MESSAGE_KIND_TEXT, at, u"ещё"_qs));
    EXPECT_GT(next.id(), scheduled.posts(0).id());
    // Both posts are due at this same moment. With the opening post that makes three, and the
    // restored photo goes out before the post scheduled after it.
    clock->advance(600'000);
    EXPECT_EQ(after.messages(channel).size(), 3);
    EXPECT_EQ(after.messages(channel)[1].attachment().file_id(), "f-1");

    QJsonObject root = QJsonDocument::fromJson(json).object();
    // Without this key the file must still load, with nothing waiting and an empty log, while
    // accounts and chats are kept.
    root.remove(QStringLiteral("channels"));
    LoopbackService older;
    older.restoreLastingState(QJsonDocument(root).toJson());
    ZunoConnection again(older.wsUrl());
    runTask(again.connect());
    runTask(again.tokenAuth(older.signIn(owner).accessToken));
    EXPECT_EQ(runTask(again.listScheduledPosts(channel)).posts_size(), 0);
    EXPECT_EQ(runTask(again.getAdminLog(channel)).entries_size(), 0);
}

} // namespace
