#pragma once

// Bob signed in against the loopback service on the manual clock, with helpers
// to give him chats and messages.
#include "kit/theme.h"
#include "session/chat_entry.h"

#include "support/session_told.h"
#include "support/signed_in_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace chatlisttest {

class ChatListFixture : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    ChatListFixture() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        bob = addPerson("bob", "Bob");
        anna = addPerson("anna", "Anna Petrova");
        carl = addPerson("carl", "");
    }
    qint64 chat(zuno::v1::ChatType type, const QList<qint64>& members, const QString& title = {}) {
        const qint64 id = service.addChat(type, members, title);
        if (members.contains(bob))
            bobsChats.push_back(id);
        return id;
    }
    // As if the sender's own client sent it now, on the manual clock.
    zuno::v1::Message post(qint64 chatId, qint64 sender, const QString& text) {
        return service.postMessage(chatId, sender, text);
    }

    void signIn() {
        SignedInEnv::signIn("bob");
        ASSERT_TRUE(testsupport::waitUntil([&] { return caughtUp(); }));
        // A model made next starts from all of it, with nothing of it still to be told.
        ASSERT_TRUE(testsupport::waitChangesTold(*session));
    }
    // Every chat of Bob's is listed with its last message.
    bool caughtUp() const {
        const auto rows = session->chatsList();
        for (qint64 id : bobsChats) {
            const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.chatId == id; });
            if (it == rows.end())
                return false;
            const auto messages = service.messages(id);
            if (!messages.isEmpty() && (!it->last || it->last->seq != messages.last().seq()))
                return false;
        }
        return true;
    }
    // Lets the clock move so the next message is newer than the last.
    void tick(qint64 ms = 1000) { clock->advance(ms); }

    qint64 bob = 0;
    qint64 anna = 0;
    qint64 carl = 0;
    std::vector<qint64> bobsChats;
};

} // namespace chatlisttest
