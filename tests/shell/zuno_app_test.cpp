// The root view offscreen over a real session: which page it shows for which
// account, the passcode cover, chats opened from outside and the update offer.
#include "shell/zuno_app.h"
#include "screens/conversation/chat_screen.h"

#include "kit/clamped_label.h"
#include "kit/fade_veil.h"
#include "kit/navigator.h"
#include "l10n/l10n.h"
#include "models/chat_list_model.h"
#include "screens/account/devices_screen.h"
#include "screens/account/profile_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/compose/poll_create_page.h"
#include "screens/compose/task_list_create_screen.h"
#include "screens/conversation/chat_screen.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/home_shell.h"
#include "screens/home/people_hooks.h"
#include "screens/media/camera_capture_screen.h"
#include "screens/conversation/text_link_actions.h"
#include "shell/chat_route.h"
#include "screens/settings/settings_home.h"
#include "store/power_saver.h"
#include "ui/settings_kit.h"
#include "models/theme_controller.h"
#include "shell_fixture.h"

#include "support/fake_capture.h"

#include <QApplication>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <vector>

using namespace zuno;
using shelltest::RecordingNativeSide;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// An update service that finds one version and counts the dialogs it shows.
class ScriptedUpdates final : public UpdateOffers {
public:
    // Hands out whatever the test put in found, so it has to be set before the root view is shown;
    // left empty, there is no update.
    QCoro::Task<std::optional<UpdateManifest>> start() override { co_return found; }
    QCoro::Task<std::optional<UpdateManifest>> onResume() override { co_return std::nullopt; }
    QCoro::Task<std::optional<UpdateTarget>> resolveTarget(UpdateManifest) override { co_return target; }
    void markOffered(const QString& version) override { offered << version; }
    void skip(const QString& version) override { skipped << version; }
    // Presses the later button at once, before the task ends. One dialog therefore leaves its
    // version in dialogs and, when the app's callback calls skip(), in skipped as well.
    QCoro::Task<> showUpdateDialog(QWidget*, UpdateManifest manifest, UpdateTarget, std::function<void()> later) override {
        dialogs << manifest.version;
        later();
        co_return;
    }

    std::optional<UpdateManifest> found;
    // Set by default so that a found version can be offered; a test resets it to play a platform
    // the update has no file for.
    std::optional<UpdateTarget> target = UpdateTarget{QStringLiteral("https://example.com/zuno.zip")};
    QStringList offered, skipped, dialogs;
};

// Tells of each fade veil as it shows over its holder's children.
class VeilWatch final : public QObject {
public:
    explicit VeilWatch(std::function<void(kit::FadeVeil*)> shown) : _shown(std::move(shown)) {}

protected:
    // Qt tells the parent of a new child twice. At ChildAdded the child may still be under
    // construction and the cast to FadeVeil would fail; by ChildPolished it is complete, and it is
    // about to be shown.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished)
            if (auto* veil = qobject_cast<kit::FadeVeil*>(static_cast<QChildEvent*>(event)->child()))
                _shown(veil);
        // The event is only watched, so the holder still gets to handle it.
        return false;
    }

private:
    std::function<void(kit::FadeVeil*)> _shown;
};

class ZunoAppTest : public shelltest::AppFixture<ScriptedUpdates> {
protected:
    qint64 chatWithAnna() { return service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna}); }
};

TEST_F(ZunoAppTest, SignInSwapsTheLoginScreenForTheAccountsHome) {
    show();
    auto* login = qobject_cast<LoginScreen*>(app->homePage());
    ASSERT_TRUE(login);
    // A user can type at once: the caret waits in the first field.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // isAncestorOf is false for the widget itself, so the focus has to be on something inside
    // loginIdentifier, not on loginIdentifier.
    EXPECT_TRUE(login->findChild<QWidget*>(QStringLiteral("loginIdentifier"))->isAncestorOf(focused));

    // Returns once the session is online; the root view changes its page in answer to that, which
    // is why the page is waited for.
    signIn(*session);
    // The home shell on chats; the account and sign-out wait on its settings tab.
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<HomeShell*>(app->homePage()) != nullptr; }));
    // Read again after the wait, since the login screen found earlier has been replaced.
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->selectedTab(), HomeShell::chats);
    EXPECT_TRUE(shell->chatList()->isVisible());
    auto* home = qobject_cast<SettingsHomeScreen*>(shell->tabScreen(HomeShell::settings));
    ASSERT_TRUE(home);
    EXPECT_TRUE(app->signedIn());
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("settingsHeaderName"))->text(), QStringLiteral("Bob"));
    EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("settingsHeaderUsername"))->text(), QStringLiteral("@bob"));
}

// Each home page that takes another's place comes in under a picture of the page before
// fading out, never under a graphics effect on the new page: that would render the
// page's whole tree off screen at every frame of the fade (and paint nothing of its
// first). The home's first paint is told once the fade is over, so the work waiting
// for it does not stall the fade. Without animations nothing fades.
TEST_F(ZunoAppTest, ANewHomePageComesInUnderAPictureOfTheOldOneFadingOut) {
    // The animation switch is shared by the whole process, and a failed ASSERT leaves the test
    // early; the guard puts it back on either way.
    const auto restore = qScopeGuard([] { PowerSaver::setInterfaceAnimations(true); });
    show();
    // Taken from the login screen before it goes: the parent stays while the pages in it change,
    // so it can be watched across the swap.
    QWidget* holder = app->homePage()->parentWidget();
    // What the veil finds as it shows over the page just put in place.
    struct Seen {
        QWidget* over = nullptr;
        bool effect = false;
        bool onTop = false;
    };
    std::vector<Seen> veils;
    VeilWatch watch([&](kit::FadeVeil* veil) {
        // The page is read at the moment the veil shows. A veil that came before the swap would
        // record the login screen here and fail the comparison with the home below.
        Seen seen{app->homePage()};
        for (QWidget* w : seen.over->findChildren<QWidget*>())
            seen.effect = seen.effect || w->graphicsEffect();
        // findChildren leaves out the page itself, so its own effect is looked at separately.
        seen.effect = seen.effect || seen.over->graphicsEffect();
        // Siblings are painted in the order of children(), so the last one lies on top. The veil
        // must also cover the whole holder and take neither mouse nor focus, so the new page can
        // be used while the fade runs.
        seen.onTop = holder->children().last() == veil && veil->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                     veil->focusPolicy() == Qt::NoFocus && veil->geometry() == holder->rect();
        veils.push_back(seen);
    });
    // Child events go to the parent, so the filter sits on the holder and not on the page.
    holder->installEventFilter(&watch);
    std::vector<bool> fadingWhenPainted;
    // Notes at each signal whether a veil still exists. The list also counts the signals: a single
    // false means told once, after the veil was gone.
    QObject::connect(app.get(), &ZunoApp::homePainted, app.get(),
                     [&] { fadingWhenPainted.push_back(app->findChild<kit::FadeVeil*>() != nullptr); });

    signIn(*session);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HomeShell*>(app->homePage()) != nullptr; }));
    // The login screen was shown before the watch began, so the one veil belongs to the swap to
    // the home.
    ASSERT_EQ(veils.size(), 1u);
    EXPECT_EQ(veils[0].over, app->homePage());
    EXPECT_FALSE(veils[0].effect);
    EXPECT_TRUE(veils[0].onTop);
    // The veil goes once faded out, and then the home's first paint is told.
    EXPECT_TRUE(waitUntil([&] { return !fadingWhenPainted.empty(); }));
    EXPECT_EQ(fadingWhenPainted, std::vector<bool>{false});
    EXPECT_FALSE(app->findChild<kit::FadeVeil*>());
    EXPECT_TRUE(app->homePage()->isVisible());

    // From here on the swap must be immediate: the count stays at 1 after the logout, so the login
    // screen came in without a veil.
    PowerSaver::setInterfaceAnimations(false);
    runTask(session->logout());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginScreen*>(app->homePage()) != nullptr; }));
    // Gives a veil that comes late the chance to show before the count is read.
    processQueuedEvents();
    EXPECT_EQ(veils.size(), 1u);
    EXPECT_FALSE(app->findChild<kit::FadeVeil*>());
    EXPECT_FALSE(app->homePage()->graphicsEffect());
}

// The settings tab leads to the own profile and the devices on the root navigator.
TEST_F(ZunoAppTest, TheSettingsTabOpensTheProfileAndTheDevices) {
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    shell->selectTab(HomeShell::settings);
    auto* home = qobject_cast<SettingsHomeScreen*>(shell->tabScreen(HomeShell::settings));
    ASSERT_TRUE(home);
    // The page at the bottom of the navigator, kept to check that a pop leads back to it.
    QWidget* root = app->navigator().top();
    // Clicks a settings row by its object name and returns the page that is then on top. A missing
    // row gives null, on which the cast fails the expectation instead of crashing.
    const auto clickAndTakeTop = [&](const char* name) -> QWidget* {
        auto* row = home->findChild<QWidget*>(QString::fromLatin1(name));
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        processQueuedEvents();
        return app->navigator().top();
    };
    EXPECT_TRUE(qobject_cast<ProfileScreen*>(clickAndTakeTop("settingsHeader")));
    app->navigator().pop();
    processQueuedEvents();
    EXPECT_EQ(app->navigator().top(), root);
    EXPECT_TRUE(qobject_cast<DevicesScreen*>(clickAndTakeTop("settingsRow-devices")));
}

// The session count is asked for only while the settings tab is the selected one.
TEST_F(ZunoAppTest, TheSettingsTabCountsTheSessionsOnlyWhileSelected) {
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    auto* home = qobject_cast<SettingsHomeScreen*>(shell->tabScreen(HomeShell::settings));
    // Adds up the session list requests the server has received since it started, as a comparison
    // counts 0 or 1. The total never falls, so a repeated request would still show later.
    const auto listings = [&] {
        int n = 0;
        for (const auto& r : service.endpoint().received())
            n += r.envelope.body_case() == v1::Envelope::kListSessions;
        return n;
    };
    // Lets a request sent too early reach the server, so that the zero below means something.
    processQueuedEvents();
    EXPECT_EQ(listings(), 0);
    EXPECT_FALSE(home->active());
    shell->selectTab(HomeShell::settings);
    EXPECT_TRUE(home->active());
    // Bob has signed in once, so the list holds one session; waiting for the count also means the
    // request has been answered.
    ASSERT_TRUE(waitUntil([&] { return home->sessionCount() == 1; }));
    EXPECT_EQ(listings(), 1);
    shell->selectTab(HomeShell::contacts);
    EXPECT_FALSE(home->active());
    // Leaving the tab must not ask again, so the total stays at 1 after the queue has run.
    processQueuedEvents();
    EXPECT_EQ(listings(), 1);
}

// Saved messages opens on the root navigator as a chat route, which the top-chat
// observer sees; the row is usable again once it is closed.
TEST_F(ZunoAppTest, SavedMessagesOpenAsAChatRoute) {
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    shell->selectTab(HomeShell::settings);
    auto* home = qobject_cast<SettingsHomeScreen*>(shell->tabScreen(HomeShell::settings));
    auto* row = home->findChild<QWidget*>(QStringLiteral("settingsRow-favorites"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    // Opening the chat takes a round of asynchronous work, and topChatId() is empty until the
    // route is up; the next line reads its value.
    ASSERT_TRUE(waitUntil([&] { return app->topChatId().has_value(); }));
    EXPECT_EQ(session->chatTypeOf(*app->topChatId()), v1::CHAT_TYPE_FAVORITES);
    EXPECT_TRUE(qobject_cast<ChatRoute*>(app->navigator().top()));
    // The flag stays set while the route is open, which is what keeps a second click from opening
    // another one.
    EXPECT_TRUE(SettingsHomeScreen::favoritesOpening());
    app->navigator().pop();
    // The flag is static and would carry over into the next test, so its fall is waited for and
    // not just expected.
    ASSERT_TRUE(waitUntil([] { return !SettingsHomeScreen::favoritesOpening(); }));
}

// Without a secure store the settings tab says the sign-in lasts for this run only.
TEST_F(ZunoAppTest, TheSettingsTabTellsWhenTheSignInIsNotRemembered) {
    signIn(*session);
    // Turned off after the sign-in, so the sign-in itself still had a working store.
    secrets.setAvailable(false);
    // The fixture's vault has already worked with the store while it answered; a new one finds it
    // unavailable from its first use.
    zuno::SecureVault fresh{&secrets};
    // Has to be in place before show() builds the pages that look the vault up.
    SecureVault::setInstance(&fresh);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    shell->selectTab(HomeShell::settings);
    auto* notice = shell->findChild<SettingsNote*>(QStringLiteral("settingsNotRemembered"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    // The view goes before the instance is put back and before the local vault leaves scope, so
    // nothing in it can still use that vault.
    app.reset();
    SecureVault::setInstance(&vault);
}

// Without a secure store messages still go out; the settings tab says unsent
// ones last for this run only, until the store answers again.
TEST_F(ZunoAppTest, TheSettingsTabTellsWhileUnsentMessagesLiveInMemoryOnly) {
    // The store is away from before the sign-in here, so the queue of unsent messages has never
    // had a place to be kept.
    secrets.setAvailable(false);
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    shell->selectTab(HomeShell::settings);
    auto* note = shell->findChild<SettingsNote*>(QStringLiteral("settingsUnsentNotKept"));
    ASSERT_TRUE(note);
    processQueuedEvents();
    // No message has been queued yet, so there is nothing to warn about even though the store is
    // missing.
    EXPECT_FALSE(note->isVisible());

    const qint64 chat = chatWithAnna();
    runTask(session->enqueueMessageDurable(chat, QStringLiteral("hello")));
    EXPECT_TRUE(waitUntil([&] { return note->isVisible(); }));
    EXPECT_EQ(note->label()->text(), L::unsentNotKept());
    // The message reaches the server although it could not be stored; the queue empties as usual.
    ASSERT_TRUE(waitUntil([&] { return session->outbox().empty(); }));

    secrets.setAvailable(true);
    // The note is expected to go after another message is queued, this time with a store that can
    // take it.
    runTask(session->enqueueMessageDurable(chat, QStringLiteral("again")));
    EXPECT_TRUE(waitUntil([&] { return !note->isVisible(); }));
}

// A new language reaches the home at once, and the home stays on the tab it was on.
TEST_F(ZunoAppTest, ANewLanguageShowsOnTheSettingsTabAtOnce) {
    setLocale(QStringLiteral("ru"));
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    shell->selectTab(HomeShell::settings);
    // Collects the title and the visible texts of the settings tab as they are now, and checks on
    // the way that this tab is still the selected one.
    const auto settingsTexts = [&] {
        processQueuedEvents();
        // Fetched at each call because the home may be built anew for a language, which would
        // leave an older pointer dangling.
        auto* s = qobject_cast<HomeShell*>(app->homePage());
        EXPECT_EQ(s->selectedTab(), HomeShell::settings);
        auto* home = qobject_cast<SettingsHomeScreen*>(s->tabScreen(HomeShell::settings));
        QStringList out{home->appBar()->title()};
        // Hidden labels are passed over, so a text that is merely kept somewhere in the tree does
        // not count as shown.
        for (const auto* label : home->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
        return out;
    };
    QStringList shown = settingsTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Настройки")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Аккаунт")));
    setLocale(QStringLiteral("en"));
    shown = settingsTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Settings")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Account")));
    // contains() compares whole entries, so this looks for a label still reading exactly as
    // before.
    EXPECT_FALSE(shown.contains(QStringLiteral("Аккаунт")));
    // The language belongs to the process and not to the fixture, so it is put back for the tests
    // that follow.
    setLocale(QStringLiteral("ru"));
}

TEST_F(ZunoAppTest, AChatChosenInTheListOpensOnTheRootNavigator) {
    const qint64 chat = chatWithAnna();
    service.postMessage(chat, anna, QStringLiteral("hello"));
    signIn(*session);
    show();
    auto* shell = qobject_cast<HomeShell*>(app->homePage());
    ASSERT_TRUE(shell);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return shell->chatList()->page() && shell->chatList()->page()->model()->rowOf(chat).has_value();
    }));
    ChatListView* list = shell->chatList()->page()->view();
    list->setFocus(Qt::TabFocusReason);
    // Takes the row number from the chat list's model and uses it in the view's, which works as
    // long as both list the chats in the same order.
    list->setCurrentIndex(list->model()->index(*shell->chatList()->page()->model()->rowOf(chat), 0));
    // Goes the keyboard's way: the list has the focus and a current row, and Return opens it. The
    // route is expected on top at once, without a wait.
    QTest::keyClick(list, Qt::Key_Return);
    auto* route = qobject_cast<ChatRoute*>(app->navigator().top());
    ASSERT_TRUE(route);
    EXPECT_EQ(route->chatId(), chat);
    auto* page = route->findChild<ChatScreen*>();
    ASSERT_TRUE(page) << "the route shows the conversation page";
    EXPECT_EQ(page->chatId(), chat);
}

// The attachment sheet of an open chat leads to the poll and task-list pages,
// pushed on the navigator the chat is on, and back to the chat.
TEST_F(ZunoAppTest, TheAttachmentSheetOpensTheCameraPollAndTaskListPagesOverTheChat) {
    const qint64 chat = service.addChat(zuno::v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Team"));
    fakecapture::CameraLog cameraLog;
    // The camera page asks this hook for its service, so the fake with its single front camera
    // stands in for real hardware.
    CameraCaptureHooks::I().cameras = [&cameraLog] {
        return std::make_unique<fakecapture::FakeService>(
            cameraLog, std::vector<CameraDescription>{{QStringLiteral("/dev/video0"), QStringLiteral("front"), CameraLens::front}});
    };
    // The hook is process-wide and its lambda refers to the local log. The guard is declared after
    // the log and so runs before the log is destroyed.
    const auto restoreCameras = qScopeGuard([] { CameraCaptureHooks::I().cameras = createCameraService; });
    signIn(*session);
    show();
    // The session must know the chat before it is opened from outside.
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->chatOf(chat); }));
    BackgroundBridge::hooks().onOpenChat(chat);
    auto* route = qobject_cast<ChatRoute*>(app->navigator().top());
    ASSERT_TRUE(route);
    for (const char* entry : {"attachEntryCamera", "attachEntryTaskList", "attachEntryPoll"}) {
        auto* attach = route->findChild<QAbstractButton*>(QStringLiteral("composerAttach"));
        ASSERT_TRUE(attach);
        attach->click();
        QAbstractButton* row = nullptr;
        // The sheet opened before may still be sliding away: the newest one is last.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto rows = app->findChildren<QAbstractButton*>(QString::fromLatin1(entry));
            row = rows.isEmpty() ? nullptr : rows.last();
            return row && row->isVisible();
        }));
        row->click();
        // Whatever the row opens may come a little later, so the test waits until the chat is no
        // longer the top page.
        ASSERT_TRUE(testsupport::waitUntil([&] { return app->navigator().top() != route; })) << entry;
        QWidget* top = app->navigator().top();
        if (QByteArray(entry) == "attachEntryCamera")
            EXPECT_TRUE(qobject_cast<CameraCaptureScreen*>(top));
        else if (QByteArray(entry) == "attachEntryPoll")
            EXPECT_TRUE(qobject_cast<PollCreateScreen*>(top));
        else
            EXPECT_TRUE(qobject_cast<TaskListCreateScreen*>(top));
        app->navigator().pop();
        processQueuedEvents();
        // An ASSERT, because the next round looks for the attach button in this same route.
        ASSERT_EQ(app->navigator().top(), route);
    }
}

TEST_F(ZunoAppTest, ThePlatformSeamsTheScreensAskForAreFilledWhileTheAppLivesAndClearedAfter) {
    struct Hook {
        const char* name;
        std::function<bool()> filled;
    };
    // The checks are functions and not values, since the same list is read twice: with the app
    // alive and after it is gone.
    const std::vector<Hook> hooks = {
        {"people: lock-screen calls", [] { return bool(PeopleHooks::I().canUseFullScreenIntent); }},
        {"people: lock-screen settings", [] { return bool(PeopleHooks::I().openFullScreenIntentSettings); }},
        {"people: app settings", [] { return bool(PeopleHooks::I().openAppSettings); }},
    };
    // The app is built but not shown, so the constructor alone has to fill the hooks.
    createApp();
    for (const Hook& h : hooks)
        EXPECT_TRUE(h.filled()) << h.name;
    // Destroying the app must empty them again; one left behind would call into an object that no
    // longer exists.
    app.reset();
    for (const Hook& h : hooks)
        EXPECT_FALSE(h.filled()) << h.name << " outlives the app";
}

TEST_F(ZunoAppTest, ANotificationClickOpensItsChatsConversation) {
    const qint64 chat = chatWithAnna();
    signIn(*session);
    show();
    // A reference to the shared hook and not a copy, so it sees the same function a notification
    // click would call.
    const auto& open = BackgroundBridge::hooks().onOpenChat;
    ASSERT_TRUE(open);
    open(chat);
    auto* route = qobject_cast<ChatRoute*>(app->navigator().top());
    ASSERT_TRUE(route);
    ASSERT_TRUE(route->findChild<ChatScreen*>());
    EXPECT_EQ(route->findChild<ChatScreen*>()->chatId(), chat);
    app.reset();
    // An empty hook lets a later click find nothing to call, where a stale one would reach the
    // destroyed view.
    EXPECT_FALSE(BackgroundBridge::hooks().onOpenChat) << "the app's hook goes with it";
}

TEST_F(ZunoAppTest, ANewLanguageReachesTheSignInScreenAndKeepsWhatWasTyped) {
    LocaleNotifier::apply(QStringLiteral("ru"));
    show();
    // Finds the button at each call, as the screen may have been built again for the new language;
    // without a button the text is empty.
    const auto submitText = [&] {
        auto* submit = app->homePage()->findChild<QPushButton*>(QStringLiteral("loginSubmit"));
        return submit ? submit->text() : QString();
    };
    const QString russian = submitText();
    auto* identifier = app->homePage()->findChild<QLineEdit*>();
    ASSERT_TRUE(identifier);
    QTest::keyClicks(identifier, QStringLiteral("anna"));

    LocaleNotifier::apply(QStringLiteral("en"));
    processQueuedEvents();
    EXPECT_EQ(submitText(), L::loginBtn());
    // The comparison above would also hold if neither side had changed its language, so the text
    // must differ from the Russian one too.
    EXPECT_NE(submitText(), russian);
    // Looks the field up anew: if the screen was rebuilt, the typed text has to have been carried
    // into the new field.
    EXPECT_EQ(app->homePage()->findChild<QLineEdit*>()->text(), QStringLiteral("anna"));
    LocaleNotifier::apply(QStringLiteral("ru"));
}

TEST_F(ZunoAppTest, SigningOutWithPagesOpenLeavesOnlyTheSignInScreen) {
    signIn(*session);
    const qint64 chat = chatWithAnna();
    show();
    app->openChat(chat);
    app->navigator().pushDetached(new QWidget);
    // The home is the first page, the chat the second and the bare widget the third.
    ASSERT_EQ(app->navigator().depth(), 3);

    runTask(session->logout());
    processQueuedEvents();
    // Pages pushed above the home belong to the account that has left, so they must all be gone
    // and not just be covered by the login screen.
    EXPECT_EQ(app->navigator().depth(), 1);
    EXPECT_TRUE(qobject_cast<LoginScreen*>(app->homePage()));
    EXPECT_FALSE(app->signedIn());
}

TEST_F(ZunoAppTest, OpeningAChatIgnoresTheSignedOutAndTheChatAlreadyOnTop) {
    // The chat exists on the server even while nobody is signed in, so it is the missing account
    // that stops it from opening.
    const qint64 chat = chatWithAnna();
    show();
    app->openChat(chat);
    EXPECT_EQ(app->navigator().depth(), 1) << "nothing opens while signed out";

    signIn(*session);
    app->openChat(chat);
    app->openChat(chat);
    // Home and one chat make 2; a second push of the same chat would make 3.
    EXPECT_EQ(app->navigator().depth(), 2) << "the chat on top is not pushed twice";
    EXPECT_EQ(app->topChatId(), chat);
    // The session keeps its own note of the open chat, which has to follow the top page here and
    // be cleared by the pop below.
    EXPECT_EQ(session->openChatId(), chat);

    app->navigator().pop();
    processQueuedEvents();
    EXPECT_EQ(app->topChatId(), std::nullopt);
    EXPECT_EQ(session->openChatId(), std::nullopt);
}

TEST_F(ZunoAppTest, LockScreenActionsReachTheirTargetsOnlyWithAChatAndAText) {
    signIn(*session);
    const qint64 chat = chatWithAnna();
    show();
    auto& hook = BackgroundBridge::hooks().onLockscreenAction;
    ASSERT_TRUE(hook);

    // One action and the totals expected after it. The totals run on from case to case, so the
    // order of the rows matters.
    struct Case {
        QString action;
        qint64 chatId;
        QString text;
        int sent; // replies the server has got by then
        int depth;
    };
    // The first four rows each spoil one thing: a blank text, chat 0, an unknown action and a
    // negative chat. The fifth sends a reply without opening a page, and the sixth opens the chat,
    // so the depth goes from 1 to 2 while the replies stay at 1.
    const Case cases[] = {
        {QStringLiteral("reply"), chat, QStringLiteral("   "), 0, 1},
        {QStringLiteral("reply"), 0, QStringLiteral("hi"), 0, 1},
        {QStringLiteral("other"), chat, QStringLiteral("hi"), 0, 1},
        {QStringLiteral("open"), -4, {}, 0, 1},
        {QStringLiteral("reply"), chat, QStringLiteral("  on my way "), 1, 1},
        {QStringLiteral("open"), chat, {}, 1, 2},
    };
    for (const Case& c : cases) {
        hook(c.action, c.chatId, c.text);
        processQueuedEvents();
        // Waits only where a reply is expected by then. In the earlier rows the queue has to be
        // empty already, so a message queued by mistake shows up in the next check.
        if (c.sent > 0) {
            EXPECT_TRUE(waitUntil([&] { return session->outbox().empty(); }));
        }
        EXPECT_TRUE(session->outbox().empty());
        EXPECT_EQ(int(service.messages(chat).size()), c.sent) << c.action.toStdString() << " " << c.chatId;
        EXPECT_EQ(app->navigator().depth(), c.depth) << c.action.toStdString() << " " << c.chatId;
    }
    ASSERT_EQ(service.messages(chat).size(), 1);
    // The spaces around the text are cut off before sending: "  on my way " arrives as "on my
    // way".
    EXPECT_EQ(service.messages(chat).front().text(), "on my way");
}

TEST_F(ZunoAppTest, OpeningFromTheLockScreenWaitsForTheUnlock) {
    signIn(*session);
    const qint64 chat = chatWithAnna();
    show();
    BackgroundBridge::setKeyguardLocked(true);
    // Nothing answers the unlock request here, which counts as refused.
    BackgroundBridge::hooks().onLockscreenAction(QStringLiteral("open"), chat, {});
    // Lets the refused unlock request run to its end, so a page opened in spite of it would be
    // counted.
    processQueuedEvents();
    EXPECT_EQ(app->navigator().depth(), 1);

    BackgroundBridge::setKeyguardLocked(false);
    // The same action again with the keyguard gone: the depth goes from 1 to 2, so it was the lock
    // alone that held it back.
    BackgroundBridge::hooks().onLockscreenAction(QStringLiteral("open"), chat, {});
    processQueuedEvents();
    EXPECT_EQ(app->navigator().depth(), 2);
}

TEST_F(ZunoAppTest, TheCoverHidesEverythingUntilThePasscodeIsKnownAndWhileLocked) {
    signIn(*session);
    // The three facts are loaded, on and unlocked. Here it is not yet known whether there is a
    // passcode, and until then the view has to act as if locked.
    pin.set(false, false, false);
    show();
    // Gives back something it could pop: with the home this makes a depth of 2, which must not
    // change behind the cover.
    app->navigator().pushDetached(new QWidget);
    EXPECT_TRUE(app->coverShown());
    EXPECT_TRUE(app->handleBack()) << "back is consumed behind the cover";
    EXPECT_EQ(app->navigator().depth(), 2);

    pin.set(true, false, true);
    EXPECT_FALSE(app->coverShown());
    // With the cover gone, back is not taken here and does not pop the page either: the depth is
    // still 2 further down.
    EXPECT_FALSE(app->handleBack());

    pin.set(true, true, false);
    EXPECT_TRUE(app->coverShown());
    EXPECT_TRUE(app->handleBack());
    EXPECT_EQ(app->navigator().depth(), 2) << "the page behind the passcode screen stays";
    // At least one of the navigator, its window and the content has to be disabled, so that keys
    // and clicks do not reach the pages behind the passcode screen.
    EXPECT_FALSE(app->navigator().isEnabled() && app->navigator().window()->isEnabled() &&
                 app->findChild<QWidget*>(QStringLiteral("zunoAppContent"))->isEnabled());
}

TEST_F(ZunoAppTest, AnUpdateFoundWhileLockedIsOfferedOnceAfterTheUnlock) {
    updates.found = UpdateManifest{QStringLiteral("1.2.0")};
    // Locked before the view is shown, so the update is found while the cover is up and has to
    // wait.
    pin.set(true, true, false);
    show();
    EXPECT_TRUE(updates.dialogs.isEmpty());
    // The version is kept and not lost: no dialog yet, but an offer is pending.
    EXPECT_TRUE(app->updatePending());

    // The change signal of the unlock is what lets the pending offer through.
    pin.set(true, true, true);
    processQueuedEvents();
    EXPECT_EQ(updates.dialogs, QStringList{QStringLiteral("1.2.0")});
    EXPECT_EQ(updates.offered, QStringList{QStringLiteral("1.2.0")});
    EXPECT_EQ(updates.skipped, QStringList{QStringLiteral("1.2.0")}) << "the dialog's later button skips it";

    // Another unlock signal and a keyguard change are both occasions to offer again; the count
    // staying at 1 shows that the version was used up by the first dialog.
    pin.set(true, true, true);
    BackgroundBridge::hooks().onKeyguardChanged(false);
    processQueuedEvents();
    EXPECT_EQ(updates.dialogs.size(), 1);
}

TEST_F(ZunoAppTest, AnUpdateWithoutATargetForThisPlatformIsDropped) {
    updates.found = UpdateManifest{QStringLiteral("1.2.0")};
    // The version is found, but resolveTarget() now answers with nothing to download.
    updates.target.reset();
    show();
    processQueuedEvents();
    EXPECT_TRUE(updates.dialogs.isEmpty());
    // Dropped and not postponed: were it still pending, every later unlock would try it again.
    EXPECT_FALSE(app->updatePending());
    EXPECT_FALSE(app->offerInProgress());
}

TEST_F(ZunoAppTest, TheKeyguardHookChainsInFrontOfTheOneItFound) {
    QList<bool> earlier;
    // Set before the view is created, so that the view finds it and can pass the calls on.
    BackgroundBridge::hooks().onKeyguardChanged = [&](bool locked) { earlier << locked; };
    show();
    BackgroundBridge::hooks().onKeyguardChanged(true);
    // The view has put its own hook in front, and the call still reaches this one with the same
    // value.
    EXPECT_EQ(earlier, QList<bool>{true});
    app.reset();
    // Calling an empty std::function throws, so the hook is checked before it is used.
    ASSERT_TRUE(BackgroundBridge::hooks().onKeyguardChanged);
    BackgroundBridge::hooks().onKeyguardChanged(false);
    EXPECT_EQ(earlier, (QList<bool>{true, false})) << "the earlier hook is put back on disposal";
    // This hook had nothing in it before the view came, so going back to what was there means
    // empty.
    EXPECT_FALSE(BackgroundBridge::hooks().onLockscreenAction);
}

} // namespace

namespace {

// Pictures of the root view's pages for a person to look at (ZUNO_RENDER_DIR):
// both themes, both languages, two window sizes.
TEST_F(ZunoAppTest, RendersItsPagesForLooking) {
    // A variable set to an empty text counts as not set, so ordinary runs skip the rendering.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    show();
    // Renders the page as it stands in 2 themes, 2 languages and 2 sizes, 8 pictures for each
    // call. The theme and the language change under the live view, so its pages have to follow
    // without being built again by the test.
    const auto renderAll = [&](const QString& page) {
        for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            theme.set(mode);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                LocaleNotifier::apply(lang);
                for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                    // The first arg() fills page, theme and language together, and the next two
                    // fill width and height: the English login page at the smaller size ends in
                    // _en_800x600.
                    const QString name = QStringLiteral("root_%1_%2_%3_%4x%5")
                                             .arg(page, themeModeName(mode), lang)
                                             .arg(size.width())
                                             .arg(size.height());
                    ASSERT_TRUE(testsupport::waitForAnimations()); // the page's fade-in
                    testsupport::renderPng(app.get(), name, size.width(), size.height());
                }
            }
        }
    };
    renderAll(QStringLiteral("login"));
    // The same view goes on from the login screen to the home, so the next pictures show a page
    // that was swapped in.
    signIn(*session);
    renderAll(QStringLiteral("signedin"));
    qobject_cast<HomeShell*>(app->homePage())->selectTab(HomeShell::settings);
    renderAll(QStringLiteral("settings"));
    secrets.setAvailable(false);
    // The old view goes before the vault instance changes, and show() then builds a new one that
    // finds the store unavailable from the start.
    app.reset();
    zuno::SecureVault fresh{&secrets};
    SecureVault::setInstance(&fresh);
    show();
    processQueuedEvents();
    qobject_cast<HomeShell*>(app->homePage())->selectTab(HomeShell::settings);
    renderAll(QStringLiteral("notremembered"));
    SecureVault::setInstance(&vault);
    // The loops end on a language of their own, and it would stay set for the whole process.
    LocaleNotifier::apply(QStringLiteral("ru"));
}

} // namespace
