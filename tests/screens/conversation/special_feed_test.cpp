// The feed's special items and link cards against the development server:
// previews asked for once, the invite card joining and opening the community,
// the emoji-set card installing its set, and pictures of every special kind.
#include "chat_screen_fixture.h"
#include "feed_renders.h"

#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "l10n/l10n.h"
#include "models/message_feed_model.h"
#include "screens/community/community_preview_screen.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "session/media/attachment_uploads.h"
#include "ui/bubbles/special_bubble_layout.h"

#include "support/render_png.h"

#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QPushButton>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

// Helpers for finding and pressing what the newest message shows. Link cards are painted by the
// feed view and are not widgets, so they are found through the layout and clicked by coordinates.
class SpecialFeedTest : public ChatScreenFixture {
protected:
    // Looked up on each call, because a test can replace the screen and with it the view.
    FeedView* view() { return screen->feed()->findChild<FeedView*>(); }
    // The link card of the newest block, once the view has laid it out.
    const LinkCardLayout* lastCard() {
        // The newest message is the last entry of the last row. The result is null when it has no
        // card, and otherwise points into the view's own layout, so callers ask again instead of
        // keeping it across a settle.
        const int row = screen->feed()->model().rowCount() - 1;
        const auto& rows = view()->blockLayout(row).rows;
        return rows.empty() || !rows.back().linkCard ? nullptr : &*rows.back().linkCard;
    }
    // Scrolls to the end first, so that the newest row is in view and has a top position. The
    // card's centre is relative to its block, and adding the row's top gives the viewport point.
    // The function returns void because ASSERT_TRUE needs that.
    void tapLastCard() {
        view()->jumpToEnd();
        settle();
        const int row = screen->feed()->model().rowCount() - 1;
        const auto top = view()->rowTop(row);
        ASSERT_TRUE(top && lastCard());
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          lastCard()->rect.center().toPoint() + QPoint(0, *top));
    }
    // Closed overlays can still be children of the window, so they are passed over; null means
    // that no open dialog has this name.
    kit::ModalOverlay* dialog(const QString& name) {
        for (auto* o : window->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    // The dialog may open only after a server answer, so this waits for it before looking for its
    // button.
    void confirm(const QString& name) {
        ASSERT_TRUE(waitUntil([&] { return dialog(name) != nullptr; }));
        auto* button = dialog(name)->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(SpecialFeedTest, TwoMessagesWithOneInviteAskOnceAndTheCardOpensThePreviewThatJoins) {
    // Ann is left out of the group, so that the invite has something to join. Cat, who is in it,
    // makes the invite through a client of her own.
    const qint64 hikers = service.addChat(v1::CHAT_TYPE_GROUP, {cat, bob}, QStringLiteral("Hikers"));
    auto catClient = peerClient("cat");
    const QString token = QString::fromStdString(runTask(catClient->createInvite(hikers)).token());
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    service.postMessage(chat, bob, QStringLiteral("Join us: zuno://join/") + token);
    clock->advance(1000);
    service.postMessage(chat, bob, QStringLiteral("Again: zuno://join/") + token);
    // The 2 is the number of messages posted to this chat above.
    signInAnn(chat, 2);
    // The page on a navigator, as in the app: the preview stands over it.
    close();
    auto* nav = new kit::Navigator;
    // The fixture's window takes over the navigator, and the routes are attached to it before the
    // screen is built, so opening the preview and the chat both go through this navigator.
    window.reset(nav);
    routes.attachTo(nav);
    screen = new ChatScreen(*session, chat);
    nav->setRoot(screen);
    nav->resize(800, 600);
    nav->show();
    settle();
    // The group's name appears on the card only once the preview has been answered, so counting
    // the requests after this wait is meaningful. Two messages carry the same token, and the count
    // must still be 1.
    ASSERT_TRUE(waitUntil([&] { return lastCard() && lastCard()->title == u"Hikers"; }));
    EXPECT_EQ(count(B::kGetInvitePreview), 1);
    EXPECT_EQ(lastCard()->subtitle, L::group());

    tapLastCard();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CommunityPreviewScreen*>(nav->top()) != nullptr; }));
    auto* preview = qobject_cast<CommunityPreviewScreen*>(nav->top());
    EXPECT_FALSE(preview->addressMode()) << "the invite's preview, by its token";
    // The title and the button's label come from the server, so they are read only after loading
    // ends.
    ASSERT_TRUE(waitUntil([&] { return !preview->loading(); }));
    EXPECT_EQ(preview->title(), u"Hikers"_qs);
    EXPECT_EQ(preview->joinLabel(), L::joinTheGroup());
    EXPECT_EQ(count(B::kJoinByInvite), 0) << "nothing joins before the button";
    QTest::mouseClick(preview->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !routes.visits.empty(); }));
    // Only the pointer is compared; the preview may already be gone and is not used after this.
    EXPECT_NE(qobject_cast<CommunityPreviewScreen*>(nav->top()), preview) << "the chat takes the preview's place";
    // The whole list is compared, so a second opening of the chat would fail as well as a wrong
    // id.
    EXPECT_EQ(routes.chats(u"openChat"_qs), std::vector<qint64>{hikers});
    EXPECT_TRUE(session->chatOf(hikers));
    EXPECT_EQ(count(B::kJoinByInvite), 1);
}

TEST_F(SpecialFeedTest, AFailedPreviewKeepsTheLinkTextAndTheEmojiCardInstallsItsSet) {
    const qint64 setId = service.addEmojiSet(bob, QStringLiteral("Party"), {}, true);
    const QString token = QString::fromStdString(service.emojiSet(setId)->install_token());
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
    // No invite has this token, so its preview request fails. It is posted first, which makes it
    // row 0, while the emoji set's card is the newest and the one that lastCard and the tap reach.
    service.postMessage(chat, bob, QStringLiteral("zuno://join/no-such-invite"));
    clock->advance(1000);
    service.postMessage(chat, bob, QStringLiteral("Look: zuno://set/") + token);
    signInAnn(chat, 2);
    open(chat);
    settle();
    ASSERT_TRUE(waitUntil([&] { return lastCard() && lastCard()->title.contains(u"Party"); }));
    // The invite the server does not know falls back to the link's own text.
    const auto& first = view()->blockLayout(0).rows.front();
    ASSERT_TRUE(first.linkCard);
    EXPECT_EQ(first.linkCard->title, L::communityInvite());
    EXPECT_EQ(first.linkCard->subtitle, QStringLiteral("zuno://join/no-such-invite"));

    tapLastCard();
    confirm(QStringLiteral("emojiSetInstallDialog"));
    // Checked in the server's own data: the install counts once the server has recorded it for
    // Ann, not when the dialog closes.
    ASSERT_TRUE(waitUntil([&] { return service.installedEmojiSets(ann).contains(setId); }));
}

// Pictures for looking at (ZUNO_RENDER_DIR): a group with every special kind
// and a channel with posts, both themes and languages, both window sizes.
TEST_F(SpecialFeedTest, RendersEverySpecialKindForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    QImage preview(160, 120, QImage::Format_RGB32);
    // A gradient that stays inside the colour range at this size: red runs from 40 to 199, green
    // from 110 to 169 and blue from 190 down to 137.
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            preview.setPixel(x, y, qRgb(40 + x, 110 + y / 2, 190 - x / 3));
    QByteArray jpeg;
    // The buffer writes straight into the byte array, which the posts below use as the thumb of
    // the circle and of the photo.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "JPEG");

    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {ann, bob}, QStringLiteral("Новости Zuno"));
    const qint64 setId = service.addEmojiSet(bob, QStringLiteral("Походные"), {}, true);
    auto catClient = peerClient("cat");
    // Ann is not a member here either, so the invite card in the group is for a chat she has yet
    // to join.
    const qint64 routes = service.addChat(v1::CHAT_TYPE_GROUP, {cat, bob}, QStringLiteral("Маршруты выходного дня"));
    const QString invite = QString::fromStdString(runTask(catClient->createInvite(routes)).token());
    // Messages are posted as text and then turned into their kind by an edit of the stored
    // message. The extra step runs after the kind is set and may be left out. The clock moves 20
    // seconds after each post.
    const auto post = [&](qint64 chat, qint64 sender, v1::MessageKind kind, const QString& text,
                          const std::function<void(v1::Message&)>& more = {}) {
        const auto m = service.postMessage(chat, sender, text);
        service.editMessage(chat, m.seq(), [&](v1::Message& stored) {
            stored.set_kind(kind);
            if (more)
                more(stored);
        });
        clock->advance(20'000);
    };
    // The post needs a sender, so it goes out as Cat's and the sender is then set to 0 for the
    // system line.
    post(group, cat, v1::MESSAGE_KIND_SYSTEM, QStringLiteral("Cat Moss добавила Bob Stone"),
         [](v1::Message& m) { m.set_sender_id(0); });
    post(group, bob, v1::MESSAGE_KIND_CALL, QStringLiteral("Видеозвонок · 3 мин"));
    post(group, cat, v1::MESSAGE_KIND_CALL, QStringLiteral("Отменённый аудиозвонок"));
    post(group, bob, v1::MESSAGE_KIND_POLL, QStringLiteral("Что готовим на ужин?"));
    post(group, ann, v1::MESSAGE_KIND_TASK_LIST, QStringLiteral("Что взять в поход"));
    post(group, cat, v1::MESSAGE_KIND_LOCATION, QString());
    post(group, bob, v1::MESSAGE_KIND_VIDEO_NOTE, QString(), [&](v1::Message& m) {
        m.mutable_attachment()->set_file_id("circle1");
        m.mutable_attachment()->set_thumb(jpeg.toStdString());
    });
    post(group, cat, v1::MESSAGE_KIND_TEXT, QStringLiteral("Вступайте: zuno://join/") + invite);
    post(group, bob, v1::MESSAGE_KIND_TEXT,
         QStringLiteral("Набор эмодзи: zuno://set/") + QString::fromStdString(service.emojiSet(setId)->install_token()));
    post(channel, ann, v1::MESSAGE_KIND_PHOTO, QStringLiteral("Вышла версия 1.1: быстрее и аккуратнее."),
         [&](v1::Message& m) {
             m.mutable_attachment()->set_file_id("photo1");
             m.mutable_attachment()->set_thumb(jpeg.toStdString());
         });
    post(channel, ann, v1::MESSAGE_KIND_VIDEO, QString(), [&](v1::Message& m) {
        m.mutable_attachment()->set_file_id("video1");
        m.mutable_attachment()->set_name("обзор.mp4");
    });
    // Posted with its text and then marked as deleted, so the feed has a removed post to draw
    // among the others.
    post(channel, ann, v1::MESSAGE_KIND_TEXT, QStringLiteral("Эту новость удалили"),
         [&](v1::Message& m) { m.set_deleted(true); });
    post(channel, ann, v1::MESSAGE_KIND_TEXT, QStringLiteral("Подробности: https://example.com/release"));

    // Nine messages were posted to the group above; this number has to follow when a post is added
    // or taken out.
    signInAnn(group, 9);
    // The kinds and attachments were set after the posts went out: history has them as they are now.
    runTask(session->loadHistory(group, 1000));
    runTask(session->loadHistory(channel, 1000));
    runTask(session->loadMembers(group, true));
    // An own circle on its way up: the server holds its send.
    service.endpoint().setHandler(B::kSendMessage,
                                  [](const testsupport::LoopbackServer::Request&) { return testsupport::Reply::silence(); });
    // The handler that never answers is in place before this is queued. With an answer the send
    // would complete, and the picture would lose the circle that is still on its way. The 2048
    // equal bytes are only a payload to send.
    PendingMediaSend circle;
    circle.chatId = group;
    circle.file = PendingMediaFile::fromBytes(QByteArray(2048, 'v'));
    circle.kind = v1::MESSAGE_KIND_VIDEO_NOTE;
    circle.mime = QStringLiteral("video/mp4");
    circle.name = QStringLiteral("circle.mp4");
    runTask(session->enqueuePendingMedia(std::move(circle)));
    // Moves the pointer far away from the window, so that no item is drawn as hovered.
    QCursor::setPos(QPoint(4000, 4000));
    for (const auto& [chat, name] : {std::pair{group, QStringLiteral("group")}, std::pair{channel, QStringLiteral("channel")}}) {
        open(chat);
        settle();
        // Four is the number of posts in the channel, counting the deleted one; the group has
        // more.
        ASSERT_TRUE(waitUntil([&] { return screen->feed()->model().rowCount() >= 4; }));
        // The start and the end of the feed: between them every kind shows once.
        renderFeedEnds(*this, QStringLiteral("specials_") + name);
    }
}

} // namespace
} // namespace chatscreentest
