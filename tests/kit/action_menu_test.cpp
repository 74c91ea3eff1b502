// The context menu in its two forms (a popup at a position, a sheet without
// one) and the target that opens it: entries and reactions run only after the
// menu has gone, both forms work from the keyboard, and the target turns right
// clicks, long presses and the menu keys into the right form.
#include "kit/action_menu.h"

#include "kit/animations.h"
#include "kit/focus_marks.h"
#include "kit/overlay.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include "support/run_task.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace kit;

namespace {

// The popup is a window of its own, so it is looked for among the application's top-level widgets.
// A hidden one is passed over: a popup that has closed but has not been deleted yet counts as
// gone, and the result is null.
QWidget* openPopup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("actionMenuPopup") && w->isVisible())
            return w;
    return nullptr;
}

// The sheet lives inside the window, so the search goes through the window's descendants. One that
// reports itself closed is skipped, so a dismissed sheet still in the widget tree is not mistaken
// for an open one.
ModalOverlay* openSheet(QWidget* window) {
    for (auto* o : window->findChildren<ModalOverlay*>(QStringLiteral("actionMenuSheet")))
        if (!o->isClosed())
            return o;
    return nullptr;
}

// The search is recursive, so rows nested in the scroll area are found in either form. Tests index
// the result as if it followed the list order; the first popup test checks that order by label and
// position.
QList<MenuRow*> rowsOf(QWidget* menu) { return menu->findChildren<MenuRow*>(); }

// Compares channel by channel, limit included, and ignores alpha. With a tolerance of 30, red 200
// matches 230 but not 231, and a single channel out of range is enough to fail.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `area` (in `w`'s coordinates) are close to `color`.
int pixelsNear(QWidget* w, QRect area, QColor color) {
    // grab() draws the widget and its children into an image, so the check sees real paint output
    // instead of a property that merely claims a colour.
    const QImage image = w->grab().toImage();
    // The image is in device pixels while the area is in widget coordinates. At a ratio of 1.5, x
    // = 10 reads image column 15. The count is therefore of sampled widget points and does not
    // grow with the ratio.
    const qreal dpr = image.devicePixelRatio();
    int count = 0;
    // bottom() and right() of a QRect name the last row and column inside it, hence <=. An empty
    // area has bottom() one less than top(), so the loops do not run and the count is 0.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(int(x * dpr), int(y * dpr)), color, 30))
                ++count;
    return count;
}

// Collects the names of the callbacks that ran, in order, so a test can compare the whole vector
// at once and notice a missing, doubled or unexpected call.
struct Recorder {
    std::vector<QString> calls;
    // The returned function keeps a pointer to this recorder and its own copy of the text. The
    // recorder must stay in place and outlive the menu entries that hold the function.
    std::function<void()> note(const QString& what) {
        return [this, what] { calls.push_back(what); };
    }
};

// Wraps a menu's task so that its end becomes visible: the flag turns true only once the awaited
// task has finished. Both parameters are taken by value and so live in the coroutine's frame,
// which goes on after the caller has returned.
QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// A menu's task, driven while the test acts on the open menu.
struct Running {
    // Shared with the coroutine in drive(), which writes to it later. A plain bool would move to a
    // new address when this struct is returned or moved, and the coroutine would write to the old
    // one.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::optional<QCoro::Task<>> driver;
};

// Common ground for the menu tests: a shown window with one focusable row as the menu's context,
// animations off, a fixed theme and a clock the test moves by hand. What SetUp changes globally,
// TearDown puts back.
struct ActionMenu : ::testing::Test {
    // Time stands still until a test calls advance(), so a long press can be tested to the
    // millisecond. As the first member it is constructed before the window and destroyed after it.
    testsupport::ScopedManualClock clock;
    // Copied while the fixture is constructed, which is before SetUp applies the test theme;
    // TearDown needs this value to restore what was there.
    Theme before = theme();
    QWidget window;
    QWidget* row = nullptr;

    void SetUp() override {
        // With animations refused, a menu is in its final state as soon as it is open, so
        // geometry, opacity and pixels can be checked at once. The fade test sets a source of its
        // own.
        AnimationPolicy::setSource([] { return false; });
        applyTheme(buildTheme(Brightness::light, QColor(colors::defaultAccent)));
        auto* column = new QVBoxLayout(&window);
        row = new QWidget;
        row->setObjectName(QStringLiteral("row"));
        // A plain QWidget accepts no focus. Tests click this row or call setFocus() on it to
        // decide whether pointer or keyboard was the last input.
        row->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(row);
        window.resize(800, 600);
        window.move(0, 0);
        window.show();
        QApplication::processEvents();
    }
    // A failed ASSERT leaves the test body early and can leave a popup on the screen, where
    // openPopup() in the next test would find it. It is hidden first and the queued events run
    // while the window still exists; the policy and the theme are reset after that.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("actionMenuPopup"))
                w->hide();
        testsupport::processQueuedEvents();
        AnimationPolicy::setSource({});
        applyTheme(before);
    }
    // The positions matter to the tests: row 0 is Reply, row 1 Copy, and row 2 Delete, the one
    // destructive entry. The callbacks write to the given recorder, which must outlive the menu.
    std::vector<MenuAction> entries(Recorder& r) {
        return {{QStringLiteral("reply"), QStringLiteral("Reply"), false, r.note("reply")},
                {QStringLiteral("content_copy"), QStringLiteral("Copy"), false, r.note("copy")},
                {QStringLiteral("delete_outline"), QStringLiteral("Delete"), true, r.note("delete")}};
    }
    // Three reactions, plus the palette unless it is switched off, so the full line holds four
    // buttons. A chosen reaction is logged with a prefix, which keeps it apart from entries and
    // the palette in the same log.
    ActionMenuOptions withReactions(Recorder& r, bool palette = true) {
        ActionMenuOptions o;
        o.reactions = {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂")};
        o.onReaction = [&r](const QString& text) { r.calls.push_back(QStringLiteral("reaction ") + text); };
        if (palette)
            o.onPalette = r.note("palette");
        return o;
    }
    // A QCoro task begins running as soon as it is created, so the menu has been asked for before
    // this function is entered. Here it is wrapped, and the events are processed so that the menu
    // is shown and laid out when the caller looks for it.
    Running start(QCoro::Task<> task) {
        Running r;
        r.driver.emplace(drive(std::move(task), r.done));
        QApplication::processEvents();
        return r;
    }
    QWidget* openMenu(bool popupForm) { return popupForm ? openPopup() : static_cast<QWidget*>(openSheet(&window)); }
    // Closes a menu without choosing anything. The cast tells the forms apart: a sheet is a
    // ModalOverlay and gets dismissed, anything else is the popup and gets hidden. The pointer
    // must not be null, so callers assert that first.
    static void closeMenu(QWidget* menu) {
        if (auto* sheet = qobject_cast<ModalOverlay*>(menu))
            sheet->dismiss();
        else
            menu->hide();
        // Work queued by the closing is finished here, which lets callers check right afterwards
        // that the menu's task is done.
        testsupport::processQueuedEvents();
    }
};

} // namespace

// ---- placement ---------------------------------------------------------------

TEST(ActionMenuPlacement, KeepsThePopupOnTheScreen) {
    // The second screen begins at x = 1280, so a placement that measured from 0 instead of from
    // the screen's own origin would fail its row.
    const QRect screen(0, 0, 1280, 720);
    const QRect second(1280, 0, 1920, 1080);
    // The anchor stays if the menu fits, otherwise the menu flips to the other side of it. At the
    // right edge 1200 + 200 passes 1280, so x becomes 1200 - 200 = 1000. If neither side has room
    // it is pushed in: a width of 1200 at x = 150 ends up at 1280 - 1200 = 80. A height of 800
    // exceeds the screen's 720, so the top edge wins and y is 0.
    struct Row {
        const char* name;
        QPoint anchor;
        QSize size;
        QRect screen;
        QPoint expected;
    } rows[] = {
        {"fits below and right", {100, 100}, {200, 300}, screen, {100, 100}},
        {"right edge: opens to the left", {1200, 100}, {200, 300}, screen, {1000, 100}},
        {"bottom edge: opens upwards", {100, 600}, {200, 300}, screen, {100, 300}},
        {"corner: both", {1279, 719}, {200, 300}, screen, {1079, 419}},
        {"fits neither side: pushed in", {150, 100}, {1200, 300}, screen, {80, 100}},
        {"taller than the screen: top edge", {100, 400}, {200, 800}, screen, {100, 0}},
        {"second screen", {1300, 1000}, {200, 300}, second, {1300, 700}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(placeMenu(row.anchor, row.size, row.screen), row.expected) << row.name;
}

TEST(ActionMenuPlacement, FingersGetTheSheetEverythingElseThePopup) {
    const QPoint at(40, 50);
    using T = QInputDevice::DeviceType;
    // No anchor means the sheet, since showActionMenu takes the same optional position and picks
    // its form by it.
    EXPECT_EQ(longPressMenuAnchor(T::TouchScreen, at), std::nullopt);
    // The last value is an empty optional: a press from an unknown device is treated like a mouse
    // and keeps its position.
    for (auto device : {std::optional<T>(T::Mouse), std::optional<T>(T::Stylus), std::optional<T>(T::TouchPad),
                        std::optional<T>(T::Airbrush), std::optional<T>()})
        EXPECT_EQ(longPressMenuAnchor(device, at), at);
}

// ---- the popup -----------------------------------------------------------------

TEST_F(ActionMenu, PopupShowsHeaderReactionsAndEntriesInOrderAtThePointer) {
    Recorder r;
    auto options = withReactions(r);
    // The menu takes this label in: it is found inside the header entry below. From then on its Qt
    // parent owns it, so each menu needs a header of its own.
    auto* header = new QLabel(QStringLiteral("Anna"));
    header->setObjectName(QStringLiteral("testHeader"));
    options.header = header;
    const QPoint at = window.mapToGlobal(QPoint(120, 90));
    auto running = start(showActionMenu(row, entries(r), at, options));

    QWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    // The surface's corner sits at the pointer (the popup keeps room for a shadow around it).
    auto* scroll = popup->findChild<QScrollArea*>(QStringLiteral("actionMenuScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->mapToGlobal(QPoint(0, 0)), at);
    // 8 above and below, the header, the reactions (one line of 44 with 4 around) and three entries.
    EXPECT_EQ(scroll->height(), 8 + 48 + 52 + 3 * 48 + 8);

    QWidget* headerEntry = popup->findChild<QWidget*>(QStringLiteral("actionMenuHeader"));
    QWidget* reactions = popup->findChild<QWidget*>(QStringLiteral("actionMenuReactions"));
    ASSERT_NE(headerEntry, nullptr);
    ASSERT_NE(reactions, nullptr);
    EXPECT_TRUE(headerEntry->isAncestorOf(header));
    EXPECT_EQ(headerEntry->height(), 48);
    // Being disabled keeps the header from being chosen, which the click further down confirms.
    EXPECT_FALSE(headerEntry->isEnabled());

    const auto rows = rowsOf(popup);
    ASSERT_EQ(rows.size(), 3);
    const QStringList expected{QStringLiteral("Reply"), QStringLiteral("Copy"), QStringLiteral("Delete")};
    // Compares the header's lower edge with the upper edge of the reactions. Both are mapped to
    // the popup first, because positions relative to different parents could not be compared.
    EXPECT_LE(headerEntry->mapTo(popup, QPoint(0, headerEntry->height())).y(),
              reactions->mapTo(popup, QPoint(0, 0)).y());
    // Holds the lower edge of the part last seen. Each row must begin at or below it, which proves
    // the order and the lack of overlap while still allowing gaps.
    int y = reactions->mapTo(popup, QPoint(0, reactions->height())).y();
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->label(), expected[i]);
        EXPECT_EQ(rows[i]->height(), 48);
        EXPECT_GE(rows[i]->mapTo(popup, QPoint(0, 0)).y(), y) << "entries follow in list order";
        y = rows[i]->mapTo(popup, QPoint(0, rows[i]->height())).y();
    }
    // The search has no object name, so it returns the three reactions and the palette button
    // together.
    const auto buttons = reactions->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("👍"));
    EXPECT_EQ(buttons[0]->font().pixelSize(), 22);
    auto* palette = reactions->findChild<QAbstractButton*>(QStringLiteral("actionMenuPalette"));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->toolTip(), zuno::L::reaction());

    // The header is no entry: a click on it chooses nothing and the menu stays.
    QTest::mouseClick(headerEntry, Qt::LeftButton, {}, QPoint(20, 24));
    EXPECT_EQ(openPopup(), popup);
    EXPECT_TRUE(r.calls.empty());
    closeMenu(popup);
    // Closing without a choice must finish the task too, or a caller awaiting the menu would wait
    // for ever.
    EXPECT_TRUE(*running.done);

    // Opened at the screen's corner, it is moved back onto the screen.
    const QRect area = window.screen()->availableGeometry();
    // bottomRight() is the last pixel inside the area, so the menu has room neither to the right
    // nor below and has to flip both ways.
    auto corner = start(showActionMenu(row, entries(r), area.bottomRight(), {}));
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    scroll = popup->findChild<QScrollArea*>(QStringLiteral("actionMenuScroll"));
    EXPECT_TRUE(area.contains(QRect(scroll->mapToGlobal(QPoint(0, 0)), scroll->size())));
    closeMenu(popup);
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(ActionMenu, ChoicesRunOnlyAfterTheMenuHasClosed) {
    // Each choice checks that its menu is gone, then opens a sheet of its own,
    // which must come up and take the keys.
    struct Case {
        const char* name;
        bool popup;
        // A function instead of a widget, because the buttons exist only once the case's menu is
        // open.
        std::function<QAbstractButton*(QWidget* menu)> pick;
        QString expected;
    } cases[] = {
        {"popup entry", true, [](QWidget* m) { return static_cast<QAbstractButton*>(rowsOf(m)[1]); },
         QStringLiteral("copy")},
        {"sheet entry", false, [](QWidget* m) { return static_cast<QAbstractButton*>(rowsOf(m)[2]); },
         QStringLiteral("delete")},
        {"popup reaction", true,
         [](QWidget* m) { return m->findChildren<QAbstractButton*>(QStringLiteral("actionMenuReaction"))[1]; },
         QStringLiteral("reaction ❤️")},
        {"sheet palette", false,
         [](QWidget* m) { return m->findChild<QAbstractButton*>(QStringLiteral("actionMenuPalette")); },
         QStringLiteral("palette")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        bool menuGoneAtTap = false;
        // Becomes null by itself if the overlay is deleted, so the later check also notices a
        // sheet that came up and was torn down again.
        QPointer<ModalOverlay> next;
        std::optional<QCoro::Task<std::any>> nextTask;
        // Looks for both forms from inside the callback. A check made after the click could not
        // tell whether the menu had closed before or after the choice ran. The captures are
        // references to locals of this iteration, so the function must not run later than that.
        const std::function<void()> afterwards = [&] {
            menuGoneAtTap = !openPopup() && !openSheet(&window);
            auto* content = new QLabel(QStringLiteral("next"));
            // A label takes no focus by default; without this the new sheet would have nothing in
            // its content to receive the keys.
            content->setFocusPolicy(Qt::StrongFocus);
            nextTask.emplace(openBottomSheet(row, content, {std::nullopt, QStringLiteral("nextSheet")}));
            next = ModalOverlay::of(content);
        };
        auto list = entries(r);
        // The init-capture copies the old function before e.onTap is replaced. Referring to
        // e.onTap from inside the new function would make it call itself. The recorder's note runs
        // first, then the check and the next sheet.
        for (auto& e : list)
            e.onTap = [original = e.onTap, afterwards] {
                original();
                afterwards();
            };
        auto options = withReactions(r);
        options.onReaction = [onReaction = options.onReaction, afterwards](const QString& t) {
            onReaction(t);
            afterwards();
        };
        options.onPalette = [onPalette = options.onPalette, afterwards] {
            onPalette();
            afterwards();
        };

        // Left empty for the sheet cases; a position is what asks for the popup.
        std::optional<QPoint> at;
        if (c.popup)
            at = window.mapToGlobal(QPoint(50, 50));
        auto running = start(showActionMenu(row, std::move(list), at, std::move(options)));
        QWidget* menu = openMenu(c.popup);
        ASSERT_NE(menu, nullptr);
        QAbstractButton* control = c.pick(menu);
        ASSERT_NE(control, nullptr);
        // Nothing else drives the event loop between this click and the checks, so closing the
        // menu, running the choice and finishing the task all have to be done by the time the
        // click returns.
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(r.calls, std::vector<QString>{c.expected});
        EXPECT_TRUE(menuGoneAtTap);
        EXPECT_TRUE(*running.done);
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->isVisible());
        // isAncestorOf() is false for a null widget, so this also fails when nothing has the
        // focus, for example if the closing menu took it away from the new sheet.
        EXPECT_TRUE(next->isAncestorOf(QApplication::focusWidget()));
        // The sheet's task and the objects its callbacks refer to end with this iteration, so the
        // sheet is closed and its queued events run before that.
        next->dismiss();
        testsupport::processQueuedEvents();
    }
}

TEST_F(ActionMenu, ReactionRowNeedsOnReactionAndThePaletteNeedsReactions) {
    Recorder r;
    // The row appears only when both the reactions and onReaction are given. The palette is part
    // of that row, so in the first two cases it is missing although its callback is set.
    struct Case {
        const char* name;
        bool reactions, onReaction, onPalette;
        int reactionButtons; // -1: no row at all
        bool palette;
    } cases[] = {
        {"reactions without onReaction", true, false, true, -1, false},
        {"palette without reactions", false, true, true, -1, false},
        {"reactions without palette", true, true, false, 3, false},
        {"everything", true, true, true, 3, true},
    };
    for (bool popupForm : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (popupForm ? " (popup)" : " (sheet)"));
            ActionMenuOptions o;
            if (c.reactions)
                o.reactions = {QStringLiteral("👍"), QStringLiteral("🔥"), QStringLiteral("🎉")};
            if (c.onReaction)
                o.onReaction = [](const QString&) {};
            if (c.onPalette)
                o.onPalette = [] {};
            std::optional<QPoint> at;
            if (popupForm)
                at = window.mapToGlobal(QPoint(10, 10));
            auto running = start(showActionMenu(row, entries(r), at, o));
            QWidget* menu = openMenu(popupForm);
            ASSERT_NE(menu, nullptr);
            QWidget* reactions = menu->findChild<QWidget*>(QStringLiteral("actionMenuReactions"));
            // A count of -1 stands for no row. Checking for the row itself catches an empty one
            // left behind, which counting the buttons alone would miss.
            EXPECT_EQ(reactions != nullptr, c.reactionButtons >= 0);
            if (reactions) {
                EXPECT_EQ(int(reactions->findChildren<QAbstractButton*>(QStringLiteral("actionMenuReaction")).size()),
                          c.reactionButtons);
            }
            EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("actionMenuPalette")) != nullptr, c.palette);
            closeMenu(menu);
            EXPECT_TRUE(*running.done);
        }
    }
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(ActionMenu, DestructiveEntriesAreInTheErrorColourInBothForms) {
    Recorder r;
    // The icon is compared with the plain role colour and the label with the role's text colour,
    // since a theme may give the two different values.
    const QColor error = theme().color(ColorRole::error);
    const QColor errorText = theme().textColor(ColorRole::error);
    for (bool popupForm : {true, false}) {
        SCOPED_TRACE(popupForm ? "popup" : "sheet");
        std::optional<QPoint> at;
        if (popupForm)
            at = window.mapToGlobal(QPoint(10, 10));
        auto running = start(showActionMenu(row, entries(r), at, {}));
        QWidget* menu = openMenu(popupForm);
        ASSERT_NE(menu, nullptr);
        QApplication::processEvents();
        const auto rows = rowsOf(menu);
        ASSERT_EQ(rows.size(), 3);
        for (MenuRow* entry : rows) {
            SCOPED_TRACE(entry->label().toStdString());
            QWidget* icon = entry->findChild<QWidget*>(QStringLiteral("actionMenuEntryIcon"));
            QWidget* label = entry->findChild<QWidget*>(QStringLiteral("actionMenuEntryLabel"));
            ASSERT_NE(icon, nullptr);
            ASSERT_NE(label, nullptr);
            // geometry() is relative to the widget's parent, while pixelsNear() expects
            // coordinates of the row. The two agree as long as the icon and the label are direct
            // children of the row.
            const int iconRed = pixelsNear(entry, icon->geometry(), error);
            const int labelRed = pixelsNear(entry, label->geometry(), errorText);
            // Comparing two bools tests both directions: Delete must show the colour, Reply and
            // Copy must not. The limit of 10 keeps a few blended edge pixels from counting as
            // coloured.
            EXPECT_EQ(entry->isDestructive(), iconRed > 10) << iconRed;
            EXPECT_EQ(entry->isDestructive(), labelRed > 10) << labelRed;
        }
        closeMenu(menu);
        EXPECT_TRUE(*running.done);
    }
}

TEST_F(ActionMenu, LabelsAndReactionsArePlainText) {
    // A QLabel left to choose its own format would take this string for rich text and interpret
    // the tags. Names and messages can contain such text, so it has to appear literally.
    const QString markup = QStringLiteral("<b>x</b><img src=x>");
    Recorder r;
    ActionMenuOptions o;
    o.reactions = {markup};
    o.onReaction = [](const QString&) {};
    std::vector<MenuAction> list{{QStringLiteral("person"), markup, false, r.note("x")}};
    auto running = start(showActionMenu(row, list, window.mapToGlobal(QPoint(5, 5)), o));
    QWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    auto* label = popup->findChild<QLabel*>(QStringLiteral("actionMenuEntryLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), markup);
    // text() returns the same string whether or not the label interprets it, so the format is the
    // check that matters.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto* reaction = popup->findChild<QAbstractButton*>(QStringLiteral("actionMenuReaction"));
    ASSERT_NE(reaction, nullptr);
    EXPECT_EQ(reaction->text(), markup);
    closeMenu(popup);
}

TEST_F(ActionMenu, PopupWorksFromTheKeyboard) {
    Recorder r;
    // A key was the last input (the menu key, say): the first line takes the focus at once.
    row->setFocus();
    // The row has no use for this key; it is sent so that the keyboard counts as the last input.
    // The assertion below makes sure the test really starts from that state.
    QTest::keyClick(row, Qt::Key_Down);
    ASSERT_TRUE(FocusMarks::I().keyboardDriven());
    auto running = start(showActionMenu(row, entries(r), window.mapToGlobal(QPoint(30, 30)), withReactions(r)));
    QWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    const auto rows = rowsOf(popup);
    const auto reactions = popup->findChildren<QAbstractButton*>(QStringLiteral("actionMenuReaction"));
    auto* palette = popup->findChild<QAbstractButton*>(QStringLiteral("actionMenuPalette"));
    ASSERT_EQ(QApplication::focusWidget(), reactions[0]);

    // Looks up the focus widget afresh for each key, as a real keyboard would reach it. Keys sent
    // to one fixed button would not follow the focus through the menu.
    const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    key(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), reactions[1]);
    // Starting at the second reaction, the three presses lead to the third, then to the palette,
    // and the last one changes nothing.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), palette) << "Right stops at the end of the line";
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]);
    // From the last entry the focus goes to the first reaction, not to the palette at the end of
    // that line; Up from there returns to the last entry.
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), reactions[0]) << "Down wraps round to the top";
    key(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), rows[2]);
    // One more step up lands on the middle row, so Return has to choose Copy.
    key(Qt::Key_Up);
    EXPECT_TRUE(FocusMarks::shown(rows[1]));
    key(Qt::Key_Return);
    EXPECT_EQ(r.calls, std::vector<QString>{QStringLiteral("copy")});
    EXPECT_TRUE(*running.done);
    EXPECT_EQ(openPopup(), nullptr);

    // Escape closes it and runs nothing; Space chooses like Enter.
    auto second = start(showActionMenu(row, entries(r), window.mapToGlobal(QPoint(30, 30)), {}));
    ASSERT_NE(openPopup(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(*second.done);
    EXPECT_EQ(openPopup(), nullptr);
    auto third = start(showActionMenu(row, entries(r), window.mapToGlobal(QPoint(30, 30)), {}));
    // End jumps to the last entry, Delete, and Space chooses it. The recorder still holds the
    // first menu's call, so the final comparison of two names also shows that Escape added none.
    key(Qt::Key_End);
    key(Qt::Key_Space);
    EXPECT_TRUE(*third.done);
    EXPECT_EQ(r.calls, (std::vector<QString>{QStringLiteral("copy"), QStringLiteral("delete")}));
}

TEST_F(ActionMenu, PopupOpenedWithThePointerPicksNothingUntilAnArrowKey) {
    Recorder r;
    // The click makes the pointer the last input, the opposite start to the keyboard test.
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_FALSE(FocusMarks::I().keyboardDriven());
    auto running = start(showActionMenu(row, entries(r), window.mapToGlobal(QPoint(30, 30)), {}));
    QWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    // The popup itself holds the focus: it can receive the arrow keys, but no entry is picked that
    // a stray Enter could run.
    EXPECT_EQ(QApplication::focusWidget(), popup);
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rowsOf(popup)[0]);
    closeMenu(popup); // as a click outside does
    EXPECT_TRUE(*running.done);
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(ActionMenu, PopupFadesInOnlyWhenMenuAnimationsAreAllowed) {
    Recorder r;
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "forbidden");
        AnimationPolicy::setSource([allowed] { return allowed; });
        auto running = start(showActionMenu(row, entries(r), window.mapToGlobal(QPoint(30, 30)), {}));
        QWidget* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        // The fade is looked for by its object right after opening, so no time has to pass. The
        // opacity is checked only when fading is forbidden, because during a fade it may have any
        // value on the way.
        EXPECT_EQ(popup->findChild<QObject*>(QStringLiteral("actionMenuFade")) != nullptr, allowed);
        if (!allowed) {
            EXPECT_EQ(popup->windowOpacity(), 1.0);
        }
        closeMenu(popup);
    }
}

// ---- the sheet -----------------------------------------------------------------

TEST_F(ActionMenu, SheetKeepsTheHeaderAboveScrollingEntriesAndWorksFromTheKeyboard) {
    Recorder r;
    std::vector<MenuAction> many;
    // Each entry notes its own index, so the log tells exactly which of the thirty rows was
    // chosen.
    for (int i = 0; i < 30; ++i)
        many.push_back({QStringLiteral("star"), QStringLiteral("Entry %1").arg(i), false, r.note(QString::number(i))});
    auto* header = new QLabel(QStringLiteral("Anna"));
    header->setObjectName(QStringLiteral("testHeader"));
    header->setFixedHeight(40);
    ActionMenuOptions o;
    o.header = header;
    auto running = start(showActionMenu(row, many, std::nullopt, o));
    ModalOverlay* sheet = openSheet(&window);
    ASSERT_NE(sheet, nullptr);
    QApplication::processEvents();

    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("actionMenuScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->isAncestorOf(header)) << "the header does not scroll";
    EXPECT_LE(header->mapTo(sheet, QPoint(0, header->height())).y(), scroll->mapTo(sheet, QPoint(0, 0)).y());
    // Thirty rows do not fit: the sheet stops at 0.85 of the window and scrolls.
    EXPECT_NEAR(sheet->panel()->height(), int(window.height() * 0.85), 1);
    // Thirty rows of 56 need 1680, while 0.85 of the 600 high window is 510, so there must be
    // something to scroll.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const auto rows = rowsOf(sheet);
    ASSERT_EQ(rows.size(), 30);
    // Rows are taller here than in the popup, where the same kind of row is 48 high.
    EXPECT_EQ(rows[0]->height(), 56);

    ASSERT_EQ(QApplication::focusWidget(), rows[0]);
    // Wrapping from the first to the last row is the longest jump in the list, which makes it a
    // good test that scrolling follows the focus.
    QTest::keyClick(rows[0], Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), rows[29]);
    EXPECT_TRUE(
        scroll->viewport()->rect().contains(QRect(rows[29]->mapTo(scroll->viewport(), QPoint(0, 0)), rows[29]->size())))
        << "the focused row is scrolled into view";
    QTest::keyClick(rows[29], Qt::Key_Up);
    // The keypad's Enter is a different key code from Return and carries a modifier; it must
    // choose all the same. Two steps up from the top, by way of row 29, make this row 28.
    QTest::keyClick(rows[28], Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(r.calls, std::vector<QString>{QStringLiteral("28")});
    EXPECT_TRUE(*running.done);
    testsupport::processQueuedEvents();

    // A short menu makes a short sheet; Escape dismisses it and runs nothing.
    auto second = start(showActionMenu(row, entries(r), std::nullopt, {}));
    sheet = openSheet(&window);
    ASSERT_NE(sheet, nullptr);
    // Three rows and 40 of margin come to 208, far below the 510 a long menu gets, so the sheet
    // must follow its content.
    EXPECT_LT(sheet->panel()->height(), 3 * 56 + 40);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(*second.done);
    EXPECT_EQ(r.calls.size(), 1u);
}

// ---- ActionMenuTarget ---------------------------------------------------------

namespace {

// Adds an ActionMenuTarget to the window and logs what it asks for. The menu callback stores its
// arguments without opening anything, so these tests see the target's decision apart from the menu
// itself.
struct Target : ActionMenu {
    struct Opened {
        QWidget* context;
        // Empty when the target asks for the sheet, otherwise a global position for the popup.
        std::optional<QPoint> at;
    };
    std::vector<Opened> opened;
    int taps = 0;
    ActionMenuTarget* target = nullptr;
    QWidget* host = nullptr;

    // Stacks a focusable widget, the target and another focusable widget, so Tab from the first
    // shows whether the target is in the tab order. Without the menu or tap flag the matching
    // function stays unset, which the target must handle as a case of its own.
    void make(bool menu, bool tap, bool skipTraversal = false, bool autofocus = false) {
        host = new QWidget;
        host->setObjectName(QStringLiteral("host"));
        auto* v = new QVBoxLayout(host);
        auto* before = new QWidget;
        before->setObjectName(QStringLiteral("before"));
        before->setFocusPolicy(Qt::StrongFocus);
        v->addWidget(before);
        auto* child = new QLabel(QStringLiteral("A chat row"));
        // Large enough for the test points: a press at (40, 20) moved by 40 ends at (80, 20),
        // still inside the target, so it is the distance that counts and not leaving the widget.
        child->setMinimumSize(300, 60);
        ActionMenuTarget::Options o;
        if (menu)
            o.menu = [this](QWidget* context, std::optional<QPoint> at) { opened.push_back({context, at}); };
        if (tap)
            o.onTap = [this] { ++taps; };
        o.skipTraversal = skipTraversal;
        o.autofocus = autofocus;
        target = new ActionMenuTarget(child, o);
        v->addWidget(target);
        auto* after = new QWidget;
        after->setObjectName(QStringLiteral("after"));
        after->setFocusPolicy(Qt::StrongFocus);
        v->addWidget(after);
        // The window is already visible. The layout shows a newly added widget through a queued
        // call, so the events have to run before the geometry can be used.
        window.layout()->addWidget(host);
        QApplication::processEvents();
    }
    // Builds the event by hand to choose the pointing device, by which the target picks the form.
    // It goes to the child, because that is what lies under the pointer, and the target has to
    // notice it from there. The position counts from the target's corner.
    void send(QEvent::Type type, const QPointingDevice* device, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier, device);
        QApplication::sendEvent(target->child(), &e);
    }
    void press(const QPointingDevice* device, QPoint at) { send(QEvent::MouseButtonPress, device, at, Qt::LeftButton); }
    void release(const QPointingDevice* device, QPoint at) {
        send(QEvent::MouseButtonRelease, device, at, Qt::NoButton);
    }
    // A click gives the named widget the focus, then Tab moves on from it. The widget must exist
    // in the current host and accept focus by clicking.
    void tabFrom(const char* name) {
        QTest::mouseClick(host->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
};

const QPointingDevice* mouse() { return QPointingDevice::primaryPointingDevice(); }

} // namespace

TEST_F(Target, RightClickAndLongPressOpenTheMenuInTheRightForm) {
    make(true, true);
    const QPoint at(40, 20);

    QContextMenuEvent right(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target->child(), &right);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].context, target);
    EXPECT_EQ(opened[0].at, target->mapToGlobal(at)) << "a right click: at the pointer";

    // Static, so the touch device is created once and reused if the test runs again in the same
    // process.
    static QPointingDevice* finger = QTest::createTouchDevice();
    struct Case {
        const char* name;
        const QPointingDevice* device;
        bool sheet;
    } cases[] = {{"mouse", mouse(), false}, {"finger", finger, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        press(c.device, at);
        // One millisecond short must do nothing and the next must open the menu, which pins the
        // limit exactly. The manual clock makes this independent of how fast the test runs.
        clock->advance(ActionMenuTarget::longPressMs - 1);
        EXPECT_TRUE(opened.empty());
        clock->advance(1);
        ASSERT_EQ(opened.size(), 1u);
        // The same press leads to different forms: the mouse gets the popup at its position, the
        // finger gets no position and therefore the sheet.
        EXPECT_EQ(opened[0].at, c.sheet ? std::nullopt : std::optional<QPoint>(target->mapToGlobal(at)));
        release(c.device, at);
        EXPECT_EQ(taps, 0) << "the release after a long press is no tap";
    }

    // A short press is a tap; a press that moves away is neither.
    opened.clear();
    press(mouse(), at);
    // Has to stay below longPressMs, or this press would open the menu instead of counting as a
    // tap.
    clock->advance(200);
    release(mouse(), at);
    EXPECT_EQ(taps, 1);
    press(mouse(), at);
    // The move must cancel the long press and the tap alike. The clock then runs a full second, so
    // a timer that was still pending would fire and be noticed.
    send(QEvent::MouseMove, mouse(), at + QPoint(40, 0), Qt::LeftButton);
    clock->advance(1000);
    release(mouse(), at + QPoint(40, 0));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(taps, 1);
}

TEST_F(Target, KeysOpenTheMenuAtTheCentreAndTap) {
    make(true, true);
    target->setFocus(Qt::TabFocusReason);
    // A key press has no pointer position, so the menu is expected in the middle of the target.
    // The platform's event below reports the corner (0, 0), and the target must not use that.
    const QPoint centre = target->mapToGlobal(target->rect().center());
    QTest::keyClick(target, Qt::Key_Menu);
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
    // The platform's own event for the menu key.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), target->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(target, &key);
    ASSERT_EQ(opened.size(), 3u);
    for (const Opened& o : opened)
        EXPECT_EQ(o.at, centre);
    QTest::keyClick(target, Qt::Key_F10);
    EXPECT_EQ(opened.size(), 3u) << "F10 alone is not the menu";
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_EQ(taps, 3);
}

TEST_F(Target, WithoutATapEnterAndSpaceGoOnToTheParent) {
    make(true, false);
    // Qt passes a key event that a widget ignores on to its parent, where this filter sees it.
    // Counting only presses gives one per key, and returning false leaves the event to its normal
    // course.
    struct Catch : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } parentKeys;
    host->installEventFilter(&parentKeys);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Space);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(parentKeys.keys, 2);
}

TEST_F(Target, WithNeitherFunctionItIsJustItsChild) {
    make(false, false);
    EXPECT_EQ(target->focusPolicy(), Qt::NoFocus);
    struct Catch : QObject {
        int menus = 0, presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // The comparison is a bool and adds 0 or 1.
            menus += e->type() == QEvent::ContextMenu;
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } parent;
    host->installEventFilter(&parent);
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target->child(), &right);
    press(mouse(), QPoint(5, 5));
    EXPECT_EQ(parent.menus, 1) << "the right click goes on to the parent";
    EXPECT_EQ(parent.presses, 1) << "so does the press";
    // Without a menu there is nothing a long press could open, so the press must not have started
    // a timer.
    EXPECT_EQ(clock->pendingTimers(), 0);
    tabFrom("before");
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("after"));
}

TEST_F(Target, TraversalAutofocusAndTheKeyboardOnlyRing) {
    struct Case {
        const char* name;
        bool skip;
        const char* afterTab;
    } cases[] = {{"in the tab order", false, "actionMenuTarget"}, {"skipped by Tab", true, "after"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(true, true, c.skip);
        tabFrom("before");
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.afterTab));
        QTest::mouseClick(target->child(), Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(QApplication::focusWidget(), target) << "a click focuses it either way";
        // The next round builds widgets with the same names, so the old ones have to go first.
        // This also deletes the target; both pointers are invalid until make() sets them again.
        delete host;
    }

    make(true, true, false, true);
    EXPECT_EQ(QApplication::focusWidget(), target) << "autofocus";
    const QColor primary = theme().textColor(ColorRole::primary);
    // A strip two wide and four high in the middle of the left edge, where the focus ring would be
    // drawn. For a target 60 high it covers rows 28 to 31.
    const QRect edge(0, target->height() / 2 - 2, 2, 4);
    // The autofocused target is left and reached again by Tab, so that the keyboard is what
    // brought the focus.
    tabFrom("before");
    ASSERT_EQ(QApplication::focusWidget(), target);
    EXPECT_GT(pixelsNear(target, edge, primary), 0) << "focus by Tab shows the ring";
    QTest::mouseClick(target->child(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(QApplication::focusWidget(), target);
    EXPECT_EQ(pixelsNear(target, edge, primary), 0) << "focus by a click does not";
}

TEST_F(Target, ARightClickOnARealMenuOpensThePopupAtThePointer) {
    Recorder r;
    host = new QWidget;
    auto* v = new QVBoxLayout(host);
    ActionMenuTarget::Options o;
    // Here the callback opens a real menu with the position it was given, so target and popup are
    // tested together.
    o.menu = [this, &r](QWidget* context, std::optional<QPoint> at) {
        // Left running, as callers do: the click below closes it.
        auto task = showActionMenu(context, entries(r), at, {});
        // Giving up the task object does not stop a running QCoro coroutine. The menu stays open
        // after this callback returns, and the click below still reaches its entry.
        Q_UNUSED(task);
    };
    target = new ActionMenuTarget(new QLabel(QStringLiteral("row")), o);
    v->addWidget(target);
    window.layout()->addWidget(host);
    QApplication::processEvents();
    const QPoint at(12, 8);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target->child(), &right);
    QWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->findChild<QScrollArea*>(QStringLiteral("actionMenuScroll"))->mapToGlobal(QPoint(0, 0)),
              target->mapToGlobal(at));
    QTest::mouseClick(rowsOf(popup)[0], Qt::LeftButton);
    EXPECT_EQ(r.calls, std::vector<QString>{QStringLiteral("reply")});
}

// ---- renders ------------------------------------------------------------------

namespace {

// The window with the popup drawn where it stands, as the user sees them.
QImage composite(QWidget* window, QWidget* popup) {
    // The popup is a separate window and is missing from the window's own picture, so it has to be
    // painted in. A sheet is a child of the window and already part of it, which is why null is
    // passed for that form.
    QImage image = window->grab().toImage();
    if (popup) {
        QPainter p(&image);
        // Both positions are on the screen, and their difference is the popup's place within the
        // window. The grabbed image carries its pixel ratio, so the painter takes widget
        // coordinates on scaled displays too.
        p.drawPixmap(popup->pos() - window->pos(), popup->grab());
    }
    return image;
}

} // namespace

TEST_F(ActionMenu, RendersBothFormsInBothThemesAndLanguages) {
    // Writes pictures for people to look at and compares nothing, so without a target directory
    // the test is skipped.
    const QString dir = qEnvironmentVariable("ZUNO_RENDER_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    QDir().mkpath(dir);
    testsupport::ScopedPreferences prefs;
    Recorder r;
    auto* page =
        makeLabel(QStringLiteral("Anna: are we still on for tonight?"), TextStyle::bodyLarge, ColorRole::onSurface);
    window.layout()->addWidget(page);
    QTest::mouseClick(row, Qt::LeftButton); // opened with the pointer: no focus ring
    for (const char* lang : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(lang));
        const bool en = QLatin1String(lang) == QLatin1String("en");
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            applyTheme(buildTheme(b, QColor(colors::defaultAccent)));
            // Makes the window paint the theme's background from the palette set next, so the
            // pictures show the menu on the matching ground.
            window.setAutoFillBackground(true);
            window.setPalette(theme().palette());
            for (QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                window.resize(size);
                QApplication::processEvents();
                // A name such as en_light_1280x720, which the popup's file completes to
                // action_menu_popup_en_light_1280x720.png. Two languages, two themes, two sizes
                // and two forms give 16 files.
                const QString name =
                    QStringLiteral("%1_%2_%3x%4")
                        .arg(QLatin1String(lang), QLatin1String(b == Brightness::light ? "light" : "dark"))
                        .arg(size.width())
                        .arg(size.height());
                const auto t = [en](const char* english, const char* russian) {
                    return QString::fromUtf8(en ? english : russian);
                };
                const auto list = [&] {
                    return std::vector<MenuAction>{
                        {QStringLiteral("reply"), t("Reply", "Ответить"), false, {}},
                        {QStringLiteral("content_copy"), t("Copy text", "Копировать текст"), false, {}},
                        {QStringLiteral("push_pin"), t("Pin", "Закрепить"), false, {}},
                        {QStringLiteral("delete_outline"), t("Delete for everyone", "Удалить у всех"), true, {}}};
                };
                // A function, because the menu takes its header over and the popup and the sheet
                // cannot share one label.
                const auto header = [&] {
                    auto* h = makeLabel(t("Anna Annenkova", "Анна Анненкова"), TextStyle::titleSmall,
                                        ColorRole::onSurfaceVariant);
                    h->setContentsMargins(16, 0, 16, 0);
                    return h;
                };
                auto options = withReactions(r);
                options.header = header();
                // Near the right edge, so that the popup has to open to the left.
                const QPoint at =
                    window.mapToGlobal(QPoint(std::min(size.width(), window.screen()->size().width()) - 60, 140));
                // The anchor lies 60 left of the right edge of the window or of the screen,
                // whichever is narrower. A window 1280 wide on a screen 800 wide gives x = 740,
                // which can still be seen.
                auto popupTask = start(showActionMenu(row, list(), at, options));
                QWidget* popup = openPopup();
                ASSERT_NE(popup, nullptr);
                QApplication::processEvents();
                composite(&window, popup)
                    .save(QDir(dir).filePath(QStringLiteral("action_menu_popup_") + name + ".png"));
                closeMenu(popup);

                // The old options still point to the header handed to the popup, so they are built
                // anew for the sheet.
                options = withReactions(r);
                options.header = header();
                auto sheetTask = start(showActionMenu(row, list(), std::nullopt, options));
                ASSERT_NE(openSheet(&window), nullptr);
                // Handling one layout event can post further ones, so a few rounds let the sheet
                // settle before its picture is taken.
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                composite(&window, nullptr)
                    .save(QDir(dir).filePath(QStringLiteral("action_menu_sheet_") + name + ".png"));
                closeMenu(openSheet(&window));
            }
        }
    }
}
