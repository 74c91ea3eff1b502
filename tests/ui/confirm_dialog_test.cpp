/*
 * Opens a confirm dialog and checks the bool its task ends with: true after a click on the confirm
 * button, false after cancel, a click beside the panel, Escape, a dismissal or the loss of the
 * window. The tests start the task, act on the dialog or its window, and only then run the task to
 * its end. The dialog and its parts are found by object name.
 */
#include "ui/confirm_dialog.h"

#include "kit/dialog.h"
#include "l10n/l10n.h"

#include "sheet_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zuno;
using testsupport::runTask;

namespace {

struct ConfirmDialog : uitest::WindowFixture {
    // Gives null when no dialog is open or it has no such button. The overlay is looked up on each
    // call, so a pointer from an earlier dialog is not reused.
    QPushButton* button(const char* name) {
        auto* o = overlay(QStringLiteral("confirmDialog"));
        return o ? o->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
};

} // namespace

TEST_F(ConfirmDialog, OnlyTheConfirmButtonGivesTrue) {
    enum class Act { confirm, cancel, barrier, escape };
    for (Act act : {Act::confirm, Act::cancel, Act::barrier, Act::escape}) {
        SCOPED_TRACE(int(act));
        auto task = showConfirmDialog(&window, QStringLiteral("Delete"), QStringLiteral("Delete the chat?"));
        settle();
        auto* o = overlay(QStringLiteral("confirmDialog"));
        ASSERT_NE(o, nullptr);
        switch (act) {
        case Act::confirm: QTest::mouseClick(button("confirmDialogConfirm"), Qt::LeftButton); break;
        case Act::cancel: QTest::mouseClick(button("confirmDialogCancel"), Qt::LeftButton); break;
        // The panel is centred, so a point 5 pixels from the overlay's corner falls on the barrier
        // around it.
        case Act::barrier: QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(5, 5)); break;
        case Act::escape: QTest::keyClick(o, Qt::Key_Escape); break;
        }
        EXPECT_EQ(runTask(std::move(task)), act == Act::confirm);
    }
}

TEST_F(ConfirmDialog, ShowsTitleContentAndButtonsInOrder) {
    auto task = showConfirmDialog(&window, QStringLiteral("Leave"), QStringLiteral("<b>Leave</b> group?"),
                                  {.content = QStringLiteral("You can come back later.")});
    settle();
    auto* o = overlay(QStringLiteral("confirmDialog"));
    auto* title = o->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Leave</b> group?"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText); // a chat title is never markup
    EXPECT_EQ(o->findChild<QLabel*>(QStringLiteral("dialogContent"))->text(), QStringLiteral("You can come back later."));
    auto* cancel = button("confirmDialogCancel");
    auto* confirm = button("confirmDialogConfirm");
    EXPECT_EQ(cancel->text(), pick(u"Отмена", u"Cancel"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Leave"));
    EXPECT_LT(cancel->x(), confirm->x());
    // Centred in the window.
    const QRect panel = o->panel()->geometry();
    EXPECT_NEAR(panel.center().x(), window.rect().center().x(), 1);
    EXPECT_NEAR(panel.center().y(), window.rect().center().y(), 1);
    // Closing from code counts as not confirming, just like Escape.
    o->dismiss();
    EXPECT_FALSE(runTask(std::move(task)));
}

TEST_F(ConfirmDialog, WithoutContentThereIsNoBody) {
    auto task = showConfirmDialog(&window, QStringLiteral("OK"), QStringLiteral("Sure?"));
    settle();
    auto* o = overlay(QStringLiteral("confirmDialog"));
    EXPECT_EQ(o->findChild<QLabel*>(QStringLiteral("dialogContent")), nullptr);
    o->dismiss();
    runTask(std::move(task));
}

TEST_F(ConfirmDialog, ClosingTheWindowUnderTheDialogGivesFalse) {
    // A window of its own, since the test deletes it and the fixture's has to survive.
    auto* other = new QWidget;
    other->resize(400, 300);
    other->show();
    auto task = showConfirmDialog(other, QStringLiteral("OK"), QStringLiteral("Sure?"));
    // The task is still pending when its window goes. It has to end with false and not wait for an
    // answer that can no longer come.
    delete other;
    EXPECT_FALSE(runTask(std::move(task)));
}
