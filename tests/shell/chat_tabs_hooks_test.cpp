// The root view leads the chat list's tab commands to their pages: the strip's
// "+" opens the chat tabs screen, and a row menu's "Choose tabs" the chooser,
// both on the root navigator.
#include "shell/zuno_app.h"

#include "kit/action_menu.h"
#include "kit/animations.h"
#include "kit/navigator.h"
#include "l10n/l10n.h"
#include "models/chat_list_model.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/chat_tabs_chooser.h"
#include "screens/home/chat_tabs_screen.h"
#include "screens/home/home_shell.h"
#include "models/theme_controller.h"
#include "shell/update_offers.h"
#include "shell_fixture.h"
#include "ui/chat_tab_layout.h"

#include "support/open_popup.h"

#include <QAbstractButton>
#include <QTest>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

// Signs a user in, shows the app's home and drives the chat list's two tab controls with real
// mouse clicks, then reads the top of the root navigator to see which page opened. The tests sign
// in first and then call show(), which hands back the home shell's chat list, or null when the
// home page is not a HomeShell, so they assert on it before use. The clicks take effect through
// the event loop, so the results are read after queued events ran or a wait succeeded.
class ChatTabsHooksTest : public shelltest::AppFixture<> {
protected:
    // The source is static and outlives the fixture, so it is set before the base builds anything
    // and reset only after the base is torn down.
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        AppFixture::SetUp();
    }
    void TearDown() override {
        // An ASSERT that fails midway leaves the test body with the row menu still open, and
        // TearDown() runs all the same; the popup is hidden while the app behind it still exists.
        if (QWidget* p = testsupport::openPopupMenu())
            p->hide();
        AppFixture::TearDown();
        kit::AnimationPolicy::setSource({});
    }
    ChatListScreen* show() {
        AppFixture::show({1280, 720});
        auto* shell = qobject_cast<HomeShell*>(app->homePage());
        return shell ? shell->chatList() : nullptr;
    }
};

TEST_F(ChatTabsHooksTest, ThePlusOfTheStripOpensTheChatTabsScreen) {
    signIn(*session);
    ChatListScreen* list = show();
    ASSERT_NE(list, nullptr);
    auto* plus = list->findChild<QAbstractButton*>(QStringLiteral("chat-tab-settings"));
    ASSERT_NE(plus, nullptr);
    QTest::mouseClick(plus, Qt::LeftButton);
    processQueuedEvents();
    EXPECT_NE(qobject_cast<ChatTabsScreen*>(app->navigator().top()), nullptr);
}

TEST_F(ChatTabsHooksTest, ChooseTabsInARowMenuOpensTheChooserForThatChat) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    service.postMessage(chat, anna, QStringLiteral("hello"));
    signIn(*session);
    ChatListScreen* list = show();
    ASSERT_NE(list, nullptr);
    // The list may have no page yet, and the row appears only once the chat has loaded, so both
    // are checked on every round before the menu is opened for it.
    ASSERT_TRUE(waitUntil([&] { return list->page() && list->page()->model()->rowOf(chat).has_value(); }));
    list->openRowMenu(chat, list->mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
    bool chosen = false;
    // Rows are found by label in the current language. The loop stops right after the click, so it
    // touches no further row of a menu that the click may have closed.
    for (auto* row : testsupport::openPopupMenu()->findChildren<kit::MenuRow*>())
        if (row->label() == pick(u"Выбрать табы", u"Choose tabs")) {
            QTest::mouseClick(row, Qt::LeftButton);
            chosen = true;
            break;
        }
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatTabsChooser*>(app->navigator().top()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ChatTabsChooser*>(app->navigator().top())->chatId(), chat);
}

} // namespace
