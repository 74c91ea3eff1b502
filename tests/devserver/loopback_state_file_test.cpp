// What outlives the development server's process: the state file, its round trip,
// its refusals and when it is written.
#include "devserver/loopback_service.h"
#include "devserver/loopback_state_file.h"
#include "devserver/loopback_state_json.h"
#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::LoopbackService;
using testsupport::LoopbackStateFile;
using testsupport::runTask;
using testsupport::StateFileError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

const QString kPassword = QStringLiteral("dave-secret-password");

// The device type given here is stored with the session; the sign-in test reads it back as "linux"
// after a restart.
v1::DeviceInfo device() {
    v1::DeviceInfo info;
    info.set_device_type("linux");
    return info;
}

// Runs the task and turns a ZunoApiError into its code. A call that succeeds gives
// ERROR_CODE_UNSPECIFIED, so a test that expects a refusal fails when the call is accepted. Other
// exceptions pass through to the test.
template <typename T>
v1::ErrorCode refusalCode(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::ZunoApiError& e) {
        return e.code();
    }
    return v1::ERROR_CODE_UNSPECIFIED;
}

// A file that cannot be opened reads as empty, the same as a file with nothing in it; tests that
// care about the difference ask QFile::exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state document a file holds, without the journal generation it names (which the
// service's own document has no part in).
QByteArray documentIn(const QString& path) {
    QJsonObject root = QJsonDocument::fromJson(readAll(path)).object();
    // A missing file or one that is not a JSON object ends here as an empty result, which then
    // fails the comparison with the service's document.
    if (root.isEmpty())
        return {};
    EXPECT_TRUE(root.contains(u"journalGeneration")) << path.toStdString();
    root.remove(u"journalGeneration");
    // Written in the indented form so that the bytes can be compared directly with lastingState().
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// `node` with the value at `path` (object keys, list indices) replaced.
QJsonValue replaced(const QJsonValue& node, QStringList path, const QJsonValue& value) {
    // The end of the path: the new value takes the place of whatever stood here, whatever its
    // type.
    if (path.isEmpty())
        return value;
    // `path` is a copy, so taking its first key shortens it for the levels below and leaves the
    // caller's list alone. With {"chats", "0", "chat", "lastSeq"} the calls go through the root
    // object, the chats array, the first entry and its chat, and the fifth call returns the value.
    const QString key = path.takeFirst();
    if (node.isArray()) {
        QJsonArray list = node.toArray();
        // Qt's JSON containers are values, so a change deep down reaches the root only because
        // each level stores the rebuilt child and returns itself. The index must exist in the
        // list: this replaces entries and does not append.
        list[key.toInt()] = replaced(list[key.toInt()], path, value);
        return list;
    }
    QJsonObject object = node.toObject();
    // A key that is not there yet is added, which is how the row with the field "colour" puts an
    // unknown field into a message.
    object[key] = replaced(object.value(key), path, value);
    return object;
}

class StateFileTest : public ::testing::Test {
protected:
    // The directory is new for each test, so no state file exists until the test or the service
    // writes one.
    QString path() const { return dir.filePath(QStringLiteral("state.json")); }

    // Connected but not signed in. The address is asked of the service passed in, since several
    // tests run an old and a restarted service side by side.
    std::unique_ptr<ZunoConnection> open(LoopbackService& at) {
        auto c = std::make_unique<ZunoConnection>(at.wsUrl());
        runTask(c->connect());
        return c;
    }
    std::unique_ptr<ZunoConnection> loggedIn(LoopbackService& at, const QString& nickname, const QString& password) {
        auto c = open(at);
        runTask(c->login(device(), std::nullopt, nickname, password));
        return c;
    }

    // The preferences, the clock and the directory belong to the fixture, so they outlive the
    // services and state files that a test body creates.
    testsupport::ScopedPreferences prefs;
    testsupport::ScopedManualClock clock;
    QTemporaryDir dir;
};

TEST_F(StateFileTest, ARestartedServiceHasTheSameWorldAndGoesOnFromIt) {
    LoopbackService before;
    before.seedDemo();
    auto dave = open(before);
    // An account made over the protocol, beside the seeded ones, so the restart is tested with a
    // password hash and an update log that seeding alone would not give.
    const qint64 daveId = runTask(dave->register_(device(), "Dave", "dave@example.com", kPassword, "dave")).account().id();
    const auto withAlice = runTask(dave->openPrivateChat(QStringLiteral("alice")));
    const qint64 chatId = withAlice.chat().id();
    const auto sent = runTask(dave->sendMessage(chatId, "m-1", "привет", std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    auto alice = loggedIn(before, QStringLiteral("alice"), QStringLiteral("alice-demo-pass"));
    // Leaves a read position of 1 for alice, which is looked up after the restart under the id of
    // the chat's peer.
    runTask(alice->updateReadState(chatId, 1, 1));
    ZunoConnection::DiagEvent report;
    report.event = QStringLiteral("call.qos.audio");
    report.deviceModel = QStringLiteral("linux");
    report.count = 1;
    runTask(dave->diagEvent(report));
    LoopbackStateFile written(before, path());
    // False means that there was no file to take; a file that is there but cannot be used throws
    // StateFileError instead. Saving works after the first outcome and is refused after the
    // second.
    ASSERT_FALSE(written.load()); // no file yet
    ASSERT_TRUE(written.saveNow());

    LoopbackService after;
    LoopbackStateFile read(after, path());
    ASSERT_TRUE(read.load());
    // Both services render their whole lasting state as one document, so this single comparison
    // covers accounts, chats, messages, sessions and logs alike.
    EXPECT_EQ(after.lastingState(), before.lastingState());
    EXPECT_EQ(after.serverEpoch(), before.serverEpoch());
    // The diagnostic report is looked for in the file itself, to show that it is stored and not
    // merely equal on both sides by being absent from both.
    const QJsonArray reports = QJsonDocument::fromJson(readAll(path())).object().value(u"diagEvents").toArray();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0][u"event"].toString(), report.event);
    EXPECT_EQ(reports[0][u"deviceModel"].toString(), report.deviceModel);

    // The stored hash still checks the password; the cursor and the idempotent send carry on.
    auto daveAgain = loggedIn(after, QStringLiteral("dave"), kPassword);
    // Syncing from 0 asks for the whole log, so its length and the bytes of each update can be
    // held against the log of the old service.
    const auto batch = runTask(daveAgain->sync(0));
    ASSERT_EQ(batch.updates_size(), int(before.updates(daveId).size()));
    for (int i = 0; i < batch.updates_size(); ++i)
        EXPECT_EQ(batch.updates(i).SerializeAsString(), before.updates(daveId)[size_t(i)].SerializeAsString()) << i;
    // The same client message id "m-1" as before the restart. The service must recognise it from
    // the loaded state and answer with the old seq; had that knowledge been lost, the chat would
    // hold two messages with this id.
    const auto resent = runTask(daveAgain->sendMessage(chatId, "m-1", "привет", std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    EXPECT_EQ(resent.seq(), sent.seq());
    EXPECT_EQ(after.countByClientMsgId(chatId, QStringLiteral("m-1")), 1);
    EXPECT_EQ(after.readState(chatId, withAlice.peer().id())->read_seq(), 1);

    // New ids go on after the stored ones.
    EXPECT_GT(after.addAccount({QStringLiteral("erin"), QStringLiteral("erin@example.com"), kPassword, "Erin"}), daveId);
    // Ids that started over after a load could collide with stored ones, so a new chat must get an
    // id above the loaded one.
    EXPECT_GT(after.addChat(v1::CHAT_TYPE_FAVORITES, {daveId}), chatId);
}

TEST_F(StateFileTest, TheFileHoldsSaltedHashesNotPasswordsAndOnlyItsOwnerReadsIt) {
    LoopbackService service;
    service.seedDemo();
    // The twin shares alice's password on purpose: hashes without a salt would come out equal for
    // the two accounts.
    service.addAccount({QStringLiteral("twin"), QStringLiteral("twin@example.com"), QStringLiteral("alice-demo-pass"), "Twin"});
    LoopbackStateFile file(service, path());
    file.load();
    ASSERT_TRUE(file.saveNow());
    const QByteArray bytes = readAll(path());
    // Searches the raw bytes rather than a field, so a password stored anywhere in the document
    // would be found.
    EXPECT_FALSE(bytes.contains("alice-demo-pass"));
    EXPECT_FALSE(bytes.contains("bob-demo-pass"));
    const QJsonArray accounts = QJsonDocument::fromJson(bytes).object().value("accounts").toArray();
    QJsonValue twin;
    for (const auto& account : accounts)
        if (account[QStringLiteral("account")][QStringLiteral("username")] == QStringLiteral("twin"))
            twin = account;
    ASSERT_TRUE(twin.isObject());
    // Same password, another salt: nothing in the file tells that two accounts share it.
    EXPECT_NE(accounts[0]["passwordSalt"], twin["passwordSalt"]);
    EXPECT_NE(accounts[0]["passwordHash"], twin["passwordHash"]);
    // Only the bits of group and others are masked out and compared with none; the owner's own
    // bits are not checked.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(path()) & others, QFileDevice::Permissions());
}

TEST_F(StateFileTest, SignInsOutliveTheProcessAsHashesOfTheirTokens) {
    v1::AuthResult kept, revoked;
    {
        // The block ends the life of the first service and its connections, so the second one can
        // know the sign-ins only from the file.
        LoopbackService before;
        auto dave = open(before);
        kept = runTask(dave->register_(device(), "Dave", "dave@example.com", kPassword, "dave"));
        auto laptop = open(before);
        revoked = runTask(laptop->login(device(), std::nullopt, QStringLiteral("dave"), kPassword));
        // The revocation comes before the save, so the file has to carry one live and one revoked
        // session.
        runTask(dave->revokeSession(QString::fromStdString(revoked.session_id())));
        LoopbackStateFile file(before, path());
        file.load();
        ASSERT_TRUE(file.saveNow());
    }
    const QByteArray bytes = readAll(path());
    // Three tokens for each of two sign-ins, six in all, are searched for in the raw bytes; the
    // revoked session must not leave its tokens behind either.
    for (const auto* result : {&kept, &revoked})
        for (const std::string& token : {result->access_token(), result->refresh_token(), result->resume_token()})
            EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(token))) << "a token in the file";

    clock->advance(60'000); // the access token has not expired; only the process that signed it is gone
    LoopbackService after;
    LoopbackStateFile file(after, path());
    ASSERT_TRUE(file.load());
    const qint64 daveId = kept.account().id();
    // The revoked session is missing here, so the list holds exactly the one that was kept.
    EXPECT_EQ(after.activeSessions(daveId), QStringList{QString::fromStdString(kept.session_id())});

    // The resume token takes a connection straight back to its sign-in.
    ZunoConnection resumed(after.wsUrl());
    // No login follows: the session listing below already works on this connection because the
    // resume token was accepted.
    ASSERT_TRUE(runTask(resumed.connect(QString::fromStdString(kept.resume_token()))).resume_granted());
    const auto listed = runTask(resumed.listSessions(QString::fromStdString(kept.session_id())));
    ASSERT_EQ(listed.sessions_size(), 1);
    EXPECT_TRUE(listed.sessions(0).current());
    EXPECT_EQ(listed.sessions(0).device_type(), "linux");

    // An access token of the old process is refused; the refresh token renews the same session.
    auto fresh = open(after);
    EXPECT_EQ(refusalCode(fresh->tokenAuth(QString::fromStdString(kept.access_token()))), v1::ERROR_CODE_UNAUTHORIZED);
    const auto refreshed = runTask(fresh->tokenRefresh(QString::fromStdString(kept.refresh_token())));
    // Renewal keeps the session id, so the client stays the same device in the list and does not
    // add a second session.
    EXPECT_EQ(refreshed.session_id(), kept.session_id());
    EXPECT_EQ(runTask(fresh->tokenAuth(QString::fromStdString(refreshed.access_token()))).account().id(), daveId);

    // What was revoked stays revoked.
    ZunoConnection gone(after.wsUrl());
    // The connection itself is made even though the resume is not granted, which is why the same
    // object can go on to try the refresh token.
    EXPECT_FALSE(runTask(gone.connect(QString::fromStdString(revoked.resume_token()))).resume_granted());
    EXPECT_EQ(refusalCode(gone.tokenRefresh(QString::fromStdString(revoked.refresh_token()))),
              v1::ERROR_CODE_UNAUTHORIZED);
    EXPECT_EQ(after.signedInConnections(daveId), 2); // the resumed and the refreshed connection only
}

TEST_F(StateFileTest, AFileOfTheFirstVersionLoadsWithNobodySignedIn) {
    QJsonObject root;
    {
        LoopbackService before;
        before.seedDemo();
        // Signs somebody in first, so the document has a session to lose when it is turned into a
        // file of version 1.
        before.signIn(1001);
        root = QJsonDocument::fromJson(before.lastingState()).object();
    }
    // The older form is made from the current document by changing the version and dropping the
    // sessions. It names no journal generation either, and the load must manage without one.
    root["version"] = 1;
    root.remove("sessions");
    writeAll(path(), QJsonDocument(root).toJson());

    LoopbackService after;
    LoopbackStateFile file(after, path());
    ASSERT_TRUE(file.load());
    EXPECT_TRUE(after.activeSessions(1001).isEmpty());
    // The connection is dropped at once, but the session it opened stays in the service and is the
    // single one expected in the file below.
    loggedIn(after, QStringLiteral("alice"), QStringLiteral("alice-demo-pass"));
    ASSERT_TRUE(file.saveNow());
    const QJsonObject written = QJsonDocument::fromJson(readAll(path())).object();
    // A loaded file of version 1 is written back as version 3; the old number is not carried
    // along.
    EXPECT_EQ(written["version"], 3);
    EXPECT_EQ(written["sessions"].toArray().size(), 1);
}

TEST_F(StateFileTest, AFileThatCannotBeTakenWholeIsRefusedAndLeftAsItIs) {
    QByteArray good;
    {
        LoopbackService seeded;
        // Two sessions and two emoji sets are needed because several rows make the second entry
        // clash with the first.
        seeded.seedDemo();
        seeded.signIn(1001);
        seeded.signIn(1002);
        seeded.addEmojiSet(1001, QStringLiteral("Cats"), {{QStringLiteral("file-1"), QStringLiteral("cat")}}, true);
        seeded.addEmojiSet(1001, QStringLiteral("Dogs"));
        good = seeded.lastingState();
    }
    const QJsonObject root = QJsonDocument::fromJson(good).object();
    // Copied from the document itself, so that the duplicate rows repeat a value that is really in
    // use and not merely a malformed one.
    const QJsonValue firstSessionId = root["sessions"][0]["sessionId"];
    const QJsonValue firstToken = root["emojiSets"][0]["installToken"];
    // One way to spoil the file. `told` is a fragment that the error must contain, in many rows
    // the path of the offending entry, so a refusal for some other reason does not pass.
    struct Row {
        const char* what;
        QStringList path; // empty: `raw` is the file
        QJsonValue value;
        const char* told;
        QByteArray raw = {};
    };
    // Each row with a path changes one value of a document that is otherwise good, so that value
    // is the reason for the refusal. Quoted numbers such as "9" are in protobuf's JSON form, which
    // writes 64-bit integers as strings; the account ids of sessions are plain numbers. A value of
    // the wrong form could be refused for its form and not for what the row is about.
    const Row rows[] = {
        {"an empty file", {}, {}, "not JSON", ""},
        {"cut short", {}, {}, "not JSON", good.left(good.size() / 2)},
        {"another program's JSON", {"format"}, "other", "not a state file"},
        {"a later version", {"version"}, 4, "version 4"},
        {"no epoch", {"serverEpoch"}, "", "serverEpoch"},
        {"a message out of its place", {"chats", "0", "messages", "1", "seq"}, "9", "chats[0].messages[1]"},
        {"last seq beyond the messages", {"chats", "0", "chat", "lastSeq"}, "99", "lastSeq"},
        {"a member nobody knows", {"chats", "0", "members", "0", "accountId"}, "4242", "chats[0].members[0]"},
        {"one user name twice", {"accounts", "1", "account", "username"}, "alice", "accounts[1]"},
        {"a password where its hash belongs", {"accounts", "0", "passwordHash"}, "alice-demo-pass", "passwordHash"},
        {"a hash of another scheme", {"accounts", "0", "passwordScheme"}, "sha1", "scheme"},
        {"a gap in an update log", {"updateLogs", "1001", "2", "updateId"}, "7", "updateLogs.1001[2]"},
        {"a field the contracts lack", {"chats", "0", "messages", "0", "colour"}, "red", "not a Message"},
        {"a message that is no object", {"chats", "0", "messages", "0"}, 5, "not an object"},
        {"a session of nobody known", {"sessions", "0", "accountId"}, 4242, "sessions[0]"},
        {"one session id twice", {"sessions", "1", "sessionId"}, firstSessionId, "sessions[1]"},
        {"a short token where its hash belongs", {"sessions", "0", "refreshHash"}, "c2hvcnQ=", "refreshHash"},
        {"a token hash of another scheme", {"sessions", "1", "tokenHashScheme"}, "plain", "scheme"},
        {"no time for an expiry", {"sessions", "0", "resumeExpiresAt"}, "tomorrow", "resumeExpiresAt"},
        {"revoked, or not, unsaid", {"sessions", "0", "revoked"}, "no", "revoked"},
        {"an emoji set of nobody known", {"emojiSets", "0", "ownerId"}, "4242", "emojiSets[0]"},
        {"an emoji set in the default set's place", {"emojiSets", "1", "id"}, "1", "emojiSets[1]"},
        {"an emoji of another set", {"emojiSets", "0", "items", "0", "setId"}, "77", "emojiSets[0].items[0]"},
        {"one install token twice", {"emojiSets", "1", "installToken"}, firstToken, "emojiSets[1]"},
        {"installations of nobody known", {"emojiInstalls"}, QJsonObject{{"4242", QJsonArray{2}}}, "emojiInstalls.4242"},
        {"an installed set nobody stored", {"emojiInstalls"}, QJsonObject{{"1002", QJsonArray{99}}}, "emojiInstalls.1002"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // An empty path selects `raw`, which is also how the empty file gets in: its path and its
        // raw bytes are both empty.
        const QByteArray bytes = row.path.isEmpty()
                                     ? row.raw
                                     : QJsonDocument(replaced(root, row.path, row.value).toObject()).toJson();
        writeAll(path(), bytes);
        LoopbackService service;
        // Gives the service a state of its own, so that a load which cleared or half filled it
        // before throwing would show in the comparison below.
        service.addAccount({QStringLiteral("kept"), QStringLiteral("kept@example.com"), kPassword, "Kept"});
        const QByteArray stateBefore = service.lastingState();
        LoopbackStateFile file(service, path());
        try {
            file.load();
            ADD_FAILURE() << "taken";
        } catch (const StateFileError& e) {
            const QString told = QString::fromUtf8(e.what());
            // The message begins with the file's path, so whoever starts the server learns which
            // file was refused.
            EXPECT_TRUE(told.startsWith(path())) << e.what();
            EXPECT_TRUE(told.contains(QLatin1String(row.told))) << e.what();
            EXPECT_FALSE(told.contains(u"Привет")) << "a message's text in the error: " << e.what();
        }
        // A load takes the whole file or nothing: late faults, such as those in the emoji
        // installations, must leave the service as untouched as early ones.
        EXPECT_EQ(service.lastingState(), stateBefore);
        // Nothing writes over the file it could not read.
        service.postMessage(service.addChat(v1::CHAT_TYPE_FAVORITES, {1001}), 1001, QStringLiteral("x"));
        // After a refused load even a direct save returns false, although the service has changed
        // since.
        EXPECT_FALSE(file.saveNow());
        // Twice the delay, so that a timed write set off by the change above would have come due
        // as well.
        clock->advance(LoopbackStateFile::kSaveDelayMs * 2);
        EXPECT_EQ(readAll(path()), bytes);
    }
}

TEST_F(StateFileTest, ChangesAreWrittenAMomentLaterAndOnlyWhenThereIsAChange) {
    LoopbackService service;
    const qint64 ann = service.addAccount({QStringLiteral("ann"), QStringLiteral("ann@example.com"), kPassword, "Ann"});
    LoopbackStateFile file(service, path());
    // Loading comes first even without a file; the changes that follow are the ones expected to
    // start a timed write.
    ASSERT_FALSE(file.load());
    QSignalSpy written(&file, &LoopbackStateFile::written);

    const qint64 chat = service.addChat(v1::CHAT_TYPE_FAVORITES, {ann});
    service.postMessage(chat, ann, QStringLiteral("first"));
    // One millisecond short of the delay: the write is pending but must not have happened.
    clock->advance(LoopbackStateFile::kSaveDelayMs - 1);
    EXPECT_TRUE(file.savePending());
    testsupport::processQueuedEvents();
    EXPECT_FALSE(QFile::exists(path()));
    // A change during the wait does not start it over. The delay still ends one millisecond later,
    // counted from the first change, and the write carries both messages.
    service.postMessage(chat, ann, QStringLiteral("second")); // within the same wait
    clock->advance(1);
    // The manual clock covers only the delay before a write. The write itself takes real time, so
    // the signal is waited for with a real limit of 30 seconds.
    ASSERT_TRUE(written.wait(30'000));
    EXPECT_EQ(written.takeFirst().at(0), true);
    EXPECT_EQ(documentIn(path()), service.lastingState());

    // A request that changes nothing lasting (a heartbeat) does not write the file again.
    ASSERT_TRUE(QFile::remove(path()));
    auto c = std::make_unique<ZunoConnection>(service.wsUrl());
    runTask(c->connect());
    runTask(c->heartbeat());
    // A request alone starts the wait, before it is known whether anything lasting has changed.
    // That is found out when the wait ends.
    EXPECT_TRUE(file.savePending());
    clock->advance(LoopbackStateFile::kSaveDelayMs);
    // The signal comes even when there was nothing to write, so it tells that the save is over and
    // not that a file was made.
    ASSERT_TRUE(written.wait(30'000));
    EXPECT_FALSE(QFile::exists(path()));

    // A change made over the protocol is.
    written.clear();
    runTask(c->login(device(), std::nullopt, QStringLiteral("ann"), kPassword));
    runTask(c->sendMessage(chat, "c-1", "third", std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
    clock->advance(LoopbackStateFile::kSaveDelayMs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !file.savePending(); }));
    EXPECT_EQ(documentIn(path()), service.lastingState());
    EXPECT_EQ(service.messages(chat).size(), 3);
}

TEST_F(StateFileTest, AWriteHoldsTheStateAsItWasWhenTheWaitEndedAndChangesMeanwhileFollowInOneMore) {
    LoopbackService service;
    service.seedDemo();
    LoopbackStateFile file(service, path());
    ASSERT_FALSE(file.load());
    QList<QByteArray> files; // as each write left it
    // Reads the file at each signal, before a later write can replace it, so the list keeps one
    // document per write.
    QObject::connect(&file, &LoopbackStateFile::written, [&](bool ok) {
        EXPECT_TRUE(ok);
        files.push_back(documentIn(path()));
    });
    const qint64 chat = service.addChat(v1::CHAT_TYPE_FAVORITES, {1001});

    service.postMessage(chat, 1001, QStringLiteral("before"));
    clock->advance(LoopbackStateFile::kSaveDelayMs); // the copy is taken here, the write runs elsewhere
    // Nothing changes between the end of the wait and this line, so this is the same state that
    // the write took as its copy.
    const QByteArray copied = service.lastingState();
    // The service goes on while that write runs; what changes meanwhile waits for one more write.
    for (int i = 0; i < 20; ++i) {
        service.postMessage(chat, 1001, QStringLiteral("meanwhile %1").arg(i));
        // Each pass ends another full wait, twenty in all, yet they must not lead to twenty
        // writes: the changes gather behind the one under way.
        clock->advance(LoopbackStateFile::kSaveDelayMs);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !file.savePending(); }));
    // Exactly two: the first holds the copy without any "meanwhile" message, the second holds all
    // twenty of them.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], copied);
    EXPECT_EQ(files[1], service.lastingState());

    // At exit a write under way is waited for, and what came after its copy is written too.
    service.postMessage(chat, 1001, QStringLiteral("last"));
    clock->advance(LoopbackStateFile::kSaveDelayMs);
    service.postMessage(chat, 1001, QStringLiteral("after the copy"));
    // The wait for "after the copy" has not ended here, so a save that merely let the running
    // write finish would leave that message out.
    ASSERT_TRUE(file.saveNow());
    EXPECT_EQ(documentIn(path()), service.lastingState());
}

TEST_F(StateFileTest, AFailedWriteIsToldAndTriedAgainWithTheNextChange) {
    // The folder "later" does not exist yet, which makes the write fail without touching
    // permissions.
    const QString nested = dir.filePath(QStringLiteral("later/state.json"));
    LoopbackService service;
    LoopbackStateFile file(service, nested);
    // A missing folder counts as a missing file: the load returns false and does not throw, so
    // saving stays allowed.
    ASSERT_FALSE(file.load());
    QSignalSpy written(&file, &LoopbackStateFile::written);
    testsupport::LogCapture logs;
    service.addAccount({QStringLiteral("ann"), QStringLiteral("ann@example.com"), kPassword, "Ann"});
    clock->advance(LoopbackStateFile::kSaveDelayMs);
    ASSERT_TRUE(written.wait(30'000));
    // The failure is told through the same signal, with false as its argument, and in the log with
    // the path.
    EXPECT_EQ(written.takeFirst().at(0), false);
    EXPECT_FALSE(QFile::exists(nested));
    EXPECT_TRUE(logs.all().contains(QStringLiteral("zuno.devserver.state: cannot write ") + nested)) << logs.all().toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("later")));
    // The retry needs this change to start a new wait. The file then holds ann as well as bea, so
    // nothing from the failed write is lost.
    service.addAccount({QStringLiteral("bea"), QStringLiteral("bea@example.com"), kPassword, "Bea"});
    clock->advance(LoopbackStateFile::kSaveDelayMs);
    ASSERT_TRUE(written.wait(30'000));
    EXPECT_EQ(written.takeFirst().at(0), true);
    EXPECT_EQ(documentIn(nested), service.lastingState());
}

// The newest journal beside the state file.
QString newestJournal(const QString& statePath) {
    const QFileInfo state(statePath);
    QString newest;
    qint64 generation = 0;
    // The generation is the part of the name after its last dash.
    for (const QString& name : QDir(state.path()).entryList({state.fileName() + QStringLiteral(".journal-*")})) {
        // Compared as numbers, since as text "10" would sort before "9". A suffix that is no
        // number gives 0 and is passed over, and with no journal at all the result is an empty
        // path.
        const qint64 number = name.section(u'-', -1).toLongLong();
        if (number > generation)
            generation = number, newest = state.dir().filePath(name);
    }
    return newest;
}

// Changes made over the protocol and by script, none of them in a full write yet: a
// service that loads the same path (as a server killed outright and started again
// would) has them all, with or without a file written before.
TEST_F(StateFileTest, EveryChangeIsJournaledBeforeItsAnswerAndALoadReplaysIt) {
    for (const bool writtenBefore : {false, true}) {
        SCOPED_TRACE(writtenBefore ? "after a write" : "before the first write");
        // Each pass has its own directory, so the pass without an earlier write does not find the
        // file of the other one.
        QTemporaryDir here;
        const QString state = here.filePath(QStringLiteral("state.json"));
        LoopbackService service;
        service.seedDemo();
        LoopbackStateFile file(service, state);
        ASSERT_FALSE(file.load());
        if (writtenBefore)
            ASSERT_TRUE(file.saveNow());

        // The clock is not advanced from here on, so no full write can come due and a second
        // service can learn of these changes only from the journal.
        auto dave = open(service);
        runTask(dave->register_(device(), "Dave", "dave@example.com", kPassword, "dave"));
        const qint64 chatId = runTask(dave->openPrivateChat(QStringLiteral("alice"))).chat().id();
        for (int i = 1; i <= 70; ++i) // past one block of shared messages
            runTask(dave->sendMessage(chatId, QStringLiteral("m-%1").arg(i), "привет", std::nullopt, {}, v1::MESSAGE_KIND_TEXT));
        // Edits, reactions, read positions and deletions change what is already stored, so a
        // replay that only appended messages would end in a different state.
        runTask(dave->editMessage(chatId, 3, QStringLiteral("исправлено"), {}, std::nullopt, false));
        runTask(dave->setReaction(chatId, 2, QStringLiteral("👍")));
        auto alice = loggedIn(service, QStringLiteral("alice"), QStringLiteral("alice-demo-pass"));
        runTask(alice->updateReadState(chatId, 70, 69));
        // From here the changes are made directly on the service, without a request, and must be
        // journaled just the same.
        const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {1001, 1002}, QStringLiteral("на время"));
        service.postMessage(group, 1001, QStringLiteral("уйдёт"));
        service.addChat(v1::CHAT_TYPE_FAVORITES, {1002});
        runTask(dave->deleteMessage(chatId, 1));
        EXPECT_TRUE(file.savePending()) << "the full write is still to come";

        // Loaded while the first service is still running and has not saved, which is the state a
        // killed process leaves on disk.
        LoopbackService restarted;
        LoopbackStateFile again(restarted, state);
        // The result tells whether a state file was there, not whether anything was recovered.
        // Before the first write it is false although the journal is replayed in full, as the next
        // comparison shows.
        EXPECT_EQ(again.load(), writtenBefore);
        EXPECT_EQ(restarted.lastingState(), service.lastingState());
        // And goes on from there: its own changes are journaled after the replayed ones.
        restarted.postMessage(chatId, 1001, QStringLiteral("после перезапуска"));
        LoopbackService third;
        LoopbackStateFile once(third, state);
        // The result is not checked; the comparison with the restarted service decides, and it
        // includes the message posted after the first replay.
        once.load();
        EXPECT_EQ(third.lastingState(), restarted.lastingState());
    }
}

// A write whose copy was taken but that never reached the disk: the older file, its
// journal and the journal begun with the copy together hold every change.
TEST_F(StateFileTest, AWriteThatNeverLandedLeavesTheOlderFileAndBothJournals) {
    LoopbackService service;
    service.seedDemo();
    LoopbackStateFile file(service, path());
    ASSERT_FALSE(file.load());
    ASSERT_TRUE(file.saveNow());
    // Kept so that the file can be put back later exactly as it was, still naming the journal that
    // belongs to it.
    const QByteArray older = readAll(path());
    QSignalSpy written(&file, &LoopbackStateFile::written);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_FAVORITES, {1001});
    // Goes into the journal of the older file, since no new copy has been taken yet.
    service.postMessage(chat, 1001, QStringLiteral("before the copy"));
    // The file cannot be replaced: a folder stands in its way.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("state.json")));
    // The end of the wait takes the copy and begins a new journal, and only then does the write
    // fail on the folder.
    clock->advance(LoopbackStateFile::kSaveDelayMs);
    ASSERT_TRUE(written.wait(30'000));
    EXPECT_EQ(written.takeFirst().at(0), false);
    // Recorded in the journal begun with the copy. A load that read only the journal named by the
    // older file would miss this message.
    service.postMessage(chat, 1001, QStringLiteral("after the copy"));

    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("state.json")));
    // Undoes the obstacle: on disk there is now the older file with both journals, as if the
    // process had died before the new file landed.
    writeAll(path(), older);
    LoopbackService restarted;
    LoopbackStateFile again(restarted, path());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(restarted.lastingState(), service.lastingState());
}

// A record cut short by the crash, or one that no longer checks, is dropped with what
// follows; the records before it are kept, and the journal goes on after them.
TEST_F(StateFileTest, ATornOrDamagedLastRecordIsDroppedAndTheRestKept) {
    // The two ways a last record goes bad. Chopping 7 bytes leaves it shorter than it should be;
    // the other row keeps the length and changes one byte near the end, choosing 'y' where an 'x'
    // already stands so that the byte really differs.
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
        const char* told;
    } rows[] = {
        {"torn", [](QByteArray& bytes) { bytes.chop(7); }, "is torn"},
        {"damaged", [](QByteArray& bytes) { bytes[bytes.size() - 20] = bytes[bytes.size() - 20] == 'x' ? 'y' : 'x'; },
         "is unreadable"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir here;
        const QString state = here.filePath(QStringLiteral("state.json"));
        LoopbackService service;
        const qint64 ann = service.addAccount({QStringLiteral("ann"), QStringLiteral("ann@example.com"), kPassword, "Ann"});
        LoopbackStateFile file(service, state);
        ASSERT_FALSE(file.load());
        // Puts the account into the state file, so the journal read below holds only what comes
        // after it.
        ASSERT_TRUE(file.saveNow());
        const qint64 chat = service.addChat(v1::CHAT_TYPE_FAVORITES, {ann});
        service.postMessage(chat, ann, QStringLiteral("останется"));
        // Taken between the two posts: this is the state expected once the record of the second
        // post has been dropped.
        const QByteArray kept = service.lastingState();
        service.postMessage(chat, ann, QStringLiteral("пропадёт"));

        const QString journal = newestJournal(state);
        ASSERT_FALSE(journal.isEmpty());
        QByteArray bytes = readAll(journal);
        // Changes only the bytes in memory; they are then written over the journal while the state
        // file stays intact.
        row.damage(bytes);
        writeAll(journal, bytes);

        testsupport::LogCapture logs;
        LoopbackService restarted;
        LoopbackStateFile again(restarted, state);
        // The damage does not make the load throw, unlike a fault in the state file itself: the
        // rest is taken and the loss goes to the log.
        ASSERT_TRUE(again.load());
        EXPECT_EQ(restarted.lastingState(), kept);
        EXPECT_TRUE(logs.all().contains(QStringLiteral("zuno.devserver.state: journal ") + journal)) << logs.all().toStdString();
        EXPECT_TRUE(logs.all().contains(row.told)) << logs.all().toStdString();
        EXPECT_FALSE(logs.all().contains(u"останется") || logs.all().contains(u"пропадёт")) << "a message's text in the log";

        // The journal is cut where the damage began; what comes after goes on there.
        restarted.postMessage(chat, ann, QStringLiteral("after"));
        LoopbackService third;
        LoopbackStateFile once(third, state);
        ASSERT_TRUE(once.load());
        // The third load finds the kept records and the new one, and nothing of the dropped
        // message.
        EXPECT_EQ(third.lastingState(), restarted.lastingState());
    }
}

} // namespace
