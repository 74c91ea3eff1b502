// Pictures of the chat menu for a person to look at (ZUNO_RENDER_DIR): the
// header with its buttons over the running-conference banner, the open menu,
// the auto-delete and custom-period dialogs, the invitation and the blocking
// question, in both themes and languages and at both window sizes.
#include "chat_screen_fixture.h"

#include "kit/buttons.h"
#include "kit/overlay.h"
#include "screens/conversation/chat_menu.h"
#include "screens/conversation/conference_banner.h"

#include "support/open_popup.h"
#include "support/render_png.h"

#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QTest>

#include <functional>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

// Signs in to the seeded demo data and walks the page through its looks, with helpers that wait
// for a dialog, close what is open and save the window as a picture.
class ChatMenuRenderTest : public ChatScreenFixture {
protected:
    ChatMenuRenderTest() : ChatScreenFixture(false) {}
    // The demo data is seeded first, because the account to sign in with and the chats the test
    // looks for come from it. Returning means that the session is online.
    void signInAlice() {
        service.seedDemo();
        for (const auto& a : testsupport::demoAccounts())
            if (a.username == u"alice"_qs) {
                session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
                testsupport::runTask(session->authenticate(a.email, a.password, service.wsUrl().toString()));
            }
        ASSERT_TRUE(session && waitUntil([&] { return session->state() == SessionState::online; }));
    }
    // Polls, as the list may still be filling after the sign-in. Returns 0 if the title never
    // turns up, and the last match if several chats share it.
    qint64 chatTitled(const QString& title) {
        qint64 found = 0;
        waitUntil([&] {
            for (const auto& row : session->chatsList())
                if (session->chatTitle(row.chatId) == title)
                    found = row.chatId;
            return found != 0;
        });
        return found;
    }
    // Waits for an open overlay of this name and returns null if none comes. Closed ones are
    // passed over because they can still be children of the window for a while.
    kit::ModalOverlay* overlay(const char* name) {
        kit::ModalOverlay* found = nullptr;
        waitUntil([&] {
            for (auto* o : window->findChildren<kit::ModalOverlay*>(QString::fromLatin1(name)))
                if (!o->isClosed())
                    found = o;
            return found != nullptr;
        });
        return found;
    }
    void closeAll() {
        for (auto* o : window->findChildren<kit::ModalOverlay*>())
            if (!o->isClosed())
                o->dismiss();
        processQueuedEvents();
    }
    // Runs the body for two themes, two languages and two sizes, eight times in all, with a suffix
    // such as light_en_1280x720 that keeps the file names apart.
    void forEachLook(const std::function<void(const QString& suffix, QSize size)>& body) {
        // The pointer is moved far off so that no control is drawn as hovered.
        QCursor::setPos(QPoint(4000, 4000));
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {u"en"_qs, u"ru"_qs}) {
                // Lives for both sizes of one language and is undone before the next language is
                // set.
                testsupport::ScopedLocale locale(lang);
                for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                    window->resize(size);
                    // Lets the layout catch up with the new size before anything is drawn or
                    // clicked.
                    processQueuedEvents();
                    const QString dark = brightness == kit::Brightness::dark ? u"dark"_qs : u"light"_qs;
                    // The first placeholder takes the theme's name, so the variable called dark
                    // holds "light" in the light theme.
                    body(QStringLiteral("%1_%2_%3x%4").arg(dark, lang).arg(size.width()).arg(size.height()), size);
                }
            }
        }
    }
    void render(const QString& name, QSize size) { testsupport::renderPng(window.get(), name, size.width(), size.height()); }
    // The window with the open popup drawn under the menu button.
    void renderWithPopup(const QString& name) {
        // The popup is not part of what the window's grab returns, so it is grabbed separately and
        // painted over the picture.
        QWidget* p = testsupport::openPopupMenu();
        ASSERT_NE(p, nullptr);
        processQueuedEvents();
        QWidget* anchor = screen->chatMenu()->menuButton();
        // The button's bottom right corner, in the coordinates of the window.
        const QPoint corner = anchor->mapTo(window.get(), QPoint(anchor->width(), anchor->height()));
        constexpr int shadow = 8;
        QPixmap shot = window->grab();
        QPainter painter(&shot);
        // Lines the popup up by its right edge, leaving out a margin of 8. A popup 200 wide starts
        // 192 to the left of the corner and 8 above it, so the margin sticks out past the button.
        painter.drawPixmap(corner - QPoint(p->width() - shadow, shadow), p->grab());
        // The painter has to let go of the pixmap before it is saved.
        painter.end();
        const QString dir = qEnvironmentVariable("ZUNO_RENDER_DIR");
        QDir().mkpath(dir);
        shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
        p->hide();
        processQueuedEvents();
    }
};

TEST_F(ChatMenuRenderTest, RendersTheChatMenuAndItsDialogsForLooking) {
    // Without a target directory there is nowhere to put the pictures, so the test is skipped
    // rather than failed.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    signInAlice();
    const qint64 group = chatTitled(u"Поход в выходные"_qs);
    ASSERT_NE(group, 0);
    open(group);
    settle();
    // The banner belongs in the page picture and may come later than the messages.
    ASSERT_TRUE(waitUntil([&] { return screen->conferenceBanner()->isVisibleTo(screen); }));
    forEachLook([&](const QString& suffix, QSize size) {
        render(u"chatmenu_page_"_qs + suffix, size);
        QTest::mouseClick(screen->chatMenu()->menuButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
        renderWithPopup(u"chatmenu_menu_"_qs + suffix);
        // The popup may have taken the activation, so the window is made active again before the
        // dialogs open.
        window->activateWindow();

        screen->chatMenu()->showAutoDeleteDialog();
        auto* choice = overlay("autoDeleteDialog");
        ASSERT_NE(choice, nullptr);
        render(u"chatmenu_autodelete_"_qs + suffix, size);
        auto* other = choice->findChild<QWidget*>(u"autoDeleteOther"_qs);
        // The row can lie below the visible part of the list, where a click would miss it.
        choice->findChild<QScrollArea*>(u"autoDeleteRows"_qs)->ensureWidgetVisible(other, 0, 0);
        processQueuedEvents();
        QTest::mouseClick(other, Qt::LeftButton);
        auto* custom = overlay("customPeriodDialog");
        ASSERT_NE(custom, nullptr);
        custom->findChild<QLineEdit*>(u"customPeriodNumber"_qs)->setText(u"12"_qs);
        QTest::mouseClick(custom->findChild<QWidget*>(u"customPeriodDays"_qs), Qt::LeftButton);
        render(u"chatmenu_custom_"_qs + suffix, size);
        // Takes down the custom dialog and the choice beneath it. Left open, they would cover the
        // next picture and be found by overlay() in the next look.
        closeAll();

        screen->chatMenu()->select(u"invite"_qs);
        ASSERT_NE(overlay("inviteLinkDialog"), nullptr);
        render(u"chatmenu_invite_"_qs + suffix, size);
        closeAll();
    });

    // The blocking question needs a private chat with a peer, so the second half moves to another
    // chat.
    const qint64 bob = chatTitled(u"Борис Ким"_qs);
    ASSERT_NE(bob, 0);
    open(bob);
    settle();
    forEachLook([&](const QString& suffix, QSize size) {
        render(u"chatmenu_private_"_qs + suffix, size);
        screen->chatMenu()->select(u"block"_qs);
        ASSERT_NE(overlay("blockDialog"), nullptr);
        render(u"chatmenu_block_"_qs + suffix, size);
        closeAll();
    });
}

} // namespace
} // namespace chatscreentest
