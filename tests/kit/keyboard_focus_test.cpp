// The kit's controls driven from the keyboard: Return and Enter activate them,
// focus rings show for keyboard focus only and follow each control's shape,
// a busy button ignores input and keeps its colours, and the focus comes back
// to the control a form disabled while it waited.
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/focus_marks.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "kit/tonal_palette.h"
#include "kit/toggles.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace kit;

namespace {

// Close enough to be the same colour once antialiasing has had its say.
bool near(QColor a, QColor b, int tolerance = 24) {
    // Each channel is compared by itself and alpha is ignored. With the default of 24, a red of
    // 100 matches 124 but not 125.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Renders the widget afresh at each call. The position is in logical pixels and the image in
// device pixels: at a ratio of 2, (12, 20) reads (24, 40).
QColor pixel(QWidget* w, QPoint at) {
    const QImage image = w->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
}

// The theme is applied before a test creates its controls, since the tests compare pixels with the
// theme's colours. Widgets added through the column become children of the window and go with it.
struct KeyboardFocus : ::testing::Test {
    QWidget window;
    QVBoxLayout* column = nullptr;
    void SetUp() override {
        applyTheme(buildTheme(Brightness::light, QColor(colors::defaultAccent), false));
        column = new QVBoxLayout(&window);
        window.resize(420, 600);
    }
    void show() {
        window.show();
        QApplication::processEvents();
    }
    // Returns the pointer with the type it came in, so a control can be created, added and kept in
    // one statement.
    template <typename W>
    W* add(W* w) {
        column->addWidget(w);
        return w;
    }
};

} // namespace

TEST_F(KeyboardFocus, ReturnAndEnterActivateEveryKitButton) {
    struct Case {
        const char* name;
        // A factory, so each control is created only when its turn comes and the table owns no
        // widgets.
        std::function<QAbstractButton*()> make;
    };
    const std::vector<Case> cases = {
        {"filled", [] { return new Button(ButtonVariant::filled, QStringLiteral("Sign in")); }},
        {"tonal", [] { return new Button(ButtonVariant::tonal, QStringLiteral("Tonal")); }},
        {"outlined", [] { return new Button(ButtonVariant::outlined, QStringLiteral("Outlined")); }},
        {"text", [] { return new Button(ButtonVariant::text, QStringLiteral("Forgot?")); }},
        {"icon", [] { return new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back")); }},
        {"switch", [] { return new Switch; }},
        {"chip", [] { return new Chip(QStringLiteral("All")); }},
        {"radio row", [] { return new RadioRow(QStringLiteral("English")); }},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton* button = add(c.make());
        // The window is already visible, and a child added to it now is otherwise shown only later
        // from the event loop; a hidden control could not take the focus.
        button->show();
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        // The counter runs on through the case: Return makes it 1, keypad Enter 2, and the two
        // inputs that must be ignored leave it at 2.
        EXPECT_EQ(clicks, 1) << "Return";
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicks, 2) << "keypad Enter";
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(clicks, 2) << "Ctrl+Return is somebody else's shortcut";
        button->setEnabled(false);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(clicks, 2) << "disabled";
    }
}

TEST_F(KeyboardFocus, ABusyButtonIgnoresClicksAndKeysAndKeepsItsColours) {
    auto* button = add(new Button(ButtonVariant::filled, QStringLiteral("Sign in")));
    show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    // Half the height down and 12 pixels in, this point lies on the fill, so its colour is the
    // button's background.
    const QPoint side(12, button->height() / 2); // left of the centred ring
    const QColor idle = pixel(button, side);
    EXPECT_TRUE(near(idle, theme().color(ColorRole::primary))) << idle.name().toStdString();

    button->setBusy(true);
    // The button is still enabled here, so it is the busy state alone that has to swallow the
    // click and both keys.
    button->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);

    // The form disables its controls while it waits: the button still looks like itself.
    button->setEnabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(near(pixel(button, side), theme().color(ColorRole::primary))) << pixel(button, side).name().toStdString();
    EXPECT_EQ(button->foreground(), theme().color(ColorRole::onPrimary)) << "the ring's colour";

    button->setEnabled(true);
    button->setBusy(false);
    QTest::mouseClick(button, Qt::LeftButton);
    // Exactly one: the inputs ignored while busy were dropped, not kept for later.
    EXPECT_EQ(clicks, 1);
    // The same disabling as before, now without the busy state, which shows that busy is what kept
    // the colours.
    button->setEnabled(false);
    QApplication::processEvents();
    EXPECT_FALSE(near(pixel(button, side), theme().color(ColorRole::primary))) << "a disabled idle button is greyed";
}

TEST_F(KeyboardFocus, RingsShowForKeyboardFocusOnlyAndFollowTheShape) {
    auto* first = add(new Button(ButtonVariant::filled, QStringLiteral("Sign in")));
    auto* text = add(new Button(ButtonVariant::text, QStringLiteral("Create an account")));
    auto* back = add(new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back")));
    show();
    const QColor accentText = theme().textColor(ColorRole::primary);
    // Top middle of each shape: where a ring runs and Qt's box did not.
    auto ringOnFilled = [&] { return near(pixel(first, {first->width() / 2, 4}), theme().color(ColorRole::onPrimary)); };
    // The text and icon buttons have their ring at the outer edge, so row 1 is sampled for the
    // accent text colour. The filled button has it inside the fill, so row 4 is sampled for the
    // label's colour. Each call grabs the widget again and so sees the present focus.
    auto ringOnText = [&] { return near(pixel(text, {text->width() / 2, 1}), accentText); };
    auto ringOnBack = [&] { return near(pixel(back, {back->width() / 2, 1}), accentText); };

    QTest::mouseClick(first, Qt::LeftButton);
    // Without the focus a missing ring would prove nothing, so the focus is asserted before each
    // ring is looked for.
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(ringOnFilled()) << "clicked, not tabbed to";

    // The controls follow each other in the order they were created: filled, text, then icon.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(text->hasFocus());
    EXPECT_TRUE(ringOnText());
    EXPECT_FALSE(ringOnFilled());
    QTest::keyClick(text, Qt::Key_Tab);
    ASSERT_TRUE(back->hasFocus());
    EXPECT_TRUE(ringOnBack());
    // The ring's corners follow the circle: the bounding box's corner stays clear.
    EXPECT_FALSE(near(pixel(back, {0, 0}), accentText));

    // Two steps back, from the icon button over the text button to the filled one, so the filled
    // one now has keyboard focus.
    QTest::keyClick(back, Qt::Key_Backtab);
    QTest::keyClick(text, Qt::Key_Backtab);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_TRUE(ringOnFilled()) << "inside the filled shape, in its label's colour";

    // After a Tab, a click still shows no ring.
    QTest::mouseClick(text, Qt::LeftButton);
    ASSERT_TRUE(text->hasFocus());
    EXPECT_FALSE(ringOnText());
}

TEST_F(KeyboardFocus, TheFocusComesBackToTheFieldAFormDisabledWhileBusy) {
    auto* field = add(new TextField);
    auto* other = add(new TextField);
    auto* submit = add(new Button(ButtonVariant::filled, QStringLiteral("Sign in")));
    show();
    field->editor()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(field->editor()->hasFocus());
    // The list type is spelled out because the three pointers differ in type and would not deduce
    // to a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{field, other, submit})
        w->setEnabled(false);
    // Disabling the field also disables the editor inside it, and a disabled widget cannot keep
    // the focus.
    EXPECT_FALSE(field->editor()->hasFocus());
    for (QWidget* w : std::initializer_list<QWidget*>{field, other, submit})
        w->setEnabled(true);
    // Nothing in the test sets the focus again; enabling the controls has to bring it back.
    EXPECT_TRUE(field->editor()->hasFocus());

    // A focus the user moved elsewhere meanwhile is left where it is.
    field->setEnabled(false);
    other->editor()->setFocus(Qt::MouseFocusReason);
    // The field lost no focus to the user's choice by itself, yet enabling it must not take the
    // focus from the other editor.
    field->setEnabled(true);
    EXPECT_TRUE(other->editor()->hasFocus());
}

TEST_F(KeyboardFocus, AnErrorBringsTheCaretToItsField) {
    auto* field = add(new TextField);
    auto* other = add(new TextField);
    show();
    other->editor()->setFocus(Qt::OtherFocusReason);
    // The focus sits in the other field first, so only the new error can have moved it.
    field->setErrorText(QStringLiteral("Enter an e-mail address or a nickname"));
    EXPECT_TRUE(field->editor()->hasFocus());
    // The same error again (a rebuild) leaves the caret where the user put it.
    other->editor()->setFocus(Qt::OtherFocusReason);
    // The text equals the one already set, so this call must not move the focus a second time.
    field->setErrorText(QStringLiteral("Enter an e-mail address or a nickname"));
    EXPECT_TRUE(other->editor()->hasFocus());
}

// Has no fixture: the navigator is itself the top-level window, so the theme is applied here and
// the navigator is shown directly.
TEST(KitNavigator, APageOpensWithTheCaretInItsFirstFieldAndBackRestoresTheFocus) {
    applyTheme(buildTheme(Brightness::light, QColor(colors::defaultAccent), false));
    Navigator nav;
    nav.resize(640, 480);
    auto* root = new CenteredColumn;
    auto* rootField = new TextField;
    auto* open = new Button(ButtonVariant::text, QStringLiteral("Open"));
    root->addWidget(rootField);
    root->addWidget(open);
    nav.setRoot(root);
    nav.show();
    QApplication::processEvents();
    EXPECT_TRUE(rootField->editor()->hasFocus());
    EXPECT_EQ(root->focusPolicy(), Qt::NoFocus) << "the scroll area is no Tab stop";

    // Moves the focus off the root's first field before the push. Otherwise the check after pop()
    // could not tell a restored focus from a page that simply focuses its first field again.
    open->setFocus(Qt::TabFocusReason);
    auto* page = new Page(QStringLiteral("Next"));
    auto* body = new CenteredColumn;
    auto* first = new TextField;
    auto* second = new TextField;
    body->addWidget(first);
    body->addWidget(second);
    page->setBody(body);
    nav.pushDetached(page);
    QApplication::processEvents();
    EXPECT_TRUE(first->editor()->hasFocus()) << "not the app bar's back button";

    // Tab from the last control goes round the page without stopping in the column.
    second->editor()->setFocus(Qt::TabFocusReason);
    // The second field is the last control in the body, so this step is where the scroll area
    // would get the focus if it were a Tab stop.
    QTest::keyClick(second->editor(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(body));

    nav.pop();
    QApplication::processEvents();
    EXPECT_TRUE(open->hasFocus()) << "where the user left the page under it";
}

TEST_F(KeyboardFocus, TabStaysInsideAnOpenOverlayAndEscapeClosesIt) {
    auto* below = add(new Button(ButtonVariant::filled, QStringLiteral("Under the sheet")));
    show();
    below->setFocus(Qt::TabFocusReason);
    // A QPointer turns null if closing deletes the overlay, so the last check can still ask about
    // it.
    QPointer<ModalOverlay> overlay = new ModalOverlay(&window, ModalOverlay::Placement::center, false, QStringLiteral("testOverlay"));
    auto* panel = new QWidget;
    auto* v = new QVBoxLayout(panel);
    auto* ok = new Button(ButtonVariant::text, QStringLiteral("OK"));
    auto* cancel = new Button(ButtonVariant::text, QStringLiteral("Cancel"));
    v->addWidget(ok);
    v->addWidget(cancel);
    overlay->setPanel(panel);
    QApplication::processEvents();
    // Opening the overlay moves the focus from the button below to the panel's first control.
    ASSERT_TRUE(ok->hasFocus());
    QTest::keyClick(ok, Qt::Key_Tab);
    EXPECT_TRUE(cancel->hasFocus());
    // With two controls the round is OK, Cancel, OK; Backtab from OK then wraps the other way to
    // Cancel.
    QTest::keyClick(cancel, Qt::Key_Tab);
    EXPECT_TRUE(ok->hasFocus()) << "round the panel, not to the page under it";
    QTest::keyClick(ok, Qt::Key_Backtab);
    EXPECT_TRUE(cancel->hasFocus());
    QTest::keyClick(cancel, Qt::Key_Escape);
    // Both outcomes count as closed: the overlay is already deleted, or it still exists and
    // reports itself closed. The null test must come first.
    EXPECT_TRUE(!overlay || overlay->isClosed());
}
