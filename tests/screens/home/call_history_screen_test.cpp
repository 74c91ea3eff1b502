// The calls tab against the loopback service: the two tabs, hiding entries
// (kept in the account's database), clearing the missed ones, the reload's
// guard and the reload when the session comes back online; and its pictures.
#include "screens/home/call_history_screen.h"

#include "kit/action_menu.h"
#include "kit/animations.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/call_history_model.h"
#include "models/chat_list_fixture.h"
#include "models/hidden_calls.h"
#include "models/person_rows_model.h"
#include "screens/home/home_shell.h"
#include "screens/home/people_hooks.h"
#include "screens/home/people_list.h"
#include "ui/list_kit.h"

#include "support/recording_routes.h"
#include "support/tab_stand_ins.h"
#include "support/open_popup.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace zuno;
using chatlisttest::ChatListFixture;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
using Body = v1::Envelope;

// Fixture that drives the calls screen against a service running inside the test. start() makes
// the private chat and signs in, fileCall() puts finished calls into that chat, and show() opens a
// screen and waits for its first load, so tests call them in that order. What the user sees is
// read from the two tab models, and where the screen tried to go is read from routes. Calls filed
// after show() reach the screen only through a reload.
class CallsScreenTest : public ChatListFixture {
protected:
    // The animation source is set through a static call, so it would stay in force for later
    // tests; the destructor puts an empty one back.
    CallsScreenTest() { kit::AnimationPolicy::setSource([] { return false; }); }
    // The window goes first, while the hooks and the animation source it was built with are still
    // in place. Clearing the hooks then matters because a test may install a lambda that refers to
    // its own locals, and those are already gone when a fixture is destroyed.
    ~CallsScreenTest() override {
        nav.reset();
        PeopleHooks::I() = {};
        kit::AnimationPolicy::setSource({});
    }
    // Needs start() first, because the call goes into annaChat, which is 0 until then. The start
    // time is read before tick(), so calls filed one after another get their times in filing
    // order. The direction comes from the caller: bob calling is an outgoing entry, anna calling
    // an incoming one. Returns the id that tests compare with the rows.
    qint64 fileCall(qint64 caller, qint64 callee, v1::CallEndReason reason, qint64 durationMs = 0,
                    v1::CallType type = v1::CALL_TYPE_AUDIO) {
        testsupport::LoopbackService::FinishedCall call;
        call.chatId = annaChat;
        call.callerId = caller;
        call.calleeIds = {callee};
        call.type = type;
        call.reason = reason;
        call.durationMs = durationMs;
        call.startedAt = clock->now();
        tick();
        return service.fileCall(call);
    }
    // Runs before the first fileCall() or show(). Accounts a test needs beyond the usual ones are
    // added before it.
    void start() {
        annaChat = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
        signIn();
    }
    // A second call replaces the navigator and with it the former window, so a screen pointer from
    // an earlier show() must not be used afterwards. That is also how a test gets a fresh screen
    // on the same session and database.
    CallsScreen* show(int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        routes.attachTo(nav.get());
        auto* screen = new CallsScreen(*session);
        nav->setRoot(screen);
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. A
        // load that times out is therefore reported, but the test goes on with a screen that is
        // still loading.
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }));
        return screen;
    }
    static QStringList titles(CallsScreen* s, int tab) {
        QStringList out;
        auto* model = s->page(tab)->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->rowAt(i).subtitle;
        return out;
    }
    // The call ids in the order shown, read from the tab's model: tab 0 holds the whole history,
    // tab 1 the missed calls.
    static std::vector<qint64> ids(CallsScreen* s, int tab) {
        std::vector<qint64> out;
        auto* model = s->page(tab)->model();
        for (int i = 0; i < model->rowCount(); ++i)
            out.push_back(model->entryAt(i).call_id());
        return out;
    }
    // Looks through all descendants of the navigator and passes over overlays already closed,
    // which can still be in the object tree. A null result thus means that none of that name is
    // open, and tests use it to wait for a dialog to go as well as to come.
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : nav->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    // Counts what reached the service, not what the screen asked for, so a reload that is
    // swallowed by the guard does not show up here.
    size_t historyRequests() const { return requests(Body::kListCalls).size(); }

    qint64 annaChat = 0;
    testsupport::RecordingRoutes routes; // where the screens asked to go; outlives the window
    // Declared after routes because members are destroyed in reverse order, so the window can
    // still reach its routes while it goes.
    std::unique_ptr<kit::Navigator> nav;
};

// The same end reason reads differently by direction: a cancelled call from anna is missed, a
// cancelled call from bob is only unanswered. Of the three calls just the first kind may reach the
// second tab.
TEST_F(CallsScreenTest, ListsEveryEntryAndTheMissedOnesOnTheSecondTab) {
    // The rows are compared with literal English text, so the language is pinned. Tests that
    // compare with the L functions do not need this.
    testsupport::ScopedLocale en(QStringLiteral("en"));
    start();
    const qint64 talked = fileCall(bob, anna, v1::CALL_END_REASON_HUNG_UP, 45'000);
    const qint64 missed = fileCall(anna, bob, v1::CALL_END_REASON_CANCELLED);
    const qint64 unanswered = fileCall(bob, anna, v1::CALL_END_REASON_CANCELLED, 0, v1::CALL_TYPE_VIDEO);
    CallsScreen* screen = show();
    // Newest first: the calls were filed as talked, missed, unanswered and are listed the other
    // way round.
    EXPECT_EQ(ids(screen, 0), (std::vector<qint64>{unanswered, missed, talked})); // the server's order
    EXPECT_EQ(ids(screen, 1), std::vector<qint64>{missed});

    auto* all = screen->page(0)->model();
    EXPECT_EQ(all->rowAt(0).title, QStringLiteral("Anna Petrova"));
    // Only the start is compared, because the part after the last dot tells the time of the call.
    EXPECT_TRUE(all->rowAt(0).subtitle.startsWith(QStringLiteral("Outgoing, no answer · "))) << all->rowAt(0).subtitle.toStdString();
    EXPECT_FALSE(all->rowAt(0).alert) << "an unanswered outgoing call is not missed";
    EXPECT_EQ(all->rowAt(0).trailing, PersonRow::Trailing::videoIcon);
    EXPECT_TRUE(all->rowAt(1).subtitle.startsWith(QStringLiteral("Incoming, missed · ")));
    EXPECT_TRUE(all->rowAt(1).alert);
    // 45'000 ms is shown as 45 s. A call that was never answered has a duration of 0 and gets
    // words in place of a length.
    EXPECT_TRUE(all->rowAt(2).subtitle.startsWith(QStringLiteral("Outgoing · 45 s · ")));
    EXPECT_EQ(all->rowAt(2).trailing, PersonRow::Trailing::callIcon);
}

TEST_F(CallsScreenTest, AnEmptyHistoryShowsBothEmptyStates) {
    start();
    CallsScreen* screen = show();
    EXPECT_FALSE(screen->showsSpinner());
    EXPECT_TRUE(screen->page(0)->showsEmpty());
    EXPECT_TRUE(screen->page(1)->showsEmpty());
    testsupport::renderPngSizes(nav.get(), QStringLiteral("calls_empty"));
    // The cast also proves that the tab shows an empty state and not another kind of state view;
    // the check for null must come before the label is asked for.
    auto* empty = qobject_cast<EmptyState*>(screen->page(1)->stateView());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->subtitleLabel(), nullptr) << "the missed tab has no body";
}

TEST_F(CallsScreenTest, HidingAnEntryTakesItOffBothTabsAndKeepsItHidden) {
    start();
    const qint64 missed = fileCall(anna, bob, v1::CALL_END_REASON_MISSED);
    const qint64 other = fileCall(bob, anna, v1::CALL_END_REASON_HUNG_UP, 3000);
    CallsScreen* screen = show();
    runTask(screen->hideCall(missed));
    // Hiding the same call again must change nothing: the stored set is checked below to hold the
    // id a single time.
    runTask(screen->hideCall(missed));
    EXPECT_EQ(ids(screen, 0), std::vector<qint64>{other});
    EXPECT_TRUE(ids(screen, 1).empty());
    EXPECT_EQ(kit::SnackBarHost::of(screen)->currentText(), L::callsEntryHidden());
    // Read from the database and not from the screen, since a screen could drop the row without
    // having saved anything.
    EXPECT_EQ(hidden_calls::read(session->localDb()).ids(), std::vector<qint64>{missed}) << "stored once";

    // A new screen (as after a restart) reads the set again.
    CallsScreen* again = show();
    EXPECT_EQ(ids(again, 0), std::vector<qint64>{other});
}

TEST_F(CallsScreenTest, TheEntryMenuCallsBackOpensTheChatOrHides) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    start();
    const qint64 video = fileCall(anna, bob, v1::CALL_END_REASON_HUNG_UP, 5000, v1::CALL_TYPE_VIDEO);
    CallsScreen* screen = show();
    // Opens the menu of the first row and clicks the entry with this label. The ASSERTs in it
    // leave only the lambda, not the test, so each use is followed by a check of its effect.
    auto choose = [&](const QString& label) {
        PeopleListView* view = screen->page(0)->view();
        const QRect row = view->visualRect(view->model()->index(0, 0));
        // The event is sent straight to the viewport, so it carries both positions itself: the
        // row's centre in viewport coordinates, and the same point on the screen for placing the
        // menu.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, row.center(), view->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(view->viewport(), &menu);
        ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
        QStringList labels;
        kit::MenuRow* wanted = nullptr;
        // The loop does not stop at the wanted entry, because the full list of labels and their
        // order are compared too.
        for (auto* entry : testsupport::openPopupMenu()->findChildren<kit::MenuRow*>()) {
            labels << entry->label();
            if (entry->label() == label)
                wanted = entry;
        }
        EXPECT_EQ(labels, (QStringList{"Call back", "Open chat", "Hide from history"}));
        ASSERT_NE(wanted, nullptr);
        QTest::mouseClick(wanted, Qt::LeftButton);
        // The popup had the activation, so the window is made active again before the next menu is
        // opened.
        nav->activateWindow();
        processQueuedEvents();
    };
    choose(QStringLiteral("Call back"));
    ASSERT_TRUE(waitUntil([&] { return !routes.visits.empty(); }));
    EXPECT_EQ(routes.chats(QStringLiteral("launchAudioCall")), std::vector<qint64>{annaChat})
        << "an audio call, also for a video entry";
    EXPECT_FALSE(routes.visits.back().fromGroupHistory);
    choose(QStringLiteral("Open chat"));
    // The second visit is the chat; the first was the call. Hiding adds no visit, so its result is
    // awaited through the rows instead.
    ASSERT_TRUE(waitUntil([&] { return routes.visits.size() == 2; }));
    EXPECT_EQ(routes.chats(QStringLiteral("openChat")), std::vector<qint64>{annaChat});
    choose(QStringLiteral("Hide from history"));
    ASSERT_TRUE(waitUntil([&] { return ids(screen, 0).empty(); }));
    EXPECT_EQ(hidden_calls::read(session->localDb()).ids(), std::vector<qint64>{video});
}

TEST_F(CallsScreenTest, IsActiveWhileItsTabIsShownAndAsksAboutTheLockScreenOnce) {
    start();
    int asked = 0;
    // The answer is false, which is what makes the dialog appear. The coroutine reaches its
    // captures through the lambda object, which the hooks keep until the fixture clears them.
    PeopleHooks::I().canUseFullScreenIntent = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    CallsScreen* calls = nullptr;
    HomeShell::Pages pages = testsupport::standInTabs();
    // The factory also hands the pointer to the test, so calls stays null until the shell really
    // builds the screen.
    pages.calls = [&] { return calls = new CallsScreen(*session); };
    nav = std::make_unique<kit::Navigator>();
    routes.attachTo(nav.get());
    auto* shell = new HomeShell(*session, std::move(pages));
    nav->setRoot(shell);
    nav->resize(1280, 720);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    EXPECT_EQ(calls, nullptr) << "the shell starts on chats and builds the calls screen with its tab";
    EXPECT_EQ(asked, 0);

    shell->selectTab(HomeShell::calls);
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->active());
    // The question is asked in a task, so the dialog comes some time after the tab is selected and
    // has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("callsScreenLockDialog")) != nullptr; }));
    QTest::mouseClick(overlay(QStringLiteral("callsScreenLockDialog"))->findChild<QAbstractButton*>(QStringLiteral("callsScreenLockLater")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("callsScreenLockDialog")) == nullptr; }));

    shell->selectTab(HomeShell::chats);
    EXPECT_FALSE(calls->active());
    shell->selectTab(HomeShell::calls);
    EXPECT_TRUE(calls->active());
    // Gives a second question the chance to run before the count is checked; without it the count
    // could be 1 merely because nothing had run yet.
    processQueuedEvents();
    EXPECT_EQ(asked, 1) << "asked once per screen, whatever the answer";
    testsupport::renderPngSizes(nav.get(), QStringLiteral("home_calls_tab"));
}

// Each screen starts with its own view of an empty hidden set. If each saved just that view plus
// its own call, the second save would leave only b and lose a; the stored set must end as a and b.
TEST_F(CallsScreenTest, TwoScreensHidingAtOnceLoseNeitherHide) {
    start();
    const qint64 a = fileCall(anna, bob, v1::CALL_END_REASON_MISSED);
    const qint64 b = fileCall(bob, anna, v1::CALL_END_REASON_HUNG_UP, 3000);
    CallsScreen* first = show();
    // Not put into the navigator: it needs only the session to load and hide. It has to finish
    // loading before the hides start, or it might read a set that already holds a.
    auto second = std::make_unique<CallsScreen>(*session);
    ASSERT_TRUE(waitUntil([&] { return !second->loading(); }));
    // Both loaded the empty set; both hides start before either is looked at.
    auto hideA = first->hideCall(a);
    auto hideB = second->hideCall(b);
    runTask(std::move(hideA));
    runTask(std::move(hideB));
    EXPECT_EQ(hidden_calls::read(session->localDb()).ids(), (std::vector<qint64>{a, b}));
    // The second screen also drops call a, which was hidden through the first one.
    EXPECT_TRUE(ids(second.get(), 0).empty());
}

TEST_F(CallsScreenTest, ClearingMissedAsksOnlyWhenTheHistoryHasMissedCalls) {
    start();
    const qint64 talked = fileCall(bob, anna, v1::CALL_END_REASON_HUNG_UP, 3000);
    CallsScreen* screen = show();
    // The task is kept and not run to its end at once: if a dialog did open, the task would wait
    // for an answer that nobody gives. The queued events run first, so that a dialog has the
    // chance to show before its absence is checked.
    auto noAsk = screen->confirmClearMissed();
    processQueuedEvents();
    EXPECT_EQ(overlay(QStringLiteral("callsClearMissedDialog")), nullptr);
    runTask(std::move(noAsk));

    const qint64 m1 = fileCall(anna, bob, v1::CALL_END_REASON_MISSED);
    const qint64 m2 = fileCall(anna, bob, v1::CALL_END_REASON_CANCELLED);
    // Both calls were filed after the screen had loaded, so it learns of them only here. The
    // cancelled one comes from anna and counts as missed, which gives the 2 expected in the
    // dialog.
    runTask(screen->reload());
    runTask(screen->hideCall(m1));
    runTask(screen->hideCall(m2));
    // All missed calls are hidden already: it still asks, with their count.
    auto asking = screen->confirmClearMissed();
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("callsClearMissedDialog")) != nullptr; }));
    kit::ModalOverlay* dialog = overlay(QStringLiteral("callsClearMissedDialog"));
    bool countShown = false;
    // Any label in the dialog may hold the question, so the test does not depend on how the dialog
    // is laid out.
    for (QLabel* l : dialog->findChildren<QLabel*>())
        countShown = countShown || l->text() == L::callsHideMissedConfirm(2);
    EXPECT_TRUE(countShown);
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("callsClearMissedConfirm")), Qt::LeftButton);
    // The task can finish only after the click, as it waits for the dialog's answer.
    runTask(std::move(asking));
    EXPECT_EQ(ids(screen, 0), std::vector<qint64>{talked});
    // Confirming adds the two ids that are already stored, and the set stays at two.
    EXPECT_EQ(hidden_calls::read(session->localDb()).ids(), (std::vector<qint64>{m1, m2}));
}

TEST_F(CallsScreenTest, AReloadWhileOneRunsAsksTheServerOnce) {
    start();
    // Holds the reply back by 2000 ms of the test's clock, which moves only when advanced, so the
    // first load stays in flight as long as the test wants.
    service.setReplyDelay(Body::kListCalls, std::chrono::milliseconds(2000));
    auto screen = std::make_unique<CallsScreen>(*session);
    ASSERT_TRUE(waitUntil([&] { return historyRequests() == 1; }));
    EXPECT_TRUE(screen->reloadInFlight());
    // The constructor has already started a load. This second reload must end by itself while the
    // reply is still held back, and without sending a request of its own.
    auto again = screen->reload();
    runTask(std::move(again));
    processQueuedEvents();
    EXPECT_EQ(historyRequests(), 1u);
    // Exactly the delay set above, so the one reply arrives and both the loading state and the
    // guard are released.
    clock->advance(2000);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    EXPECT_FALSE(screen->reloadInFlight());
}

TEST_F(CallsScreenTest, AFirstLoadThatFailedOfflineLoadsWhenTheSessionIsOnline) {
    start();
    const qint64 missed = fileCall(anna, bob, v1::CALL_END_REASON_MISSED);
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    auto screen = std::make_unique<CallsScreen>(*session);
    // Loading also ends when the request fails, so the error has to be checked separately.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    ASSERT_TRUE(screen->lastError().has_value());
    EXPECT_TRUE(screen->page(0)->showsError());
    // One request feeds both tabs, so its failure shows on both.
    EXPECT_TRUE(screen->page(1)->showsError());
    testsupport::renderPngSizes(screen.get(), QStringLiteral("calls_error"));
    // Reconnecting needs two kinds of time: the test's clock for its timers and real time for the
    // socket. Each turn waits up to 20 ms for rows and then advances the clock by 50 ms, at most
    // 300 turns for the 15000 ms. The result of the wait is ignored because the loop condition
    // looks at the rows again. No reload is called here: the screen must do it itself.
    for (qint64 spent = 0; spent < 15000 && ids(screen.get(), 0).empty(); spent += 50) {
        waitUntil([&] { return !ids(screen.get(), 0).empty(); }, std::chrono::milliseconds(20));
        clock->advance(50);
    }
    EXPECT_EQ(ids(screen.get(), 0), std::vector<qint64>{missed});
    EXPECT_FALSE(screen->lastError().has_value());
    EXPECT_FALSE(screen->page(0)->showsError());
}

TEST_F(CallsScreenTest, TheNewCallSheetListsContactsWithoutBotsAndFilters) {
    const qint64 bot = addPerson("helperbot", "Helper", v1::ACCOUNT_TYPE_BOT);
    start();
    // The bot is made a contact like the others, so its absence from the sheet is due to the
    // sheet's filter and not to a missing contact.
    runTask(session->addContact(QStringLiteral("anna")));
    runTask(session->addContact(QStringLiteral("carl")));
    runTask(session->addContact(QStringLiteral("helperbot")));
    (void)bot;
    NewCallSheet sheet(*session);
    ASSERT_TRUE(waitUntil([&] { return sheet.loaded(); }));
    // Rows are told apart by their subtitle, which is the user name with an @ in front.
    auto names = [&] {
        QStringList out;
        for (const auto& r : sheet.model()->rows())
            out << r.subtitle;
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"@anna", "@carl"}));
    sheet.field()->setText(QStringLiteral("   "));
    EXPECT_EQ(names(), (QStringList{"@anna", "@carl"})) << "blanks list everyone";
    // Covers three rules at once: the spaces around the text are dropped, case does not matter,
    // and the display name is searched, since the user name anna does not contain petrova.
    sheet.field()->setText(QStringLiteral(" PETROVA "));
    EXPECT_EQ(names(), QStringList{"@anna"});
    sheet.field()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(sheet.noteText(), L::callsNoContacts());
}

TEST_F(CallsScreenTest, PickingAContactInTheNewCallSheetCallsTheirPrivateChat) {
    start();
    runTask(session->addContact(QStringLiteral("anna")));
    CallsScreen* screen = show();
    // The task lasts until the sheet is done, so it is only started here and run to its end after
    // the click; running it now would wait for a choice not yet made.
    auto flow = screen->showNewCallSheet();
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("newCallSheet")) != nullptr; }));
    auto* sheet = overlay(QStringLiteral("newCallSheet"))->findChild<NewCallSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->loaded(); }));
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    PeopleListView* view = sheet->view();
    const QModelIndex first = view->model()->index(0, 0);
    // Clicks the call icon and not the middle of the row. The delegate itself gives the icon's
    // place, so the test follows any change of the row's layout.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      PersonRowDelegate::trailingRect(sheet->model()->rowAt(0), view->visualRect(first)).center());
    runTask(std::move(flow));
    // The sheet lists people, not chats, so the id of the private chat has to be found on the way
    // from the pick to the call.
    EXPECT_EQ(routes.chats(QStringLiteral("launchAudioCall")), std::vector<qint64>{annaChat})
        << "the private chat the server gave";
    EXPECT_EQ(overlay(QStringLiteral("newCallSheet")), nullptr);
}

TEST_F(CallsScreenTest, RendersInBothThemesAndLanguages) {
    start();
    fileCall(bob, anna, v1::CALL_END_REASON_HUNG_UP, 45'000);
    fileCall(anna, bob, v1::CALL_END_REASON_MISSED);
    fileCall(bob, anna, v1::CALL_END_REASON_DECLINED, 0, v1::CALL_TYPE_VIDEO);
    // 3'725'000 ms is 1 hour, 2 minutes and 5 seconds, so the pictures include a length with all
    // three parts.
    fileCall(anna, bob, v1::CALL_END_REASON_HUNG_UP, 3'725'000, v1::CALL_TYPE_VIDEO);
    for (const char* lang : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(lang));
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            // Theme and language are set before show(), which builds a new screen for every
            // combination. Two languages, two themes and two tabs give eight names, such as
            // calls_ru_dark_missed.
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
            CallsScreen* screen = show();
            const QString name = QStringLiteral("calls_%1_%2").arg(QString::fromLatin1(lang),
                                                                   brightness == kit::Brightness::dark ? "dark" : "light");
            testsupport::renderPngSizes(nav.get(), name);
            screen->selectTab(1);
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_missed"));
        }
    }
    // The theme is shared by the whole process, so the light one is put back for the tests that
    // follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
