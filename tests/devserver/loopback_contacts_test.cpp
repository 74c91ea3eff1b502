// Contacts, blocked users, the account search, the own profile and settings, and
// the QR sign-in a signed-in device confirms: stateful, and lasting across a restart.
#include "devserver/loopback_qr.h"
#include "devserver/loopback_service.h"
#include "devserver/loopback_state_json.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QJsonObject>

#include "loopback_fixture.h"

#include <gtest/gtest.h>

namespace {

using testsupport::LoopbackService;
using testsupport::refusalCode;
using testsupport::runTask;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

const QString kPassword = QStringLiteral("Str0ng!Passw0rd");

// Keeps the order of the list, so comparing the result with a vector also checks the order in
// which the service answers.
std::vector<qint64> ids(const QList<v1::Account>& list) {
    std::vector<qint64> out;
    for (const auto& a : list)
        out.push_back(a.id());
    return out;
}

std::vector<qint64> ids(const v1::AccountList& list) { return ids(QList<v1::Account>(list.accounts().begin(), list.accounts().end())); }

// Gives each test a service with three accounts. Cid's display name, "Cid Bobson", contains "bob"
// on purpose for the search test. The clock is declared above the service, so it is in place
// before the service starts and outlives it.
class LoopbackContactsTest : public ::testing::Test {
protected:
    LoopbackContactsTest() {
        ann = add("ann", "Ann");
        bob = add("bob", "Bob");
        cid = add("cid", "Cid Bobson");
    }
    qint64 add(const char* username, const char* name, v1::AccountType type = v1::ACCOUNT_TYPE_USER) {
        LoopbackService::NewAccount spec{QString::fromLatin1(username), QStringLiteral("%1@example.com").arg(username),
                                         kPassword, QString::fromUtf8(name)};
        spec.type = type;
        return service.addAccount(spec);
    }
    // Takes the service as an argument so that the restart tests can sign in to a second one; the
    // overload below uses the fixture's. The caller owns the connection, and a local one closes
    // before the fixture's service goes away.
    std::unique_ptr<ZunoConnection> signedIn(LoopbackService& at, qint64 accountId) {
        return devservertest::signedIn(at, accountId);
    }
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return signedIn(service, accountId); }

    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 ann = 0, bob = 0, cid = 0;
};

TEST_F(LoopbackContactsTest, ABlockedUserCannotWriteUntilUnblocked) {
    auto annC = signedIn(ann);
    auto bobC = signedIn(bob);
    // The private chat is opened before the block, so the block has to act on a chat that already
    // exists.
    const qint64 chat = runTask(annC->openPrivateChat(QStringLiteral("bob"))).chat().id();
    runTask(annC->blockUser(QStringLiteral("@bob")));
    EXPECT_EQ(ids(runTask(annC->getBlocked())), (std::vector<qint64>{bob}));
    EXPECT_EQ(refusalCode(bobC->sendMessage(chat, "b-1", "hi", std::nullopt, {}, v1::MESSAGE_KIND_TEXT)),
              v1::ERROR_CODE_FORBIDDEN);
    // The refused message was not stored either; a refusal after saving would give 1 here.
    EXPECT_EQ(service.countByClientMsgId(chat, QStringLiteral("b-1")), 0);
    // The one who blocked still writes; a group with both is not a private chat.
    EXPECT_NO_THROW(runTask(annC->sendMessage(chat, "a-1", "hi", std::nullopt, {}, v1::MESSAGE_KIND_TEXT)));
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Both"));
    EXPECT_NO_THROW(runTask(bobC->sendMessage(group, "b-2", "hi all", std::nullopt, {}, v1::MESSAGE_KIND_TEXT)));

    runTask(annC->unblockUser(QStringLiteral("bob")));
    EXPECT_TRUE(runTask(annC->getBlocked()).accounts().empty());
    EXPECT_NO_THROW(runTask(bobC->sendMessage(chat, "b-3", "hi again", std::nullopt, {}, v1::MESSAGE_KIND_TEXT)));
}

TEST_F(LoopbackContactsTest, OneWhoBlockedYouIsNotPutIntoYourGroups) {
    auto annC = signedIn(ann);
    auto bobC = signedIn(bob);
    runTask(annC->blockUser(QStringLiteral("bob")));
    EXPECT_EQ(refusalCode(bobC->createGroup(QStringLiteral("Trip"), {QStringLiteral("ann"), QStringLiteral("cid")})),
              v1::ERROR_CODE_FORBIDDEN)
        << "the whole group is refused";
    // Leaving Ann out makes the same request pass, so she was the reason for the refusal. Adding
    // her afterwards is the second way into a group, and it has to check the block as well.
    const qint64 group = runTask(bobC->createGroup(QStringLiteral("Trip"), {QStringLiteral("cid")})).chat().id();
    EXPECT_EQ(refusalCode(bobC->addMember(group, QStringLiteral("ann"))), v1::ERROR_CODE_FORBIDDEN);
    // The blocker still adds the one they blocked, and others still add the blocker.
    const qint64 hers = runTask(annC->createGroup(QStringLiteral("Hers"), {QStringLiteral("bob")})).chat().id();
    EXPECT_NE(hers, 0);
    auto cidC = signedIn(cid);
    EXPECT_NO_THROW(runTask(cidC->createGroup(QStringLiteral("Cid's"), {QStringLiteral("ann")})));

    runTask(annC->unblockUser(QStringLiteral("bob")));
    EXPECT_NO_THROW(runTask(bobC->addMember(group, QStringLiteral("ann"))));
}

TEST_F(LoopbackContactsTest, ContactsAreKeptPerAccountInTheOrderAdded) {
    auto annC = signedIn(ann);
    // Cid is added first, then Bob, then Cid again. The repeat neither adds a second entry nor
    // moves the first, so the list stays Cid, Bob.
    EXPECT_EQ(runTask(annC->addContact(QStringLiteral("cid"))).id(), cid);
    runTask(annC->addContact(QStringLiteral("@bob")));
    runTask(annC->addContact(QStringLiteral("cid"))); // once only
    EXPECT_EQ(ids(runTask(annC->listContacts())), (std::vector<qint64>{cid, bob}));
    EXPECT_TRUE(runTask(signedIn(bob)->listContacts()).isEmpty()) << "the other side's list is its own";

    EXPECT_EQ(refusalCode(annC->addContact(QStringLiteral("nobody"))), v1::ERROR_CODE_NOT_FOUND);
    // Nobody can be their own contact or block themselves. These are bad requests, unlike the
    // unknown name, which is not found.
    EXPECT_EQ(refusalCode(annC->addContact(QStringLiteral("ann"))), v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(refusalCode(annC->blockUser(QStringLiteral("ann"))), v1::ERROR_CODE_BAD_REQUEST);
    runTask(annC->removeContact(cid));
    runTask(annC->removeContact(cid)); // not a contact any more: nothing to do
    EXPECT_EQ(ids(runTask(annC->listContacts())), (std::vector<qint64>{bob}));
}

TEST_F(LoopbackContactsTest, TheSearchHidesWhoAskedToBeHiddenAndBotsUnlessAsked) {
    const qint64 bot = add("bobbot", "Bob Bot", v1::ACCOUNT_TYPE_BOT);
    auto annC = signedIn(ann);
    // A single letter is too short to search for. The answer says so with a flag instead of an
    // error.
    EXPECT_TRUE(runTask(annC->searchAccounts(QStringLiteral("b"), false)).queryTooShort);
    // Case and a leading "@" make no difference. Bob matches by username and Cid by display name;
    // the bot matches too but is listed only when the second argument asks for bots.
    EXPECT_EQ(ids(runTask(annC->searchAccounts(QStringLiteral("BOB"), false)).accounts), (std::vector<qint64>{bob, cid}));
    EXPECT_EQ(ids(runTask(annC->searchAccounts(QStringLiteral("@bob"), true)).accounts),
              (std::vector<qint64>{bob, cid, bot}));

    auto bobC = signedIn(bob);
    // The last argument is the privacy bit set, and 8 hides the account from the search. The
    // arguments passed as nullopt leave their fields unchanged.
    runTask(bobC->updateProfileEx(QStringLiteral("Bob"), std::nullopt, std::nullopt, std::nullopt, 8u));
    EXPECT_EQ(ids(runTask(annC->searchAccounts(QStringLiteral("bob"), false)).accounts), (std::vector<qint64>{cid}));
    EXPECT_EQ(runTask(annC->lookupProfile(QStringLiteral("bob"))).id(), bob) << "still found by the exact name";
    EXPECT_EQ(refusalCode(annC->lookupProfile(QStringLiteral("nobody"))), v1::ERROR_CODE_NOT_FOUND);
}

TEST_F(LoopbackContactsTest, AProfileChangeIsWhatThePeersSeeAndATakenNameChangesNothing) {
    auto annC = signedIn(ann);
    const qint64 chat = runTask(annC->openPrivateChat(QStringLiteral("bob"))).chat().id();
    auto bobC = signedIn(bob);
    // Ann's newest update id serves as a mark: it must stay the same after the refused change and
    // grow after the accepted one.
    const qint64 logged = service.lastUpdateId(ann);

    // The arguments are display name, avatar, bio and username. The username "cid" is taken, so
    // the whole request is refused: the new display name sent along with it is not stored, and Ann
    // is told nothing.
    EXPECT_EQ(refusalCode(bobC->updateProfileEx(QStringLiteral("Robert"), std::nullopt, QStringLiteral("bio"),
                                                QStringLiteral("cid"))),
              v1::ERROR_CODE_CONFLICT);
    EXPECT_EQ(service.account(bob)->display_name(), "Bob");
    EXPECT_EQ(service.lastUpdateId(ann), logged);

    const v1::Account updated = runTask(bobC->updateProfileEx(QStringLiteral("Robert"), QStringLiteral("file-1"),
                                                              QStringLiteral("about"), QStringLiteral("robert")));
    EXPECT_EQ(updated.username(), "robert");
    EXPECT_EQ(updated.avatar_file_id(), "file-1");
    // The chat was opened while Bob still had his old name, so the list must show the current
    // profile and not one copied when the chat was made.
    const auto listed = runTask(annC->listChats());
    ASSERT_EQ(listed.items_size(), 1);
    EXPECT_EQ(listed.items(0).counterparty().display_name(), "Robert");
    EXPECT_EQ(listed.items(0).counterparty().bio(), "about");
    EXPECT_GT(service.lastUpdateId(ann), logged) << "the peer hears of it with the chat " << chat;

    // An empty avatar id removes the avatar; a field left out stays.
    EXPECT_FALSE(runTask(bobC->updateProfileEx(QStringLiteral("Robert"), QString())).has_avatar_file_id());
    EXPECT_EQ(service.account(bob)->bio(), "about");
}

TEST_F(LoopbackContactsTest, SettingsChangeOnlyWhatIsSent) {
    auto annC = signedIn(ann);
    // A setting nobody has chosen is absent, which is different from being present with the value
    // 0.
    EXPECT_FALSE(runTask(annC->getAccountSettings()).settings().has_auto_session_days());
    ZunoConnection::AccountSettingsChange days;
    days.autoSessionDays = 30;
    runTask(annC->setAccountSettings(days));
    // This change carries the lifetime and no day limit. The 30 days from the first request must
    // still be there afterwards, so an unset field means unchanged, not cleared.
    ZunoConnection::AccountSettingsChange lifetime;
    lifetime.autoDeletePrivateAfter = 3600;
    runTask(annC->setAccountSettings(lifetime));
    const auto settings = runTask(annC->getAccountSettings()).settings();
    EXPECT_EQ(settings.auto_session_days(), 30u);
    EXPECT_EQ(settings.auto_delete_private_after(), 3600u);
    EXPECT_FALSE(runTask(signedIn(bob)->getAccountSettings()).settings().has_auto_session_days());
    ZunoConnection::AccountSettingsChange bad;
    // 367 days is beyond the accepted range, so the request is refused.
    bad.autoSessionDays = 367;
    EXPECT_EQ(refusalCode(annC->setAccountSettings(bad)), v1::ERROR_CODE_BAD_REQUEST);
    // 0 turns the limit off: it is left out again, and the lifetime stays.
    ZunoConnection::AccountSettingsChange off;
    off.autoSessionDays = 0;
    runTask(annC->setAccountSettings(off));
    const auto afterOff = runTask(annC->getAccountSettings()).settings();
    EXPECT_FALSE(afterOff.has_auto_session_days());
    EXPECT_EQ(afterOff.auto_delete_private_after(), 3600u);
}

TEST_F(LoopbackContactsTest, TheDefaultAutoDeleteGoesToNewPrivateChatsOfItsOwnerAndZeroTurnsItOff) {
    // Dan is needed for the end of the test: a peer with whom Ann has no chat yet.
    add("dan", "Dan");
    auto annC = signedIn(ann);
    ZunoConnection::AccountSettingsChange week;
    // A week: 7 * 24 * 3600 = 604800 seconds.
    week.autoDeletePrivateAfter = 604800;
    runTask(annC->setAccountSettings(week));
    const auto withBob = runTask(annC->openPrivateChat(QStringLiteral("bob")));
    ASSERT_TRUE(withBob.created());
    EXPECT_EQ(withBob.chat().auto_delete_after(), 604800u);
    // A chat the peer opens follows the peer's default, which is none.
    EXPECT_EQ(runTask(signedIn(cid)->openPrivateChat(QStringLiteral("ann"))).chat().auto_delete_after(), 0u);

    // Only periods a chat may have: from an hour to thirty days.
    for (quint32 wrong : {1u, 3599u, 2592001u}) {
        // The values probe both edges: 3599 is one second under an hour, and 2592001 is one over
        // thirty days, 30 * 86400 = 2592000. The refusals must leave the stored week as it was.
        ZunoConnection::AccountSettingsChange bad;
        bad.autoDeletePrivateAfter = wrong;
        EXPECT_EQ(refusalCode(annC->setAccountSettings(bad)), v1::ERROR_CODE_BAD_REQUEST) << wrong;
    }
    EXPECT_EQ(runTask(annC->getAccountSettings()).settings().auto_delete_private_after(), 604800u);

    ZunoConnection::AccountSettingsChange off;
    // Zero lies below the shortest period but is accepted, because it turns the default off. The
    // chat with Dan is then made without a period, while opening the chat with Bob returns the
    // existing one.
    off.autoDeletePrivateAfter = 0;
    runTask(annC->setAccountSettings(off));
    EXPECT_FALSE(runTask(annC->getAccountSettings()).settings().has_auto_delete_private_after());
    EXPECT_EQ(runTask(annC->openPrivateChat(QStringLiteral("dan"))).chat().auto_delete_after(), 0u);
    EXPECT_EQ(runTask(annC->openPrivateChat(QStringLiteral("bob"))).chat().auto_delete_after(), 604800u)
        << "chats made before keep their period";
}

TEST_F(LoopbackContactsTest, SessionsIdleForLongerThanTheLimitEndWhileOnesInUseStay) {
    // The LL suffix makes the arithmetic 64-bit: thirty days are 2,592,000,000 ms, more than a
    // 32-bit int holds.
    constexpr qint64 kDay = 24LL * 3600 * 1000;
    // Two sessions start on day 0. This one is never used again; the other makes a request on day
    // 6, when a third session signs in. On day 8 the first has been idle for 8 days and the other
    // two for 2, against a limit of 7.
    const auto idle = service.signIn(ann);
    const auto own = service.signIn(ann);
    ZunoConnection annC(service.wsUrl());
    runTask(annC.connect());
    runTask(annC.tokenAuth(own.accessToken));
    ZunoConnection::AccountSettingsChange days;
    days.autoSessionDays = 7;
    runTask(annC.setAccountSettings(days));
    clock->advance(6 * kDay);
    const auto recent = service.signIn(ann);
    runTask(annC.getAccountSettings()); // any request is this device checking in
    clock->advance(2 * kDay);

    // The ids are sorted here and in the expected list, so the comparison does not depend on the
    // order in which the service lists sessions.
    auto listed = [&] {
        QStringList out;
        const v1::ListSessionsResult result = runTask(annC.listSessions(own.sessionId));
        for (const auto& s : result.sessions())
            out << QString::fromStdString(s.session_id());
        out.sort();
        return out;
    };
    QStringList expected{own.sessionId, recent.sessionId};
    expected.sort();
    EXPECT_EQ(listed(), expected) << "eight days idle is over the limit of seven";
    EXPECT_FALSE(service.activeSessions(ann).contains(idle.sessionId));

    // Off: nothing ends however long it idles.
    ZunoConnection::AccountSettingsChange off;
    // The limit has to be off before the clock moves: 30 idle days would otherwise end both
    // remaining sessions.
    off.autoSessionDays = 0;
    runTask(annC.setAccountSettings(off));
    clock->advance(30 * kDay);
    EXPECT_EQ(listed(), expected);
}

TEST_F(LoopbackContactsTest, ContactsBlocksAndSettingsOutliveARestartAndOlderStateStillLoads) {
    auto annC = signedIn(ann);
    runTask(annC->addContact(QStringLiteral("cid")));
    runTask(annC->addContact(QStringLiteral("bob")));
    runTask(annC->blockUser(QStringLiteral("bob")));
    ZunoConnection::AccountSettingsChange days;
    days.autoSessionDays = 90;
    days.autoDeletePrivateAfter = 86400;
    runTask(annC->setAccountSettings(days));
    runTask(annC->updateProfileEx(QStringLiteral("Ann"), std::nullopt, std::nullopt, std::nullopt, 1u | 8u));
    // Ann may still open a chat with someone she blocked. It takes her default of 86400 seconds,
    // which is checked again after the restart.
    const qint64 chat = runTask(annC->openPrivateChat(QStringLiteral("bob"))).chat().id();

    LoopbackService after;
    after.restoreLastingState(service.lastingState());
    // The restored service writes the same state again, so loading lost nothing that was saved.
    EXPECT_EQ(after.lastingState(), service.lastingState());
    auto annAgain = signedIn(after, ann);
    EXPECT_EQ(ids(runTask(annAgain->listContacts())), (std::vector<qint64>{cid, bob}));
    EXPECT_EQ(ids(runTask(annAgain->getBlocked())), (std::vector<qint64>{bob}));
    EXPECT_EQ(runTask(annAgain->getAccountSettings()).settings().auto_session_days(), 90u);
    EXPECT_EQ(runTask(annAgain->getAccountSettings()).settings().auto_delete_private_after(), 86400u);
    // Returns the chat made before the restart, so this is the period stored with the chat.
    EXPECT_EQ(runTask(annAgain->openPrivateChat(QStringLiteral("bob"))).chat().auto_delete_after(), 86400u);
    EXPECT_EQ(after.account(ann)->privacy(), 1u | 8u);
    EXPECT_EQ(refusalCode(signedIn(after, bob)->sendMessage(chat, "b-1", "hi", std::nullopt, {}, v1::MESSAGE_KIND_TEXT)),
              v1::ERROR_CODE_FORBIDDEN);

    // A file written before these were kept has no "social": nobody has any.
    QJsonObject older = QJsonDocument::fromJson(service.lastingState()).object();
    // Removing the key from a current state gives a state that lacks just this part; it must load,
    // with empty lists.
    older.remove(QStringLiteral("social"));
    LoopbackService old;
    old.restoreLastingState(QJsonDocument(older).toJson());
    EXPECT_TRUE(runTask(signedIn(old, ann)->listContacts()).isEmpty());

    // An entry naming an unknown account is refused whole.
    QJsonObject broken = QJsonDocument::fromJson(service.lastingState()).object();
    // The entry belongs to Ann, who exists, but her contact 424242 is an id that no account here
    // has. Loading throws instead of skipping the contact.
    broken.insert(QStringLiteral("social"), QJsonObject{{QString::number(ann),
                                                         QJsonObject{{QStringLiteral("contacts"), QJsonArray{424242}}}}});
    LoopbackService refusing;
    EXPECT_THROW(refusing.restoreLastingState(QJsonDocument(broken).toJson()), testsupport::StateFileError);
}

TEST_F(LoopbackContactsTest, ASignedInDeviceSeesAndConfirmsAQrCode) {
    // Set up on the service before the HTTP request is sent, because it is asked below for the
    // token that the request produces.
    testsupport::LoopbackQr qr(service);
    auto annC = signedIn(ann);
    EXPECT_EQ(refusalCode(annC->qrLoginPreview(QStringLiteral("unknown"))), v1::ERROR_CODE_NOT_FOUND);
    // The device that shows the code asks for it over HTTP.
    QUrl url = service.wsUrl();
    // The codes are served on the same host and port as the socket, so changing the scheme and the
    // path is enough.
    url.setScheme(QStringLiteral("http"));
    url.setPath(QStringLiteral("/qr/login"));
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject device{{QStringLiteral("device_type"), QStringLiteral("linux")},
                             {QStringLiteral("device_model"), QStringLiteral("ThinkPad")}};
    // Declared after the manager, so the reply is deleted first. The manager is the reply's parent
    // in Qt and would delete it itself if it were still there.
    std::unique_ptr<QNetworkReply> asked(network.post(request, QJsonDocument(device).toJson()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return asked->isFinished(); }));
    // Checked before the token is read, because reading an empty optional is undefined.
    ASSERT_TRUE(qr.latestToken());
    const QString token = *qr.latestToken();
    const v1::QrLoginPreview preview = runTask(annC->qrLoginPreview(token));
    EXPECT_EQ(preview.device_model(), "ThinkPad");
    EXPECT_EQ(preview.requested_at().seconds(), clock->now().toSecsSinceEpoch());

    // Confirming signs in the device that showed the code, under Ann's account, so her sessions
    // grow by one. The count is taken just before, because Ann already has a session of her own.
    const int sessions = int(service.activeSessions(ann).size());
    runTask(annC->qrLoginConfirm(token));
    EXPECT_EQ(qr.state(token), testsupport::LoopbackQr::State::confirmed);
    EXPECT_EQ(int(service.activeSessions(ann).size()), sessions + 1);
    EXPECT_EQ(refusalCode(annC->qrLoginConfirm(token)), v1::ERROR_CODE_NOT_FOUND) << "a code confirms once";
}

TEST(LoopbackDemoContacts, ANewDemoAliceHasHerFriendsAsContactsAndKeepsHerChoiceAfterwards) {
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    // The demo data must be in place before the login, since the account alice comes from it.
    service.seedDemo();
    auto alice = std::make_unique<ZunoConnection>(service.wsUrl());
    runTask(alice->connect());
    v1::DeviceInfo device;
    device.set_device_type("linux");
    runTask(alice->login(device, std::nullopt, QStringLiteral("alice"), QStringLiteral("alice-demo-pass")));
    const auto contacts = runTask(alice->listContacts());
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0].username(), "bob");
    EXPECT_EQ(contacts[1].username(), "carol");
    // Bob is removed so that seeding again has something it could wrongly bring back. One contact
    // afterwards means that her own choice is kept.
    runTask(alice->removeContact(contacts[0].id()));
    service.seedDemo();
    EXPECT_EQ(runTask(alice->listContacts()).size(), 1) << "seeding again adds nothing";
}

} // namespace
