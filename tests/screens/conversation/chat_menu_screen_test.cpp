// The chat menu of the conversation page and the dialogs behind it, against the
// development server: what each entry sends, what the user is told, and where
// failures go.
#include "chat_screen_fixture.h"

#include "kit/buttons.h"
#include "kit/overlay.h"
#include "kit/tap_row.h"
#include "kit/snack_bar.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "screens/conversation/chat_header.h"
#include "screens/conversation/chat_menu.h"
#include "screens/conversation/composer_area.h"
#include "core/errors.h"

#include "support/open_popup.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// Drives the menu the way a user does, by clicks and entry values, and reads the results from the
// dialogs, the snack bar, the composer's error line and the server's own state.
class ChatMenuTest : public ChatScreenFixture {
protected:
    ChatMenu& menu() { return *screen->chatMenu(); }
    // Looks once, without waiting, which also makes it fit to check that a dialog is absent.
    // Closed overlays are skipped, as they remain children of the window until they are deleted.
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : window->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    // Closed, or already gone (a closed overlay deletes itself soon).
    static bool closed(const QPointer<kit::ModalOverlay>& o) { return !o || o->isClosed(); }
    // Searches again after the wait, so a timeout gives null, which in() passes on and click()
    // reports as a failure.
    kit::ModalOverlay* waitForOverlay(const char* name) {
        waitUntil([&] { return overlay(QString::fromLatin1(name)) != nullptr; });
        return overlay(QString::fromLatin1(name));
    }
    template <typename T = QWidget>
    T* in(kit::ModalOverlay* o, const QString& name) {
        return o ? o->findChild<T*>(name) : nullptr;
    }
    // A failed null check leaves only this helper; the test goes on, and its next expectation
    // shows what did not happen.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        // A click lands where the row is on screen: a scrolled-away row is brought into view first.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p))
                scroll->ensureWidgetVisible(w, 0, 0);
        // The scrolling has to be carried out before the click, and the events handled after it
        // let the click's own effects start.
        processQueuedEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        processQueuedEvents();
    }
    std::optional<QString> snack() { return kit::SnackBarHost::of(screen)->currentText(); }
    // The snack bar on screen; it goes once seen, so that the next one shows (the clock stands still).
    bool waitForSnack(const QString& text) {
        // The outcome is stored before the bar is cleared. Clearing happens on a timeout too, so
        // an unexpected text does not linger into the next check.
        const bool shown = waitUntil([&] { return snack() == text; });
        kit::SnackBarHost::of(screen)->clear();
        return shown;
    }
    QString errorLine() { return screen->composer()->errorText(); }
    void select(const char* value) {
        menu().select(QString::fromLatin1(value)); // not awaited: the test answers its dialogs
        processQueuedEvents();
    }
    // The chat is on the server before the sign-in, so the session gets it with its first load and
    // needs no update to learn of it.
    qint64 openPrivate() {
        const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {ann, bob});
        signInAnn(chat);
        open(chat);
        settle();
        return chat;
    }
    qint64 openGroup() {
        const qint64 chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, u"Hike"_qs);
        signInAnn(chat);
        open(chat);
        settle();
        return chat;
    }
};

TEST_F(ChatMenuTest, TheButtonOpensTheEntriesOfTheChatInOrder) {
    openGroup();
    click(menu().menuButton());
    ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
    QWidget* popup = testsupport::openPopupMenu();
    QStringList shown;
    // Goes through the values of every chat kind, so an entry that does not belong in a group
    // would be noticed. The order collected is that of this loop, not of the popup, which is why
    // the order is checked separately through entries() below.
    for (const char* value : {"chat_tabs", "chat_appearance", "invite", "suggest", "settings", "mute", "auto_delete",
                              "block"})
        if (auto* entry = popup->findChild<QWidget*>(QStringLiteral("chatMenu-") + QLatin1String(value));
            entry && entry->isVisible())
            shown << QString::fromLatin1(value);
    // A group the user can write in has no "suggest", and without a single peer there is no
    // "block".
    const QStringList expected{u"chat_tabs"_qs, u"chat_appearance"_qs, u"invite"_qs, u"settings"_qs, u"mute"_qs,
                               u"auto_delete"_qs};
    EXPECT_EQ(shown, expected);
    popup->hide();
    processQueuedEvents();
    QStringList values;
    for (const auto& e : menu().entries())
        values << e.value;
    EXPECT_EQ(values, expected) << "the menu's order";
}

TEST_F(ChatMenuTest, TheAppearanceAndSettingsEntriesOpenTheirPagesForTheChat) {
    // Each opens over the page that asked.
    auto selectOverPage = [&](const char* value) {
        select(value);
        // Guards the back() on the next line, which must not be called on an empty list.
        ASSERT_FALSE(routes.visits.empty()) << value;
        EXPECT_EQ(routes.visits.back().from.data(), static_cast<QWidget*>(screen)) << value;
    };
    const qint64 group = openGroup();
    selectOverPage("chat_appearance");
    selectOverPage("settings");
    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {ann, bob}, u"News"_qs);
    // The channel is added after the sign-in, so the session hears of it through an update, and
    // opening it has to wait for that.
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(channel) != nullptr; }));
    open(channel);
    settle();
    selectOverPage("settings");
    selectOverPage("suggest");
    using Visit = testsupport::RecordingRoutes::Visit;
    // Comparing the whole list also shows that no entry opened a second page and that the calls
    // came in this order.
    EXPECT_EQ(routes.visits, (std::vector<Visit>{{u"showChatAppearance"_qs, group},
                                                 {u"openGroupSettings"_qs, group},
                                                 {u"openChannelSettings"_qs, channel},
                                                 {u"suggestPost"_qs, channel}}));
}

// One entry serves both directions: the first selection mutes, the second undoes it. The snack bar
// is awaited first, and the server and the session are compared after it.
TEST_F(ChatMenuTest, MuteTogglesOnTheServerAndSaysWhichWay) {
    const qint64 chat = openPrivate();
    select("mute");
    ASSERT_TRUE(waitForSnack(u"Chat notifications are off"_qs));
    // The server holds -1 while the chat is muted and 0 once it is on again.
    EXPECT_EQ(service.chatMutedUntil(ann, chat), -1);
    EXPECT_TRUE(session->isChatMuted(chat));
    select("mute");
    ASSERT_TRUE(waitForSnack(u"Chat notifications are on"_qs));
    EXPECT_EQ(service.chatMutedUntil(ann, chat), 0);

    dropConnection();
    select("mute");
    EXPECT_TRUE(waitForSnack(L::errServiceUnavailable())) << "offline: the general text";
}

TEST_F(ChatMenuTest, AnOfferedPeriodIsSentTickedNextTimeAndHeardByThePeer) {
    const qint64 chat = openPrivate();
    menu().showAutoDeleteDialog(); // not awaited: answered below
    auto* dialog = waitForOverlay("autoDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    // The tick is a child widget that exists in the row of the current period alone, so a null
    // result means the row is not ticked.
    EXPECT_NE(in(dialog, u"autoDelete-0-tick"_qs), nullptr) << "off is the current period";
    EXPECT_EQ(in(dialog, u"autoDelete-86400-tick"_qs), nullptr);
    click(in(dialog, u"autoDelete-86400"_qs));
    // The dialog's answer goes to the server, so the session's value is polled instead of being
    // read straight after the click.
    ASSERT_TRUE(waitUntil([&] { return session->chatAutoDeleteAfter(chat) == 86400; }));
    EXPECT_TRUE(waitForSnack(u"Messages will be deleted after 1 d"_qs));
    // The update may stand anywhere among those sent to the peer, so the whole list is searched
    // for one with the new period.
    bool heard = false;
    for (const auto& u : service.updates(bob))
        heard |= u.kind() == v1::UPDATE_KIND_CHAT_UPDATED && u.chat().auto_delete_after() == 86400;
    EXPECT_TRUE(heard);

    // The dialog is opened anew to read the current period again; the first one is closed by now
    // and passed over in the search.
    menu().showAutoDeleteDialog();
    dialog = waitForOverlay("autoDeleteDialog");
    EXPECT_NE(in(dialog, u"autoDelete-86400-tick"_qs), nullptr);
    EXPECT_EQ(in(dialog, u"autoDelete-0-tick"_qs), nullptr);
    click(in(dialog, u"autoDelete-0"_qs));
    ASSERT_TRUE(waitUntil([&] { return session->chatAutoDeleteAfter(chat) == 0; }));
    EXPECT_TRUE(waitForSnack(u"Auto-delete is off"_qs));
}

// Refusals happen at two levels. Something that is not a number from 1 to 10000 keeps the custom
// dialog open, while a valid number that makes too long a period closes it and is explained in the
// snack bar.
TEST_F(ChatMenuTest, ACustomPeriodIsCheckedBeforeItIsSent) {
    const qint64 chat = openPrivate();
    // Five hours is not among the offered periods. The value is set on the server directly, so it
    // does not count as a request sent by the page, and announceChat is what lets the session hear
    // of it.
    service.editChat(chat, [](v1::Chat& c) { c.set_auto_delete_after(5 * 3600); });
    service.announceChat(chat);
    ASSERT_TRUE(waitUntil([&] { return session->chatAutoDeleteAfter(chat) == 5 * 3600; }));
    menu().showAutoDeleteDialog();
    // Tracked by a QPointer because a closed overlay deletes itself, and the checks below still
    // ask about it afterwards.
    QPointer<kit::ModalOverlay> choice = waitForOverlay("autoDeleteDialog");
    ASSERT_TRUE(choice);
    for (quint32 period : chat_menu::autoDeletePeriods)
        EXPECT_EQ(in(choice, QStringLiteral("autoDelete-%1-tick").arg(period)), nullptr)
            << "a custom current period ticks none";

    // Opens the custom dialog from the choice, fills it in and confirms. It needs the choice to be
    // open still, and returns the dialog so that the caller can tell whether it closed or stayed.
    auto custom = [&](const QString& typed, const char* unit) {
        click(in(choice, u"autoDeleteOther"_qs));
        QPointer<kit::ModalOverlay> dialog = waitForOverlay("customPeriodDialog");
        EXPECT_TRUE(dialog);
        // The field below is read through this pointer, so a dialog that never came ends the
        // attempt here.
        if (!dialog)
            return dialog;
        auto* number = in<QLineEdit>(dialog, u"customPeriodNumber"_qs);
        EXPECT_EQ(number->text(), u"1"_qs) << "a fresh dialog starts at 1 hour";
        number->setText(typed);
        click(in(dialog, QString::fromLatin1(unit)));
        click(in(dialog, u"customPeriodDone"_qs));
        return dialog;
    };
    // 10000 is the largest number accepted, but as weeks it goes far past a month, so it is the
    // period that is refused.
    QPointer<kit::ModalOverlay> dialog = custom(u"10000"_qs, "customPeriodWeeks");
    EXPECT_TRUE(waitForSnack(u"The period is from 1 hour to 1 month"_qs));
    EXPECT_TRUE(closed(dialog));
    EXPECT_FALSE(closed(choice)) << "the choice stays open";

    for (const QString& refused : {u"0"_qs, u"abc"_qs}) {
        dialog = custom(refused, "customPeriodHours");
        EXPECT_FALSE(closed(dialog)) << refused.toStdString() << " keeps the dialog open";
        // The refused dialog is still on top and has to go before the next attempt can start from
        // the choice.
        click(in(dialog, u"customPeriodCancel"_qs));
        EXPECT_TRUE(closed(dialog));
    }
    EXPECT_FALSE(closed(choice));

    // Thirty days are 2592000 seconds, exactly the upper limit, and so they are accepted.
    custom(u"30"_qs, "customPeriodDays");
    ASSERT_TRUE(waitUntil([&] { return session->chatAutoDeleteAfter(chat) == 2592000; }));
    EXPECT_TRUE(closed(choice));
    EXPECT_TRUE(waitForSnack(u"Messages will be deleted after 1 month"_qs));
    // Of the four attempts, 10000 weeks, 0, abc and 30 days, the last one alone reached the
    // server.
    EXPECT_EQ(count(B::kSetChatAutoDelete), 1) << "only the accepted period went out";
}

// Three rounds on one chat: a question that is cancelled, a block that succeeds, and an unblock
// that the server refuses. The last round depends on the block made in the second.
TEST_F(ChatMenuTest, BlockingAsksFirstAndFailuresGoToTheErrorLine) {
    openPrivate();
    select("block");
    auto* ask = waitForOverlay("blockDialog");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(in<QLabel>(ask, u"dialogTitle"_qs)->text(), u"Block Bob Stone?"_qs);
    EXPECT_EQ(in<QLabel>(ask, u"dialogContent"_qs)->text(), L::theyWillNotBeAbleTo());
    click(in(ask, u"confirmDialogCancel"_qs));
    processQueuedEvents();
    EXPECT_EQ(count(B::kBlockUser), 0) << "cancel sends nothing";

    select("block");
    click(in(waitForOverlay("blockDialog"), u"confirmDialogConfirm"_qs));
    ASSERT_TRUE(waitUntil([&] { return session->isBlocked(bob); }));
    // In a private chat the blocking entry comes last, so back() finds it, now with its title
    // turned round.
    const auto entries = menu().entries();
    EXPECT_EQ(entries.back().title, u"Unblock"_qs);

    select("block");
    ask = waitForOverlay("blockDialog");
    EXPECT_EQ(in<QLabel>(ask, u"dialogTitle"_qs)->text(), u"Unblock Bob Stone?"_qs);
    EXPECT_EQ(in<QLabel>(ask, u"dialogContent"_qs)->text(), L::youWillBeAbleToMessage());
    // The fault is set before the confirmation, so the request this click sends is the one that
    // gets the error.
    service.setFault(B::kUnblockUser, {testsupport::Reply::error(v1::ERROR_CODE_FORBIDDEN, u"нельзя"_qs)});
    click(in(ask, u"confirmDialogConfirm"_qs));
    ASSERT_TRUE(waitUntil([&] { return !errorLine().isEmpty(); }));
    EXPECT_EQ(errorLine(), u"нельзя"_qs) << "the server's own words";
    // The refusal must leave the session as it was, with the peer still blocked.
    EXPECT_TRUE(session->isBlocked(bob));
}

TEST_F(ChatMenuTest, TheInvitationLinkIsShownAndCopied) {
    openGroup();
    select("invite");
    QPointer<kit::ModalOverlay> dialog = waitForOverlay("inviteLinkDialog");
    ASSERT_TRUE(dialog);
    // The text is read before the copy button is clicked, since that click closes the dialog and
    // its label may go with it.
    const QString link = in<QLabel>(dialog, u"inviteLinkText"_qs)->text();
    EXPECT_TRUE(link.startsWith(u"zuno://join/"_qs)) << link.toStdString();
    // Plain text keeps Qt from reading anything in the link as markup.
    EXPECT_EQ(in<QLabel>(dialog, u"inviteLinkText"_qs)->textFormat(), Qt::PlainText);
    click(in(dialog, u"inviteLinkCopy"_qs));
    EXPECT_TRUE(closed(dialog));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_TRUE(waitForSnack(u"Link copied"_qs));

    dropConnection();
    select("invite");
    // Offline, this entry reports in the composer's error line, whereas muting reports the same
    // text in the snack bar.
    ASSERT_TRUE(waitUntil([&] { return !errorLine().isEmpty(); }));
    EXPECT_EQ(errorLine(), L::errServiceUnavailable());
    EXPECT_EQ(overlay(u"inviteLinkDialog"_qs), nullptr) << "no dialog without a link";
}

TEST_F(ChatMenuTest, TheCallButtonShowsWhereACallCanStartAndReportsFailures) {
    const qint64 chat = openPrivate();
    ASSERT_TRUE(menu().callButton()->isVisibleTo(screen));
    EXPECT_EQ(menu().callButton()->toolTip(), u"Audio call"_qs);
    click(menu().callButton());
    ASSERT_TRUE(waitUntil([&] { return !routes.visits.empty(); }));
    EXPECT_EQ(routes.chats(u"launchAudioCall"_qs), std::vector<qint64>{chat});
    EXPECT_FALSE(routes.visits.back().fromGroupHistory);
    // The exception carries its own Russian text, but the snack bar is expected to show the
    // general one.
    routes.callFailure = std::make_exception_ptr(StateError(u"нет соединения"_qs));
    click(menu().callButton());
    EXPECT_TRUE(waitForSnack(L::errServiceUnavailable()));

    const qint64 channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {ann, bob});
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(channel) != nullptr; }));
    open(channel);
    // isVisibleTo asks whether the button would show along with the page, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(menu().callButton()->isVisibleTo(screen)) << "no calls in a channel";
}

// For the peer the test checks that the title can be tapped; for the group it also taps it and
// looks at which page was asked for.
TEST_F(ChatMenuTest, TheTitleOpensThePeersProfileOrTheGroupsSettings) {
    const qint64 chat = openPrivate();
    auto* area = screen->header()->findChild<kit::TapRow*>(u"chatTitleArea"_qs);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->tappable()) << "the peer's profile";

    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, u"Hike"_qs);
    ASSERT_TRUE(waitUntil([&] { return session->chatOf(group) != nullptr; }));
    open(group);
    // Looked up again through the current screen, because another chat has been opened since the
    // first search.
    area = screen->header()->findChild<kit::TapRow*>(u"chatTitleArea"_qs);
    ASSERT_TRUE(area->tappable());
    click(area);
    EXPECT_EQ(routes.chats(u"openGroupSettings"_qs), std::vector<qint64>{group});
    (void)chat;
}

} // namespace
} // namespace chatscreentest
