#pragma once

// Journeys: the development server (keeping its state in a file) and any
// number of real clients against it, each with its own home and keyring,
// and the steps every journey shares (signing up, opening a chat, sending).
#include "e2e_client.h"
#include "support/run_task.h"

#include <QFile>
#include <QJsonDocument>

#include <memory>
#include <vector>

namespace e2etest {

class JourneyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_state.isValid());
        startServer();
    }
    void TearDown() override {
        _clients.clear();
        server.stop();
    }

    // Again on the port it had (0 the first time) and its state file.
    void startServer() {
        const QString problem = server.start({QStringLiteral("--state"), statePath()}, server.port());
        if (!problem.isEmpty()) {
            ADD_FAILURE() << problem.toStdString();
            throw StepFailed(problem.toStdString());
        }
    }

    QString statePath() const { return _state.filePath(QStringLiteral("server-state.json")); }

    // What the server keeps, as written to its state file.
    QJsonObject storedState() const {
        QFile file(statePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The stored state once `holds` says it has what the journey did (the
    // server writes a moment after a change); the test ends when it never does.
    template <typename Holds>
    QJsonObject storedStateWhen(Holds&& holds, const char* what, int timeoutMs = kStepMs) {
        QJsonObject state;
        if (!testsupport::waitUntil([&] { return holds(state = storedState()); }, std::chrono::milliseconds(timeoutMs))) {
            ADD_FAILURE() << "the server never stored " << what << ":\n" << QJsonDocument(state).toJson().toStdString();
            throw StepFailed(what);
        }
        return state;
    }

    // The first message the server stored (in any chat) that `is` picks.
    template <typename Is>
    QJsonObject storedMessageWhen(Is&& is, int timeoutMs = kStepMs) {
        QJsonObject found;
        storedStateWhen(
            [&](const QJsonObject& state) {
                for (const QJsonValue& chat : state.value(u"chats").toArray())
                    for (const QJsonValue& message : chat[u"messages"].toArray())
                        if (is(message.toObject())) {
                            found = message.toObject();
                            return true;
                        }
                return false;
            },
            "the message", timeoutMs);
        return found;
    }

    // The id the server gave the account with `username`; empty when none.
    QString storedAccountId(const QString& username) const {
        for (const QJsonValue& a : storedState().value(u"accounts").toArray())
            if (a[u"account"][u"username"].toString() == username)
                return a[u"account"][u"id"].toString();
        return {};
    }

    E2eClient& startClient(const QString& label, const ClientOptions& options = {}) {
        _clients.push_back(std::make_unique<E2eClient>(label));
        _clients.back()->start(server.url(), options);
        return *_clients.back();
    }

    // ---- the steps journeys share ---------------------------------------------

    // A client whose calls, voice messages and circles use GStreamer's test
    // sources and play into null outputs.
    static ClientOptions testMedia() {
        ClientOptions options;
        options.extraEnv.insert(QStringLiteral("ZUNO_CALLS_TEST_MEDIA"), QStringLiteral("1"));
        return options;
    }
    // The call's timer runs: the side is talking.
    static void waitTalking(E2eClient& c) { c.waitFor(QStringLiteral("callStatus"), QStringLiteral("00:"), kWaitMs); }
    // The caller rings from the chat's header; the callee answers.
    static void callAndAnswer(E2eClient& caller, const std::vector<E2eClient*>& callees) {
        caller.click(QStringLiteral("chatCallButton"));
        caller.waitFor(QStringLiteral("callScreen"));
        for (E2eClient* callee : callees) {
            callee->waitFor(QStringLiteral("callIncoming"), {}, kWaitMs);
            callee->click(QStringLiteral("callAccept"));
        }
        waitTalking(caller);
        for (E2eClient* callee : callees)
            waitTalking(*callee);
    }

    // A new account through the sign-in screen's "create" path, then the home
    // shell's chat list.
    static void signUp(E2eClient& c, const QString& nickname) {
        c.click(QStringLiteral("loginCreate"));
        c.type(nickname + QStringLiteral("@example.com"), QStringLiteral("registerEmailInput"));
        c.type(nickname, QStringLiteral("registerNicknameInput"));
        c.type(QStringLiteral("Correct-horse1"), QStringLiteral("registerPasswordInput"));
        c.click(QStringLiteral("registerSubmit"));
        c.waitFor(QStringLiteral("homeShell"), {}, kWaitMs);
        c.waitFor(QStringLiteral("chatListScreen"));
    }

    // From the chat list: the person found by nickname, their profile, the private chat.
    static void openPrivateChat(E2eClient& c, const QString& nickname) {
        c.click(QStringLiteral("chatsSearch"));
        c.type(nickname, QStringLiteral("searchField"));
        c.command({{QStringLiteral("do"), QStringLiteral("find")},
                   {QStringLiteral("text"), QStringLiteral("@") + nickname},
                   {QStringLiteral("click"), true}});
        c.click(QStringLiteral("userProfileWrite"));
        c.waitFor(QStringLiteral("chatScreen"));
    }

    // A group of `owner` and the `members` (nicknames) through the wizard, left open.
    static void createGroup(E2eClient& owner, const QString& title, const QStringList& members) {
        owner.click(QStringLiteral("chatsCreateMenu"));
        owner.click(QStringLiteral("chatsMenu-group"));
        owner.waitFor(QStringLiteral("groupTitleField"));
        owner.type(title);
        owner.click(QStringLiteral("wizardPrimary"));
        for (const QString& who : members) {
            owner.click(QStringLiteral("groupMembersSearch"));
            owner.keys(QStringLiteral("Ctrl+A"));
            owner.type(who);
            owner.command({{QStringLiteral("do"), QStringLiteral("find")},
                           {QStringLiteral("text"), QStringLiteral("@") + who},
                           {QStringLiteral("click"), true}});
            owner.waitFor(QStringLiteral("groupMemberChip"), who);
        }
        owner.click(QStringLiteral("wizardPrimary"));
        owner.click(QStringLiteral("wizardPrimary"));
        owner.waitFor(QStringLiteral("chatTitle"), title, kWaitMs);
    }

    // The chat with `title` from the chat list (the home shell shows it first).
    static void openChatFromList(E2eClient& c, const QString& title) {
        c.waitFor(QStringLiteral("chatList"));
        c.clickText(title);
        c.waitFor(QStringLiteral("chatTitle"), title);
    }

    static void send(E2eClient& c, const QString& text) {
        c.type(text, QStringLiteral("composerInput"));
        c.click(QStringLiteral("composerSend"));
    }

    // Alice and Bob, new accounts, in a private chat that each has open, with
    // Alice's `opening` message in it as Bob sees it.
    std::pair<E2eClient*, E2eClient*> twoInAChat(const QString& opening, const ClientOptions& aliceOptions = {},
                                                 const ClientOptions& bobOptions = {},
                                                 const QString& aliceLabel = QStringLiteral("alice")) {
        E2eClient& alice = startClient(aliceLabel, aliceOptions);
        E2eClient& bob = startClient(QStringLiteral("bob"), bobOptions);
        signUp(alice, QStringLiteral("alice"));
        signUp(bob, QStringLiteral("bob"));
        openPrivateChat(alice, QStringLiteral("bob"));
        send(alice, opening);
        openChatFromList(bob, QStringLiteral("alice"));
        feedOnceItShows(bob, opening);
        return {&alice, &bob};
    }

    // The feed's messages as the chat shows them, once one reads `text`.
    static QStringList feedOnceItShows(E2eClient& c, const QString& text, int timeoutMs = kStepMs) {
        c.command({{QStringLiteral("do"), QStringLiteral("find")}, {QStringLiteral("text"), text}}, timeoutMs);
        return c.rows(QStringLiteral("messageFeed"));
    }

    DevServer server;

private:
    QTemporaryDir _state;
    std::vector<std::unique_ptr<E2eClient>> _clients;
};

} // namespace e2etest
