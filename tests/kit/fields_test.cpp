/*
 * Drives text fields, a clamped label and buttons much as a user would, then reads back what they
 * show. Keys go to the field's inner editor and clicks to its toggle, while the results are read
 * from the field, its support, counter and placeholder labels, or a rendered image. The fixture
 * applies the light theme, then builds and shows one field, because visibility and rendering
 * depend on a shown, styled window. Tests outside the fixture set up the widgets they need
 * themselves.
 */
#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/buttons.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace kit;

namespace {

struct Fields : ::testing::Test {
    // The window owns the field as its child, so the raw pointer below needs no delete. Each test
    // gets a new fixture and so an empty field.
    QWidget window;
    TextField* field = nullptr;
    void SetUp() override {
        // The current theme is shared by the process and an earlier test may have left another
        // one, so it is set before the field exists.
        applyTheme(buildTheme(Brightness::light, QColor(colors::defaultAccent)));
        window.resize(420, 300);
        field = new TextField(&window);
        field->setGeometry(0, 0, 420, 120);
        window.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(Fields, ObscuredTextIsShownAsBullets) {
    field->setObscured(true);
    QTest::keyClicks(field->editor(), QStringLiteral("secret"));
    EXPECT_EQ(field->text(), QStringLiteral("secret"));
    // One U+2022 stands for each of the six characters, while text() still returns what was typed.
    EXPECT_EQ(field->editor()->displayText(), QString(6, QChar(0x2022)));
    field->setObscured(false);
    EXPECT_EQ(field->editor()->displayText(), QStringLiteral("secret"));
}

TEST_F(Fields, ObscureToggleSwitchesIconAndTooltip) {
    field->setObscured(true);
    auto* toggle = field->addObscureToggle(QStringLiteral("Show"), QStringLiteral("Hide"));
    // The tooltip names what the next click does: Show while the text is hidden, Hide once it is
    // visible.
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show"));
    EXPECT_EQ(toggle->iconName(), QStringLiteral("visibility"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(field->isObscured());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide"));
    EXPECT_EQ(toggle->iconName(), QStringLiteral("visibility_off"));
}

TEST_F(Fields, ErrorReplacesTheHelperAndGoesAgain) {
    // The second argument is the helper's line limit. An error brings its own limit of 4, and
    // clearing it must bring back both the helper's text and its 10 lines.
    field->setHelperText(QStringLiteral("3 to 32 letters"), 10);
    EXPECT_EQ(field->supportLabel()->text(), QStringLiteral("3 to 32 letters"));
    field->setErrorText(QStringLiteral("At least 3 characters"));
    EXPECT_EQ(field->supportLabel()->text(), QStringLiteral("At least 3 characters"));
    EXPECT_EQ(field->supportLabel()->property("kitColor").toString(), QStringLiteral("error"));
    EXPECT_EQ(field->supportLabel()->maxLines(), 4);
    field->setErrorText(std::nullopt);
    EXPECT_EQ(field->supportLabel()->text(), QStringLiteral("3 to 32 letters"));
    EXPECT_EQ(field->supportLabel()->maxLines(), 10);
}

TEST_F(Fields, CounterCountsAndLimits) {
    field->setCounter(5);
    QTest::keyClicks(field->editor(), QStringLiteral("abcdefg"));
    // Seven keys are sent and the limit is five, so f and g are dropped as they are typed.
    EXPECT_EQ(field->text(), QStringLiteral("abcde"));
    EXPECT_EQ(field->counterLabel()->text(), QStringLiteral("5/5"));
}

TEST_F(Fields, LabelFloatsOnceThereIsText) {
    // Showing the window may have focused the editor, and focus alone floats the label, so it is
    // removed before the resting state is checked.
    field->editor()->clearFocus();
    field->setLabel(QStringLiteral("Email"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Email"));
    field->setText(QStringLiteral("a"));
    EXPECT_TRUE(field->placeholderText().isEmpty());
    field->setText(QString());
    field->editor()->setFocus();
    EXPECT_TRUE(field->placeholderText().isEmpty()); // focus floats it too
}

TEST_F(Fields, SubmitAndTextChangedSignals) {
    int submitted = 0;
    QStringList changes;
    QObject::connect(field, &TextField::submitted, [&] { ++submitted; });
    QObject::connect(field, &TextField::textChanged, [&](const QString& t) { changes << t; });
    QTest::keyClicks(field->editor(), QStringLiteral("ab"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // Each key reports the whole text so far, and Return submits without adding a change.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    EXPECT_EQ(submitted, 1);
}

TEST(ClampedLabel, ShowsAtMostItsLinesAndSaysSo) {
    // A space after each nine x gives the text places to wrap: 44 full groups and 4 letters left
    // over, 444 characters in all, far more than two lines at 200 px.
    ClampedLabel label(QString(400, u'x').replace(QRegularExpression(QStringLiteral("(x{9})")), QStringLiteral("\\1 ")),
                       2);
    const int line = QFontMetrics(label.font()).lineSpacing();
    EXPECT_EQ(label.heightForWidth(200), 2 * line);
    label.resize(200, 2 * line);
    EXPECT_TRUE(label.isClamped());
    // Zero lifts the limit, so the height grows to fit the whole text.
    label.setMaxLines(0);
    EXPECT_GT(label.heightForWidth(200), 2 * line);
}

TEST(Buttons, BusyReplacesTheLabelWithARingAndKeepsTheWidth) {
    QWidget window;
    auto* b = new Button(ButtonVariant::filled, QStringLiteral("Create an account"), &window);
    b->setGeometry(0, 0, 300, 48);
    window.show();
    b->setBusy(true);
    auto* ring = b->findChild<ProgressRing*>();
    // Stops the test here if there is no ring, since the lines below dereference it.
    ASSERT_NE(ring, nullptr);
    // A child counts as visible only when its window is shown, which is why the window is shown
    // first.
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->ringSize(), 22);
    EXPECT_EQ(ring->stroke(), 2);
    EXPECT_TRUE(b->text().isEmpty());
    // The caption is kept apart from the drawn text, so the width can still follow it and it can
    // return when the work ends.
    EXPECT_EQ(b->label(), QStringLiteral("Create an account"));
    EXPECT_GT(b->sizeHint().width(), 100); // still sized for its label
    b->setBusy(false);
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(b->text(), QStringLiteral("Create an account"));
}

TEST(Buttons, FilledAndOutlinedTakeTheWidthTonalAndTextDoNot) {
    EXPECT_EQ(Button(ButtonVariant::filled, QStringLiteral("a")).sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(Button(ButtonVariant::outlined, QStringLiteral("a")).sizePolicy().horizontalPolicy(),
              QSizePolicy::Expanding);
    EXPECT_EQ(Button(ButtonVariant::text, QStringLiteral("a")).sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(Button(ButtonVariant::tonal, QStringLiteral("a")).sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

TEST(Buttons, FilledButtonIsAtLeast48High) {
    applyTheme(buildTheme(Brightness::light, QColor(colors::defaultAccent)));
    Button b(ButtonVariant::filled, QStringLiteral("Go"));
    // The button is never shown, so it must be polished by hand before its size hint can reflect
    // the theme.
    b.ensurePolished();
    EXPECT_GE(b.sizeHint().height(), 48);
}

TEST_F(Fields, AnErrorIsOutlinedAlsoWithoutFocus) {
    auto outline = [&] {
        const QImage image = field->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // The middle of the box's top edge, where the outline's 1.6 px fully cover.
        return image.pixelColor(int(field->width() / 2 * dpr), 0);
    };
    field->editor()->clearFocus();
    field->setErrorText(std::nullopt);
    EXPECT_EQ(outline().rgb(), theme().fieldFill.rgb()) << "no outline when idle";
    field->setErrorText(QStringLiteral("Check the e-mail address"));
    // Focus is cleared again so that the outline seen can only come from the error.
    field->editor()->clearFocus();
    const QColor edge = outline();
    const QColor red = theme().color(ColorRole::error);
    // The channel differences are summed, so 20 in each of the three still passes. This leaves
    // room for blending at the edge.
    EXPECT_LE(std::abs(edge.red() - red.red()) + std::abs(edge.green() - red.green()) + std::abs(edge.blue() - red.blue()), 60)
        << edge.name().toStdString();
}

TEST_F(Fields, ThePlaceholderUsesTheInterfaceFontAndThePlaceholderColour) {
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    field->setTextFont(mono);
    // The placeholder shows only while the field is empty and unfocused.
    field->editor()->clearFocus();
    field->setLabel(QStringLiteral("Password"));
    QApplication::processEvents();
    QLabel* placeholder = field->placeholderLabel();
    ASSERT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), QStringLiteral("Password"));
    EXPECT_EQ(placeholder->font().family(), QApplication::font().family());
    EXPECT_NE(placeholder->font().family(), field->editor()->font().family()) << "the typed text keeps its own";
    EXPECT_EQ(placeholder->palette().color(QPalette::WindowText).rgb(), theme().textColor(ColorRole::onSurfaceVariant).rgb());
    // Otherwise the text would be drawn twice, once by the label and once by the editor in its own
    // font.
    EXPECT_TRUE(field->editor()->placeholderText().isEmpty()) << "the editor draws none of its own";
    QTest::keyClicks(field->editor(), QStringLiteral("x"));
    EXPECT_FALSE(placeholder->isVisible());
}
