/*
 * Checks how a session forwards messages, turns typed mentions into entities and edits sent
 * messages. The forwarding half runs without a server: messages are written straight into the
 * session's model, a fake relay serves downloads and uploads, and the result is read back from the
 * outbox. The editing half signs a session in to a loopback service, so an edit makes the round
 * trip and the service's own copy can be compared. In both halves one case signs the session out
 * while a task is under way and finishes the task afterwards, which must leave no trace.
 */
#include "sync_test_peer.h"

#include "core/completer.h"
#include "core/errors.h"
#include "protocol/api_error.h"
#include "session/messages/forwarding.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using testsupport::ScopedLocale;

constexpr qint64 kMe = 1;
constexpr qint64 kSource = 10;

// Hands out the source's bytes and makes a new file id per upload; an upload
// can be held until `gate` completes, or refused for one chat.
class FakeRelay : public AttachmentRelay {
public:
    // The bytes name the file they came from, so an upload can be tied to the source's content:
    // the file id src-file gives "bytes of src-file".
    QCoro::Task<QByteArray> attachmentBytes(v1::Attachment attachment) override {
        ++downloads;
        co_return QByteArray("bytes of ") + QByteArray::fromStdString(attachment.file_id());
    }
    QCoro::Task<v1::Attachment> uploadMedia(MediaUpload upload) override {
        // Recorded before the wait and the refusal, so a held upload is already visible to the
        // test that waits for it.
        uploads.push_back(upload);
        if (hold)
            co_await gate.wait();
        // With the default of 0 nothing is refused, since the targets used here are 20, 30 and 40.
        if (upload.chatId == refuseChat)
            throw ZunoApiError(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нельзя"));
        v1::Attachment made;
        // The id carries the target chat, so chat 20 gets new-20 and an attachment queued for the
        // wrong chat fails the comparison.
        made.set_file_id("new-" + std::to_string(upload.chatId));
        made.set_mime(upload.mime.toStdString());
        co_return made;
    }

    int downloads = 0;
    std::vector<MediaUpload> uploads;
    qint64 refuseChat = 0;
    bool hold = false;
    core::Completer<bool> gate; // completed to let a held upload go on
};

class ForwardingTest : public ::testing::Test {
protected:
    ForwardingTest() {
        // The constructor body runs after the members are built, so relay exists by the time the
        // session is given its address.
        SyncTestPeer::d(s).forwarding.setRelay(&relay);
    }
    ReadModel& model() { return SyncTestPeer::model(s); }
    v1::Chat& sourceChat(v1::ChatType type, const char* title, const char* username = "") {
        // A second call in the same test lands on the same entry and overwrites it; leaving out
        // the user name then clears an earlier one.
        v1::Chat& c = model().chats[kSource];
        c.set_id(kSource);
        c.set_type(type);
        c.set_title(title);
        c.set_username(username);
        return c;
    }
    v1::Message& source(const char* text, qint64 seq = 3) {
        // Assigning a whole new message drops what an earlier call left at this seq, such as a
        // deleted flag or an attachment. The bold entity and the reply to seq 1 are there so that
        // a forward that copied them would be noticed. The returned reference points into the
        // model, so what a test sets through it is what gets forwarded.
        auto& m = model().messages[kSource][seq] = message(kSource, seq, 2, text);
        v1::Entity bold;
        bold.set_type("bold");
        *m.add_entities() = bold;
        m.set_reply_to_seq(1);
        return m;
    }
    // Runs the task to its end, so an exception from the forward comes out of this call. The
    // default seq matches the one source() writes.
    QList<QString> forward(QList<qint64> targets, qint64 seq = 3) {
        return runTask(s.forwardToChats(std::move(targets), kSource, seq));
    }
    QStringList queuedTexts() const {
        QStringList texts;
        for (const auto& item : s.outbox())
            texts << item.text;
        return texts;
    }

    // Must stay ahead of s, which binds to the session held by the rig; members are built in the
    // order they are declared.
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    FakeRelay relay;
};

TEST_F(ForwardingTest, ATextGoesToEachTargetWithTheAttributionAndNothingElseOfTheSource) {
    sourceChat(v1::CHAT_TYPE_CHANNEL, "Новости", "news");
    source("Всем привет");
    ScopedLocale russian(QStringLiteral("ru"));
    // One id comes back for each target, in the order of the targets, and equals the client id of
    // the queued item.
    const auto ids = forward({20, 30});
    ASSERT_EQ(ids.size(), 2);
    const auto& items = s.outbox();
    ASSERT_EQ(items.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].clientMsgId, ids[qsizetype(i)]);
        EXPECT_EQ(items[i].chatId, i == 0 ? 20 : 30);
        // Title, then the user name with an @, then a colon, with the source's text on the next
        // line.
        EXPECT_EQ(items[i].text, QStringLiteral("Переслано от «Новости» (@news):\nВсем привет"));
        EXPECT_TRUE(items[i].entities.empty());
        EXPECT_FALSE(items[i].replyToSeq);
    }
    // An empty list of targets is no error: the task ends with an empty list of ids.
    EXPECT_TRUE(runTask(s.forwardToChats({}, kSource, 3)).isEmpty());
}

TEST_F(ForwardingTest, TheTitleFallsBackByChatTypeAndAnAttributedTextStaysAsItIs) {
    struct Row {
        v1::ChatType type;
        const char* locale;
        const char* text;
        QString expected;
    };
    // With an empty title, a private chat falls back to the word for "chat" and favorites to their
    // own name, both in the current language. An empty text also leaves out the colon and the line
    // break. The last two rows already begin with an attribution, each in the language that is not
    // the current one, and must pass unchanged, so a forwarded forward keeps naming its first
    // source.
    const Row rows[] = {
        {v1::CHAT_TYPE_PRIVATE, "en", "hi", QStringLiteral("Forwarded from “chat”:\nhi")},
        {v1::CHAT_TYPE_PRIVATE, "ru", "", QStringLiteral("Переслано от «чат»")},
        {v1::CHAT_TYPE_FAVORITES, "en", "", QStringLiteral("Forwarded from “Saved messages”")},
        {v1::CHAT_TYPE_FAVORITES, "ru", "x", QStringLiteral("Переслано от «Избранное»:\nx")},
        {v1::CHAT_TYPE_GROUP, "en", "Переслано от «Клуб»:\nстарое",
         QStringLiteral("Переслано от «Клуб»:\nстарое")},
        {v1::CHAT_TYPE_GROUP, "ru", "Forwarded from “Club” (@club):\nold", QStringLiteral("Forwarded from “Club” (@club):\nold")},
    };
    for (const Row& row : rows) {
        ScopedLocale locale(QString::fromLatin1(row.locale));
        sourceChat(row.type, "");
        // A peer with neither a display name nor a user name names nothing.
        model().peers[kSource].set_id(2);
        source(row.text);
        const auto ids = forward({20});
        // The outbox grows by one item with each row, so the newest item is the one to compare.
        EXPECT_EQ(s.outbox().back().text, row.expected) << row.text;
    }
}

TEST_F(ForwardingTest, APhotoIsUploadedAgainIntoEveryTargetChat) {
    sourceChat(v1::CHAT_TYPE_GROUP, "Photos");
    // The photo has no caption, so the queued text is the attribution alone.
    auto& photo = source("");
    photo.set_kind(v1::MESSAGE_KIND_PHOTO);
    auto* a = photo.mutable_attachment();
    a->set_file_id("src-file");
    a->set_mime("image/jpeg");
    a->set_name("cat.jpg");
    a->set_width(640);
    a->set_height(480);
    a->set_thumb("tiny");
    ScopedLocale english(QStringLiteral("en"));
    forward({20, 30});

    ASSERT_EQ(relay.uploads.size(), 2u);
    // Uploads and outbox items follow the order of the targets, so one index serves both. The
    // queued attachment has to carry the id made for its own chat, new-20 or new-30, and not the
    // source's src-file.
    for (size_t i = 0; i < 2; ++i) {
        const MediaUpload& up = relay.uploads[i];
        EXPECT_EQ(up.chatId, i == 0 ? 20 : 30);
        EXPECT_EQ(up.bytes, QByteArray("bytes of src-file"));
        EXPECT_EQ(up.mime, QStringLiteral("image/jpeg"));
        EXPECT_EQ(up.name, QStringLiteral("cat.jpg"));
        EXPECT_EQ(up.width, 640);
        EXPECT_EQ(up.preview, QByteArray("tiny"));
        const auto& item = s.outbox()[i];
        EXPECT_EQ(item.kind, v1::MESSAGE_KIND_PHOTO);
        EXPECT_EQ(item.text, QStringLiteral("Forwarded from “Photos”"));
        ASSERT_TRUE(item.attachment);
        EXPECT_EQ(item.attachment->file_id(), "new-" + std::to_string(item.chatId));
    }
}

TEST_F(ForwardingTest, FailuresStopTheCallAndKeepWhatWasQueuedBefore) {
    ScopedLocale english(QStringLiteral("en"));
    sourceChat(v1::CHAT_TYPE_GROUP, "G");
    source("deleted").set_deleted(true);
    // EXPECT_THROW looks only at the type, so the inner catch compares the text and then throws
    // the same exception on.
    EXPECT_THROW(
        {
            try {
                forward({20});
            } catch (const StateError& e) {
                EXPECT_EQ(e.text(), QStringLiteral("message unavailable"));
                throw;
            }
        },
        StateError);
    // A seq that the model does not hold ends in the same type of error as a deleted message.
    EXPECT_THROW(forward({20}, /*seq=*/99), StateError);
    EXPECT_TRUE(s.outbox().empty());

    // This replaces the deleted message at seq 3, so the next forward gets as far as the uploads.
    source("file").mutable_attachment()->set_file_id("f");
    relay.refuseChat = 30;
    // Targets are taken in turn: 20 is uploaded and queued, 30 is refused and ends the call, and
    // 40 leaves nothing in the outbox. The item for 20 is not taken back.
    EXPECT_THROW(forward({20, 30, 40}), ZunoApiError);
    ASSERT_EQ(s.outbox().size(), 1u);
    EXPECT_EQ(s.outbox()[0].chatId, 20);
}

TEST_F(ForwardingTest, AnUploadThatEndsAfterSignOutQueuesNothing) {
    sourceChat(v1::CHAT_TYPE_GROUP, "G");
    source("file").mutable_attachment()->set_file_id("f");
    relay.hold = true;
    auto forwarding = s.forwardToChats({20}, kSource, 3);
    // The task reaches the gate without being awaited. The sign-out has to come while the upload
    // is held, so the test waits here for the relay to record it.
    ASSERT_TRUE(waitUntil([&] { return relay.uploads.size() == 1; }));
    // The account's stores, named before the sign-out forgets whose they were.
    const std::optional<StoreScope> account = rig.session->_private().storeScope();
    ASSERT_TRUE(account);
    runTask(s.logout());
    // Opened only after the sign-out. Without this the held task could not end and the call below
    // would have nothing to wait for.
    relay.gate.complete(true);
    EXPECT_THROW(runTask(std::move(forwarding)), StateError);
    EXPECT_TRUE(s.outbox().empty());
    // The stored outbox is checked besides the one in memory, since an item written only to the
    // store could turn up at a later load.
    EXPECT_TRUE(runTask(rig.session->_private().store->loadOutbox(*account)).empty());
}

TEST_F(ForwardingTest, MentionsOfCachedMembersBecomeEntitiesInTheirSpelling) {
    const qint64 chat = 40;
    EXPECT_TRUE(s.buildMentionEntities(chat, QStringLiteral("hi @ann")).empty()); // members never loaded
    auto member = [](qint64 id, const char* username) {
        ChatMemberInfo m;
        m.accountId = id;
        m.username = QString::fromUtf8(username);
        return m;
    };
    // Members 3 and 4 have user names that differ only in case, which decides whose spelling an
    // entity takes. The empty name of member 5 must match nothing.
    model().members[chat] = {member(2, "ann"), member(3, "Bob_Smith"), member(4, "bob_smith"), member(5, "")};
    struct Row {
        const char* text;
        std::vector<std::tuple<quint32, quint32, std::string>> entities;
    };
    // Matching ignores case and the value has the member's spelling, so @ANN gives @ann. Offsets
    // point at the @ sign: "Привет" and a space take 7 units, so the first mention starts at 7
    // with length 10 and the second at 20. An @ right after a letter, a digit, an underscore or
    // another @ starts no mention. The emoji takes two units and the space one, hence offset 3.
    const Row rows[] = {
        {"@ANN, hi", {{0, 4, "@ann"}}},
        {"Привет @Bob_SMITH и @ann", {{7, 10, "@bob_smith"}, {20, 4, "@ann"}}}, // the later spelling wins
        {"@carl is not here", {}},
        {"mail x@ann, 5@ann, _@ann, @@ann", {}},
        {"😀 @ann", {{3, 4, "@ann"}}}, // offsets in UTF-16 units
    };
    for (const Row& row : rows) {
        std::vector<std::tuple<quint32, quint32, std::string>> got;
        for (const auto& e : s.buildMentionEntities(chat, QString::fromUtf8(row.text))) {
            EXPECT_EQ(e.type(), "mention");
            got.emplace_back(e.offset(), e.length(), e.value());
        }
        EXPECT_EQ(got, row.entities) << row.text;
    }
}

// ---- editing, against the development server ----

using testsupport::LoopbackService;
using testsupport::Reply;

class EditTest : public ::testing::Test {
protected:
    EditTest() {
        // The initializers of me and bob have run by now and they use service, so service must
        // stay the first member. The chat is added before the session signs in.
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
        rig.adoptSignedIn(service);
    }

    LoopbackService service;
    qint64 me = service.addAccount({"anna", "anna@example.com", "Str0ng!Passw0rd", "Anna"});
    qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!Passw0rd", "Bob"});
    qint64 chat = 0;
    SessionRig rig{me};
    ZunoSession& s = *rig.session;
};

TEST_F(EditTest, TheServerTakesTheEditAndRefusalsReachTheCaller) {
    // Posting order sets the seqs edited below: the user's own message is 1 and bob's is 2.
    service.postMessage(chat, me, QStringLiteral("typo"));
    service.postMessage(chat, bob, QStringLiteral("theirs"));
    v1::Entity bold;
    bold.set_type("bold");
    bold.set_length(5);
    runTask(s.editMessage(chat, 1, QStringLiteral("fixed"), {bold}));
    EXPECT_EQ(service.messages(chat)[0].text(), "fixed");
    EXPECT_EQ(service.messages(chat)[0].entities_size(), 1);
    try {
        runTask(s.editMessage(chat, 2, QStringLiteral("mine now"), {}));
        // Reached only when no exception came. It records a failure without throwing, so the catch
        // below does not see it.
        ADD_FAILURE() << "editing another's message went through";
    } catch (const ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_FORBIDDEN);
    }
    // An error injected into the reply must reach the caller as the same exception type and leave
    // the text of the earlier edit in place.
    service.setFault(v1::Envelope::kEditMessage, {Reply::error(v1::ERROR_CODE_RATE_LIMITED, QStringLiteral("slow down")), 1});
    EXPECT_THROW(runTask(s.editMessage(chat, 1, QStringLiteral("again"), {})), ZunoApiError);
    EXPECT_EQ(service.messages(chat)[0].text(), "fixed");
}

TEST_F(EditTest, OfflineItFailsWithTheServiceUnavailableText) {
    // Without its connection the session fails with its own StateError rather than an answer of
    // the service. The returned value is held until the test ends.
    const auto kept = SyncTestPeer::release(s);
    for (const auto& [locale, text] : {std::pair{"ru", "Сервис временно недоступен, попробуйте позже"},
                                       std::pair{"en", "The service is temporarily unavailable, please try again later"}}) {
        ScopedLocale scoped(QString::fromLatin1(locale));
        try {
            runTask(s.editMessage(chat, 1, QStringLiteral("x"), {}));
            ADD_FAILURE() << "an offline edit went through";
        } catch (const StateError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(text));
        }
    }
}

TEST_F(EditTest, AReplyArrivingAfterSignOutChangesNothing) {
    service.postMessage(chat, me, QStringLiteral("typo"));
    // A complete update for the right chat and seq, so a reply that was applied by mistake would
    // show up as a cached message.
    v1::Envelope late;
    late.mutable_message_updated()->mutable_message()->set_chat_id(chat);
    late.mutable_message_updated()->mutable_message()->set_seq(1);
    late.mutable_message_updated()->mutable_message()->set_text("late");
    service.setFault(v1::Envelope::kEditMessage, {Reply::with(late).delayed(std::chrono::milliseconds(200)), 1});
    auto edit = s.editMessage(chat, 1, QStringLiteral("late"), {});
    // The edit is already started and its reply delayed by 200 ms, so the sign-out comes between
    // request and reply. Finishing the edit first would leave nothing late to check.
    runTask(s.logout());
    try {
        runTask(std::move(edit));
    } catch (const std::exception&) {
        // The connection went with the sign-out; either way nothing may land.
    }
    EXPECT_EQ(s.cachedMessage(chat, 1), nullptr);
    EXPECT_TRUE(s.messagesOf(chat).empty());
}

} // namespace
} // namespace zuno
