/*
 * Drives the community preview page against the loopback service, from loading by address or
 * invite token to pressing its main button. A test shapes the service with chats, posts or faults,
 * then open() pushes the page and returns once loading has ended, so the checks see a settled
 * page. The button is pressed by its object name, and the outcome is read from requested(),
 * joinError() or joinedChat, which the page's callback fills. Communities must exist before
 * open(), except where the test is about a retry.
 */
#include "community_fixture.h"

#include "kit/buttons.h"
#include "l10n/l10n.h"
#include "screens/community/community_preview_screen.h"

#include <QLabel>

using namespace communitytest;
using zuno::CommunityPreviewScreen;
namespace L = zuno::L;

namespace {

class PreviewTest : public CommunityFixture {
protected:
    // Signs in as anna only when there is no session yet, so a test can open the page twice or
    // sign in by itself first. The wait also ends on a failed load, so a caller that expects one
    // checks loadError() afterwards.
    CommunityPreviewScreen* open(CommunityPreviewScreen::Source source) {
        if (!session)
            signIn("anna");
        openWindow(1280, 720);
        auto* page = new CommunityPreviewScreen(*session, std::move(source), [this](QWidget*, qint64 chatId) {
            joinedChat = chatId;
        });
        push(page);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !page->loading(); }));
        testsupport::processQueuedEvents();
        return page;
    }
    // Stays empty until the page's callback runs, which tells a completed join from a filed
    // request or a failure.
    std::optional<qint64> joinedChat;
};

TEST_F(PreviewTest, AddressModeTitlesAndLabelsFollowTheCommunity) {
    const qint64 group = publicCommunity(v1::CHAT_TYPE_GROUP, bob, QStringLiteral("Board Games"), QStringLiteral("boardgames"));
    // Eleven added members and the owner make the 12 subscribers expected below.
    for (int i = 0; i < 11; ++i)
        service.addMember(group, addPerson(("member" + std::to_string(i)).c_str(), "Member"), 0);
    publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("City Notes"), QStringLiteral("citynotes"), true);
    // With an empty title the page has to fall back to the address, so both title and subtitle
    // begin with "@untitled".
    publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, {}, QStringLiteral("untitled"));
    struct Case {
        const char* address;
        QString title, subtitle, label;
    } cases[] = {
        {"@boardgames", QStringLiteral("Board Games"), QStringLiteral("@boardgames · ") + L::subscribersCount(12), L::joinTheGroup()},
        {"citynotes", QStringLiteral("City Notes"), QStringLiteral("@citynotes · ") + L::subscribersCount(1), L::requestToJoin()},
        {"untitled", QStringLiteral("@untitled"), QStringLiteral("@untitled · ") + L::subscribersCount(1), L::subscribe()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto* page = open({.address = QString::fromLatin1(c.address)});
        EXPECT_EQ(page->title(), c.title);
        EXPECT_EQ(page->subtitleLabel()->text(), c.subtitle);
        EXPECT_EQ(page->mainButton()->label(), c.label);
        EXPECT_TRUE(page->mainButton()->isEnabled());
        // The window goes before the next round opens its own. The session stays, so open() does
        // not sign in again.
        nav.reset();
    }
    // Asked for without the at sign.
    for (const auto& r : requests(Body::kPreviewChannel))
        EXPECT_NE(r.preview_channel().username().front(), '@');
}

TEST_F(PreviewTest, RecentPostsShowAsBubblesOrKindPills) {
    const qint64 channel = publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Photos"), QStringLiteral("photos"));
    service.postMessage(channel, bob, QStringLiteral("A caption under a photo"));
    service.postMessage(channel, bob, QString());
    // Seq 2 is the post without text. Given a photo kind, it has no words to put in a bubble and
    // must show as a pill.
    service.editMessage(channel, 2, [](v1::Message& m) { m.set_kind(v1::MESSAGE_KIND_PHOTO); });
    open({.address = QStringLiteral("photos")});
    EXPECT_TRUE(shows(QStringLiteral("A caption under a photo")));
    EXPECT_TRUE(shows(L::photo()));
    EXPECT_FALSE(shows(L::theFeedIsEmptyOrHidden()));
}

TEST_F(PreviewTest, RequestSentOnlyWhenTheAnswerSaysRequested) {
    publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("City Notes"), QStringLiteral("citynotes"), true);
    auto* page = open({.address = QStringLiteral("@citynotes")});
    ASSERT_TRUE(press(QStringLiteral("communityPreviewJoin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->requested(); }));
    EXPECT_EQ(page->mainButton()->label(), L::requestSent());
    EXPECT_FALSE(page->mainButton()->isEnabled());
    // A filed request must not open the chat, so the callback has not run.
    EXPECT_FALSE(joinedChat);
    nav.reset();

    // An answer that is neither joined nor requested is no filed request.
    page = open({.address = QStringLiteral("@citynotes")});
    v1::Envelope neither;
    neither.mutable_join_channel_result()->mutable_chat()->set_id(1);
    // The trailing 1 spends the fault on a single join request. Its reply carries a chat but sets
    // neither joined nor requested, which the page must treat as an error and not as success.
    service.setFault(Body::kJoinChannel, {testsupport::Reply::with(neither), 1});
    ASSERT_TRUE(press(QStringLiteral("communityPreviewJoin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->joinError().has_value(); }));
    EXPECT_FALSE(page->requested());
    EXPECT_EQ(page->mainButton()->label(), L::requestToJoin());
    EXPECT_TRUE(page->mainButton()->isEnabled());
}

TEST_F(PreviewTest, JoiningOpensTheChatAndAFailureLeavesTheButtonUsable) {
    const qint64 channel = publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Trails"), QStringLiteral("trails"));
    auto* page = open({.address = QStringLiteral("trails")});
    service.setFault(Body::kJoinChannel, {testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("вы заблокированы")), 1});
    ASSERT_TRUE(press(QStringLiteral("communityPreviewJoin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->joinError().has_value(); }));
    EXPECT_TRUE(shows(*page->joinError()));
    EXPECT_TRUE(page->mainButton()->isEnabled());
    // The fault is used up by the first press, so the same button now reaches the real join.
    ASSERT_TRUE(press(QStringLiteral("communityPreviewJoin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return joinedChat.has_value(); }));
    EXPECT_EQ(*joinedChat, channel);
}

TEST_F(PreviewTest, AFailedLoadSaysTheInviteCouldNotBeReadAndRetries) {
    auto* page = open({.address = QStringLiteral("nobody")});
    ASSERT_TRUE(page->loadError());
    EXPECT_TRUE(shows(L::couldNotReadTheInvite()));
    EXPECT_TRUE(shows(*page->loadError()));
    EXPECT_EQ(page->mainButton()->label(), L::retry());
    // The address comes into being only after the failed load, so a retry on the same page can now
    // find it.
    publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Late"), QStringLiteral("nobody"));
    ASSERT_TRUE(press(QStringLiteral("communityPreviewJoin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->loading() && !page->loadError(); }));
    EXPECT_EQ(page->mainButton()->label(), L::subscribe());
    EXPECT_EQ(page->title(), QStringLiteral("Late"));
}

TEST_F(PreviewTest, AnInviteToAChannelSubscribesAndAPrivateOneNamesNoCount) {
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob}, QStringLiteral("Private News"));
    // In an address preview this flag turns the button into a request, as with "citynotes" above.
    // Through an invite the button must still subscribe.
    service.editChat(channel, [](v1::Chat& c) { c.set_join_requests_required(true); });
    signIn("bob");
    const QString link = testsupport::runTask(session->createInvite(channel));
    // The token is what follows the last slash: a link ending in "/abc" gives "abc". Without a
    // slash lastIndexOf returns -1, and mid(0) keeps the whole string.
    const QString token = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
    // Bob's session only makes the invite. It ends here so that the preview is opened by someone
    // who is not yet in the channel.
    endSession();
    signIn("anna");
    auto* page = open({.token = token});
    EXPECT_EQ(page->title(), QStringLiteral("Private News"));
    EXPECT_EQ(page->mainButton()->label(), L::subscribe()); // invites never ask to request
    EXPECT_EQ(page->subtitleLabel()->text(), L::communityPreview());
    ASSERT_TRUE(press(QStringLiteral("communityPreviewJoin")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return joinedChat.has_value(); }));
    EXPECT_EQ(*joinedChat, channel);
}

} // namespace
