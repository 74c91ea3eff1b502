// The focus after a sheet, dialog or menu closes and when a page opens: back on
// what opened the overlay, or on the nearest control still there, and on a
// control of every page, so Esc, Alt+Left and typing work without a Tab first.
#include "kit/action_menu.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/sheets.h"
#include "kit/theme.h"

#include "support/run_task.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kit;
using testsupport::waitUntil;

namespace {

struct FocusComesBack : ::testing::Test {
    QWidget window;
    void SetUp() override {
        applyTheme(buildTheme(Brightness::light, QColor(colors::defaultAccent), false));
        window.resize(480, 640);
    }
    void show() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // A centred overlay with one button, as a dialog is.
    ModalOverlay* openOverlay() {
        auto* overlay = new ModalOverlay(&window, ModalOverlay::Placement::center, false, QStringLiteral("testOverlay"));
        auto* panel = new QWidget;
        auto* v = new QVBoxLayout(panel);
        v->addWidget(new Button(ButtonVariant::text, QStringLiteral("OK")));
        overlay->setPanel(panel);
        QApplication::processEvents();
        return overlay;
    }
    static bool usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }
};

TEST_F(FocusComesBack, ClosingAnOverlayGivesTheFocusBackToWhatOpenedIt) {
    auto* column = new QVBoxLayout(&window);
    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    auto* opener = new Button(ButtonVariant::text, QStringLiteral("Member"));
    auto* other = new Button(ButtonVariant::text, QStringLiteral("Another member"));
    rowsColumn->addWidget(opener);
    rowsColumn->addWidget(other);
    column->addWidget(rows);
    show();

    opener->setFocus(Qt::TabFocusReason);
    ModalOverlay* overlay = openOverlay();
    ASSERT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()));
    overlay->dismiss();
    EXPECT_EQ(QApplication::focusWidget(), opener);

    // The row that opened it is rebuilt while it is open: the nearest control
    // still there takes the focus, never a control of the closed panel.
    opener->setFocus(Qt::TabFocusReason);
    overlay = openOverlay();
    delete opener;
    overlay->dismiss();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_TRUE(usable(QApplication::focusWidget()));
}

TEST_F(FocusComesBack, ASheetOpenedFromAMenuThatIsGoneGivesTheFocusToWhatItWasOpenedOver) {
    // Pages below, a call screen over them in the same window. Its menu's
    // "Quality" entry opens a sheet as the menu goes: the focus the sheet will
    // give back was on an entry of the menu, and nothing of the menu is left.
    auto* column = new QVBoxLayout(&window);
    auto* nav = new Navigator;
    auto* chat = new QWidget;
    (new QVBoxLayout(chat))->addWidget(new Button(ButtonVariant::text, QStringLiteral("Send")));
    nav->setRoot(chat);
    column->addWidget(nav);
    auto* callScreen = new QWidget;
    callScreen->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(callScreen))->addWidget(new Button(ButtonVariant::text, QStringLiteral("Hang up")));
    column->addWidget(callScreen);
    show();

    auto* menu = new ModalOverlay(callScreen, ModalOverlay::Placement::bottom, false, QStringLiteral("callMenu"));
    auto* entry = new Button(ButtonVariant::text, QStringLiteral("Quality"));
    menu->setPanel(entry);
    QApplication::processEvents();
    entry->setFocus(Qt::TabFocusReason);
    auto* sheet = new ModalOverlay(callScreen, ModalOverlay::Placement::bottom, false, QStringLiteral("qualitySheet"));
    sheet->setPanel(new Button(ButtonVariant::text, QStringLiteral("Close")));
    delete menu;
    QApplication::processEvents();
    sheet->dismiss();
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(usable(focus));
    EXPECT_TRUE(focus == callScreen || callScreen->isAncestorOf(focus))
        << "Escape must reach the call screen, not the chat behind it";
}

TEST_F(FocusComesBack, AMenuSheetThenADialogThenBackOnTheRow) {
    auto* column = new QVBoxLayout(&window);
    auto* row = new Button(ButtonVariant::text, QStringLiteral("Member"));
    column->addWidget(row);
    show();
    row->setFocus(Qt::TabFocusReason);

    // The member menu's entry opens the rights dialog once the menu is gone.
    bool asked = false;
    auto menu = showActionMenu(row,
                               {MenuAction{QStringLiteral("edit"), QStringLiteral("Rights"), false, [&] {
                                               asked = true;
                                               auto* dialog = new ModalOverlay(row, ModalOverlay::Placement::center,
                                                                               false, QStringLiteral("rightsDialog"));
                                               auto* panel = new Button(ButtonVariant::text, QStringLiteral("Save"));
                                               dialog->setPanel(panel);
                                           }}},
                               std::nullopt);
    QWidget* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        entry = QApplication::focusWidget();
        return entry && entry != row;
    }));
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    auto* dialog = window.findChild<ModalOverlay*>(QStringLiteral("rightsDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == row; }));
}

TEST_F(FocusComesBack, APageWithoutFieldsStartsWithAFocusedControlSoEscapeLeavesIt) {
    auto* column = new QVBoxLayout(&window);
    auto* nav = new Navigator;
    column->addWidget(nav);
    auto* root = new QWidget;
    new QVBoxLayout(root);
    nav->setRoot(root);
    show();
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus(); // as after signing out or a closed dialog

    auto* page = new Page(QStringLiteral("Group settings"));
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->addWidget(new Button(ButtonVariant::text, QStringLiteral("Members")));
    page->setBody(body);
    nav->pushDetached(page);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && page->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 1) << "Esc leaves the page";
}

} // namespace
