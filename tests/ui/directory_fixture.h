#pragma once

// A session signed in as Bob against the loopback service, on the manual
// clock, with a few people and public communities to find.
#include "kit/theme.h"

#include "support/signed_in_env.h"

namespace directorytest {

using Body = zuno::v1::Envelope;

class SignedInFixture : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    SignedInFixture() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
        annika = addPerson("annika", "Annika");
    }
    // A public community found by the directory; anna owns it.
    qint64 addCommunity(zuno::v1::ChatType type, const QString& title, const QString& username, qint64 members = 0,
                        bool byRequest = false) {
        const qint64 id = service.addChat(type, {anna}, title);
        service.editChat(id, [&](zuno::v1::Chat& chat) {
            chat.set_username(username.toStdString());
            chat.set_is_public(true);
            chat.set_member_count(members);
            chat.set_join_requests_required(byRequest);
        });
        return id;
    }

    void signIn() { SignedInEnv::signIn("bob"); }
    bool online() {
        return testsupport::waitUntil([&] { return session->state() == zuno::SessionState::online; });
    }
    // The connection drops; the session is offline until its back-off has run.
    void dropConnection() {
        service.endpoint().closeWebSockets(1000);
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() == zuno::SessionState::offline; }));
    }
    // Moves the clock on in small steps (the back-off has a random part) until `pred` holds.
    template <typename Pred>
    bool advanceUntil(Pred pred, qint64 boundMs = 5000) {
        for (qint64 spent = 0; spent <= boundMs; spent += 50) {
            if (testsupport::waitUntil(pred, std::chrono::milliseconds(20)))
                return true;
            clock->advance(50);
        }
        return pred();
    }
    void reconnect() {
        ASSERT_TRUE(advanceUntil([&] { return session->state() == zuno::SessionState::online; }, 10000));
    }

    size_t accountSearches() const { return requests(Body::kSearchAccounts).size(); }
    size_t channelSearches() const { return requests(Body::kSearchChannels).size(); }

    qint64 bob = 0;
    qint64 anna = 0;
    qint64 annika = 0;
};

} // namespace directorytest
