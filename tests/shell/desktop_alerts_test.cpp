// Message toasts against a notification server of the test's own on a private session bus.
#include "shell/desktop_alerts.h"

#include "shell/background_bridge.h"
#include "shell/desktop_window.h"
#include "shell/push_service.h"

#include "support/log_capture.h"
#include "support/private_dbus.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <vector>

namespace zuno {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// Sends toasts from DesktopNotificationAlerts over a private session bus to a fake notification
// server, which records each request and answers it, and checks both what arrived and what the
// alerts remember. The alerts speak over the client connection; the fake sits on the server
// connection once serve() has run, and emitSignal() sends clicks, replies and closings back the
// other way. Requests and answers pass through the event loop, so a test waits for the recorded
// toasts or for shownFor() before it reads them.
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// org.freedesktop.Notifications as a desktop serves it: every toast it was asked
// for, an id for each (the replaced one's when it replaces), its capabilities.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    // One Notify request. The field order matters, because handleMessage() fills the first six by
    // position; the id is set afterwards.
    struct Toast {
        QString app;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // Requests in order of arrival, including the ones answered with an error.
    std::vector<Toast> toasts;
    std::vector<uint> closed;
    // Makes Notify answer with an error. The toast is recorded and given an id even then, but the
    // caller never learns that id.
    bool refuse = false;

    // No introspection data is offered; calls still reach handleMessage(), which picks them apart
    // by member name.
    QString introspect(const QString&) const override { return {}; }

    // Returning true means that the message was answered here; false leaves it to QtDBus.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface)
            return false;
        if (message.member() == u"GetCapabilities") {
            connection.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        if (message.member() == u"CloseNotification") {
            closed.push_back(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != u"Notify")
            return false;
        // Arguments follow the protocol's order. The icon at index 2 is skipped, which is why the
        // summary is read from index 3, and the hints at index 6 are the last ones used.
        const QVariantList a = message.arguments();
        Toast toast{a[0].toString(), a[1].toUInt(), a[3].toString(), a[4].toString(), a[5].toStringList(),
                    qdbus_cast<QVariantMap>(a[6])};
        // A replacing toast keeps the id it replaces, and a new one takes the next number. With
        // chats 5, 5 and 6 the ids are 1, 1 and 2. Counting starts at 1 because 0 in a request
        // means that nothing is replaced.
        toast.id = toast.replaces ? toast.replaces : ++_lastId;
        // Recorded before the answer goes out, so a test can see the toast here while the alerts
        // still wait for its id. Tests that need the id wait on shownFor() instead.
        toasts.push_back(toast);
        if (refuse)
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no toasts today")));
        else
            connection.send(message.createReply(QVariant::fromValue(toast.id)));
        return true;
    }

private:
    uint _lastId = 0;
};

class DesktopAlertsTest : public ::testing::Test {
protected:
    // A bus that failed to start leaves an empty address, and the test stops here with the bus's
    // own error rather than with timeouts later.
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        server = bus.connect(QStringLiteral("fake-notifications"));
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(client.isConnected());
    }
    // These hooks and flags are static. The open-chat hook may hold references to locals of the
    // finished test, and a changed focus or lock state would alter what the next test sees.
    void TearDown() override {
        BackgroundBridge::hooks().onOpenChat = nullptr;
        BackgroundBridge::setAppInForeground(true);
        BackgroundBridge::setKeyguardLocked(false);
        DesktopWindow::focused().set(true);
    }

    // The object is registered before the name, so whoever finds the service on the bus also finds
    // something at its path. Tests that begin without a server call this later.
    void serve() {
        ASSERT_TRUE(server.registerVirtualObject(DesktopNotificationAlerts::path, &fake, QDBusConnection::SingleNode));
        ASSERT_TRUE(server.registerService(DesktopNotificationAlerts::service));
    }
    // The call state is read through the fixture at each question, so changing inCall later takes
    // effect. A second call destroys the earlier object, and references to it must not be used
    // after that.
    DesktopNotificationAlerts& makeAlerts() {
        alerts = std::make_unique<DesktopNotificationAlerts>([this] { return inCall; }, client);
        return *alerts;
    }
    // Waits for at least n requests since the list was last cleared, refused ones included.
    bool toastsReach(size_t n) {
        return waitUntil([&] { return fake.toasts.size() >= n; });
    }
    // Sent from the connection that owns the service name, as a real server would. Ids must be
    // passed as unsigned values, since the QVariant's type decides the D-Bus type on the wire.
    void emitSignal(const QString& name, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(DesktopNotificationAlerts::path, kInterface, name);
        signal.setArguments(arguments);
        server.send(signal);
    }

    // Members are destroyed in reverse order, so the alerts go first, then the fake, the
    // connections and finally the bus. Moving alerts up would let it outlive what it talks to.
    testsupport::ScopedPreferences prefs;
    testsupport::PrivateDbus bus;
    // QDBusConnection has no default constructor; an unnamed one is a disconnected placeholder
    // until SetUp() assigns the real connection.
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};
    FakeNotificationServer fake;
    bool inCall = false;
    std::unique_ptr<DesktopNotificationAlerts> alerts;
};

TEST_F(DesktopAlertsTest, AChatsToastReplacesItsPreviousOneAndNamesTheSender) {
    serve();
    auto& a = makeAlerts();
    a.showMessage(QStringLiteral("hi"), 5, QStringLiteral("Bob"), false, QStringLiteral("Hiking"));
    // Asked at once, before the first has its id: the queue waits for it.
    a.showMessage(QStringLiteral("again"), 5, QString(), false, QStringLiteral("Hiking"));
    a.showMessage(QStringLiteral("other"), 6, QString(), false, QStringLiteral("Anna"));
    ASSERT_TRUE(toastsReach(3));

    const auto& first = fake.toasts[0];
    EXPECT_EQ(first.app, QStringLiteral("Zuno"));
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("Hiking"));
    // A sender's name is put before the text; the two toasts sent with an empty sender carry the
    // bare text.
    EXPECT_EQ(first.body, QStringLiteral("Bob: hi"));
    // The test server offers no inline reply: only opening and marking as read.
    EXPECT_EQ(first.actions, (QStringList{QStringLiteral("default"), QString(), QStringLiteral("mark-read"),
                                          QStringLiteral("Прочитано")}));
    EXPECT_EQ(fake.toasts[1].replaces, first.id);
    EXPECT_EQ(fake.toasts[1].body, QStringLiteral("again"));
    EXPECT_EQ(fake.toasts[2].replaces, 0u);
    // Chat 6 was asked for last, so once its id is known the answers to both toasts of chat 5 are
    // in as well. Chat 5 then holds id 1 and chat 6 holds id 2.
    ASSERT_TRUE(waitUntil([&] { return a.shownFor(6).has_value(); }));
    EXPECT_EQ(a.shownFor(5), first.id);
    EXPECT_NE(a.shownFor(6), first.id);
}

TEST_F(DesktopAlertsTest, TextsStayPlainWhereTheServerReadsMarkup) {
    struct Case {
        const char* name;
        QStringList capabilities;
        QString body;
    };
    // The same text goes to both servers. Only the one that announces body-markup gets it escaped,
    // for example & as &amp;, so that tags typed in a message show up as typed.
    const std::vector<Case> cases = {
        {"a server that reads markup", {QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; &lt;a href=&quot;x&quot;&gt;")},
        {"a plain server", {QStringLiteral("body")}, QStringLiteral("<b>Tom & Jerry</b> <a href=\"x\">")},
    };
    serve();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before makeAlerts(), so the new object asks this case's server and keeps nothing
        // from the case before.
        fake.capabilities = c.capabilities;
        // Without clearing, toastsReach(1) would succeed at once on the previous case's toast.
        fake.toasts.clear();
        auto& a = makeAlerts(); // capabilities are asked once per object
        a.showMessage(QStringLiteral("<b>Tom & Jerry</b> <a href=\"x\">"), 5, QString(), false,
                      QStringLiteral("<i>Cartoons</i>"));
        ASSERT_TRUE(toastsReach(1));
        EXPECT_EQ(fake.toasts[0].body, c.body);
        EXPECT_EQ(fake.toasts[0].summary, QStringLiteral("<i>Cartoons</i>")) << "the summary is plain by the protocol";
    }
}

TEST_F(DesktopAlertsTest, ASilentToastAsksForNoSound) {
    serve();
    auto& a = makeAlerts();
    // Two different chats are used so that the second toast is a new one and not a replacement of
    // the first.
    a.showMessage(QStringLiteral("hush"), 5, QString(), true, QStringLiteral("A"));
    a.showMessage(QStringLiteral("ding"), 6, QString(), false, QStringLiteral("B"));
    ASSERT_TRUE(toastsReach(2));
    EXPECT_TRUE(fake.toasts[0].hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_FALSE(fake.toasts[0].hints.contains(QStringLiteral("sound-name")));
    // A missing hint reads as false here, so the check holds whether the hint is left out or sent
    // as false.
    EXPECT_FALSE(fake.toasts[1].hints.value(QStringLiteral("suppress-sound")).toBool());
    EXPECT_EQ(fake.toasts[1].hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_EQ(fake.toasts[1].hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
}

TEST_F(DesktopAlertsTest, AClosedToastIsNotReplacedAndAClickOpensItsChat) {
    serve();
    auto& a = makeAlerts();
    std::vector<qint64> opened;
    BackgroundBridge::hooks().onOpenChat = [&](qint64 chatId) { opened.push_back(chatId); };
    a.showMessage(QStringLiteral("one"), 5, QString(), false, QStringLiteral("A"));
    a.showMessage(QStringLiteral("two"), 6, QString(), false, QStringLiteral("B"));
    ASSERT_TRUE(waitUntil([&] { return a.shownFor(6).has_value(); }));

    // The key "default" is the one sent along with the toast's actions. The server names only the
    // toast's id, so the alerts have to map it back to chat 6.
    emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(*a.shownFor(6)), QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<qint64>{6});

    // Copied first, because shownFor(5) goes empty once the closing signal has arrived.
    const uint closed = *a.shownFor(5);
    emitSignal(QStringLiteral("NotificationClosed"), {QVariant::fromValue(closed), QVariant::fromValue(2u)});
    ASSERT_TRUE(waitUntil([&] { return !a.shownFor(5); }));
    a.showMessage(QStringLiteral("three"), 5, QString(), false, QStringLiteral("A"));
    ASSERT_TRUE(toastsReach(3));
    // Chat 5 had a toast before, but its id was forgotten on closing, so the new one starts fresh
    // instead of naming an id the server no longer shows.
    EXPECT_EQ(fake.toasts[2].replaces, 0u);
    EXPECT_FALSE(a.shownFor(6)) << "a clicked toast is done";
}

TEST_F(DesktopAlertsTest, WithoutAServerToastsAreLoggedAndTheNextOnesStillTry) {
    testsupport::LogCapture log;
    auto& a = makeAlerts(); // nobody owns the name
    // The failed request must not block the queue: the same object is used again below, once a
    // server has appeared.
    a.showMessage(QStringLiteral("lost"), 5, QString(), false, QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return log.all().contains(QStringLiteral("zuno.shell: DesktopNotifications.showMessage failed: ")); }));
    EXPECT_FALSE(log.all().contains(QStringLiteral("lost"))) << "no message text in the log";

    serve();
    // From here a server exists but answers with an error, a different failure from the missing
    // name above; its message has to reach the log too.
    fake.refuse = true;
    a.showMessage(QStringLiteral("refused"), 5, QString(), false, QStringLiteral("A"));
    ASSERT_TRUE(toastsReach(1));
    EXPECT_TRUE(waitUntil([&] { return log.all().contains(QStringLiteral("no toasts today")); }));
    fake.refuse = false;
    a.showMessage(QStringLiteral("shown"), 5, QString(), false, QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return a.shownFor(5).has_value(); }));
    // The refused toast had id 1 on the server, but the error reply did not carry it, so there was
    // nothing for the next toast to replace.
    EXPECT_EQ(fake.toasts.back().replaces, 0u);
}

// Each operation logs its own failure, in the words the operators search for.
TEST_F(DesktopAlertsTest, AFailureIsLoggedUnderTheOperationThatFailed) {
    testsupport::LogCapture log;
    {
        // Constructing the object on a disconnected connection is enough to log the init failure;
        // no toast is asked for.
        DesktopNotificationAlerts offBus([] { return false; }, QDBusConnection(QString()));
        EXPECT_TRUE(log.all().contains(QStringLiteral("zuno.shell: DesktopNotifications.init failed: ")));
    }
    // Still one after the object is gone; the count is repeated below to show that an object on a
    // working bus adds none.
    EXPECT_EQ(log.all().count(QStringLiteral("DesktopNotifications.init failed: ")), 1);
    auto& a = makeAlerts();
    EXPECT_EQ(log.all().count(QStringLiteral("DesktopNotifications.init failed: ")), 1) << "a working bus";
    serve();
    fake.refuse = true;
    // The tail both operations share: the D-Bus error name, then the server's message. Only the
    // operation's name in front differs.
    const QString refused = QStringLiteral(" failed: org.freedesktop.DBus.Error.Failed no toasts today");
    a.showCall(41, QStringLiteral("Anna"), true);
    EXPECT_TRUE(waitUntil(
        [&] { return log.lines().contains(QStringLiteral("zuno.shell: DesktopNotifications.showCall") + refused); }));
    EXPECT_FALSE(a.callToast());
    EXPECT_FALSE(runTask(a.showTest(QStringLiteral("This is what a Zuno alert looks like"))));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("zuno.shell: DesktopNotifications.showTest") + refused));
}

TEST_F(DesktopAlertsTest, WhatTheSessionAsksComesFromTheWindowTheCallAndThePreference) {
    // No server is started here: these answers come from preferences, static flags and the
    // callback, not from the bus.
    auto& a = makeAlerts();
    EXPECT_FALSE(runTask(a.hidePreview())) << "unset";
    prefs.prefs().setBool(PushService::hidePreviewKey, true);
    EXPECT_TRUE(runTask(a.hidePreview()));
    // A string stored under a key that is read as a flag counts as not set, even though the value
    // before it was true.
    prefs.prefs().setString(PushService::hidePreviewKey, QStringLiteral("perhaps"));
    EXPECT_FALSE(runTask(a.hidePreview())) << "unreadable";

    DesktopWindow::focused().set(false);
    EXPECT_FALSE(a.windowFocused());
    DesktopWindow::focused().set(true);
    EXPECT_TRUE(a.windowFocused());

    // The app is in the foreground in both checks, so only the lock decides: locked means the user
    // does not see it.
    BackgroundBridge::setAppInForeground(true);
    BackgroundBridge::setKeyguardLocked(true);
    EXPECT_FALSE(a.userSeesApp());
    BackgroundBridge::setKeyguardLocked(false);
    EXPECT_TRUE(a.userSeesApp());

    EXPECT_FALSE(a.callInProgress());
    inCall = true;
    EXPECT_TRUE(a.callInProgress());
}

TEST_F(DesktopAlertsTest, AnInlineReplyAndMarkAsReadComeBackFromTheServer) {
    // Added before the alerts are made, because the reply action is offered only when the server
    // announces it.
    fake.capabilities << QStringLiteral("inline-reply");
    serve();
    auto& a = makeAlerts();
    std::vector<std::pair<qint64, QString>> replies;
    std::vector<qint64> marked;
    BackgroundBridge::hooks().onReplyAction = [&](qint64 chatId, const QString& text) {
        replies.emplace_back(chatId, text);
    };
    a.setMarkRead([&](qint64 chatId) { marked.push_back(chatId); });
    a.showMessage(QStringLiteral("lunch?"), 5, QString(), false, QStringLiteral("A"));
    a.showMessage(QStringLiteral("news"), 6, QString(), false, QStringLiteral("B"));
    // Toasts are shown one after another, so chat 6 having its id means that chat 5 has one too
    // and both can be dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return a.shownFor(6).has_value(); }));
    EXPECT_TRUE(fake.toasts[0].actions.contains(QStringLiteral("inline-reply")));

    // Surrounding spaces are trimmed: "  yes  " reaches the hook as "yes", together with chat 5,
    // whose toast was answered.
    emitSignal(QStringLiteral("NotificationReplied"), {QVariant::fromValue(*a.shownFor(5)), QStringLiteral("  yes  ")});
    emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(*a.shownFor(6)), QStringLiteral("mark-read")});
    ASSERT_TRUE(waitUntil([&] { return !replies.empty() && !marked.empty(); }));
    EXPECT_EQ(replies, (std::vector<std::pair<qint64, QString>>{{5, QStringLiteral("yes")}}));
    EXPECT_EQ(marked, std::vector<qint64>{6});
    EXPECT_FALSE(a.shownFor(5)) << "a replied toast is done";
    // The hook refers to locals of this test, and TearDown() resets only the open-chat one.
    BackgroundBridge::hooks().onReplyAction = nullptr;
}

TEST_F(DesktopAlertsTest, OpeningAChatClosesItsToastAndDropsOneOnItsWay) {
    serve();
    auto& a = makeAlerts();
    a.showMessage(QStringLiteral("one"), 5, QString(), false, QStringLiteral("A"));
    ASSERT_TRUE(waitUntil([&] { return a.shownFor(5).has_value(); }));
    // Taken before closing, since closeForChat() forgets the id at once while the request to the
    // server is still under way.
    const uint id = *a.shownFor(5);
    a.closeForChat(5);
    EXPECT_FALSE(a.shownFor(5));
    ASSERT_TRUE(waitUntil([&] { return !fake.closed.empty(); }));
    EXPECT_EQ(fake.closed, std::vector<uint>{id});

    a.showMessage(QStringLiteral("two"), 6, QString(), false, QStringLiteral("B"));
    a.showMessage(QStringLiteral("three"), 7, QString(), false, QStringLiteral("C"));
    a.closeForChat(7); // still queued behind chat 6's toast
    // Chat 7 was queued behind chat 6, so when chat 6 has its id, the queue has reached the point
    // where chat 7 would have been sent.
    ASSERT_TRUE(waitUntil([&] { return a.shownFor(6).has_value(); }));
    // Gives a wrongly kept toast the chance to arrive before the count is read; the two expected
    // are those of chats 5 and 6.
    testsupport::processQueuedEvents();
    EXPECT_EQ(fake.toasts.size(), 2u);
}

TEST_F(DesktopAlertsTest, TheCallToastOffersAcceptAndDeclineAndGoesWhenTheRingingEnds) {
    serve();
    auto& a = makeAlerts();
    std::vector<std::pair<qint64, QString>> actions;
    BackgroundBridge::hooks().onCallAction = [&](qint64 callId, const QString& action) {
        actions.emplace_back(callId, action);
    };
    a.showCall(41, QStringLiteral("Anna"), true);
    ASSERT_TRUE(waitUntil([&] { return a.callToast().has_value(); }));
    // Refers into the recorded list, so it may be read only until the next toast is added, which
    // can move the elements.
    const auto& toast = fake.toasts.back();
    EXPECT_EQ(toast.summary, QStringLiteral("Входящий видеозвонок"));
    EXPECT_EQ(toast.body, QStringLiteral("Anna"));
    EXPECT_TRUE(toast.actions.contains(QStringLiteral("accept")));
    EXPECT_TRUE(toast.actions.contains(QStringLiteral("decline")));
    EXPECT_TRUE(toast.hints.value(QStringLiteral("suppress-sound")).toBool()) << "the call rings itself";

    // The action's key is passed on unchanged with the call's id, 41, and not with the toast's id.
    emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(*a.callToast()), QStringLiteral("decline")});
    ASSERT_TRUE(waitUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions, (std::vector<std::pair<qint64, QString>>{{41, QStringLiteral("decline")}}));
    EXPECT_FALSE(a.callToast());

    a.showCall(42, QStringLiteral("Bob"), false);
    ASSERT_TRUE(waitUntil([&] { return a.callToast().has_value(); }));
    // Kept because closing the call is expected to name this very toast to the server.
    const uint id = *a.callToast();
    a.closeCall();
    ASSERT_TRUE(waitUntil([&] { return !fake.closed.empty(); }));
    EXPECT_EQ(fake.closed.back(), id);
    BackgroundBridge::hooks().onCallAction = nullptr;
}

TEST_F(DesktopAlertsTest, TheTestToastReportsWhetherItWasShown) {
    auto& a = makeAlerts();
    EXPECT_FALSE(a.available());
    EXPECT_FALSE(runTask(a.showTest(QStringLiteral("no server"))));
    serve();
    // The same object answered no before the server came, so availability is looked up at each
    // question and not fixed when the object is made.
    EXPECT_TRUE(a.available());
    EXPECT_TRUE(runTask(a.showTest(QStringLiteral("This is what a Zuno alert looks like"))));
    EXPECT_EQ(fake.toasts.back().summary, QStringLiteral("Zuno"));
    EXPECT_EQ(fake.toasts.back().hints.value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    // The static accessor leads to the object alive now, the one made in this test.
    EXPECT_EQ(DesktopNotificationAlerts::current(), &a);
}

} // namespace
} // namespace zuno
