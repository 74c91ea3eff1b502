// Links, authors and spoilers in the painted feed: what a click on them does.
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "models/message_feed_model.h"
#include "screens/account/user_profile_screen.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "screens/conversation/text_link_actions.h"

#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using zuno::TextLinkKind;
namespace v1 = zuno::v1;

// Stands in for the system's link handling. openUrl reports success and keeps the address as text,
// so nothing leaves the test, and copied text is dropped.
class RecordedLinks : public zuno::SystemLinks {
public:
    bool openUrl(const QUrl& url) override {
        opened << url.toString();
        return true;
    }
    void copyText(const QString&) override {}
    QStringList opened;
};

// A test first fills a chat on the service, then calls open(), which signs Bob in and builds the
// window. The helpers that read the feed work only after that, since feed stays null until then.
class FeedLinksTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    FeedLinksTest() {
        // The policy's source, like the link handler below, is set for the whole process, so the
        // destructor has to undo both.
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        zuno::SystemLinks::setForTesting(&links);
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Анна");
    }
    ~FeedLinksTest() override {
        // The widgets go first, while the inherited session, the recorder and the animation source
        // they were built with are still in place.
        nav.reset();
        zuno::SystemLinks::setForTesting(nullptr);
        kit::AnimationPolicy::setSource({});
    }
    // Offset and length count characters, not bytes: "тайна" is 0 and 5 although it takes ten
    // bytes in UTF-8. Both are cast to unsigned, so they must not be negative.
    static void addEntity(v1::Message& m, const char* type, int offset, int length) {
        auto* e = m.add_entities();
        e->set_type(type);
        e->set_offset(quint32(offset));
        e->set_length(quint32(length));
    }
    // Expects a chat that Bob belongs to and that already holds a message: the wait needs a
    // non-empty list, and back() needs a last message.
    void open(qint64 chat) {
        signIn("bob");
        ASSERT_TRUE(testsupport::waitUntil([&] { return !session->messagesOf(chat).empty(); }));
        // The messages as the server holds them now (entities added after sending included), and the authors.
        testsupport::runTask(session->loadHistory(chat, service.messages(chat).back().seq() + 1));
        // Loaded before the feed exists, so its first layout can already find the authors.
        testsupport::runTask(session->loadMembers(chat));
        nav = std::make_unique<kit::Navigator>();
        feed = new zuno::MessageFeed(*session, chat);
        nav->setRoot(feed);
        // A fixed size keeps line breaks, and with them the points the tests click, the same
        // within a run.
        nav->resize(800, 600);
        nav->show();
        nav->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        settle();
        // The last row has to be on screen: the tests dereference its rowTop, which is empty for a
        // row without a position.
        view()->jumpToEnd();
        settle();
    }
    void settle() { settleRequests(); }
    zuno::FeedView* view() { return feed->findChild<zuno::FeedView*>(); }
    int lastRow() { return feed->model().rowCount() - 1; }
    // A point of the viewport on the last message's link of this kind.
    std::optional<QPoint> linkPoint(TextLinkKind kind) {
        // Probes the body from its top left corner in steps of 2 by 4 pixels and returns the first
        // hit. The hit is relative to the body: bodyPos moves it into the row and the row's top
        // into the viewport. With bodyPos (12, 8), a hit at (41, 6) and a top of 500 the result is
        // (53, 514).
        const int row = lastRow();
        const auto& layout = view()->blockLayout(row);
        const auto& entry = layout.rows.front();
        const auto top = view()->rowTop(row);
        // A message without text has no body, and a row without a position has no place to click.
        // The caller's ASSERT then reports the missing point.
        if (!entry.body || !top)
            return std::nullopt;
        const QSizeF size = entry.body->size();
        for (qreal y = 2; y < size.height(); y += 4)
            for (qreal x = 1; x < size.width(); x += 2)
                if (const auto link = entry.body->linkAt(QPointF(x, y)); link && link->kind() == kind)
                    return (entry.bodyPos + QPointF(x, y)).toPoint() + QPoint(0, *top);
        return std::nullopt;
    }
    // Null as long as another kind of screen is on top, which lets waitUntil poll it while the
    // profile opens.
    zuno::UserProfileScreen* profileOnTop() const { return qobject_cast<zuno::UserProfileScreen*>(nav->top()); }

    testsupport::ScopedLocale en{QStringLiteral("en")};
    // Must outlive its registration as the handler: the destructor's body clears that before
    // members are destroyed.
    RecordedLinks links;
    qint64 bob = 0, anna = 0;
    std::unique_ptr<kit::Navigator> nav;
    zuno::MessageFeed* feed = nullptr;
};

TEST_F(FeedLinksTest, ClickingALinkOpensItAndASecondaryClickOffersItsMenu) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    // One message with both a mention and a web address, so each click below has to pick the right
    // kind of link. The test sets no entities itself.
    service.postMessage(chat, anna, QStringLiteral("Смотри @anna и https://example.com/путь, **жирно**"));
    open(chat);
    const auto web = linkPoint(TextLinkKind::url);
    ASSERT_TRUE(web);
    // From elsewhere first: a move to where the pointer already is (an earlier run's) is dropped.
    QTest::mouseMove(view()->viewport(), QPoint(1, 1));
    QTest::mouseMove(view()->viewport(), *web);
    EXPECT_EQ(view()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, *web);
    settle();
    // An ASSERT, because the next line reads the first element. Exactly one also shows that a
    // single click opens the address once.
    ASSERT_EQ(links.opened.size(), 1);
    // Only the start is compared, so the way the Cyrillic path is written out does not matter.
    EXPECT_TRUE(links.opened[0].startsWith(u"https://example.com/")) << links.opened[0].toStdString();

    const auto mention = linkPoint(TextLinkKind::mention);
    ASSERT_TRUE(mention);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, *mention);
    ASSERT_TRUE(testsupport::waitUntil([&] { return profileOnTop() != nullptr; }));
    EXPECT_EQ(profileOnTop()->account().username(), "anna");
    // Back to the feed, because the point found for the web link is used again below and must lie
    // on the same text.
    nav->pop();
    settle();
    nav->activateWindow();

    // A secondary click on the link opens the link's menu, not the system.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, *web, view()->viewport()->mapToGlobal(*web));
    // Sent by hand, since QTest's mouse clicks deliver only mouse events and no context menu
    // event.
    QApplication::sendEvent(view()->viewport(), &menu);
    // Searches the widgets of the whole application, as the menu need not be a child of the feed.
    // Visibility counts too, so a hidden header does not end the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == u"textLinkMenuHeader" && w->isVisible())
                return true;
        return false;
    }));
    // Still the one address from the left click.
    EXPECT_EQ(links.opened.size(), 1);
}

TEST_F(FeedLinksTest, TheAuthorsNameInAGroupOpensTheirProfile) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Группа"));
    service.postMessage(chat, anna, QStringLiteral("привет"));
    open(chat);
    // Each try lays the rows out again, so a name that becomes known late is picked up. The
    // optional stays empty until then.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        view()->relayoutAll();
        return view()->blockLayout(lastRow()).authorName.has_value();
    }));
    // Taken after the last relayoutAll, so the reference belongs to the layout that was just found
    // to have a name.
    const auto& layout = view()->blockLayout(lastRow());
    EXPECT_TRUE(layout.authorOpens);
    const QPoint name = layout.authorRect.center().toPoint() + QPoint(0, *view()->rowTop(lastRow()));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, name);
    ASSERT_TRUE(testsupport::waitUntil([&] { return profileOnTop() != nullptr; }));
    EXPECT_EQ(profileOnTop()->account().username(), "anna");
}

TEST_F(FeedLinksTest, AnEditHidesRevealedSpoilersAgain) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    // Written by Bob, the signed-in user, because the session edits this message further down.
    const auto sent = service.postMessage(chat, bob, QStringLiteral("тайна и ещё"));
    // Hides the first word, characters 0 to 4, before Bob signs in, so the feed meets the spoiler
    // in its first layout.
    service.editMessage(chat, sent.seq(), [](v1::Message& m) { addEntity(m, "spoiler", 0, 5); });
    open(chat);
    // Looks the body up on each call: an edit can replace the layout, and a kept pointer would
    // then refer to the old one.
    const auto body = [&] { return view()->blockLayout(lastRow()).rows.front().body.get(); };
    ASSERT_TRUE(body() && body()->hasHiddenSpoiler());
    const auto& entry = view()->blockLayout(lastRow()).rows.front();
    // Four pixels into the body lies on the first word, inside the hidden range.
    const QPoint onText = (entry.bodyPos + QPointF(4, 4)).toPoint() + QPoint(0, *view()->rowTop(lastRow()));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, onText);
    settle();
    // The spoiler must be open at this point, or the final check would pass without the edit
    // having hidden anything.
    ASSERT_FALSE(body()->hasHiddenSpoiler());

    v1::Entity spoiler;
    spoiler.set_type("spoiler");
    spoiler.set_offset(0);
    spoiler.set_length(5);
    testsupport::runTask(session->editMessage(chat, sent.seq(), QStringLiteral("тайна и другое"), {spoiler}));
    // Waits for the new text first, so the check after it looks at the edited body and not at the
    // one already revealed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return body() && body()->text() == QStringLiteral("тайна и другое"); }));
    EXPECT_TRUE(body()->hasHiddenSpoiler());
}

} // namespace
