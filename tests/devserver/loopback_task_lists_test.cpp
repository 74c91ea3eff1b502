// Creating task lists on the loopback service: the rules the client's creation
// page keeps, and the new list reaching every member, over real sockets.
#include "domain/task_rules.h"
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "support/api_refusal.h"
#include "support/run_task.h"

#include "loopback_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::LoopbackService;
using testsupport::refusalCode;
using testsupport::runTask;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// Each test gets a fresh service holding three accounts and a group of ann and bob. Eve is signed
// in but left out of the group, which makes her the outsider in both the delivery check and the
// refusal check. Bob has no connection; what reaches him is read from the service's own log.
class LoopbackTaskListsTest : public ::testing::Test {
protected:
    LoopbackTaskListsTest() {
        ann = add("ann", "Ann");
        bob = add("bob", "Bob");
        eve = add("eve", "Eve");
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Team"));
        annConn = signedIn(ann);
        eveConn = signedIn(eve);
    }

    qint64 add(const char* user, const char* name) {
        const QString u = QString::fromLatin1(user);
        return service.addAccount({u, u + QStringLiteral("@example.com"), kPassword, QString::fromLatin1(name)});
    }
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return devservertest::signedIn(service, accountId); }
    // Walks the account's log from the newest entry back, so an earlier update of the same kind
    // never hides the latest one. The result is a copy, and it is empty when the account got no
    // update of that kind.
    std::optional<v1::Update> lastUpdate(qint64 accountId, v1::UpdateKind kind) const {
        const auto& log = service.updates(accountId);
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind() == kind)
                return *it;
        return std::nullopt;
    }

    inline static const QString kPassword = QStringLiteral("Str0ng!Passw0rd");
    LoopbackService service;
    qint64 ann = 0, bob = 0, eve = 0, chat = 0;
    // Declared after the service because members are destroyed in reverse order: the connections
    // go first, while the service they talk to still exists.
    std::unique_ptr<ZunoConnection> annConn, eveConn;
};

TEST_F(LoopbackTaskListsTest, ANewListIsTrimmedAndReachesEveryMember) {
    // The blank row sits between two real ones, so the checks below also show that order is kept
    // and the second task closes up to index 1.
    const v1::TaskListSnapshot list = runTask(annConn->createTaskList(
        chat, QStringLiteral("  Релиз \n"), {QStringLiteral(" Сборка "), QStringLiteral("   "), QStringLiteral("Тесты")}));
    EXPECT_EQ(list.title(), "Релиз");
    ASSERT_EQ(list.tasks_size(), 2) << "an empty row is left out";
    EXPECT_EQ(list.tasks(0).text(), "Сборка");
    EXPECT_EQ(list.tasks(1).text(), "Тесты");
    EXPECT_EQ(list.creator_id(), ann);

    // A list is also a chat message: the trimmed title is its text, and one seq ties the two
    // together.
    const v1::Message posted = service.messages(chat).back();
    EXPECT_EQ(posted.kind(), v1::MESSAGE_KIND_TASK_LIST);
    EXPECT_EQ(posted.seq(), list.seq());
    EXPECT_EQ(posted.text(), "Релиз");
    for (const qint64 member : {ann, bob}) {
        const auto message = lastUpdate(member, v1::UPDATE_KIND_MESSAGE_NEW);
        ASSERT_TRUE(message) << member;
        EXPECT_EQ(message->message().seq(), list.seq());
        const auto snapshot = lastUpdate(member, v1::UPDATE_KIND_TASK_LIST);
        ASSERT_TRUE(snapshot) << member;
        EXPECT_EQ(snapshot->task_list().tasks_size(), 2);
    }
    EXPECT_FALSE(lastUpdate(eve, v1::UPDATE_KIND_TASK_LIST)) << "no member, nothing heard";

    // A title alone is a list too.
    EXPECT_EQ(runTask(annConn->createTaskList(chat, QStringLiteral("Пусто"), {})).tasks_size(), 0);
}

TEST_F(LoopbackTaskListsTest, TheCreationPagesLimitsHoldOnTheServer) {
    // Each letter is one QString unit but two bytes in UTF-8, so a limit counted in bytes would
    // see 400 for this title and wrongly refuse it.
    const QString title200(zuno::tasks::maxTitleLength, u'т');
    const QString task500(zuno::tasks::maxTextLength, u'з');
    struct Case {
        const char* name;
        QString title;
        QList<QString> tasks;
        // ERROR_CODE_UNSPECIFIED means the list is accepted.
        v1::ErrorCode code;
    };
    // Blanks are cut before lengths are counted: the first title is 2 + 200 + 1 = 203 units long
    // as sent and still passes.
    const Case cases[] = {
        {"title of 200 with blanks around", QStringLiteral("  ") + title200 + QStringLiteral(" "), {task500},
         v1::ERROR_CODE_UNSPECIFIED},
        {"blank title", QStringLiteral(" \t "), {QStringLiteral("a")}, v1::ERROR_CODE_BAD_REQUEST},
        {"title of 201", title200 + u'т', {}, v1::ERROR_CODE_BAD_REQUEST},
        {"task of 501", QStringLiteral("T"), {QStringLiteral("a"), task500 + u'з'}, v1::ERROR_CODE_BAD_REQUEST},
        {"task of 500 with blanks around", QStringLiteral("T"), {QStringLiteral(" ") + task500 + QStringLiteral("\n")},
         v1::ERROR_CODE_UNSPECIFIED},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, since accepted lists add messages to the same chat.
        const qsizetype before = service.messages(chat).size();
        EXPECT_EQ(refusalCode(annConn->createTaskList(chat, c.title, c.tasks)), c.code) << c.name;
        if (c.code != v1::ERROR_CODE_UNSPECIFIED)
            EXPECT_EQ(service.messages(chat).size(), before) << c.name << ": a refusal posts nothing";
    }
    // The title is a valid one, so only eve's missing membership can cause this refusal.
    EXPECT_EQ(refusalCode(eveConn->createTaskList(chat, QStringLiteral("T"), {})), v1::ERROR_CODE_FORBIDDEN);
}

} // namespace
