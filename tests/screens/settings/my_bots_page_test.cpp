// The bots page against the loopback service: creating a bot and the one
// showing of its token, a new token that the server alone accepts from then
// on, the clipboard's secret marks and its clearing, and the chat with a bot.
#include "screens/settings/my_bots_page.h"

#include "kit/fields.h"
#include "kit/secret_clipboard.h"
#include "l10n/l10n.h"
#include "protocol/connection.h"

#include "screens/account/account_fixture.h"
#include "support/log_capture.h"
#include "support/open_popup.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Signs in as bob, drives the bots page by object name through its dialogs and menus, and compares
// what it shows with the requests the service received and with sign-ins on a second connection. A
// typical path is createThroughDialog(), which leaves the token dialog open, then its Done button,
// then a wait until the page has reloaded its list. Until that wait is over page->bots() may still
// hold the old list. Clipboard clearing runs on the fixture's manual clock, so a minute passes by
// advancing it.
QString windowsMark(const char* name) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}

class MyBotsPageTest : public AccountFixture {
protected:
    MyBotsPage* open() { return showLoaded(new MyBotsPage(*session)); }
    // Sets the whole text through the field's inner editor instead of sending key presses. A
    // missing field fails the test, but the assertion only leaves this helper and the caller goes
    // on.
    void type(const QString& field, const QString& text) {
        auto* f = find<kit::TextField>(field);
        ASSERT_TRUE(f);
        f->editor()->setText(text);
    }
    // Fills the creation dialog and confirms it; the token shown then.
    QString createThroughDialog(const QString& username, const QString& name) {
        // ASSERT macros need a void function, so each failed step here returns an empty string
        // instead. Callers that depend on the token check that it is not empty.
        if (!press(QStringLiteral("myBotsFab")))
            return {};
        if (!waitUntil([&] { return overlay(QStringLiteral("myBotsCreateDialog")) != nullptr; }))
            return {};
        type(QStringLiteral("myBotsUsername"), username);
        type(QStringLiteral("myBotsName"), name);
        press(QStringLiteral("myBotsCreateConfirm"));
        if (!waitUntil([&] { return overlay(QStringLiteral("myBotsTokenDialog")) != nullptr; }))
            return {};
        // The token is read from the label while its dialog is still open. The dialog stays open
        // on return, and the caller has to press Done before going on with the page.
        auto* token = find<QLabel>(QStringLiteral("myBotsToken"));
        return token ? token->text() : QString();
    }
    // Opens the menu, then compares the label text of each entry, because the entries share one
    // object name. The label must therefore come from the same locale as the page. A failure
    // inside ends only this helper, not the calling test.
    void chooseMenuEntry(const QString& menuButton, const QString& label) {
        ASSERT_TRUE(press(menuButton));
        ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
        for (auto* entry : testsupport::openPopupMenu()->findChildren<QAbstractButton*>(QStringLiteral("actionMenuEntry")))
            if (auto* l = entry->findChild<QLabel*>(QStringLiteral("actionMenuEntryLabel")); l && l->text() == label) {
                QTest::mouseClick(entry, Qt::LeftButton);
                testsupport::processQueuedEvents();
                // Leaves the loop right after the click, since handling it may close the menu
                // whose entries are being walked.
                return;
            }
        FAIL() << "no menu entry " << label.toStdString();
    }
    // Whether the bot program could sign in with its user name and this token.
    bool tokenSignsIn(const QString& username, const QString& token) {
        // A connection of its own, so the attempt leaves the page's signed-in session alone.
        ZunoConnection bot(service.wsUrl());
        v1::DeviceInfo device;
        device.set_device_type("linux");
        // Any exception counts as "no", a failed connect as much as a refused token. A false
        // result therefore says more when another token succeeds next to it, as in the rotation
        // test.
        try {
            runTask(bot.connect());
            runTask(bot.login(device, std::nullopt, username, token));
        } catch (...) {
            return false;
        }
        return true;
    }
};

TEST_F(MyBotsPageTest, CreatingShowsTheTokenOnceMarkedSecretAndListsTheBot) {
    signIn("bob");
    // Capturing starts before the page opens, so the creation, the dialog and the later sign-in
    // with the token are all covered by the check at the end.
    testsupport::LogCapture logs;
    MyBotsPage* page = open();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("myBotsEmpty")));
    const QString token = createThroughDialog(QStringLiteral("weather_bot"), QStringLiteral("Weather"));
    ASSERT_FALSE(token.isEmpty());

    // On the clipboard already, with the marks that keep it out of histories and sync.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), token);
    // data() gives an empty array for a format that is absent, so this comparison fails both for a
    // missing mark and for a wrong value.
    EXPECT_EQ(data->data(QString::fromLatin1(kit::secret_marks::kKdePasswordHint)), "secret");
    EXPECT_TRUE(data->hasFormat(windowsMark(kit::secret_marks::kWinExcludeMonitor)));
    // QByteArray(4, '\0') is four bytes long and not an empty array, so a mark that was never set
    // does not pass as zero.
    EXPECT_EQ(data->data(windowsMark(kit::secret_marks::kWinHistory)), QByteArray(4, '\0'));
    EXPECT_EQ(data->data(windowsMark(kit::secret_marks::kWinCloud)), QByteArray(4, '\0'));
    EXPECT_EQ(find<QLabel>(QStringLiteral("dialogTitle"))->text(), L::botCreated());

    // Only its buttons close it.
    QTest::mouseClick(overlay(QStringLiteral("myBotsTokenDialog")), Qt::LeftButton, {}, QPoint(4, 4));
    // The click near the corner and Escape are the usual ways out of a dialog. The token is shown
    // once, so closing it by accident would lose it.
    QTest::keyClick(overlay(QStringLiteral("myBotsTokenDialog")), Qt::Key_Escape);
    testsupport::processQueuedEvents();
    ASSERT_TRUE(overlay(QStringLiteral("myBotsTokenDialog")));
    ASSERT_TRUE(press(QStringLiteral("myBotsTokenDialogDone")));
    // Done leads to a reload, and both conditions are needed: loading() can be false before the
    // reload begins, when the list is still empty.
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->bots().size() == 1; }));
    EXPECT_EQ(page->bots().front().username(), "weather_bot");
    // The token taken from the label has to work at the server, which shows that the dialog
    // displayed it complete and unchanged.
    EXPECT_TRUE(tokenSignsIn(QStringLiteral("weather_bot"), token));
    EXPECT_FALSE(logs.all().contains(token)) << "the token is never logged";
    EXPECT_FALSE(page->creating());
}

TEST_F(MyBotsPageTest, TheClipboardIsClearedAfterAMinuteUnlessSomethingElseWasCopied) {
    kit::copySecret(QStringLiteral("123:secret"));
    // 59,000 ms is one second short of the minute, so the secret must still be there. The next
    // 1,000 ms reach exactly 60,000 and clear it, which pins the limit from both sides.
    clock->advance(59'000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "123:secret");
    clock->advance(1'000);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    kit::copySecret(QStringLiteral("456:secret"));
    // Replaces the secret before its minute is over. When the time runs out the clipboard holds
    // other text, and the clearing has to leave that alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("my own note"));
    clock->advance(60'000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "my own note") << "what the user copied since stays";
}

TEST_F(MyBotsPageTest, RotatingIssuesATokenAndTheOldOneIsRefused) {
    signIn("bob");
    MyBotsPage* page = open();
    const QString first = createThroughDialog(QStringLiteral("news_bot"), QString());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(press(QStringLiteral("myBotsTokenDialogDone")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->bots().size() == 1; }));
    // A copy, so the id used below stays valid whatever the page does to its own list during the
    // rotation.
    const v1::Account bot = page->bots().front();
    // A bot without a display name shows its user name both ways.
    EXPECT_EQ(find<QLabel>(QStringLiteral("myBotTitle"))->text(), "news_bot");
    EXPECT_EQ(find<QLabel>(QStringLiteral("myBotSubtitle"))->text(), "@news_bot");

    // Each bot's menu button carries the account id in its name, for example "myBotMenu-7" for id
    // 7.
    const QString menu = QStringLiteral("myBotMenu-") + QString::number(bot.id());
    chooseMenuEntry(menu, L::revokeBotToken());
    ASSERT_TRUE(answer(QStringLiteral("myBotsRotateDialog"), QStringLiteral("myBotsRotateDialogCancel")));
    // Cancelling must stop before the network: a request sent here would already have replaced the
    // token.
    EXPECT_TRUE(requests(Body::kRevokeBotToken).empty());

    chooseMenuEntry(menu, L::revokeBotToken());
    ASSERT_TRUE(answer(QStringLiteral("myBotsRotateDialog"), QStringLiteral("myBotsRotateDialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("myBotsTokenDialog")) != nullptr; }));
    // The first token dialog was closed with Done, so this label belongs to the dialog that the
    // rotation opened.
    const QString second = find<QLabel>(QStringLiteral("myBotsToken"))->text();
    EXPECT_NE(second, first);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
    EXPECT_EQ(find<QLabel>(QStringLiteral("dialogTitle"))->text(), L::botTokenRotated());
    ASSERT_TRUE(press(QStringLiteral("myBotsTokenDialogDone")));
    // The two list requests are the one made on opening and the one after the creation. A reload
    // after the rotation would make it three.
    EXPECT_EQ(requests(Body::kMyBots).size(), 2u) << "a rotation does not reload the list";
    EXPECT_EQ(page->bots().size(), 1u);

    // The old token is tried first and must fail. The new one then succeeds over the same path,
    // which rules out an unreachable service as the reason for the first failure.
    EXPECT_FALSE(tokenSignsIn(QStringLiteral("news_bot"), first));
    EXPECT_TRUE(tokenSignsIn(QStringLiteral("news_bot"), second));
}

TEST_F(MyBotsPageTest, ServerRefusalsAndOpeningTheChat) {
    signIn("bob");
    MyBotsPage* page = open();
    // Both fields empty still asks the server, which refuses.
    ASSERT_TRUE(press(QStringLiteral("myBotsFab")));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("myBotsCreateDialog")) != nullptr; }));
    // A second press while it is open starts nothing.
    QTest::mouseClick(nav->findChild<QAbstractButton*>(QStringLiteral("myBotsFab")), Qt::LeftButton);
    testsupport::processQueuedEvents();
    // findChildren() also returns overlays that are closed but not yet deleted, so only those
    // still open are counted.
    int shownDialogs = 0;
    for (auto* o : nav->findChildren<kit::ModalOverlay*>(QStringLiteral("myBotsCreateDialog")))
        shownDialogs += o->isClosed() ? 0 : 1;
    EXPECT_EQ(shownDialogs, 1);
    ASSERT_TRUE(press(QStringLiteral("myBotsCreateConfirm")));
    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    // One request for one confirmation: neither the second press of the button nor the refusal
    // caused another.
    EXPECT_EQ(requests(Body::kCreateBot).size(), 1u);
    // The refusal must end the creating state as well, because the same button has to open the
    // dialog again in the next step.
    EXPECT_FALSE(page->creating());

    // Dismissing the dialog sends nothing.
    ASSERT_TRUE(press(QStringLiteral("myBotsFab")));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("myBotsCreateDialog")) != nullptr; }));
    overlay(QStringLiteral("myBotsCreateDialog"))->dismiss();
    testsupport::processQueuedEvents();
    // Still the one request from the refused attempt, so the count has not moved.
    EXPECT_EQ(requests(Body::kCreateBot).size(), 1u);

    // Works only if the refusal and the dismissal left the page able to create, so this also
    // checks the recovery from both.
    ASSERT_FALSE(createThroughDialog(QStringLiteral("echo_bot"), QStringLiteral("Echo")).isEmpty());
    ASSERT_TRUE(press(QStringLiteral("myBotsTokenDialogDone")));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->bots().size() == 1; }));
    chooseMenuEntry(QStringLiteral("myBotMenu-") + QString::number(page->bots().front().id()), L::writeToBot());
    ASSERT_TRUE(waitUntil([&] { return !routes.chats(QStringLiteral("openChat")).empty(); }));
    // The route was recorded with a chat id, and 0 would mean that it was opened without a real
    // chat.
    EXPECT_NE(routes.chats(QStringLiteral("openChat")).front(), 0);
}

TEST_F(MyBotsPageTest, WithoutAConnectionTheListShowsTheErrorAndRetries) {
    signIn("bob");
    service.endpoint().dropWebSockets();
    // The page must load while the session already knows that it is offline. Opened earlier, it
    // could still start its request as if online.
    ASSERT_TRUE(waitUntil([&] { return session->state() != SessionState::online; }));
    MyBotsPage* page = open();
    ASSERT_TRUE(page->errorText());
    EXPECT_TRUE(find(QStringLiteral("myBotsRetry")));
}

TEST_F(MyBotsPageTest, Renders) {
    signIn("bob");
    // Two languages times two brightnesses give four passes, named for example "bots_light_en" and
    // "bots_dark_ru", with a suffix for the empty list and for each dialog.
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            const QString name = QStringLiteral("bots_%1_%2").arg(b == kit::Brightness::light ? "light" : "dark",
                                                                   language);
            MyBotsPage* page = open();
            // True only in the first pass. The bots live in the service, which outlasts the page,
            // so later passes open on a filled list and take no picture of the empty one.
            if (page->bots().empty()) {
                testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_empty"));
                createThroughDialog(QStringLiteral("weather_bot"), QStringLiteral("Weather"));
                press(QStringLiteral("myBotsTokenDialogDone"));
                // The second bot has no display name, so the list picture shows both forms of a
                // row.
                createThroughDialog(QStringLiteral("news_bot"), QString());
                press(QStringLiteral("myBotsTokenDialogDone"));
                ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->bots().size() == 2; }));
            }
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name);
            ASSERT_TRUE(press(QStringLiteral("myBotsFab")));
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("myBotsCreateDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_create"));
            // The creation dialog is closed and its events handled before the bot's menu is used,
            // as an open overlay would cover the page.
            overlay(QStringLiteral("myBotsCreateDialog"))->dismiss();
            testsupport::processQueuedEvents();
            // Rotating a token brings up the token dialog without adding a bot, so the list stays
            // at two in all passes.
            chooseMenuEntry(QStringLiteral("myBotMenu-") + QString::number(page->bots().front().id()),
                            L::revokeBotToken());
            ASSERT_TRUE(answer(QStringLiteral("myBotsRotateDialog"), QStringLiteral("myBotsRotateDialogConfirm")));
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("myBotsTokenDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_token"));
            press(QStringLiteral("myBotsTokenDialogDone"));
        }
    }
}

} // namespace
