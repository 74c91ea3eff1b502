#pragma once

// A signed-in Ann on the development server, with Bob and Cat to talk to, and
// the conversation page shown in a window of its own.
#include "screens/conversation/chat_screen.h"

#include "kit/animations.h"
#include "kit/theme.h"
#include "protocol/connection.h"

#include "support/recording_routes.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace chatscreentest {

using B = zuno::v1::Envelope;

class ChatScreenFixture : public ::testing::Test, public testsupport::SignedInEnv {
public:
    // Without people, for a world seeded otherwise (the demo's).
    explicit ChatScreenFixture(bool withPeople = true) {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        kit::AnimationPolicy::setSource([] { return false; });
        if (!withPeople)
            return;
        ann = addPerson("ann", "Ann Lee");
        bob = addPerson("bob", "Bob Stone");
        cat = addPerson("cat", "Cat Moss");
    }
    ~ChatScreenFixture() override {
        close();
        kit::AnimationPolicy::setSource({});
    }

    // Signs Ann in and waits until the chat and its synced messages are in her model.
    void signInAnn(qint64 waitForChat = 0, size_t messages = 0) {
        signIn("ann");
        if (waitForChat) {
            ASSERT_TRUE(testsupport::waitUntil([&] {
                return session->chatOf(waitForChat) && session->messagesOf(waitForChat).size() >= messages;
            }));
        }
    }

    zuno::ChatScreen& open(qint64 chatId, QSize size = {800, 600}) {
        close();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        routes.attachTo(window.get());
        screen = new zuno::ChatScreen(*session, chatId, window.get());
        column->addWidget(screen);
        window->resize(size);
        window->show();
        return *screen;
    }
    void close() {
        window.reset();
        screen = nullptr;
    }
    // Another person's client: a bare signed-in connection, which is enough to be online and type.
    std::unique_ptr<zuno::ZunoConnection> peerClient(const char* username) {
        auto connection = std::make_unique<zuno::ZunoConnection>(service.wsUrl());
        testsupport::runTask(connection->connect());
        zuno::v1::DeviceInfo device;
        device.set_device_type("linux");
        testsupport::runTask(connection->login(device, std::nullopt, QString::fromLatin1(username), password()));
        return connection;
    }
    // The server goes quiet and the connection drops: the session stays away until reconnect().
    void dropConnection() {
        service.endpoint().stopListening();
        service.endpoint().closeWebSockets(1000);
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    }
    // The clock moves on in small steps (the back-off has a random part) until the session is back.
    void reconnect() {
        service.endpoint().resumeListening();
        for (qint64 spent = 0; spent <= 20000; spent += 50) {
            if (testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; },
                                       std::chrono::milliseconds(20)))
                return;
            clock->advance(50);
        }
        FAIL() << "the session did not come back";
    }
    int count(B::BodyCase kind) const { return int(requests(kind).size()); }
    // The page's queued work, its worker jobs and the server's answers have all run.
    void settle() {
        testsupport::waitUntil([&] { return !screen || screen->initialHistoryDone(); });
        settleRequests();
    }

    qint64 ann = 0;
    qint64 bob = 0;
    qint64 cat = 0;
    testsupport::ScopedLocale en{QStringLiteral("en")};
    testsupport::RecordingRoutes routes; // where the page asked to go; outlives the window
    std::unique_ptr<QWidget> window;
    zuno::ChatScreen* screen = nullptr;
};

} // namespace chatscreentest
