// The task-list texts and menus by tables: every history event, names of
// members and strangers, and which entries each task's and list's menu has.
#include "ui/bubbles/task_list_texts.h"

#include "l10n/l10n.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace {

namespace v1 = zuno::v1;
namespace task_list = zuno::task_list;
using TA = task_list::TaskAction;
using LA = task_list::ListAction;

// The table runs in English, then one event is repeated in Russian to show that the text follows
// the locale in force at the call.
TEST(TaskListTextsTest, EveryHistoryEventHasItsLineAndUnknownOnesTheirNumber) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Stands in for the member lookup: 5 is Bob and any other id, such as 77 or 9, is "member".
    const auto nameOf = [](qint64 id) { return id == 5 ? QStringLiteral("Bob") : QStringLiteral("member"); };
    const qint64 may10 = QDateTime(QDate(2026, 5, 10), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    struct Case {
        int kind;
        qint64 actor;
        // Its sense depends on the kind: an account id for an assignee change, seconds since the
        // epoch for a due date. In both, 0 means the value was removed. The other rows leave it at
        // 0.
        qint64 detail;
        const char* text;
    };
    const Case cases[] = {
        {v1::TASK_EVENT_CREATED, 5, 0, "Bob created the task"},
        {v1::TASK_EVENT_TEXT_CHANGED, 5, 0, "Bob edited the text"},
        {v1::TASK_EVENT_ASSIGNEE_CHANGED, 5, 5, "Bob assigned: Bob"},
        {v1::TASK_EVENT_ASSIGNEE_CHANGED, 5, 77, "Bob assigned: member"},
        {v1::TASK_EVENT_ASSIGNEE_CHANGED, 5, 0, "Bob removed the assignee"},
        {v1::TASK_EVENT_DUE_CHANGED, 5, may10, "Bob changed the due date to 10.05.2026"},
        {v1::TASK_EVENT_DUE_CHANGED, 5, 0, "Bob removed the due date"},
        {v1::TASK_EVENT_DETAILS_CHANGED, 5, 0, "Bob changed the priority/comment"},
        {v1::TASK_EVENT_DONE, 5, 0, "Bob completed the task"},
        {v1::TASK_EVENT_REOPENED, 5, 0, "Bob moved it back to “New”"},
        {v1::TASK_EVENT_IN_PROGRESS, 5, 0, "Bob started it"},
        {v1::TASK_EVENT_DELETED, 9, 0, "member deleted the task"},
        {v1::TASK_EVENT_UNSPECIFIED, 5, 0, "event 0"},
        {42, 5, 0, "event 42"},
    };
    for (const Case& c : cases) {
        v1::TaskHistoryEntry e;
        // The table keeps plain ints so that it can hold 42, which has no name in the enum, and
        // the text falls back to "event 42".
        e.set_kind(v1::TaskEventKind(c.kind));
        e.set_actor_id(c.actor);
        e.set_detail(c.detail);
        EXPECT_EQ(task_list::eventText(e, nameOf), QString::fromUtf8(c.text)) << c.kind;
    }
    // This locale is nested in the English one and ends first, as locals are destroyed in reverse
    // order.
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    v1::TaskHistoryEntry done;
    done.set_kind(v1::TASK_EVENT_DONE);
    done.set_actor_id(5);
    EXPECT_EQ(task_list::eventText(done, nameOf), QStringLiteral("Bob выполнил(а) задачу"));
}

// Only the first entry depends on the status: start the task, or move it back to new. A done task
// has neither, and an unspecified status is treated like a new one.
TEST(TaskListTextsTest, TheTaskMenuFollowsTheStatusAndTheListMenuTheClosedFlag) {
    struct Case {
        int status;
        std::vector<TA> entries;
    };
    const Case cases[] = {
        {v1::TASK_STATUS_UNSPECIFIED, {TA::takeInProgress, TA::history, TA::edit, TA::remove}},
        {v1::TASK_STATUS_NEW, {TA::takeInProgress, TA::history, TA::edit, TA::remove}},
        {v1::TASK_STATUS_IN_PROGRESS, {TA::backToNew, TA::history, TA::edit, TA::remove}},
        {v1::TASK_STATUS_DONE, {TA::history, TA::edit, TA::remove}},
    };
    for (const Case& c : cases) {
        v1::TaskItem t;
        t.set_status(v1::TaskStatus(c.status));
        EXPECT_EQ(task_list::taskMenuOf(t), c.entries) << c.status;
    }
    EXPECT_EQ(task_list::listMenuOf(false), (std::vector<LA>{LA::add, LA::complete}));
    // A closed list can only be reopened; adding and completing need an open one.
    EXPECT_EQ(task_list::listMenuOf(true), std::vector<LA>{LA::reopen});
}

TEST(TaskListTextsTest, NamesAndMomentsAreWrittenAsTheListShowsThem) {
    EXPECT_EQ(task_list::shownName({.accountId = 1, .username = QStringLiteral("bob")}), QStringLiteral("@bob"));
    EXPECT_EQ(task_list::shownName({.accountId = 1, .username = QStringLiteral("bob"), .displayName = QStringLiteral("Bob")}),
              QStringLiteral("Bob"));
    // The odd year shows the padding: day, month, hour and minute are filled to two digits, but
    // the year stays "987" with no leading zero.
    const QDateTime at(QDate(987, 3, 4), QTime(7, 5), Qt::LocalTime);
    EXPECT_EQ(task_list::momentText(at), QStringLiteral("04.03.987 07:05"));
    // One minute before midnight still gives 31.12, so the day is neither rounded up nor moved to
    // another zone.
    EXPECT_EQ(task_list::dayText(QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::LocalTime)),
              QStringLiteral("31.12.2026"));
}

} // namespace
