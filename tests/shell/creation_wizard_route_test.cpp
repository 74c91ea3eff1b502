// The chat list's create menu leads to the creation wizards on the root
// navigator, and a created community opens in the wizard's place.
#include "shell/zuno_app.h"

#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "screens/create/channel_create_wizard.h"
#include "screens/create/create_wizard_kit.h"
#include "screens/create/group_create_wizard.h"
#include "screens/home/chat_list_actions.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/home_shell.h"
#include "shell/chat_route.h"
#include "shell_fixture.h"
#include "store/community_draft.h"

#include <QLineEdit>
#include <QTest>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

// Walks the channel and group wizards from the create menu to the finished chat. Each test signs
// in, shows the home, selects a kind through the list's actions, fills the wizard that lands on
// top of the root navigator and presses its primary button until a ChatRoute takes its place. The
// drafts and the animation source are static, so the fixture resets them around every test.
class CreationWizardRouteTest : public shelltest::AppFixture<> {
protected:
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        // Drafts are shared by the whole process; one left by an earlier test could otherwise fill
        // the new wizard's fields and change what typing the title gives.
        CommunityDraft::channel().clear();
        CommunityDraft::group().clear();
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        // Cleared only after the base is torn down, so that nothing the app does with a draft
        // while closing survives into the next test.
        CommunityDraft::channel().clear();
        CommunityDraft::group().clear();
        kit::AnimationPolicy::setSource({});
    }
    ChatListScreen* show() {
        AppFixture::show({1280, 720});
        auto* shell = qobject_cast<HomeShell*>(app->homePage());
        return shell ? shell->chatList() : nullptr;
    }
    // The page must hold a WizardFrame: the lookup is used unchecked. The frame is looked up at
    // each press, so the button is the one it offers at that moment.
    void press(QWidget* page) {
        QTest::mouseClick(page->findChild<WizardFrame*>()->primaryButton(), Qt::LeftButton);
    }
    // Types through key events rather than setting the text, so the field's own input handling
    // runs. The editor takes focus first, and the field name must match an object name in the
    // page.
    void typeTitle(QWidget* page, const char* field, const char* title) {
        auto* f = page->findChild<CounterField*>(QString::fromLatin1(field));
        f->editor()->setFocus();
        QTest::keyClicks(f->editor(), QString::fromLatin1(title));
    }
};

TEST_F(CreationWizardRouteTest, ANewChannelFromTheCreateMenuOpensAsTheTopChat) {
    signIn(*session);
    ChatListScreen* list = show();
    ASSERT_NE(list, nullptr);
    testsupport::runTask(list->actions().onCreateSelected(QStringLiteral("channel")));
    processQueuedEvents();
    auto* wizard = qobject_cast<ChannelCreateWizard*>(app->navigator().top());
    ASSERT_NE(wizard, nullptr);
    typeTitle(wizard, "channelTitleField", "Shell News");
    press(wizard);
    // The private type is picked by keyboard: the card needs the focus first, then Space chooses
    // it. This sits between the first press, which follows the title, and the two that finish the
    // wizard.
    wizard->findChild<ChoiceCard*>(QStringLiteral("channelTypePrivate"))->setFocus();
    QTest::keyClick(wizard->findChild<ChoiceCard*>(QStringLiteral("channelTypePrivate")), Qt::Key_Space);
    press(wizard);
    press(wizard);
    // The community is created asynchronously, so the route is awaited; its chat id is then used
    // to check that the session knows the chat under the typed title.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoute*>(app->navigator().top()) != nullptr; }));
    const qint64 chatId = qobject_cast<ChatRoute*>(app->navigator().top())->chatId();
    ASSERT_TRUE(session->chatOf(chatId));
    EXPECT_EQ(session->chatOf(chatId)->title(), "Shell News");
    EXPECT_EQ(app->navigator().count(), 2); // the wizard made way: home, then the chat
}

TEST_F(CreationWizardRouteTest, ANewGroupFromTheCreateMenuOpensAsTheTopChat) {
    signIn(*session);
    ChatListScreen* list = show();
    ASSERT_NE(list, nullptr);
    testsupport::runTask(list->actions().onCreateSelected(QStringLiteral("group")));
    processQueuedEvents();
    auto* wizard = qobject_cast<GroupCreateWizard*>(app->navigator().top());
    ASSERT_NE(wizard, nullptr);
    typeTitle(wizard, "groupTitleField", "Shell Group");
    // The member is picked by calling the wizard directly, before the first press, so the three
    // presses that follow need no further input.
    wizard->toggle(QStringLiteral("anna"), QStringLiteral("Anna"));
    press(wizard);
    press(wizard);
    press(wizard);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatRoute*>(app->navigator().top()) != nullptr; }));
    const qint64 chatId = qobject_cast<ChatRoute*>(app->navigator().top())->chatId();
    ASSERT_TRUE(session->chatOf(chatId));
    EXPECT_EQ(session->chatOf(chatId)->title(), "Shell Group");
}

} // namespace
