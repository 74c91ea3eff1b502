/*
 * Draws the group settings page with its sheets and dialogs into pictures for viewing by eye, in
 * two themes and two languages. The tests skip themselves unless ZUNO_RENDER_DIR is set. The group
 * is first brought into the wanted state, then the page is opened once and drawn again for every
 * look, with theme and language changed underneath it. Assertions guard the steps that lead to a
 * picture, not how the picture looks.
 */
#include "group_settings_fixture.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/session.h"
#include "support/render_png.h"
#include "ui/settings_kit.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

using namespace grouptest;

namespace {

class GroupSettingsRender : public GroupFixture {
protected:
    // Every section filled: a description, links, a request, a ban and a log.
    void fillGroup() {
        const qint64 bot = service.addBot(QStringLiteral("helper_bot"), QStringLiteral("Helper"));
        service.addMember(group, bot, 0);
        const qint64 banned = addPerson("spammer", "Spam Account");
        service.addMember(group, banned, 0);
        // Bob signs in just to make these changes through a session, which ends afterwards so that
        // the test can sign in whoever it draws the page for.
        signIn("bob");
        // Approval is switched on before Dora asks to join at the end, so that her joining is
        // filed as a request.
        testsupport::runTask(session->updateGroup(
            group, {.description = QStringLiteral("We read one book a month and talk about it on Fridays."),
                    .joinRequestsRequired = true}));
        testsupport::runTask(session->setGroupBan(group, banned, true));
        // One link with both limits and one revoked link, so that both kinds of row get drawn.
        testsupport::runTask(session->createInvite(group, {.durationSeconds = 86400, .maxUses = 20}));
        QString revoked = testsupport::runTask(session->createInvite(group));
        // createInvite gives the whole link while revokeInvite takes the bare token, so the prefix
        // is cut off.
        testsupport::runTask(session->revokeInvite(group, revoked.mid(QStringLiteral("zuno://join/").size())));
        endSession();
        service.requestToJoin(group, addPerson("dora", "Dora Request"));
    }
    // Shoots the list from top to end at two window sizes. A picture is named by look, size and
    // number, such as group_owner_light_en_800x600_0.
    void renderAll(const QString& name) {
        for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
            nav->resize(size);
            // The new size has to be laid out before the scroll range and page step are read.
            testsupport::processQueuedEvents();
            // The page rebuilds its list whenever the session notifies: look it up for every shot.
            const auto bar = [&] { return nav->top()->findChild<zuno::SettingsListView*>()->verticalScrollBar(); };
            // Checked before bar() is first called, because the lambda dereferences what it finds.
            ASSERT_TRUE(nav->top()->findChild<zuno::SettingsListView*>());
            // At least 1, as a page step of 0 would keep the loop in one place.
            const int pageStep = std::max(1, bar()->pageStep());
            int shot = 0;
            // The scroll value is clamped while at runs on, so the end of the list is shown even
            // if it overlaps the picture before. With a maximum of 900 and a step of 600 the
            // pictures start at 0, 600 and 900; a list that fits gives one.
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
    // Calls draw four times, once per pair of theme and language, with a suffix such as dark_ru
    // for the picture names.
    template <typename F>
    void everyLook(F&& draw) {
        for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                zuno::setLocale(lang);
                // Lets the open page take up the new theme and language before it is drawn.
                testsupport::processQueuedEvents();
                draw((b == kit::Brightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + lang);
            }
        }
    }
    void escape() {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
        testsupport::processQueuedEvents();
    }
};

TEST_F(GroupSettingsRender, Owner) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    // Filling comes before opening: it ends with Bob signed out, and open() signs him in again to
    // a page that loads the finished lists.
    fillGroup();
    open("bob");
    everyLook([&](const QString& look) { renderAll(QStringLiteral("group_owner_") + look); });
}

TEST_F(GroupSettingsRender, MemberWithAnOffer) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    // The owner files the offer in his own session first; Carl then opens the page as the one who
    // has to answer it.
    signIn("bob");
    testsupport::runTask(session->offerOwnership(group, carl, true));
    endSession();
    open("carl");
    everyLook([&](const QString& look) { renderAll(QStringLiteral("group_member_") + look); });
}

TEST_F(GroupSettingsRender, SheetsAndDialogs) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    const qint64 bot = service.addBot(QStringLiteral("helper_bot"), QStringLiteral("Helper"));
    service.addMember(group, bot, 0);
    open("bob");
    // An ASSERT in this lambda leaves only the current look, so the remaining looks are still
    // tried. Each overlay is dismissed before the next press, since it would otherwise lie over
    // the page.
    everyLook([&](const QString& look) {
        const auto shoot = [&](const QString& name) { testsupport::renderPngSizes(nav.get(), name + look); };
        // A bot without administrator rights is chosen because its menu also holds the bot switch.
        QTest::mouseClick(find<QWidget>(QStringLiteral("groupMember-%1").arg(bot)), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupMemberMenuModal")); }));
        shoot(QStringLiteral("group_member_menu_"));
        ASSERT_TRUE(press(QStringLiteral("groupMember-rights")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupRightsDialog")); }));
        shoot(QStringLiteral("group_rights_dialog_"));
        ASSERT_TRUE(press(QStringLiteral("groupRightsDialogCancel")));
        testsupport::processQueuedEvents();

        QTest::mouseClick(find<QWidget>(QStringLiteral("groupMember-%1").arg(anna)), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupMemberMenuModal")); }));
        ASSERT_TRUE(press(QStringLiteral("groupMember-offer")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupOfferSheetModal")); }));
        shoot(QStringLiteral("group_offer_sheet_"));
        ASSERT_TRUE(press(QStringLiteral("groupOfferCancel")));
        testsupport::processQueuedEvents();

        ASSERT_TRUE(press(QStringLiteral("groupCreateInvite")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupInviteSheetModal")); }));
        shoot(QStringLiteral("group_invite_sheet_"));
        // Sheets and dialogs are dismissed unsaved, so the group is the same when the next look
        // walks through them.
        escape();

        ASSERT_TRUE(press(QStringLiteral("groupEditProfile")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupProfileEditorModal")); }));
        shoot(QStringLiteral("group_profile_editor_"));
        escape();

        ASSERT_TRUE(press(QStringLiteral("groupDisband")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupDisbandDialog")); }));
        shoot(QStringLiteral("group_disband_dialog_"));
        ASSERT_TRUE(press(QStringLiteral("groupDisbandDialogCancel")));
        testsupport::processQueuedEvents();

        QTest::mouseClick(find<QWidget>(QStringLiteral("groupMember-%1").arg(carl)), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupMemberMenuModal")); }));
        QTest::mouseClick(find<QWidget>(QStringLiteral("groupMember-block")), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupBlockMemberDialog")); }));
        shoot(QStringLiteral("group_block_dialog_"));
        ASSERT_TRUE(press(QStringLiteral("groupBlockMemberDialogCancel")));
        testsupport::processQueuedEvents();
        // Back to the size that open() gave the window, so that the next look starts from the same
        // layout.
        nav->resize(1280, 720);
    });
}

} // namespace
