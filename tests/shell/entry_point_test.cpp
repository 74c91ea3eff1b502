// The app's start: which mode the arguments choose, the foreground run's hooks
// and timers on the manual clock, and the two headless starts' time limits.
#include "shell/entry_point.h"

#include "l10n/language.h"
#include "models/message_feed_model.h"
#include "screens/home/home_shell.h"
#include "session/media/attachment_uploads.h"
#include "session/read_marks.h"
#include "session/session_private.h"
#include "shell/app_lifecycle.h"
#include "shell/desktop_window.h"
#include "shell/method_channel.h"
#include "shell/window_control.h"
#include "shell/zuno_app.h"
#include "shell_fixture.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

using namespace zuno;
using shelltest::RecordingNativeSide;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

QCoro::Task<> markWhenDone(QCoro::Task<> inner, std::shared_ptr<bool> done) {
    co_await std::move(inner);
    *done = true;
}

// Only what the window title needs of a window.
class TitleWindow final : public WindowControl {
public:
    QCoro::Task<> ensureInitialized() override { co_return; }
    QCoro::Task<> firstFrameDrawn() override { co_return; }
    void setTitle(const QString& title) override { titles << title; }
    void show() override {}
    void focus() override {}
    void hide() override {}
    bool isFullScreen() const override { return false; }
    void addListener(WindowListener*) override {}
    void removeListener(WindowListener*) override {}
    QStringList titles;
};

class KeepingHost final : public AppHost {
public:
    void showRootView(QWidget* view) override {
        root = view;
        if (shown)
            shown(view);
        view->resize(800, 600);
        view->show();
    }
    QPointer<QWidget> root; // the run deletes it on shutdown
    std::function<void(QWidget*)> shown;
};

TEST(StartMode, TheFirstFlagInTheFixedOrderWins) {
    struct Case {
        QStringList args;
        StartMode mode;
    };
    const Case cases[] = {
        {{}, StartMode::foreground},
        {{QStringLiteral("--server"), QStringLiteral("ws://127.0.0.1:1/ws")}, StartMode::foreground},
        {{QStringLiteral("--quick-reply-bg")}, StartMode::quickReply},
        {{QStringLiteral("--quick-reply-bg"), QStringLiteral("--fcm-bg")}, StartMode::fcmWake},
        {{QStringLiteral("--fcm-bg"), QStringLiteral("--unifiedpush-bg"), QStringLiteral("--quick-reply-bg")},
         StartMode::unifiedPushRegistration},
        {{QStringLiteral("--fcm-bg=1")}, StartMode::foreground}, // exact membership only
    };
    for (const Case& c : cases)
        EXPECT_EQ(startModeFor(c.args), c.mode) << c.args.join(u' ').toStdString();
}

class ForegroundRunTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        BackgroundBridge::setChannel(&native);
        AppLifecycle::I().reset();
    }
    void TearDown() override {
        if (run)
            runTask(run->shutdown());
        run.reset();
        delete host.root.data();
        AppLifecycle::I().reset();
        DesktopWindow::resetForTests();
    }
    void start() {
        run = std::make_unique<ForegroundRun>(host);
        runTask(run->start());
    }

    TitleWindow titleWindow; // outlives the window facade's reset
    RecordingNativeSide native;
    KeepingHost host;
    std::unique_ptr<ForegroundRun> run;
};

TEST_F(ForegroundRunTest, StartShowsTheRootViewAndWiresTheBridge) {
    start();
    ASSERT_TRUE(run->rootView());
    EXPECT_EQ(host.root.data(), run->rootView());
    EXPECT_TRUE(BackgroundBridge::isWired());
    EXPECT_TRUE(BackgroundBridge::appInForeground()) << "no lifecycle state yet counts as the foreground";
    EXPECT_EQ(native.count(QStringLiteral("isKeyguardLocked")), 1);
    // The call state is mirrored once at start: idle.
    ASSERT_EQ(native.count(QStringLiteral("updateCall")), 1);
    const QVariantMap call = native.arguments.at(native.calls.indexOf(QStringLiteral("updateCall"))).toMap();
    EXPECT_EQ(call.value(QStringLiteral("phase")).toString(), QStringLiteral("idle"));
    EXPECT_EQ(call.value(QStringLiteral("callId")).toLongLong(), 0);
}

// A sign-in that cannot be remembered leaves no server session behind the
// quit; one that is remembered keeps its session for the next start.
TEST_F(ForegroundRunTest, AQuitEndsTheServerSessionOnlyOfASignInThatIsNotRemembered) {
    for (const bool remembered : {true, false}) {
        SCOPED_TRACE(remembered ? "remembered" : "not remembered");
        secrets.setAvailable(remembered);
        SecureVault thisRun(&secrets);
        SecureVault::setInstance(&thisRun);
        start();
        signIn(*run->session());
        ASSERT_EQ(service.activeSessions(bob).size(), 1);
        runTask(run->shutdown());
        run.reset();
        EXPECT_EQ(service.activeSessions(bob).size(), remembered ? 1 : 0);
        SecureVault::setInstance(&vault);
        // Only this run's own session: the next round signs in afresh.
        for (const QString& id : service.activeSessions(bob))
            service.revokeSession(id);
        core::Preferences::I().remove(QString::fromLatin1(PrefsZunoStore::kAuthKey));
    }
}

TEST_F(ForegroundRunTest, TheTitleCountsUnreadOutsideMutedChatsAndNamesTheOpenChat) {
    TitleWindow& window = titleWindow;
    DesktopWindow::setPlatform(&window, nullptr);
    start();
    signIn(*run->session());
    const qint64 family = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Family"));
    const qint64 muted = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Muted"));
    for (int i = 0; i < 3; ++i) {
        service.postMessage(family, anna, QStringLiteral("hi"));
        service.postMessage(muted, anna, QStringLiteral("hi"));
    }
    ZunoSession& session = *run->session();
    ASSERT_TRUE(waitUntil([&] { return session.unreadCount(family) == 3 && session.unreadCount(muted) == 3; }));
    session._private().model().setChatMuted(muted, true);

    run->windowTitleTick();
    processQueuedEvents();
    ASSERT_FALSE(window.titles.isEmpty());
    EXPECT_EQ(window.titles.last(), QStringLiteral("(3) Zuno"));

    session.markChatOpen(family);
    run->windowTitleTick();
    EXPECT_EQ(window.titles.last(), QStringLiteral("(3) Zuno — Family"));
}

TEST_F(ForegroundRunTest, AQuickResumeAfterAPauseCancelsTheBackgroundStart) {
    start();
    AppLifecycle::I().set(AppLifecycleState::paused);
    clock->advance(200);
    AppLifecycle::I().set(AppLifecycleState::resumed);
    clock->advance(2'000);
    processQueuedEvents();
    EXPECT_EQ(native.count(QStringLiteral("start")), 0);
    EXPECT_EQ(native.count(QStringLiteral("stop")), 1) << "the one stop check after the resume";
}

TEST_F(ForegroundRunTest, APauseSignedOutStopsTheBackgroundServiceSignedInStartsIt) {
    start();
    AppLifecycle::I().set(AppLifecycleState::paused);
    clock->advance(300);
    processQueuedEvents();
    EXPECT_EQ(native.count(QStringLiteral("stop")), 1);
    EXPECT_EQ(native.count(QStringLiteral("start")), 0);

    signIn(*run->session());
    AppLifecycle::I().set(AppLifecycleState::resumed);
    AppLifecycle::I().set(AppLifecycleState::paused);
    clock->advance(300);
    processQueuedEvents();
    EXPECT_EQ(native.count(QStringLiteral("start")), 1);
}

TEST_F(ForegroundRunTest, BurstsOfResumesLeaveOneStopCheckAfterTheLast) {
    start();
    AppLifecycle::I().set(AppLifecycleState::resumed);
    clock->advance(500);
    run->scheduleFgsStop(); // as a call ending would
    clock->advance(799);
    processQueuedEvents();
    EXPECT_EQ(native.count(QStringLiteral("stop")), 0);
    clock->advance(1);
    processQueuedEvents();
    EXPECT_EQ(native.count(QStringLiteral("stop")), 1);
}

// Whether the stored history was still loading when the chat list first painted
// its rows in the shown window; `then` runs on the turn after that paint.
class ChatListFirstPaint final : public QObject {
public:
    ChatListFirstPaint(std::function<bool()> historyPending, std::function<void()> then)
        : _historyPending(std::move(historyPending)), _then(std::move(then)) {
        qApp->installEventFilter(this);
    }
    ~ChatListFirstPaint() override { qApp->removeEventFilter(this); }

    std::optional<bool> historyWasPending;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (historyWasPending || event->type() != QEvent::Paint)
            return false;
        const auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
        if (view && view->viewport() == watched && view->objectName() == QLatin1String("chatList") && view->model() &&
            view->model()->rowCount() > 0 && view->window()->isVisible()) {
            historyWasPending = _historyPending();
            QMetaObject::invokeMethod(this, _then, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<bool()> _historyPending;
    std::function<void()> _then;
};

TEST_F(ForegroundRunTest, TheChatListPaintsItsRowsBeforeTheStoredHistoryLoadsAndAChatOpenedThenEndsUpWhole) {
    const qint64 family = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Family"));
    for (int i = 0; i < 30; ++i)
        service.postMessage(family, anna, QStringLiteral("hi %1").arg(i));
    size_t rows = 0;
    {
        auto earlier = newSession();
        signIn(*earlier);
        ASSERT_TRUE(waitUntil([&] { return earlier->cachedMessage(family, 30); }));
        rows = earlier->messagesOf(family).size();
        earlier->dispose(); // its held pages reach the file
    }

    const auto pending = [&] { return run && run->session() && run->session()->storedHistoryPending(); };
    std::optional<bool> openedWhilePending;
    ChatListFirstPaint paint(pending, [&] {
        openedWhilePending = pending();
        run->rootView()->openChat(family);
    });
    start();
    ASSERT_TRUE(waitUntil([&] { return paint.historyWasPending.has_value() && openedWhilePending.has_value(); }));
    EXPECT_TRUE(*paint.historyWasPending);
    EXPECT_TRUE(*openedWhilePending);
    ZunoSession& session = *run->session();
    ASSERT_TRUE(waitUntil([&] { return !session.storedHistoryPending(); }));
    EXPECT_EQ(session.messagesOf(family).size(), rows);
    const auto* feed = run->rootView()->findChild<MessageFeedModel*>();
    ASSERT_TRUE(feed) << "the chat did not open";
    EXPECT_EQ(feed->entries().size(), rows) << "the feed opened early is not whole";
    EXPECT_TRUE(waitUntil([&] { return session.state() == SessionState::online; })) << "the connection starts after it";
}

// The stored language is applied before the home is built: applied after it, the
// whole home was built a second time on every start before its first frame.
TEST_F(ForegroundRunTest, TheStartBuildsTheHomeOnceInTheStoredLanguage) {
    {
        auto earlier = newSession();
        signIn(*earlier);
        earlier->dispose();
    }
    const auto restore = qScopeGuard([before = localeCode()] { LocaleNotifier::apply(before); });
    LocaleNotifier::apply(QStringLiteral("ru"));
    ASSERT_TRUE(core::Preferences::I().setString(kLocalePreference.toString(), QStringLiteral("en")));
    std::optional<QString> languageAtShow;
    QPointer<HomeShell> shownHome;
    host.shown = [&](QWidget* view) {
        languageAtShow = localeCode();
        shownHome = view->findChild<HomeShell*>();
    };
    start();
    processQueuedEvents();
    EXPECT_EQ(languageAtShow, QStringLiteral("en"));
    ASSERT_TRUE(shownHome) << "the home shown first was replaced";
    EXPECT_EQ(run->rootView()->findChildren<HomeShell*>().size(), 1);
}

// The first update check follows the home's first frame: its first request
// started the TLS library while that frame waited.
TEST_F(ForegroundRunTest, TheFirstUpdateCheckFollowsTheHomesFirstFrame) {
    class CountingUpdates final : public NoUpdates {
    public:
        QCoro::Task<std::optional<UpdateManifest>> start() override {
            checks.push_back(homePainted);
            co_return std::nullopt;
        }
        bool homePainted = false;
        std::vector<bool> checks; // whether the home had painted, by check
    } updates;
    {
        auto earlier = newSession();
        signIn(*earlier);
        earlier->dispose();
    }
    std::optional<size_t> checksAtShow;
    host.shown = [&](QWidget* view) {
        checksAtShow = updates.checks.size();
        QObject::connect(qobject_cast<ZunoApp*>(view), &ZunoApp::homePainted, view, [&] { updates.homePainted = true; });
    };
    run = std::make_unique<ForegroundRun>(host, &updates);
    runTask(run->start());
    EXPECT_EQ(checksAtShow, 0u);
    ASSERT_TRUE(waitUntil([&] { return !updates.checks.empty(); }));
    EXPECT_EQ(updates.checks, std::vector<bool>{true});
    runTask(run->shutdown()); // before the offers it was given go
    run.reset();
}

TEST_F(ForegroundRunTest, TheKeyguardHookMarksTheOpenChatReadOnUnlockInTheForeground) {
    start();
    ASSERT_TRUE(BackgroundBridge::hooks().onKeyguardChanged);
    signIn(*run->session());
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    service.postMessage(chat, anna, QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return run->session()->unreadCount(chat) == 1; }));
    run->session()->markChatOpen(chat);
    // A read mark is scheduled when its timer runs; let the opening's mark go first.
    const ReadMarks& marks = run->session()->_private().marks;
    // The clock moves only while a mark waits for its timer, never under one in flight.
    ASSERT_TRUE(waitUntil([&] {
        if (marks.timerActive())
            clock->advance(ReadMarks::kCoalesceMs);
        return !marks.timerActive() && marks.pending().empty();
    }));

    BackgroundBridge::hooks().onKeyguardChanged(true);
    BackgroundBridge::setAppInForeground(false);
    BackgroundBridge::hooks().onKeyguardChanged(false);
    EXPECT_FALSE(marks.timerActive()) << "neither a locked device nor the background marks read";

    BackgroundBridge::setAppInForeground(true);
    BackgroundBridge::hooks().onKeyguardChanged(false);
    EXPECT_TRUE(marks.timerActive());
    EXPECT_EQ(marks.pending().count(chat), 1u);
}

// ---- the headless starts --------------------------------------------------------

class HeadlessBootTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        BackgroundBridge::setChannel(&native);
        setHeadlessMode(false);
    }
    void TearDown() override { setHeadlessMode(false); }

    // A stored sign-in whose server is gone: the next start restores it and
    // never comes online.
    void leaveASignInBehindAndStopTheServer() {
        auto session = newSession();
        signIn(*session);
        session->dispose();
        session.reset();
        service.endpoint().stopListening();
    }

    // Runs `task` on the manual clock, `stepMs` at a time, and says after how
    // many milliseconds it completed (none within `limitMs`). App time moves on
    // only once `ready` holds and the worker jobs (the database) have ended, so
    // real-time work never races the clock however slow the machine is.
    std::optional<qint64> elapsedUntilDone(QCoro::Task<> task, qint64 limitMs, std::function<bool()> ready = {},
                                           qint64 stepMs = 100) {
        auto done = std::make_shared<bool>(false);
        markWhenDone(std::move(task), done);
        // The restore opens the database on a worker thread: real time, not the clock's.
        waitUntil([&] { return *done || !native.calls.isEmpty(); }, std::chrono::seconds(60));
        const qint64 started = clock->monotonicMs();
        while (!*done && clock->monotonicMs() - started <= limitMs) {
            if (ready && !waitUntil([&] { return *done || ready(); }, std::chrono::seconds(60))) {
                ADD_FAILURE() << "the real-time work never ended";
                break;
            }
            testsupport::finishWorkerJobs();
            if (*done)
                break;
            clock->advance(stepMs);
        }
        processQueuedEvents();
        return *done ? std::optional<qint64>(clock->monotonicMs() - started) : std::nullopt;
    }

    RecordingNativeSide native;
};

// Replies that settle only when the test is over, so nothing is left suspended.
class NeverSettling final : public HeadlessActions {
public:
    ~NeverSettling() override { _gate.complete(true); }
    void attach() override { ++attached; }
    void detach() override { ++detached; }
    QCoro::Task<> settleAll() override { co_await _gate.wait(); }
    int attached = 0;
    int detached = 0;

private:
    core::Completer<bool> _gate;
};

TEST_F(HeadlessBootTest, AWakeWithoutASignInOnlySaysItIsDone) {
    const auto elapsed = elapsedUntilDone(EntryPoint::runFcmWakeBoot(), 1'000);
    ASSERT_TRUE(elapsed);
    EXPECT_EQ(native.calls, QStringList{QStringLiteral("wakeEngineDone")});
    EXPECT_TRUE(headlessMode());
    EXPECT_FALSE(BackgroundBridge::appInForeground());
}

TEST_F(HeadlessBootTest, AWakeThatNeverComesOnlineEndsAfterThirtySeconds) {
    leaveASignInBehindAndStopTheServer();
    NeverSettling actions;
    const auto elapsed = elapsedUntilDone(EntryPoint::runFcmWakeBoot(&actions), 60'000);
    ASSERT_TRUE(elapsed);
    // Counted from the moment the native side was told the engine is ready.
    const qint64 waited = native.at.last() - native.at.first();
    EXPECT_GE(waited, 30'000);
    EXPECT_LT(waited, 31'000) << "the 15 s are only for a wake that came online";
    EXPECT_EQ(actions.attached, 1);
    EXPECT_EQ(actions.detached, 1);
    EXPECT_EQ(native.calls, (QStringList{QStringLiteral("ready"), QStringLiteral("wakeEngineDone")}));
}

TEST_F(HeadlessBootTest, AQuickReplyThatNeverSettlesEndsAfterSeventyFiveSeconds) {
    leaveASignInBehindAndStopTheServer();
    NeverSettling actions;
    BackgroundBridge::setAppInForeground(true);
    const auto elapsed = elapsedUntilDone(EntryPoint::runQuickReplyBoot(&actions), 90'000);
    ASSERT_TRUE(elapsed) << native.calls.join(u',').toStdString() << " attached " << actions.attached;
    const qint64 waited = native.at.last() - native.at.first();
    EXPECT_GE(waited, 75'000);
    EXPECT_LE(waited, 75'200);
    EXPECT_EQ(actions.detached, 1);
    EXPECT_TRUE(BackgroundBridge::appInForeground()) << "the quick reply leaves the foreground flag alone";
    EXPECT_EQ(native.calls.last(), QStringLiteral("replyEngineDone"));
}

// A native side that hands over the user's reply from a notification once the
// start says it is ready, as the platform's own would.
class ReplyOnReady final : public MethodChannel {
public:
    ReplyOnReady(RecordingNativeSide& recorded, qint64 chatId) : _recorded(recorded), _chatId(chatId) {}
    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) override {
        if (method == u"ready") {
            replyFound = bool(BackgroundBridge::hooks().onReplyAction);
            if (replyFound)
                BackgroundBridge::hooks().onReplyAction(_chatId, QStringLiteral("On my way"));
        }
        return _recorded.invokeMethod(std::move(method), std::move(argument));
    }
    bool replyFound = false;

private:
    RecordingNativeSide& _recorded;
    qint64 _chatId;
};

// Without actions handed in, a headless start carries out what the user does
// from a notification: the quick reply goes out, and the start ends once it has.
TEST_F(HeadlessBootTest, AQuickReplyStartSendsTheReplyFromTheNotification) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    {
        auto session = newSession();
        signIn(*session);
        ASSERT_TRUE(waitUntil([&] { return session->chatTitle(chat).has_value(); }));
        session->dispose();
    }
    const auto replies = [&] {
        int n = 0;
        for (const v1::Message& m : service.messages(chat))
            n += m.text() == "On my way";
        return n;
    };
    ReplyOnReady platform(native, chat);
    BackgroundBridge::setChannel(&platform);
    const auto elapsed = elapsedUntilDone(EntryPoint::runQuickReplyBoot(), 90'000, [&] { return replies() == 1; });
    BackgroundBridge::setChannel(&native);
    EXPECT_TRUE(platform.replyFound) << "the notification's reply found nobody to take it";
    ASSERT_TRUE(elapsed);
    EXPECT_LT(*elapsed, 75'000) << "the start ended once the reply had settled";
    EXPECT_EQ(replies(), 1);
    EXPECT_FALSE(BackgroundBridge::hooks().onReplyAction) << "detached at the end";
}

// A photo queued while the app could not send it goes out with the next
// headless start, which ends once the outbox has drained.
TEST_F(HeadlessBootTest, HeadlessStartsSendTheAttachmentsLeftInTheOutbox) {
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    QTemporaryDir files;
    const QString photo = files.filePath(QStringLiteral("p.jpg"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(40 * 1024, 'x'));
    }
    {
        auto session = newSession(); // no media pipeline: the photo stays queued
        signIn(*session);
        ASSERT_TRUE(waitUntil([&] { return session->chatTitle(chat).has_value(); }));
        PendingMediaSend send;
        send.chatId = chat;
        send.file = PendingMediaFile::fromPath(photo);
        send.kind = v1::MESSAGE_KIND_PHOTO;
        send.mime = QStringLiteral("image/jpeg");
        send.name = QStringLiteral("p.jpg");
        runTask(session->enqueuePendingMedia(send));
        session->dispose();
    }
    auto sentPhotos = [&] {
        int n = 0;
        for (const v1::Message& m : service.messages(chat))
            n += m.has_attachment() && m.attachment().name() == "p.jpg";
        return n;
    };
    ASSERT_EQ(sentPhotos(), 0);

    // The photo goes out in real time; the drain is read back before the clock moves.
    const auto elapsed = elapsedUntilDone(EntryPoint::runQuickReplyBoot(), 90'000, [&] { return sentPhotos() == 1; });
    ASSERT_TRUE(elapsed);
    EXPECT_LT(*elapsed, 75'000) << "the outbox drained";
    EXPECT_EQ(sentPhotos(), 1);
}

} // namespace
