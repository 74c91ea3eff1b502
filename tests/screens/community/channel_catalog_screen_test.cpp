/*
 * Drives the channel search page as a user would: text goes into its field, the clock is moved
 * past the typing pause, and the requests that reached the service are compared with what the page
 * then shows. The page sends its first search, with empty text, by itself, so each count of
 * requests includes that one. Requests depend on advance(), while answers and redraws come later
 * and are awaited with waitUntil(). A picked channel leaves the page as the result of its push.
 */
#include "community_fixture.h"

#include "kit/fields.h"
#include "l10n/l10n.h"
#include "screens/community/channel_catalog_screen.h"
#include "ui/community_row.h"
#include "ui/list_kit.h"

#include "kit/clamped_label.h"

#include <QLineEdit>
#include <QTest>

using namespace communitytest;
using namespace std::chrono_literals;
using zuno::ChannelCatalogScreen;

namespace {

class CatalogTest : public CommunityFixture {
protected:
    // The two channels are chosen so that the number of results tells the queries apart: "trail"
    // and the empty text find both, "trails" only Mountain Trails, and "runners" only the user
    // name of Trail Running.
    CatalogTest() {
        publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Mountain Trails"), QStringLiteral("trails"));
        publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Trail Running"), QStringLiteral("runners"));
        signIn("anna");
        openWindow(1280, 720);
        screen = new ChannelCatalogScreen(*session);
        result = std::make_shared<std::optional<QString>>();
        // The lambda captures nothing and takes all it needs as parameters. Those are copied into
        // the coroutine's frame, while captures would vanish with the lambda at the end of this
        // constructor, long before the page is popped.
        auto pushing = [](kit::Navigator* nav, ChannelCatalogScreen* page,
                          std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
            *out = co_await nav->push<QString>(page);
        };
        // Runs as far as the push and then waits there. The task is dropped, but the coroutine
        // goes on when the page closes and fills `result`, which it shares with the fixture.
        pushing(nav.get(), screen, result);
        testsupport::processQueuedEvents();
    }
    void type(const QString& text) {
        screen->field()->editor()->setText(text);
        testsupport::processQueuedEvents();
    }
    // The text of each search in the order the service received them, the page's own first one
    // included.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const auto& r : requests(Body::kSearchChannels))
            out.push_back(r.search_channels().query());
        return out;
    }
    // True once a search has ended either way, so it does not tell success from failure. The tests
    // use it for the first search only.
    bool settled() {
        return testsupport::waitUntil([&] { return screen->results().has_value() || screen->error().has_value(); });
    }
    ChannelCatalogScreen* screen = nullptr;
    std::shared_ptr<std::optional<QString>> result;
};

TEST_F(CatalogTest, TheFirstSearchWaitsAndListsThePublicChannels) {
    EXPECT_TRUE(find<QWidget>(QStringLiteral("channelCatalogSpinner")));
    // One millisecond short of the pause nothing may be sent; the next one completes it.
    advance(ChannelCatalogScreen::kDebounceMs - 1);
    EXPECT_TRUE(queries().empty());
    advance(1);
    ASSERT_TRUE(settled());
    EXPECT_EQ(queries(), std::vector<std::string>{""});
    // The server answers an empty query with every public channel.
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->results() && screen->results()->size() == 2; }));
    // The rows are built after the results are stored, so they need a wait of their own.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return nav->top()->findChildren<zuno::CommunityRow*>(QStringLiteral("communityRow")).size() == 2;
    }));
    EXPECT_FALSE(find<zuno::EmptyState>(QStringLiteral("channelCatalogEmpty")));

    // A name nobody has lists nothing.
    type(QStringLiteral("no such community"));
    advance(ChannelCatalogScreen::kDebounceMs);
    // The screen redraws on its next turn after the answer.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return find<zuno::EmptyState>(QStringLiteral("channelCatalogEmpty")) != nullptr; }));
    auto* empty = find<zuno::EmptyState>(QStringLiteral("channelCatalogEmpty"));
    EXPECT_EQ(empty->titleLabel()->text(), zuno::L::chatsCatalogEmpty());
}

TEST_F(CatalogTest, TypingWithinThePauseSendsOneRequestForTheBareAddress) {
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(settled());
    // Each text comes 100 ms after the one before, within the pause, so the wait starts over each
    // time. All three reduce to "trails" once the @ and the blanks are gone, and only one request
    // follows: two in all with the first empty search.
    for (const QString& text : {QStringLiteral("@trails"), QStringLiteral("trails"), QStringLiteral("  trails ")}) {
        type(text);
        advance(100);
    }
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return queries().size() == 2; }));
    EXPECT_EQ(queries().back(), "trails");
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->results() && screen->results()->size() == 1; }));

    // A blank at the end of a query with results sends nothing new.
    type(QStringLiteral("trails "));
    advance(ChannelCatalogScreen::kDebounceMs);
    testsupport::processQueuedEvents();
    EXPECT_EQ(queries().size(), 2u);
}

TEST_F(CatalogTest, AnAnswerForAnOlderQueryIsDropped) {
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(settled());
    // The 1 limits the delay to the next search, so "trail" is answered late and "runners" at
    // once.
    service.setReplyDelay(Body::kSearchChannels, 500ms, 1);
    type(QStringLiteral("trail"));
    advance(ChannelCatalogScreen::kDebounceMs);
    // The request for "trail" must have reached the service before the text changes. Otherwise the
    // pause would swallow it and the delay would fall on "runners".
    ASSERT_TRUE(testsupport::waitUntil([&] { return queries().size() == 2; }));
    type(QStringLiteral("runners"));
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->results() && screen->results()->size() == 1; }));
    advance(500); // the slow answer for "trail" (two channels) arrives now
    testsupport::processQueuedEvents();
    ASSERT_TRUE(screen->results());
    // The late answer holds two channels, so a size of 2 here would mean that it had replaced the
    // newer one.
    ASSERT_EQ(screen->results()->size(), 1u);
    EXPECT_EQ(screen->results()->front().username(), "runners");
}

TEST_F(CatalogTest, AFailureShowsRetryWhichSearchesTheSameTextAgain) {
    type(QStringLiteral("trail"));
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->results() && screen->results()->size() == 2; }));
    // Only the next search fails, so the one sent by Retry gets a real answer.
    service.setFault(Body::kSearchChannels, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("db down")), 1});
    type(QStringLiteral("trails"));
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->error().has_value(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(QStringLiteral("channelCatalogRetry")) != nullptr; }));
    // The two channels found for "trail" must not stay on screen under the error.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("channelCatalogList")));
    const size_t before = queries().size();
    ASSERT_TRUE(press(QStringLiteral("channelCatalogRetry")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->error() && screen->results() && screen->results()->size() == 1; }));
    EXPECT_EQ(queries().size(), before + 1);
    EXPECT_EQ(queries().back(), "trails");
}

// Until the tap `result` holds an empty optional. The tap pops the page with the user name, and
// the coroutine started in the constructor stores it there.
TEST_F(CatalogTest, TappingACommunityReturnsItsUserName) {
    type(QStringLiteral("@trails"));
    advance(ChannelCatalogScreen::kDebounceMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return find<zuno::CommunityRow>(QStringLiteral("communityRow")) != nullptr; }));
    auto* row = find<zuno::CommunityRow>(QStringLiteral("communityRow"));
    EXPECT_EQ(row->nameLabel()->text(), QStringLiteral("Mountain Trails"));
    QTest::mouseClick(row, Qt::LeftButton);
    testsupport::processQueuedEvents();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QStringLiteral("trails"));
}

} // namespace
