// The development server's composer drafts: one versioned draft per account and
// chat, a write on another version answered as a conflict, members only, and
// the drafts kept across a restart.
#include "session/session_loop_peer.h"

#include "loopback_fixture.h"

#include "devserver/loopback_state_json.h"
#include "protocol/api_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "state_refusal.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zuno::looptest {
namespace {

using devservertest::refusalOf;
using testsupport::LoopbackService;

// Drives composer drafts through real connections to a loopback service and compares each answer
// with the service's own record. The fixture gives Anna and Bob a private chat, and Bob a
// favourites chat that Anna has no part in. A write names the version it builds on, so the tests
// follow that number from step to step. The last two tests take the JSON from lastingState, load
// it into a fresh service as it is or after an edit, and check what survives or is refused.
v1::ComposerDraft draft(const char* text) {
    v1::ComposerDraft d;
    d.set_text(text);
    return d;
}

class LoopbackDraftsTest : public devservertest::LoopbackFixture {
protected:
    // The chats need the account ids, so the accounts come first. The base class has already built
    // the service when this body runs.
    LoopbackDraftsTest() {
        anna = add("anna");
        bob = add("bob");
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {anna, bob});
        bobsOwn = service.addChat(v1::CHAT_TYPE_FAVORITES, {bob});
    }

    qint64 anna = 0, bob = 0, chat = 0, bobsOwn = 0;
};

TEST_F(LoopbackDraftsTest, WritesGoOnTheVersionTheyNameAndARemovalIsAVersionToo) {
    auto phone = signedIn(anna);
    const auto none = runTask(phone->getComposerDraft(chat));
    EXPECT_EQ(none.chat_id(), chat);
    EXPECT_EQ(none.version(), 0);
    EXPECT_FALSE(none.has_content());

    // Version 0 is what a draft never written reads as, so naming it makes this a first write and
    // the answer moves on to 1.
    const auto stored = runTask(phone->setComposerDraft(chat, 0, draft("Привет")));
    EXPECT_FALSE(stored.conflict());
    EXPECT_EQ(stored.version(), 1);
    EXPECT_EQ(stored.content().text(), "Привет");

    // The laptop still on version 0: a conflict with the draft as it stands, nothing stored.
    auto laptop = signedIn(anna);
    const auto refused = runTask(laptop->setComposerDraft(chat, 0, draft("other")));
    EXPECT_TRUE(refused.conflict());
    EXPECT_EQ(refused.version(), 1);
    EXPECT_EQ(refused.content().text(), "Привет");
    // A conflict comes back as an ordinary result and not as an API error, so the counter is what
    // shows that the service saw exactly one.
    EXPECT_EQ(service.draftConflicts(), 1);

    // std::nullopt asks for a removal. The laptop now names version 1, the one its refusal
    // reported, so the write is taken and the version becomes 2.
    const auto removed = runTask(laptop->setComposerDraft(chat, 1, std::nullopt));
    EXPECT_FALSE(removed.conflict());
    EXPECT_EQ(removed.version(), 2) << "versions only grow, also through a removal";
    EXPECT_FALSE(removed.has_content());
    EXPECT_FALSE(runTask(phone->getComposerDraft(chat)).has_content());
    // The temporary connection lives until the end of the full expression, which is long enough
    // for runTask to get its answer.
    EXPECT_EQ(runTask(signedIn(bob)->getComposerDraft(chat)).version(), 0) << "Bob's draft is his own";
}

TEST_F(LoopbackDraftsTest, ADraftThatCannotBeStoredIsRefusedAndChangesNothing) {
    auto phone = signedIn(anna);
    // This is the state each refusal below has to leave alone: version 1 with the text "kept".
    runTask(phone->setComposerDraft(chat, 0, draft("kept")));
    v1::ComposerDraft huge = draft("");
    // 300 * 1024 makes 307,200 bytes of text. The row that sends it names the current version 1,
    // so its size and not a conflict is the reason for the refusal.
    huge.set_text(std::string(300 * 1024, 'x'));
    struct Row {
        const char* what;
        // Holding a callable means a request is sent only when the loop reaches its row, so the
        // checks that follow belong to that row alone.
        std::function<QCoro::Task<v1::ComposerDraftResult>()> request;
        v1::ErrorCode code;
    };
    const std::vector<Row> rows = {
        {"a chat Anna is not in", [&] { return phone->setComposerDraft(bobsOwn, 0, draft("x")); },
         v1::ERROR_CODE_FORBIDDEN},
        {"reading it", [&] { return phone->getComposerDraft(bobsOwn); }, v1::ERROR_CODE_FORBIDDEN},
        {"a chat that does not exist", [&] { return phone->getComposerDraft(987654); }, v1::ERROR_CODE_NOT_FOUND},
        {"a draft past any message", [&] { return phone->setComposerDraft(chat, 1, huge); },
         v1::ERROR_CODE_BAD_REQUEST},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(refusalOf(row.request()), row.code);
        // The draft is read from the service itself, so these two checks don't depend on what the
        // connection was told.
        EXPECT_EQ(service.draft(anna, chat).version(), 1);
        EXPECT_EQ(service.draft(anna, chat).content().text(), "kept");
    }

    // Neither a draft nor a removal: the request says nothing to store.
    v1::Envelope empty;
    // The envelope is built by hand to leave out both the content and the removal. It names the
    // current version, so a conflict can't be what turns it down.
    empty.mutable_set_composer_draft()->set_chat_id(chat);
    empty.mutable_set_composer_draft()->set_expected_version(1);
    EXPECT_EQ(refusalOf(phone->_call(std::move(empty))), v1::ERROR_CODE_BAD_REQUEST);
    EXPECT_EQ(service.draft(anna, chat).version(), 1);
}

TEST_F(LoopbackDraftsTest, DraftsOutliveARestartAndOlderFilesHaveNone) {
    auto phone = signedIn(anna);
    v1::ComposerDraft reply = draft("Ответ");
    // The reply fields are set and the editing field is left out, so the restored draft has to
    // keep both the values and the absence.
    reply.set_reply_to_seq(4);
    reply.set_reply_preview("Когда?");
    runTask(phone->setComposerDraft(chat, 0, reply));
    // This draft goes from 0 to 1 with a text and from 1 to 2 by its removal, which leaves a
    // version without content for the saved state to carry.
    auto other = service.addChat(v1::CHAT_TYPE_GROUP, {anna, bob}, QStringLiteral("Группа"));
    runTask(phone->setComposerDraft(other, 0, draft("gone")));
    runTask(phone->setComposerDraft(other, 1, std::nullopt));
    const QByteArray saved = service.lastingState();

    LoopbackService after;
    after.restoreLastingState(saved);
    // Saving the restored service has to give the same bytes, so a loss anywhere in the state
    // shows here and not only in the fields checked below.
    EXPECT_EQ(after.lastingState(), saved);
    const auto kept = after.draft(anna, chat);
    EXPECT_EQ(kept.version(), 1);
    EXPECT_EQ(kept.content().reply_to_seq(), 4);
    EXPECT_EQ(kept.content().reply_preview(), "Когда?");
    EXPECT_FALSE(kept.content().has_editing_seq());
    EXPECT_EQ(after.draft(anna, other).version(), 2) << "a removed draft keeps its version";
    EXPECT_FALSE(after.draft(anna, other).has_content());

    QJsonObject root = QJsonDocument::fromJson(saved).object();
    // With the key gone the rest of the state must still load, and the chat then reads as never
    // written.
    root.remove(QStringLiteral("drafts"));
    LoopbackService older;
    older.restoreLastingState(QJsonDocument(root).toJson());
    EXPECT_EQ(older.draft(anna, chat).version(), 0);
}

TEST_F(LoopbackDraftsTest, ABrokenDraftsEntryRefusesTheWholeFile) {
    runTask(signedIn(anna)->setComposerDraft(chat, 0, draft("x")));
    const QJsonObject root = QJsonDocument::fromJson(service.lastingState()).object();
    const QString a = QString::number(anna);
    const QString c = QString::number(chat);
    // Drafts are nested by account id and then by chat id, both written as decimal string keys.
    const QJsonObject mine = root["drafts"][a][c].toObject();
    // Copies Anna's valid entry and replaces one field, so that a row built with it is wrong in
    // one place only. A default QJsonValue puts a null under "version" and doesn't remove the key.
    auto with = [&](const QString& field, const QJsonValue& value) {
        QJsonObject changed = mine;
        changed[field] = value;
        return QJsonObject{{a, QJsonObject{{c, changed}}}};
    };
    struct Row {
        const char* what;
        QJsonValue value;
        const char* told;
    };
    const Row rows[] = {
        {"no object", 5, "\"drafts\" is not an object"},
        {"nobody known", QJsonObject{{"4242", QJsonObject{{c, mine}}}}, "drafts.4242"},
        {"no chat known", QJsonObject{{a, QJsonObject{{"777777", mine}}}}, "not of a known chat"},
        {"no version", with("version", QJsonValue()), "version"},
        {"content no draft", with("content", QJsonObject{{"entities", "many"}}), "not a composer draft"},
    };
    // root is const, so a broken value in one row can't carry over into the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::expectStateRefused(root, QStringLiteral("drafts"), row.value, row.told);
    }
}

} // namespace
} // namespace zuno::looptest
