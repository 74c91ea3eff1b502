// The person picker in its three modes, driven by keyboard and mouse over a
// signed-in session; and its renders.
#include "ui/people/person_picker.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include "core/errors.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "protocol/api_error.h"

#include "people_fixture.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// What the add function answers for each user name: accepted unless listed.
struct Adder {
    std::set<std::string> failing{};  // a server error containing ALREADY_EXISTS
    std::set<std::string> refusing{}; // false
    std::vector<std::string> asked{};
};

// The account is taken by value because the coroutine may outlive the caller's argument; the adder
// is only pointed to, so it has to outlive the picker's task. The sleep suspends the call on the
// clock, which lets a test see the busy sheet before the first answer.
QCoro::Task<bool> addThrough(Adder* adder, v1::Account account) {
    co_await core::Clock::I().sleep(0);
    adder->asked.push_back(account.username());
    if (adder->failing.count(account.username()))
        throw ZunoApiError(v1::ERROR_CODE_CONFLICT, QStringLiteral("ALREADY_EXISTS member"));
    // A refusal is a plain false and not an exception. A name in both sets throws, since the
    // failing set is looked at first.
    co_return adder->refusing.count(account.username()) == 0;
}

v1::Account member(qint64 id) {
    v1::Account a;
    a.set_id(id);
    a.set_username("member" + std::to_string(id));
    a.set_display_name("Member " + std::to_string(id));
    return a;
}

// Each helper looks its widget up again by object name instead of keeping a pointer, because tests
// open and close the sheet more than once. After a close sheet() and picker() give null; the other
// helpers go through them unchecked, so call those only while a sheet is open.
struct PersonPicker : uitest::PeopleFixture {
    kit::ModalOverlay* sheet() { return overlay(QStringLiteral("personPicker")); }
    PersonPickerSheet* picker() { return sheet() ? sheet()->findChild<PersonPickerSheet*>() : nullptr; }
    PersonSearchList* list() { return picker()->list(); }
    PersonSearchRow* row(int i) { return list()->rowsView()->rowWidget(i); }
    QLineEdit* input() {
        return sheet()->findChild<kit::TextField*>(QStringLiteral("personPickerInput"))->editor();
    }
    kit::Button* commit() { return sheet()->findChild<kit::Button*>(QStringLiteral("personPickerCommit")); }
    // The click goes to the viewport at the centre of the row, so the list decides whether it
    // counts. The assertion leaves only this helper, not the calling test.
    void clickRow(int i) {
        ASSERT_NE(row(i), nullptr) << i;
        QTest::mouseClick(list()->rowsView()->viewport(), Qt::LeftButton, {}, row(i)->geometry().center());
    }
    // Types the text with the clock standing still, so the keystrokes fall into one debounce
    // period, then moves the clock by exactly that period to start the search. The answer comes
    // over the event loop, hence the wait, and settling lets the list take in the rows before a
    // test reads them.
    void search(const QString& text) {
        QTest::keyClicks(input(), text);
        clock->advance(PersonSearchController::kDebounceMs);
        ASSERT_TRUE(waitUntil([&] { return !picker()->controller()->searching(); }));
        settle();
    }
    std::vector<QString> chips() {
        std::vector<QString> out;
        for (auto* l : sheet()->findChildren<QLabel*>(QStringLiteral("personPickerChipLabel")))
            if (l->isVisibleTo(sheet()))
                out.push_back(l->text());
        return out;
    }
};

} // namespace

TEST_F(PersonPicker, ASinglePickClosesTheSheetBeforeHandingThePersonOver) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    enum class By { mouse, keyboard };
    for (By by : {By::mouse, By::keyboard}) {
        SCOPED_TRACE(int(by));
        std::optional<qint64> picked;
        bool closedFirst = false;
        // The sheet is looked up inside the callback, since afterwards it would be gone in either
        // order and prove nothing. The callback writes to locals of this loop pass, so the task
        // has to be finished before the pass ends.
        auto onPick = [&](const v1::Account& a) {
            picked = a.id();
            closedFirst = sheet() == nullptr;
        };
        auto task = showPersonPicker(QStringLiteral("Write"), &window, onPick, session.get(), QStringLiteral("New chat"),
                                     {anna});
        settle();
        ASSERT_NE(sheet(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), input()) << "the search field takes the focus at once";
        EXPECT_EQ(sheet()->findChild<QLabel*>(QStringLiteral("personPickerTitle"))->text(), QStringLiteral("New chat"));
        EXPECT_EQ(commit(), nullptr) << "no footer";
        search(QStringLiteral("zo"));
        ASSERT_EQ(list()->model()->rowCount(), 1);
        EXPECT_EQ(row(0)->actionLabel()->text(), QStringLiteral("Write"));
        EXPECT_TRUE(row(0)->actionLabel()->isVisibleTo(row(0)));
        EXPECT_FALSE(row(0)->check()->isVisibleTo(row(0)));
        if (by == By::mouse) {
            clickRow(0);
        } else {
            QTest::keyClick(input(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), list()->rowsView());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        runTask(std::move(task));
        EXPECT_EQ(picked, zoe);
        EXPECT_TRUE(closedFirst);
    }
}

TEST_F(PersonPicker, EscapeClosesWithoutAPick) {
    bool picked = false;
    auto task = showPersonPicker(QString(), &window, [&](const v1::Account&) { picked = true; }, session.get(),
                                 QStringLiteral("New chat"));
    settle();
    QTest::keyClick(input(), Qt::Key_Tab);
    // Down moves through the list first, so Escape is pressed with the focus on the rows and still
    // must not pick one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    runTask(std::move(task));
    EXPECT_FALSE(picked);
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(PersonPicker, ALimitedSelectionDimsTheRestAtItsMaximum) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    // Rows have widgets only while they are in view, and the test clicks up to row 8, so the
    // window is made tall enough for all nine.
    window.resize(1280, 1000);
    QList<v1::Account> roster;
    for (qint64 id = 101; id <= 109; ++id)
        roster << member(id);
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        auto task = showLimitedPersonPicker(&window, session.get(), QStringLiteral("Group call"), QStringLiteral("Call"), 7,
                                            roster);
        settle();
        processQueuedEvents();
        EXPECT_EQ(QApplication::focusWidget(), list()->rowsView()) << "the list, not the field, has the focus";
        EXPECT_EQ(commit()->label(), QStringLiteral("Call (0/7)"));
        EXPECT_FALSE(commit()->isEnabled());
        // Row 2 is clicked before row 0 on purpose: members are numbered from 101, so the
        // selection starts 103, 101 and the final result can tell the order of choosing from the
        // order in the list.
        clickRow(2);
        clickRow(0);
        EXPECT_EQ(commit()->label(), QStringLiteral("Call (2/7)"));
        EXPECT_TRUE(commit()->isEnabled());
        for (int i = 3; i < 8; ++i)
            clickRow(i);
        EXPECT_EQ(commit()->label(), QStringLiteral("Call (7/7)"));
        for (int i : {1, 8}) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(row(i)->check()->opacity(), 0.38);
            EXPECT_FALSE(row(i)->isRowEnabled());
        }
        EXPECT_DOUBLE_EQ(row(0)->check()->opacity(), 1.0) << "a selected row can still be let go";
        clickRow(8);
        EXPECT_EQ(commit()->label(), QStringLiteral("Call (7/7)")) << "a dimmed row ignores the tap";
        clickRow(3); // let go of one: the others come back
        EXPECT_DOUBLE_EQ(row(8)->check()->opacity(), 1.0);
        clickRow(8);
        EXPECT_TRUE(row(8)->check()->selected());
        if (confirm) {
            QTest::mouseClick(commit(), Qt::LeftButton);
            // The result keeps the order of choosing. The clicks gave 103, 101, 104, 105, 106,
            // 107, 108; letting go of row 3 took out 104, and row 8 was appended as 109.
            EXPECT_EQ(runTask(std::move(task)), (QList<qint64>{103, 101, 105, 106, 107, 108, 109}));
        } else {
            QTest::mouseClick(sheet()->findChild<kit::Button*>(QStringLiteral("personPickerCancel")), Qt::LeftButton);
            EXPECT_EQ(runTask(std::move(task)), std::nullopt);
        }
    }
}

TEST_F(PersonPicker, AddModeKeepsTheFailedSelectedAndRetriesThem) {
    testsupport::ScopedLocale en(QStringLiteral("en"));
    Adder adder{.failing = {"anna"}};
    // A plain lambda that hands over to a free coroutine: the coroutine's state then holds the
    // account and a pointer to the adder, not the lambda's own captures, which would go away with
    // the lambda.
    auto add = [&adder](v1::Account a) { return addThrough(&adder, std::move(a)); };
    auto task = showMultiPersonPicker(&window, {}, add, session.get(), QStringLiteral("Add members"));
    settle();
    EXPECT_EQ(commit()->label(), L::contactsAdd());
    EXPECT_FALSE(commit()->isEnabled());
    ASSERT_EQ(list()->model()->rowCount(), 3); // andrew, anton, anna
    // By keyboard: into the list, to anna's row, Space; then the others with the mouse.
    QTest::keyClick(input(), Qt::Key_Tab);
    // End goes to anna in the last row, so she is chosen first although the list shows her last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    clickRow(0);
    clickRow(1);
    EXPECT_EQ(chips(), (std::vector<QString>{QStringLiteral("@anna"), QStringLiteral("@andrew"), QStringLiteral("@anton")}));
    EXPECT_EQ(commit()->label(), L::addSelectedLength(3));

    QTest::mouseClick(commit(), Qt::LeftButton);
    EXPECT_TRUE(picker()->isBusy());
    EXPECT_EQ(commit()->label(), L::adding());
    EXPECT_FALSE(commit()->isEnabled());
    // The condition moves the clock itself, a millisecond per check, because the adds sleep on it
    // and would not finish by waiting alone.
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(1);
        return !picker()->isBusy();
    }));
    settle();
    ASSERT_NE(sheet(), nullptr) << "a failure keeps the sheet open";
    EXPECT_EQ(adder.asked, (std::vector<std::string>{"anna", "andrew", "anton"}));
    // The two who were added lose their chips, although anna failed before them. Only she stays
    // selected, so the next press asks for her alone.
    EXPECT_EQ(chips(), std::vector<QString>{QStringLiteral("@anna")});
    auto* error = sheet()->findChild<QLabel*>(QStringLiteral("personPickerError"));
    EXPECT_TRUE(error->isVisibleTo(sheet()));
    EXPECT_EQ(error->text(), QStringLiteral("@anna: ") + L::alreadyAMember());
    EXPECT_EQ(commit()->label(), L::addSelectedLength(1));

    // Pressing again retries the one left; the result names everyone added.
    adder.failing.clear();
    QTest::mouseClick(commit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(1);
        return sheet() == nullptr;
    }));
    // User names in the order they were added: andrew and anton from the first press, anna last
    // from the retry, although she was chosen first.
    EXPECT_EQ(runTask(std::move(task)),
              (QStringList{QStringLiteral("andrew"), QStringLiteral("anton"), QStringLiteral("anna")}));
}

TEST_F(PersonPicker, AddModeLeavesOutTheRefusedAndADismissalGivesNothing) {
    // A refusal is not treated like a failure: the false answer leaves the person out of the
    // result, and the sheet closes all the same.
    Adder adder{.refusing = {"anton"}};
    auto add = [&adder](v1::Account a) { return addThrough(&adder, std::move(a)); };
    auto task = showMultiPersonPicker(&window, {andrew}, add, session.get(), QStringLiteral("Add members"));
    settle();
    ASSERT_EQ(list()->model()->rowCount(), 2); // anton, anna
    clickRow(0);
    clickRow(1);
    // A chip's delete button lets go of that person; the row shows it too.
    auto* chip = sheet()->findChild<QWidget*>(QStringLiteral("personPickerChip"));
    // The first chip found is anton's, as he was chosen first. Removing it has to reach his row as
    // well.
    QTest::mouseClick(chip->findChild<QWidget*>(QStringLiteral("personPickerChipDelete")), Qt::LeftButton);
    settle();
    EXPECT_EQ(chips(), std::vector<QString>{QStringLiteral("@anna")});
    EXPECT_FALSE(row(0)->check()->selected());
    clickRow(0);
    QTest::mouseClick(commit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(1);
        return sheet() == nullptr;
    }));
    EXPECT_EQ(runTask(std::move(task)), QStringList{QStringLiteral("anna")});

    auto dismissed = showMultiPersonPicker(&window, {}, add, session.get(), QStringLiteral("Add members"));
    settle();
    // One person is selected but never committed. The dismissal discards the choice, and the task
    // ends with an empty list.
    clickRow(0);
    sheet()->dismiss();
    EXPECT_EQ(runTask(std::move(dismissed)), QStringList{});
}

// The chips come in with the first choice; the sheet keeps its height, so the
// next click at the same place lands on the same person.
TEST_F(PersonPicker, AddModeLeavesTheListUnderThePointer) {
    Adder adder;
    auto add = [&adder](v1::Account a) { return addThrough(&adder, std::move(a)); };
    auto task = showMultiPersonPicker(&window, {}, add, session.get(), QStringLiteral("Add members"));
    settle();
    ASSERT_EQ(list()->model()->rowCount(), 3);
    // Answers which person is shown at a point in window coordinates. Row rectangles are mapped to
    // the window because the question is whether the list moves within it; rows without a widget
    // are passed over, and 0 means nobody is there.
    auto personAt = [&](QPoint at) -> qint64 {
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            if (PersonSearchRow* r = row(i); r && r->isVisible() && QRect(r->mapTo(&window, QPoint()), r->size()).contains(at))
                return r->accountId();
        return 0;
    };
    for (int i : {0, 1}) {
        // The point is taken before the click and asked about again after it. Had the list moved
        // by a row, the same point would name someone else.
        const QPoint at = row(i)->mapTo(&window, row(i)->rect().center());
        const qint64 before = personAt(at);
        QWidget* viewport = list()->rowsView()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(&window, at));
        settle();
        EXPECT_EQ(personAt(at), before) << i;
    }
    EXPECT_EQ(picker()->selection().size(), 2);
    sheet()->dismiss();
    EXPECT_EQ(runTask(std::move(task)), QStringList{});
}

TEST(PersonPickerErrors, FailuresBecomeShortReasons) {
    // The locale must be set before the table is built, since the expected texts are looked up
    // while the table is filled.
    testsupport::ScopedLocale ru(QStringLiteral("ru"));
    // The entries throw instead of storing an exception, so each keeps its own type when caught by
    // base reference. Different errors can share a reason: a conflict and a bad request saying the
    // user is already in the group both mean an existing member. An error of no known kind gets
    // the general text.
    const struct {
        std::function<void()> raise;
        QString reason;
    } rows[] = {
        {[] { throw ZunoApiError(v1::ERROR_CODE_CONFLICT, QStringLiteral("ALREADY_EXISTS")); }, L::alreadyAMember()},
        {[] { throw ZunoApiError(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("пользователь уже в группе")); },
         L::alreadyAMember()},
        {[] { throw ZunoApiError(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("пользователь не найден")); }, L::notFound()},
        {[] { throw ZunoApiError(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нельзя")); }, L::noPermission()},
        {[] { throw StateError(QStringLiteral("PERMISSION denied")); }, L::noPermission()},
        {[] { throw std::runtime_error("socket closed"); }, L::notAdded()},
    };
    for (const auto& row : rows) {
        try {
            row.raise();
            FAIL();
        } catch (const std::exception& e) {
            SCOPED_TRACE(e.what());
            EXPECT_EQ(PersonPickerSheet::errorReason(e), row.reason);
        }
    }
}

// ---- renders ----------------------------------------------------------------

TEST_F(PersonPicker, RendersInEveryModeThemeLanguageAndSize) {
    if (qEnvironmentVariable("ZUNO_RENDER_DIR").isEmpty())
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    QList<v1::Account> roster;
    for (qint64 id = 101; id <= 110; ++id)
        roster << member(id);
    roster << *service.account(andrew) << *service.account(anna);
    // anna has to fail: otherwise the add would close the sheet and leave nothing to render.
    Adder adder{.failing = {"anna"}};
    auto add = [&adder](v1::Account a) { return addThrough(&adder, std::move(a)); };
    for (const char* code : {"en", "ru"})
        for (kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark})
            for (QSize size : {QSize(1280, 720), QSize(800, 600)})
                for (const char* mode : {"single", "nothing", "add", "limited"}) {
                    testsupport::ScopedLocale locale(QString::fromLatin1(code));
                    kit::applyTheme(kit::buildTheme(brightness, QColor::fromRgba(kit::colors::defaultAccent)));
                    window.resize(size);
                    settle();
                    const std::string m = mode;
                    // The three pickers return different task types, so each has its own slot and
                    // one of them is filled per pass. The task is kept until the sheet is
                    // dismissed, then run to its end.
                    std::optional<QCoro::Task<>> single;
                    std::optional<QCoro::Task<QStringList>> multi;
                    std::optional<QCoro::Task<std::optional<QList<qint64>>>> limited;
                    if (m == "single" || m == "nothing")
                        single.emplace(showPersonPicker(pick(u"Написать", u"Write"), &window, [](const v1::Account&) {},
                                                        session.get(), L::wzMembersSearch()));
                    else if (m == "add")
                        multi.emplace(showMultiPersonPicker(&window, {}, add, session.get(),
                                                            pick(u"Добавить участников", u"Add members")));
                    else
                        limited.emplace(showLimitedPersonPicker(&window, session.get(), pick(u"Групповой звонок", u"Group call"),
                                                                pick(u"Позвонить", u"Call"), 7, roster));
                    settle();
                    if (m == "single") {
                        search(QStringLiteral("an"));
                    } else if (m == "nothing") {
                        search(QStringLiteral("qx"));
                    } else if (m == "add") {
                        clickRow(2);
                        clickRow(0);
                        clickRow(1);
                        QTest::mouseClick(commit(), Qt::LeftButton);
                        ASSERT_TRUE(waitUntil([&] {
                            clock->advance(1);
                            return !picker()->isBusy();
                        }));
                    } else {
                        // Seven choices reach the limit, so the remaining rows are dimmed in the
                        // image; Down then moves the keyboard row.
                        for (int i = 0; i < 7; ++i)
                            clickRow(i);
                        QTest::keyClick(list()->rowsView(), Qt::Key_Down);
                    }
                    settle();
                    // The name carries each dimension of the loops, so no image overwrites
                    // another, for example person_picker_add_ru_dark_800x600.
                    const QString name = QStringLiteral("person_picker_%1_%2_%3_%4x%5")
                                             .arg(QString::fromLatin1(mode), QString::fromLatin1(code),
                                                  brightness == kit::Brightness::dark ? QStringLiteral("dark")
                                                                                      : QStringLiteral("light"))
                                             .arg(size.width())
                                             .arg(size.height());
                    testsupport::renderPng(&window, name, size.width(), size.height());
                    // The sheet is closed before its task is awaited, since without a pick or a
                    // dismissal the task would not end.
                    sheet()->dismiss();
                    if (single)
                        runTask(std::move(*single));
                    if (multi)
                        runTask(std::move(*multi));
                    if (limited)
                        runTask(std::move(*limited));
                    settle();
                }
    // The theme is not tied to this test's window, so the light one is put back for the tests that
    // follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor::fromRgba(kit::colors::defaultAccent)));
}
