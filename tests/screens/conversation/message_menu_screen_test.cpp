// The message menu on the conversation page against the development server:
// how it opens, and what its entries do.
#include "message_menu_fixture.h"

#include "kit/buttons.h"
#include "l10n/l10n.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/message_context_menu.h"
#include "screens/forward_picker_sheet.h"
#include "ui/chat_pick_list.h"

#include <QClipboard>
#include <QKeyEvent>

namespace {

using namespace chatscreentest;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

// Opens the message menu in a private chat between Ann and Bob and checks both what it offers and
// what its entries cause. The usual path is a message that has arrived in the feed, a click on its
// bubble, a wait for the popup and a choice by label. Results are then read where they land: the
// composer, the clipboard, the session, the service's stored messages or a snack bar. The menu
// depends on the message's author and state, so several tests open it again after a change.
class MessageMenuTest : public MessageMenuFixture {
protected:
    void SetUp() override {
        pair = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
        signInAnn(pair);
        open(pair);
        settle();
    }
    // Returns false when the dialog never opens, and true only once it is gone after the click, so
    // callers can go on without meeting a leftover overlay. The button is found by object name,
    // which lets one helper both cancel and confirm.
    bool confirm(const char* button) {
        kit::ModalOverlay* dialog = waitForOverlay(QStringLiteral("deleteMessageDialog"));
        if (!dialog)
            return false;
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        return waitUntil([&] { return overlay(QStringLiteral("deleteMessageDialog")) == nullptr; });
    }
    qint64 pair = 0;
};

TEST_F(MessageMenuTest, ARightClickOnOwnTextOffersItsEntriesAndReplyAndEditReachTheComposer) {
    const qint64 mine = arrived(pair, ann, QStringLiteral("my words"));
    const qint64 theirs = arrived(pair, bob, QStringLiteral("their words"));

    rightClick(bubblePoint(mine));
    ASSERT_TRUE(waitForPopup());
    // Comparing whole lists pins the order and rules out extra entries, which single contains
    // checks would not do.
    EXPECT_EQ(popupLabels(), (QStringList{u"Reply"_qs, u"Copy text"_qs, u"Forward…"_qs, u"Pin"_qs, u"Edit"_qs,
                                          u"Delete"_qs}));
    EXPECT_EQ(testsupport::openPopupMenu()->findChildren<QWidget*>(u"actionMenuReaction"_qs).size(), 4);
    EXPECT_NE(testsupport::openPopupMenu()->findChild<QWidget*>(u"actionMenuPalette"_qs), nullptr);
    choose(u"Edit"_qs);
    EXPECT_EQ(screen->composer()->editingSeq(), mine);

    rightClick(bubblePoint(theirs));
    ASSERT_TRUE(waitForPopup());
    EXPECT_EQ(popupLabels(), (QStringList{u"Reply"_qs, u"Copy text"_qs, u"Forward…"_qs, u"Pin"_qs}))
        << "no edit and, in a private chat, no delete of someone else's message";
    choose(u"Reply"_qs);
    EXPECT_EQ(screen->composer()->replyTo(), theirs);
}

TEST_F(MessageMenuTest, CopyingTextAndTheSelectionInsideTheBubble) {
    const qint64 seq = arrived(pair, bob, QStringLiteral("copy me whole"));
    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    choose(u"Copy text"_qs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"copy me whole"_qs);
    EXPECT_TRUE(waitForSnack(u"Text copied"_qs));

    // A drag over the text selects part of it; the menu then offers it.
    const QPoint centre = bubblePoint(seq);
    // The drag runs from 30 pixels left of the centre to 20 pixels right of it, so it spans 50
    // pixels and the centre itself lies within the selection.
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre - QPoint(30, 0));
    // A move event has no button of its own and only lists those held down. The left button
    // therefore goes into the second argument, so that the move reads as part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(20, 0)), viewport()->mapToGlobal(centre + QPoint(20, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre + QPoint(20, 0));
    // Which letters fall under the drag depends on the font, so the selected text is read here and
    // compared with the clipboard later instead of being spelled out.
    const QString selected = list()->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    // The click lands inside the dragged span, so the selection is under the pointer when the menu
    // opens.
    rightClick(centre);
    ASSERT_TRUE(waitForPopup());
    EXPECT_TRUE(popupLabels().contains(u"Copy selection"_qs));
    choose(u"Copy selection"_qs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    EXPECT_TRUE(waitForSnack(u"Selection copied"_qs));
}

TEST_F(MessageMenuTest, PinThenUnpinThroughTheServer) {
    const qint64 seq = arrived(pair, bob, QStringLiteral("remember this"));
    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    choose(u"Pin"_qs);
    // The menu's label follows the pinned state, so the session must know of the pin before the
    // menu is opened a second time.
    ASSERT_TRUE(waitUntil([&] { return session->pinnedOf(pair) == seq; }));

    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    EXPECT_TRUE(popupLabels().contains(u"Unpin"_qs));
    // List contains compares whole strings with their case, so the entry "Unpin" does not count as
    // "Pin".
    EXPECT_FALSE(popupLabels().contains(u"Pin"_qs));
    choose(u"Unpin"_qs);
    EXPECT_TRUE(waitUntil([&] { return !session->pinnedOf(pair).has_value(); }));
}

TEST_F(MessageMenuTest, DeleteAsksFirstAndThenTheMessageIsGoneForBoth) {
    const qint64 seq = arrived(pair, ann, QStringLiteral("oops"));
    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    choose(u"Delete"_qs);
    ASSERT_TRUE(confirm("confirmDialogCancel"));
    // Gives a wrongly sent delete time to reach the service before the check below; without it the
    // check could pass too early.
    settle();
    EXPECT_FALSE(service.messages(pair).back().deleted()) << "cancelled: nothing is asked of the server";

    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    choose(u"Delete"_qs);
    ASSERT_TRUE(confirm("confirmDialogConfirm"));
    // The service changes first and the feed follows, so they are awaited one after the other. The
    // menu is tried again only when the feed entry itself is marked deleted.
    ASSERT_TRUE(waitUntil([&] { return service.messages(pair).back().deleted(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto* entry = screen->feed()->model().entryOfSeq(seq);
        return entry && entry->deleted;
    })) << "the feed shows it deleted from the push";
    rightClick(bubblePoint(seq));
    testsupport::drainQueuedEvents(); // a menu opens from the click, never later
    EXPECT_EQ(testsupport::openPopupMenu(), nullptr) << "a deleted message has no menu";
}

TEST_F(MessageMenuTest, ForwardSendsToTheChosenChatAndSaysHowMany) {
    const qint64 other = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, cat});
    // This chat is created after Ann signed in, so the session has to hear of it before the picker
    // can list it.
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(other) != nullptr; }));
    const qint64 seq = arrived(pair, bob, QStringLiteral("pass it on"));
    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    choose(u"Forward…"_qs);
    kit::ModalOverlay* layer = waitForOverlay(u"forwardPicker"_qs);
    ASSERT_NE(layer, nullptr);
    auto* sheet = layer->findChild<zuno::ForwardPickerSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Three things must hold before the click: the list is loaded, the chat is in it, and the
    // middle of its row is really visible. A click at a point outside the visible region would not
    // select the row.
    ASSERT_TRUE(waitUntil([&] {
        return sheet->loaded() && sheet->shownChats().contains(other) &&
               sheet->list()->viewport()->visibleRegion().contains(sheet->rowRect(other).center());
    }));
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, sheet->rowRect(other).center());
    ASSERT_EQ(sheet->selection(), QList<qint64>{other});
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(waitForSnack(u"Forwarded: 1"_qs));
    EXPECT_TRUE(waitUntil([&] {
        const auto messages = service.messages(other);
        // The chat starts empty, so emptiness is tested before back() is called on the list.
        return !messages.empty() && QString::fromStdString(messages.back().text()).contains(u"pass it on"_qs);
    }));
}

TEST_F(MessageMenuTest, AQuickReactionIsSentAndAFailureShowsAsASnackBar) {
    const qint64 seq = arrived(pair, bob, QStringLiteral("nice"));
    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    auto reactions = testsupport::openPopupMenu()->findChildren<QAbstractButton*>(u"actionMenuReaction"_qs);
    ASSERT_EQ(reactions.size(), 4);
    QTest::mouseClick(reactions[2], Qt::LeftButton); // the red heart
    ASSERT_TRUE(waitUntil([&] { return chipsOf(seq) == QStringList{u"\u2764\uFE0F 1*"_qs}; }));

    dropConnection();
    rightClick(bubblePoint(seq));
    ASSERT_TRUE(waitForPopup());
    // The buttons found earlier belong to the first popup, so they are looked up again in the new
    // one.
    reactions = testsupport::openPopupMenu()->findChildren<QAbstractButton*>(u"actionMenuReaction"_qs);
    // A different reaction from the one already set, so if it went through the chips would visibly
    // change.
    QTest::mouseClick(reactions[0], Qt::LeftButton);
    EXPECT_TRUE(waitForSnack(zuno::L::errServiceUnavailable()));
    EXPECT_EQ(chipsOf(seq), QStringList{u"\u2764\uFE0F 1*"_qs}) << "the chips stay as they were";
}

TEST_F(MessageMenuTest, ALongPressOpensThePopupAtThePressAndSoDoesTheMenuKey) {
    const qint64 seq = arrived(pair, bob, QStringLiteral("hold me"));
    const QPoint at = bubblePoint(seq);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
    // The test clock jumps by exactly the long-press time while the button is still down, so no
    // real waiting is involved.
    clock->advance(kit::ActionMenuTarget::longPressMs);
    ASSERT_TRUE(waitForPopup());
    EXPECT_TRUE(popupLabels().contains(u"Reply"_qs));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(testsupport::openPopupMenu(), Qt::Key_Escape);
    // The old popup must be gone first, or the next wait for a popup would be satisfied by it.
    ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() == nullptr; }));
    window->activateWindow();

    list()->setFocus();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10));
    QApplication::sendEvent(viewport(), &key);
    ASSERT_TRUE(waitForPopup()) << "from the keyboard the menu pops up at the focused message";
    // value(0) yields an empty string for an empty list, so a menu without entries fails the
    // comparison instead of crashing.
    EXPECT_EQ(popupLabels().value(0), u"Reply"_qs);
    QTest::keyClick(testsupport::openPopupMenu(), Qt::Key_Escape);
}

TEST_F(MessageMenuTest, ARightClickOrALongPressOnALinkLeavesItToTheLinkMenu) {
    const qint64 seq = arrived(pair, bob, QStringLiteral("https://example.com"));
    for (const bool longPress : {false, true}) {
        SCOPED_TRACE(longPress ? "long press" : "right click");
        // The message is nothing but a link, so the point in its bubble falls on the link text. It
        // is worked out anew for each pass.
        const QPoint at = bubblePoint(seq);
        if (longPress) {
            QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
            clock->advance(kit::ActionMenuTarget::longPressMs);
        } else {
            rightClick(at);
        }
        ASSERT_TRUE(waitForPopup());
        // The link's own menu, without the message menu's reactions or Reply.
        EXPECT_TRUE(testsupport::openPopupMenu()->findChildren<QWidget*>(u"actionMenuReaction"_qs).isEmpty());
        EXPECT_FALSE(popupLabels().contains(u"Reply"_qs));
        EXPECT_TRUE(popupLabels().contains(u"Copy link"_qs));
        // The long-press branch left the button down; it is let go before the popup closes, so the
        // next pass does not start with a held button.
        if (longPress)
            QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
        QTest::keyClick(testsupport::openPopupMenu(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() == nullptr; }));
        window->activateWindow();
    }
}

} // namespace
