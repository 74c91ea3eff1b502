/*
 * Takes pictures of the channel settings page, its sheets and its dialogs in light and dark
 * themes, in English and Russian, and at several window sizes. The pictures are for people to look
 * at: nothing compares them, and the assertions only make sure that the wanted view is open before
 * it is drawn. Every test skips itself unless ZUNO_RENDER_DIR is set. The theme and language are
 * switched on an open page, so queued events must run before each picture for the new look to
 * arrive.
 */
#include "channel_settings_fixture.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/community/channel_actions.h"
#include "session/session.h"
#include "support/render_png.h"
#include "ui/settings_kit.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

using namespace channeltest;

namespace {

// Holds the two steps the tests share: filling a channel so that the owner's sections have
// content, and photographing the page from top to bottom.
class ChannelSettingsRender : public ChannelFixture {
protected:
    // Every section filled: a request, a suggestion, a scheduled post, a ban, links and a log.
    void fillChannel() {
        service.requestToJoin(channel, addPerson("dora", "Dora Request"));
        for (int i = 0; i < 4; ++i)
            service.postMessage(channel, bob, QStringLiteral("Post %1").arg(i));
        // The steps below act with the owner's rights.
        signIn("bob");
        const qint64 banned = addPerson("spammer", "Spam Account");
        // The account joins before it is banned, so the ban is laid on a real subscriber.
        service.addMember(channel, banned, 0);
        testsupport::runTask(session->setChannelBan(channel, banned, true, QStringLiteral("spam links")));
        testsupport::runTask(session->createInvite(channel));
        // Two links are made and one is revoked, so the pictures show both states.
        QString revoked = testsupport::runTask(session->createInvite(channel));
        // Creating a link returns it whole, while revoking wants only the code, so the 12
        // characters of the prefix are cut off.
        testsupport::runTask(session->revokeInvite(channel, revoked.mid(QStringLiteral("zuno://join/").size())));
        testsupport::runTask(session->schedulePost(channel, {.text = QStringLiteral("Weekly digest: what happened"), .attachment = std::nullopt},
                                                   core::Clock::I().now().addDays(2)));
        testsupport::runTask(session->suggestPost(channel, {.text = QStringLiteral("A reader's idea for a post"), .attachment = std::nullopt}));
        // The preparation session has to end here, because open() signs in again.
        endSession();
    }
    void renderAll(const QString& name) {
        for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
            nav->resize(size);
            testsupport::processQueuedEvents();
            // A late answer rebuilds the list (and its scroll bar) at any event: look it up for every shot.
            const auto bar = [&] { return nav->top()->findChild<zuno::SettingsListView*>()->verticalScrollBar(); };
            // The lambda above uses the list without a check, so its presence is made sure of
            // here, once for each size.
            ASSERT_TRUE(nav->top()->findChild<zuno::SettingsListView*>());
            // At least 1, or the loop below would never move on.
            const int pageStep = std::max(1, bar()->pageStep());
            int shot = 0;
            // Moves down one page at a time and takes the picture before testing for the end, so
            // the bottom is always included. With a maximum of 1000 and a page of 600 the shots
            // are at 0, 600 and 1000; a page that does not scroll gives one.
            for (int at = 0;; at += pageStep) {
                bar()->setValue(std::min(at, bar()->maximum()));
                testsupport::processQueuedEvents();
                testsupport::renderPng(nav.get(),
                                       name + QStringLiteral("_%1x%2_%3").arg(size.width()).arg(size.height()).arg(shot++),
                                       size.width(), size.height());
                if (at >= bar()->maximum())
                    break;
            }
        }
    }
};

TEST_F(ChannelSettingsRender, EveryLook) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    fillChannel();
    // The page is opened once and kept for all four looks.
    open("bob");
    for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            zuno::setLocale(lang);
            testsupport::processQueuedEvents();
            renderAll(QStringLiteral("channel_owner_") + (b == kit::Brightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + lang);
        }
    }
}

// A subscriber sees far fewer sections, so one look is enough and the channel needs no filling.
// The language stays the fixture's English.
TEST_F(ChannelSettingsRender, Subscriber) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    open("carl");
    renderAll(QStringLiteral("channel_subscriber_light_en"));
}

TEST_F(ChannelSettingsRender, SheetsAndDialogs) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    signIn("bob");
    // The QR button belongs to an invite link, so one must exist before the page opens.
    testsupport::runTask(session->createInvite(channel));
    endSession();
    open("bob");
    for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            zuno::setLocale(lang);
            testsupport::processQueuedEvents();
            const QString look = (b == kit::Brightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + lang;
            ASSERT_TRUE(press(QStringLiteral("channelInviteQr")));
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelInviteQrDialog")); }));
            testsupport::renderPngSizes(nav.get(), QStringLiteral("channel_qr_") + look);
            ASSERT_TRUE(press(QStringLiteral("channelInviteQrDialogClose")));
            QTest::mouseClick(find<QWidget>(QStringLiteral("channelMember-%1").arg(anna)), Qt::LeftButton);
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelMemberSheetModal")); }));
            testsupport::renderPngSizes(nav.get(), QStringLiteral("channel_member_sheet_") + look);
            // The sheet is closed from the keyboard. Nothing may hold the focus at this point, and
            // then the key goes to the navigator.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
            testsupport::processQueuedEvents();
            ASSERT_TRUE(press(QStringLiteral("channelEditProfile")));
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("channelProfileDialog")); }));
            testsupport::renderPngSizes(nav.get(), QStringLiteral("channel_profile_dialog_") + look);
            ASSERT_TRUE(press(QStringLiteral("channelProfileDialogCancel")));
            // The next round starts by pressing a button on the page, so the dialog must be gone
            // first.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !overlay(QStringLiteral("channelProfileDialog")); }));
            // The pictures are taken at several sizes; each round starts again from the size the
            // page was opened with.
            nav->resize(1280, 720);
        }
    }
}

} // namespace
