// The screen saver held off over a private session bus with a fake
// org.freedesktop.ScreenSaver service.
#include "shell/screen_saver_inhibit.h"

#include "support/private_dbus.h"
#include "support/run_task.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;
using zuno::ScreenSaverInhibit;

// Inhibit answers a fresh cookie (or a refusal); UnInhibit takes one back.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    // Cookies handed out and not yet taken back, so its size is the number of holds the service
    // sees.
    QList<uint> held;
    int inhibits = 0, releases = 0;
    bool refuse = false;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells QtDBus that the call was not handled here, and it answers the
        // caller with an error itself.
        if (message.interface() != ScreenSaverInhibit::service)
            return false;
        if (message.member() == u"Inhibit") {
            // Counted before the refusal is decided, so a test can also wait for a refused request
            // to arrive.
            ++inhibits;
            if (refuse) {
                connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("no")));
                return true;
            }
            held.append(_next);
            // The cookie is appended before the increment, so held and the reply carry the same
            // number: 41 first, then 42.
            connection.send(message.createReply(QVariant::fromValue(_next++)));
            return true;
        }
        if (message.member() == u"UnInhibit") {
            ++releases;
            // A call without arguments reads as cookie 0, which matches nothing because cookies
            // start at 41.
            held.removeAll(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    uint _next = 41;
};

class ScreenSaverInhibitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
        service = bus.connect(QStringLiteral("fake-screensaver"));
        client = bus.connect(QStringLiteral("client"));
        // The object is in place before the name is claimed, so a client that finds the service
        // also finds its path.
        ASSERT_TRUE(service.registerVirtualObject(ScreenSaverInhibit::path, &saver, QDBusConnection::SingleNode));
        ASSERT_TRUE(service.registerService(ScreenSaverInhibit::service));
    }

    testsupport::PrivateDbus bus;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
    FakeScreenSaver saver;
};

TEST_F(ScreenSaverInhibitTest, HeldWhileAskedAndGivenBackAfter) {
    {
        ScreenSaverInhibit inhibit(client);
        inhibit.setInhibited(true);
        inhibit.setInhibited(true); // asked twice, held once
        ASSERT_TRUE(waitUntil([&] { return inhibit.holding(); }));
        EXPECT_EQ(saver.inhibits, 1);
        EXPECT_EQ(saver.held.size(), 1);

        inhibit.setInhibited(false);
        // The client lets go at once, without the event loop; the service hears of it over the
        // bus, hence the wait below.
        EXPECT_FALSE(inhibit.holding());
        ASSERT_TRUE(waitUntil([&] { return saver.held.isEmpty(); }));

        inhibit.setInhibited(true);
        // Waits on the service's side and not on holding(), so the object may be destroyed before
        // it has read the reply.
        ASSERT_TRUE(waitUntil([&] { return saver.held.size() == 1; }));
    } // gone, perhaps before the answer came
    ASSERT_TRUE(waitUntil([&] { return saver.held.isEmpty(); })) << "going away lets the screen saver go";
}

TEST_F(ScreenSaverInhibitTest, AnInhibitionAnsweredAfterTheCallEndedIsGivenBackAtOnce) {
    ScreenSaverInhibit inhibit(client);
    inhibit.setInhibited(true);
    inhibit.setInhibited(false); // before the answer arrives
    // The cookie is known only from the reply, so the release can go out no earlier than that.
    ASSERT_TRUE(waitUntil([&] { return saver.releases == 1; }));
    EXPECT_TRUE(saver.held.isEmpty());
    EXPECT_FALSE(inhibit.holding());
}

TEST_F(ScreenSaverInhibitTest, ARefusalOrNoServiceLeavesNothingHeld) {
    saver.refuse = true;
    ScreenSaverInhibit refused(client);
    refused.setInhibited(true);
    // The count rises before the refusal is sent, so asking() must fall too before the client is
    // known to have read it.
    ASSERT_TRUE(waitUntil([&] { return saver.inhibits == 1 && !refused.asking(); }));
    EXPECT_FALSE(refused.holding());

    // A name that was never connected gives a disconnected QDBusConnection, so there is no bus to
    // ask.
    ScreenSaverInhibit nowhere(QDBusConnection(QStringLiteral("never-connected")));
    nowhere.setInhibited(true);
    EXPECT_FALSE(nowhere.holding());
}

} // namespace
