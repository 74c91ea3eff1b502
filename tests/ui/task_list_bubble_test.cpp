// The task-list bubble's layout by tables: what each state shows, which parts
// take taps and menus, the busy marks, and the label line of a task.
#include "ui/bubbles/task_list_bubble_layout.h"

#include "kit/theme.h"
#include "l10n/l10n.h"
#include "ui/bubbles/task_list_texts.h"

#include "support/scoped_locale.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using zuno::BubbleContext;
using zuno::ChatEntry;
using zuno::FeedTap;
using zuno::TaskListBubble;
using zuno::TaskListState;
namespace v1 = zuno::v1;
namespace task_tap = zuno::task_tap;

// Days are reckoned in local time, so the clock is fixed in it too. At 15:00 on 10 May, midnight
// of the same day is already past and the next midnight still ahead, which the overdue cases below
// rely on.
const QDateTime kNow = QDateTime(QDate(2026, 5, 10), QTime(15, 0), Qt::LocalTime);
// Every tap on a list carries this number back, and the context's lookup checks that the layout
// asks for the same one.
constexpr qint64 kSeq = 7;

v1::TaskItem task(qint64 id, const char* text, v1::TaskStatus status, bool done = false) {
    v1::TaskItem t;
    t.set_task_id(id);
    t.set_text(text);
    t.set_status(status);
    t.set_done(done);
    t.set_version(1);
    return t;
}

// Tests change `list`, `state`, `members` or `e` and then call `lay()`, which builds a new layout
// from whatever these hold at that moment. The context's callbacks capture `this`, so they read
// the fixture's current values.
class TaskListBubbleTest : public ::testing::Test {
protected:
    // The theme is applied before its address goes into the context, and the locale member is
    // already in force here because members are built before the constructor's body runs.
    TaskListBubbleTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        context.theme = &kit::theme();
        context.myAccountId = 1;
        context.chatType = v1::CHAT_TYPE_PRIVATE;
        // The callback answers with a copy of `state` stamped with the fixed time, so a test's
        // change to `state` shows at the next layout and its result never hangs on the real clock.
        context.taskList = [this](qint64 seq) {
            EXPECT_EQ(seq, kSeq);
            TaskListState s = state;
            s.now = kNow;
            return s;
        };
        // The pointer leads into `members`, so it holds only until that vector changes. Tests fill
        // the vector before they lay the bubble out.
        context.memberOf = [this](qint64 id) -> const zuno::ChatMemberInfo* {
            for (const auto& m : members)
                if (m.accountId == id)
                    return &m;
            return nullptr;
        };
        // One task in each of three statuses, with only the first done, hence the footer "1 of 3
        // done" further down.
        list.set_title("Что взять в поход");
        *list.add_tasks() = task(11, "Палатка", v1::TASK_STATUS_DONE, true);
        *list.add_tasks() = task(12, "Котелок", v1::TASK_STATUS_IN_PROGRESS);
        *list.add_tasks() = task(13, "Фонарик", v1::TASK_STATUS_NEW);
        // The state points at `list` and doesn't copy it: a later `clear_tasks()` or
        // `set_closed()` reaches the next layout without setting the snapshot again. A test that
        // nulls the pointer must set it back itself.
        state.snapshot = &list;
        e.kind = v1::MESSAGE_KIND_TASK_LIST;
        e.seq = kSeq;
        e.senderId = 2;
        e.text = QStringLiteral("Что взять в поход");
        e.createdAt = kNow.toUTC();
    }
    // The laid-out bubble; null when the item is another card.
    std::shared_ptr<const TaskListBubble> lay(int width = 800) {
        // The result is kept in the fixture, so a test can still read its height when the cast
        // below gives null.
        item = zuno::layoutTaskListBubble(e, context, width);
        // An image of height 0 would be null and a painter couldn't draw on it, so the height is
        // at least 1.
        QImage image(width, std::max(item.height, 1), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        item.layout->paint(p, kit::theme()); // so that a painter's fault shows under the sanitisers
        return std::dynamic_pointer_cast<const TaskListBubble>(item.layout);
    }
    std::optional<FeedTap> tap(const TaskListBubble& b, QPointF at) { return b.tapAt(at); }

    // The expected texts are English, such as "List actions". Being declared first, this member is
    // also destroyed last, after everything laid out under it.
    testsupport::ScopedLocale en{QStringLiteral("en")};
    BubbleContext context;
    v1::TaskListSnapshot list;
    TaskListState state;
    std::vector<zuno::ChatMemberInfo> members;
    ChatEntry e;
    zuno::SpecialItem item;
};

// Three steps on one fixture: no snapshot while loading, no snapshot and no loading, then both a
// snapshot and loading. Only the middle one gives a card of another type.
TEST_F(TaskListBubbleTest, WithoutASnapshotItIsTheLoadingCardOrTheEntrysText) {
    state.snapshot = nullptr;
    state.loading = true;
    const auto loading = lay();
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->loading);
    EXPECT_TRUE(loading->rows.empty());
    EXPECT_FALSE(loading->tapAt(loading->box.center()));
    // 800 is on offer, yet the loading card stays under 80 wide: it doesn't stretch to the room it
    // gets.
    EXPECT_LT(loading->box.width(), 80);

    state.loading = false;
    // Null here means the layout is of another type, not that there is none: `lay()` has already
    // painted it, and the next line checks that it takes up height.
    EXPECT_FALSE(lay()) << "the stand-in card with the message text";
    EXPECT_GT(item.height, 0);
    // A snapshot that arrived while the fetch still runs wins over the spinner.
    state.snapshot = &list;
    state.loading = true;
    ASSERT_TRUE(lay());
    EXPECT_FALSE(lay()->loading);
}

// Each case is checked on all three rows by the fields of the row and also by real hits at its
// centre, so that the flags and the hit test can't drift apart.
TEST_F(TaskListBubbleTest, EachStateMarksTheRowsAndSaysWhichTakeTapsAndMenus) {
    struct Case {
        const char* name;
        bool closed;
        std::optional<qint64> busyTask;
        bool listBusy;
        bool togglable;
        bool menus;
    };
    // The two busy kinds block different things. With task 12 in flight no row can be ticked, not
    // even 11 or 13, but the menus stay; while the list itself is changing the ticks stay and the
    // row menus go.
    const Case cases[] = {
        {"open", false, std::nullopt, false, true, true},
        {"closed", true, std::nullopt, false, false, false},
        {"a tick in flight", false, 12, false, false, true},
        {"a list change in flight", false, std::nullopt, true, true, false},
    };
    const QColor accent = kit::theme().color(kit::ColorRole::primary);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three inputs are set anew in each round, so nothing is left over from the case
        // before.
        list.set_closed(c.closed);
        state.busyTask = c.busyTask;
        state.listBusy = c.listBusy;
        const auto b = lay();
        ASSERT_TRUE(b);
        // This must stop the test on failure, since rows 0 to 2 are read by index below.
        ASSERT_EQ(b->rows.size(), 3u);
        EXPECT_EQ(b->finished.has_value(), c.closed);
        EXPECT_EQ(b->title.text, QStringLiteral("Что взять в поход"));
        EXPECT_EQ(b->footer.text, QStringLiteral("1 of 3 done"));
        for (const auto& row : b->rows) {
            SCOPED_TRACE(row.taskId);
            EXPECT_EQ(row.togglable, c.togglable);
            EXPECT_EQ(row.hasMenu, c.menus);
            const auto tapped = tap(*b, row.rect.center());
            if (c.togglable) {
                ASSERT_TRUE(tapped);
                // The tap names the action, the list's number and the task's id, so for the first
                // row it is toggle, 7, 11. The list's own menu has no task and carries 0 as the
                // id.
                EXPECT_EQ(*tapped, (FeedTap{FeedTap::Kind::special, task_tap::toggle, kSeq, row.taskId}));
            } else {
                EXPECT_FALSE(tapped);
            }
            const auto menu = b->secondaryTapAt(row.rect.center());
            EXPECT_EQ(menu.has_value(), c.menus);
            if (menu)
                EXPECT_EQ(*menu, (FeedTap{FeedTap::Kind::special, task_tap::taskMenu, kSeq, row.taskId}));
        }
        // The list's menu is always offered, its button named by its tooltip.
        EXPECT_EQ(tap(*b, b->menuRect.center()), (FeedTap{FeedTap::Kind::special, task_tap::listMenu, kSeq, 0}));
        EXPECT_EQ(b->toolTipAt(b->menuRect.center()), QStringLiteral("List actions"));
        EXPECT_TRUE(b->toolTipAt(b->rows[0].rect.center()).isEmpty());
        // Marks: the done task ticked in the primary colour, the busy one spins,
        // empty boxes muted while open and in the outline colour once closed.
        EXPECT_EQ(b->rows[0].mark, TaskListBubble::Mark::ticked);
        EXPECT_EQ(b->rows[0].markColor, accent);
        // An empty optional never equals 12, so the row spins in the third case alone and shows an
        // empty box in the other three.
        EXPECT_EQ(b->rows[1].mark, c.busyTask == 12 ? TaskListBubble::Mark::busy : TaskListBubble::Mark::box);
        EXPECT_EQ(b->rows[2].mark, TaskListBubble::Mark::box);
        EXPECT_EQ(b->rows[2].markColor,
                  kit::theme().color(c.closed ? kit::ColorRole::outline : kit::ColorRole::onSurfaceVariant));
        // The done task's text is struck through.
        EXPECT_TRUE(b->rows[0].lines.front().font.strikeOut());
        EXPECT_FALSE(b->rows[2].lines.front().font.strikeOut());
    }
}

// The widths go from far wider than the 420 cap down to 360, which is narrower than the cap, so
// there it is the feed's padding that limits the card.
TEST_F(TaskListBubbleTest, AnEmptyListHasTheHeaderAndBothCountsZeroAndTheCardKeepsItsWidthCap) {
    list.clear_tasks();
    for (const int width : {1280, 800, 360}) {
        const auto b = lay(width);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->rows.empty());
        EXPECT_EQ(b->footer.text, QStringLiteral("0 of 0 done"));
        EXPECT_LE(b->box.width(), 420);
        // Half a pixel of slack is left for rounding. At width 360 the card may reach 360 less the
        // padding on the right, and it starts one padding in from the left.
        EXPECT_LE(b->box.right(), width - zuno::kFeedPadding + 0.5);
        EXPECT_EQ(b->box.left(), zuno::kFeedPadding) << "another's list sits at the left";
    }
    // The same empty list as one's own message: now the right edge is pinned to the padding, not
    // the left.
    e.mine = true;
    const auto mine = lay(800);
    EXPECT_NEAR(mine->box.right(), 800 - zuno::kFeedPadding, 0.5);
}

TEST_F(TaskListBubbleTest, RowsShowTheirLabelsNoteAndAKnownAssigneeInOrder) {
    // Bob has no display name and is shown as "@bob"; Cat has one, and it wins over the username.
    // Account 99, used below, is left out on purpose.
    members = {{.accountId = 5, .username = QStringLiteral("bob")},
               {.accountId = 6, .username = QStringLiteral("cat"), .displayName = QStringLiteral("Cat Moss")}};
    list.clear_tasks();
    auto full = task(21, "Купить газ", v1::TASK_STATUS_IN_PROGRESS);
    // Local midnight of 1 June, so that the day written in the label is 01.06.2026 in whatever
    // zone the test runs.
    full.mutable_due_at()->set_seconds(QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    full.set_priority(2);
    full.set_note("синий баллон");
    full.set_assignee_id(5);
    *list.add_tasks() = full;
    auto stranger = task(22, "Спички", v1::TASK_STATUS_NEW);
    stranger.set_assignee_id(99);
    *list.add_tasks() = stranger;
    auto named = task(23, "Карта", v1::TASK_STATUS_NEW);
    named.set_assignee_id(6);
    *list.add_tasks() = named;
    const auto b = lay();
    ASSERT_TRUE(b);
    // Reduces a row to its texts, so that one comparison checks which lines exist and in what
    // order.
    const auto texts = [](const TaskListBubble::Row& row) {
        QStringList out;
        for (const auto& line : row.lines)
            out << line.text;
        return out;
    };
    // The order is the task's text, labels, note, assignee. The labels themselves go due date,
    // status, priority, joined by a middle dot; parts that are missing leave no empty line or
    // stray dot, as the next rows show.
    EXPECT_EQ(texts(b->rows[0]), (QStringList{QStringLiteral("Купить газ"), QStringLiteral("due 01.06.2026 · 🔄 In progress · urgent"),
                                              QStringLiteral("синий баллон"), QStringLiteral("👤 @bob")}));
    // Index 2 is the note, which this row has only because both a label line and a note are set.
    EXPECT_TRUE(b->rows[0].lines[2].font.italic());
    EXPECT_EQ(texts(b->rows[1]), QStringList{QStringLiteral("Спички")}) << "an assignee outside the members shows no line";
    EXPECT_EQ(texts(b->rows[2]), (QStringList{QStringLiteral("Карта"), QStringLiteral("👤 Cat Moss")}));
    EXPECT_GT(b->rows[0].rect.height(), b->rows[1].rect.height());
    // Rows touch without a gap, so no strip between two tasks falls outside both.
    EXPECT_EQ(b->rows[1].rect.top(), b->rows[0].rect.bottom()) << "rows follow each other";
}

// Calls the label function directly, without a bubble, so the clock is passed in as an argument.
TEST_F(TaskListBubbleTest, TheLabelLineJoinsDuePriorityAndStatusAndTakesItsColour) {
    using Tone = zuno::task_list::LabelLine::Tone;
    const qint64 midnight = QDateTime(kNow.date(), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    struct Case {
        const char* name;
        int priority;
        std::optional<qint64> due;
        bool done;
        v1::TaskStatus status;
        // Empty when the task gets no label line at all. The tone of such a case is never
        // compared, because the loop moves on first.
        std::optional<QString> text;
        Tone tone;
    };
    // The tone follows the gravest part: overdue gives error even for an urgent task, then urgent,
    // then primary. Only priority 2 is urgent; 1 and 3 both read "important", while 0 and -1 add
    // nothing. Due at 00:00 on 10 May is before 15:00 and so overdue, unless the task is done.
    const Case cases[] = {
        {"nothing to say", 0, std::nullopt, false, v1::TASK_STATUS_NEW, std::nullopt, Tone::primary},
        {"important", 1, std::nullopt, false, v1::TASK_STATUS_NEW, QStringLiteral("important"), Tone::primary},
        {"urgent", 2, std::nullopt, false, v1::TASK_STATUS_NEW, QStringLiteral("urgent"), Tone::urgent},
        {"three is important", 3, std::nullopt, false, v1::TASK_STATUS_NEW, QStringLiteral("important"), Tone::primary},
        {"below zero is normal", -1, std::nullopt, false, v1::TASK_STATUS_NEW, std::nullopt, Tone::primary},
        {"in progress", 0, std::nullopt, false, v1::TASK_STATUS_IN_PROGRESS, QStringLiteral("🔄 In progress"),
         Tone::primary},
        {"due today since midnight is overdue", 2, midnight, false, v1::TASK_STATUS_NEW,
         QStringLiteral("due 10.05.2026 · urgent"), Tone::error},
        {"done is never overdue", 2, midnight, true, v1::TASK_STATUS_DONE, QStringLiteral("due 10.05.2026 · urgent"),
         Tone::urgent},
        {"due tomorrow", 0, midnight + 86400, false, v1::TASK_STATUS_NEW, QStringLiteral("due 11.05.2026"),
         Tone::primary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = task(1, "x", c.status, c.done);
        t.set_priority(c.priority);
        if (c.due)
            t.mutable_due_at()->set_seconds(*c.due);
        const auto line = zuno::task_list::labelLineOf(t, kNow);
        // Both sides must agree on whether there is a line before either is dereferenced below.
        ASSERT_EQ(line.has_value(), c.text.has_value());
        if (!line)
            continue;
        EXPECT_EQ(line->text, *c.text);
        EXPECT_EQ(line->tone, c.tone);
    }
}

} // namespace
