// The task dialog: what it returns for what it was given and what was changed,
// the assignee choice with and without members, the due date's day picker and
// its window, and save against cancel.
#include "screens/conversation/task_dialog.h"

#include "kit/animations.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"

#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;
using zuno::TaskDialogBody;
using zuno::TaskDialogSpec;

// Bob has a display name and Cat has only a username, which covers both ways of naming an
// assignee: "Bob Stone" and "@cat".
std::vector<zuno::ChatMemberInfo> people() {
    return {{.accountId = 5, .username = QStringLiteral("bob"), .displayName = QStringLiteral("Bob Stone")},
            {.accountId = 6, .username = QStringLiteral("cat")}};
}

using Answer = std::optional<zuno::tasks::Edited>;
// Stores the dialog's answer when it comes. The outer optional tells whether the dialog has ended,
// the inner one whether it was saved: a cancelled dialog leaves a set outer value holding an empty
// answer. The target must outlive the returned task.
QCoro::Task<> keep(QCoro::Task<Answer> asking, std::optional<Answer>* out) { *out = co_await std::move(asking); }

// Pins what the dialog's texts and dates depend on: English, the light theme, no animations and a
// clock standing at 10:00 on 8 May 2026. The expected dates below are counted from that day.
class TaskDialogTest : public ::testing::Test {
protected:
    TaskDialogTest() {
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        kit::AnimationPolicy::setSource([] { return false; });
        clock->setNow(QDateTime(QDate(2026, 5, 8), QTime(10, 0), Qt::LocalTime));
    }
    // The animation source is global and would otherwise stay switched off for the tests that run
    // after this one.
    ~TaskDialogTest() override { kit::AnimationPolicy::setSource({}); }
    // An overlay that is closed but not yet deleted is still found by name, so it is skipped. This
    // is also how the tests wait for a dialog to go away: they wait for null.
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : window.findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    void show() {
        window.resize(800, 600);
        window.show();
    }

    // The clock and the locale are declared before the window, so they are destroyed after it and
    // hold for its whole life.
    testsupport::ScopedManualClock clock;
    testsupport::ScopedLocale en{QStringLiteral("en")};
    QWidget window;
};

TEST_F(TaskDialogTest, SavingUntouchedGivesBackWhatItGotTrimmedAndAnUnknownAssigneeStays) {
    // The values are picked to show a loss: blanks around both texts, an assignee who is not in
    // the list and a due time that is not midnight.
    TaskDialogSpec spec{.title = QStringLiteral("Edit the task"),
                        .initial = QStringLiteral("  Палатка \n"),
                        .initialAssigneeId = 99,
                        .initialDue = QDateTime(QDate(2026, 5, 12), QTime(18, 30), Qt::LocalTime),
                        .initialNote = QStringLiteral("  двухместная "),
                        .initialPriority = 2,
                        .members = people()};
    TaskDialogBody body(spec);
    EXPECT_EQ(body.assigneeText(), QStringLiteral("— nobody —")) << "99 is no member";
    EXPECT_EQ(body.dueText(), QStringLiteral("Due: 12.05.2026"));
    const auto draft = body.draft();
    EXPECT_EQ(draft.text, QStringLiteral("Палатка"));
    EXPECT_EQ(draft.note, QStringLiteral("двухместная"));
    // The button shows nobody, yet the draft still carries 99, so saving an unrelated change does
    // not drop an assignee the list does not know.
    EXPECT_EQ(draft.assigneeId, 99);
    // The text shows only the day, but the given 18:30 comes back to the second; a time is cut to
    // midnight only when a day is picked.
    EXPECT_EQ(draft.dueAtUnix, spec.initialDue->toSecsSinceEpoch());
    EXPECT_EQ(draft.priority, 2);

    body.setAssignee(6);
    EXPECT_EQ(body.assigneeText(), QStringLiteral("@cat"));
    // An id of 0 is an explicit choice of nobody. It replaces the unknown 99 for good, unlike the
    // untouched case above, though both show the same text.
    body.setAssignee(0);
    EXPECT_EQ(body.draft().assigneeId, 0);
    EXPECT_EQ(body.assigneeText(), QStringLiteral("— nobody —"));
}

TEST_F(TaskDialogTest, WithoutMembersThereIsNoAssigneeChoiceAndTheGivenIdComesBack) {
    TaskDialogBody body({.title = QStringLiteral("x"), .initial = QStringLiteral("a"), .initialAssigneeId = 5});
    // The button is not created at all without members, so the id has no control that could change
    // it and passes straight through to the draft.
    EXPECT_EQ(body.findChild<QPushButton*>(QStringLiteral("taskDialogAssignee")), nullptr);
    EXPECT_EQ(body.draft().assigneeId, 5);
    TaskDialogBody withMembers({.title = QStringLiteral("x"), .initialAssigneeId = 5, .members = people()});
    auto* choice = withMembers.findChild<QPushButton*>(QStringLiteral("taskDialogAssignee"));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(withMembers.assigneeText(), QStringLiteral("Bob Stone"));
}

TEST_F(TaskDialogTest, BlanksComeBackEmptyAndThePriorityChipsChooseOne) {
    TaskDialogBody body({.title = QStringLiteral("x"), .initial = QStringLiteral("   "), .initialNote = QStringLiteral(" \t ")});
    EXPECT_TRUE(body.draft().text.isEmpty());
    EXPECT_TRUE(body.draft().note.isEmpty());
    EXPECT_EQ(body.draft().priority, 0);
    // The number in the chip's name is the priority it sets, so this one gives 2 and the one below
    // gives 1.
    auto* urgent = body.findChild<kit::Chip*>(QStringLiteral("taskDialogPriority2"));
    ASSERT_NE(urgent, nullptr);
    urgent->click();
    EXPECT_EQ(body.draft().priority, 2);
    // A plain checkable button would switch off on a second click; here the choice must stay at 2.
    urgent->click();
    EXPECT_EQ(body.draft().priority, 2) << "tapping the chosen chip keeps it";
    body.findChild<kit::Chip*>(QStringLiteral("taskDialogPriority1"))->click();
    EXPECT_EQ(body.draft().priority, 1);
    EXPECT_FALSE(urgent->isChecked());
    // The text keeps at most 500 characters.
    body.findChild<QPlainTextEdit*>(QStringLiteral("taskDialogTextEditor"))->setPlainText(QString(600, u'ж'));
    // 600 letters go in and 500 come out. The letter takes two bytes in UTF-8, so a limit counted
    // in bytes would give a different length.
    EXPECT_EQ(body.draft().text.size(), 500);
}

TEST_F(TaskDialogTest, APickedDayIsItsLocalMidnightWithinTheWindowAndRemovingItGivesZero) {
    show();
    // A child of the window, because the tests look for the picker's overlay among the window's
    // children; the window also deletes it.
    auto* body = new TaskDialogBody({.title = QStringLiteral("New task"), .initial = QStringLiteral("a")}, &window);
    body->show();
    auto* clear = body->findChild<QWidget*>(QStringLiteral("taskDialogClearDue"));
    // isHidden reads the widget's own state, so the answer does not depend on whether its parents
    // are on screen.
    EXPECT_TRUE(clear->isHidden()) << "nothing to remove yet";
    EXPECT_EQ(body->dueText(), QStringLiteral("No due date"));

    QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("taskDialogPickDue")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("dayPicker")) != nullptr; }));
    auto* calendar = overlay(QStringLiteral("dayPicker"))->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    // Today is 8 May 2026 on the test clock, so the window runs from yesterday, 7 May, to the same
    // day a year later.
    EXPECT_EQ(calendar->minimumDate(), QDate(2026, 5, 7));
    EXPECT_EQ(calendar->maximumDate(), QDate(2027, 5, 8));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 5, 9)) << "tomorrow when none is chosen";
    // Selecting a day only marks it in the calendar; the body's due date changes after the choose
    // button is clicked.
    calendar->setSelectedDate(QDate(2026, 5, 10));
    QTest::mouseClick(overlay(QStringLiteral("dayPicker"))->findChild<QPushButton*>(QStringLiteral("dayPickerChoose")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return body->due().has_value(); }));
    // The draft holds the start of 10 May in local time; the clock's 10:00 does not carry over
    // into it.
    EXPECT_EQ(body->draft().dueAtUnix, QDateTime(QDate(2026, 5, 10), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    EXPECT_EQ(body->dueText(), QStringLiteral("Due: 10.05.2026"));
    EXPECT_FALSE(clear->isHidden());

    // Cancelling the picker changes nothing.
    QTest::mouseClick(body->findChild<QPushButton*>(QStringLiteral("taskDialogPickDue")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("dayPicker")) != nullptr; }));
    QTest::mouseClick(overlay(QStringLiteral("dayPicker"))->findChild<QPushButton*>(QStringLiteral("dayPickerCancel")),
                      Qt::LeftButton);
    // The picker has to be gone before its effect is checked and before the clear button under it
    // is clicked.
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("dayPicker")) == nullptr; }));
    EXPECT_EQ(body->dueText(), QStringLiteral("Due: 10.05.2026"));

    QTest::mouseClick(clear, Qt::LeftButton);
    // In the draft 0 stands for no due date, and the remove button hides again with nothing left
    // to remove.
    EXPECT_EQ(body->draft().dueAtUnix, 0);
    EXPECT_TRUE(clear->isHidden());
}

TEST_F(TaskDialogTest, SaveGivesTheDraftAndCancelNothing) {
    show();
    // Both answers go through the same steps on one window; only the last click differs.
    for (const bool save : {true, false}) {
        auto asking = zuno::askTask(&window, {.title = QStringLiteral("New task"), .members = people()});
        // Declared before the task that writes into it, so it is destroyed after that task.
        std::optional<Answer> result;
        auto waiting = keep(std::move(asking), &result);
        ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) != nullptr; }));
        auto* dialog = overlay(QStringLiteral("taskDialog"));
        auto* editor = dialog->findChild<QPlainTextEdit*>(QStringLiteral("taskDialogTextEditor"));
        ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); })) << "the text takes the focus at once";
        // Typed with blanks around it, so the saved answer also shows that the text is trimmed on
        // this path.
        editor->insertPlainText(QStringLiteral(" Котелок "));
        testsupport::renderPngSizes(&window, QStringLiteral("task_dialog_new_light_en"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(save ? QStringLiteral("taskDialogSave")
                                                                : QStringLiteral("taskDialogCancel")),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        // The result itself is set in both passes; the answer inside it is there only after save.
        ASSERT_EQ(result->has_value(), save);
        if (save)
            EXPECT_EQ((*result)->text, QStringLiteral("Котелок"));
    }
}

// Pictures for looking at (ZUNO_RENDER_DIR): the edit dialog with every field
// set and its day picker, both themes and languages, both window sizes.
TEST_F(TaskDialogTest, RendersTheDialogAndTheDayPickerForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    show();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the dialog is built, because its title is read from the translations at
            // that moment.
            testsupport::ScopedLocale locale(lang);
            // For dark and Russian the tag is dark_ru, which gives task_dialog_edit_dark_ru and
            // task_day_picker_dark_ru.
            const QString tag = (brightness == kit::Brightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_")) + lang;
            window.resize(1280, 720);
            auto asking = zuno::askTask(&window, {.title = zuno::L::editTheTask(),
                                                  .initial = QStringLiteral("Котелок и горелка с запасным баллоном газа"),
                                                  .initialAssigneeId = 5,
                                                  .initialDue = QDateTime(QDate(2026, 5, 12), QTime(0, 0), Qt::LocalTime),
                                                  .initialNote = QStringLiteral("Синий баллон на 450 г"),
                                                  .initialPriority = 2,
                                                  .members = people()});
            std::optional<Answer> result;
            auto waiting = keep(std::move(asking), &result);
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("taskDialog")) != nullptr; }));
            testsupport::renderPngSizes(&window, QStringLiteral("task_dialog_edit_") + tag);
            // Rendering at both sizes can leave the window at another one, so it goes back to
            // 1280x720 before the picker is opened, and again before the next click.
            window.resize(1280, 720);
            auto* dialog = overlay(QStringLiteral("taskDialog"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("taskDialogPickDue")), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("dayPicker")) != nullptr; }));
            testsupport::renderPngSizes(&window, QStringLiteral("task_day_picker_") + tag);
            window.resize(1280, 720);
            QTest::mouseClick(overlay(QStringLiteral("dayPicker"))->findChild<QPushButton*>(QStringLiteral("dayPickerCancel")),
                              Qt::LeftButton);
            // The picker lies over the dialog, so it must be gone before the dialog's own cancel
            // button is clicked.
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("dayPicker")) == nullptr; }));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("taskDialogCancel")), Qt::LeftButton);
            // Each pass waits for its dialog to end, so the next theme or language starts with an
            // empty window and this pass's result is not written to after it is gone.
            ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        }
    }
}

} // namespace
