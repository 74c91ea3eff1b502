/*
 * Checks theming in two stages. buildTheme turns a brightness, an accent and an animations flag
 * into a Theme, and its tests read colours and fonts straight from that value without creating
 * widgets. applyTheme then makes a Theme the current one, which theme() returns, and carries it
 * into live labels and the application palette. That state is shared by the whole process, so
 * several tests copy theme() first and apply the copy again at the end. Label checks polish the
 * widget or run the event loop before reading its font or palette.
 */
#include "kit/theme.h"
#include "kit/tonal_palette.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kit;

namespace {
// The dark mixing test repeats the channels 0x33, 0x90 and 0xEC as literals, so changing this
// accent means changing them too. QColor ignores the alpha byte of such a number and makes the
// colour opaque.
const QColor accent(0xFF3390ECu);
}

TEST(BuildTheme, LightOverridesPrimaryAndSurface) {
    const Theme t = buildTheme(Brightness::light, accent);
    EXPECT_EQ(t.brightness, Brightness::light);
    EXPECT_EQ(t.color(ColorRole::primary), accent);
    // QColor equality also compares the colour spec and the alpha, so the theme has to hold an
    // opaque RGB white here, not merely one that looks the same.
    EXPECT_EQ(t.color(ColorRole::surface), QColor(Qt::white));
    EXPECT_EQ(t.fieldFill, QColor(0xFFF1F3F5u));
    EXPECT_TRUE(t.animations);
}

TEST(BuildTheme, DarkMixesTheAccentTowardsWhite) {
    const Theme t = buildTheme(Brightness::dark, accent, false);
    // Red goes from 51 to 51 + 204 * 0.35 = 122.4 and green from 144 to 182.85. The tolerance of 1
    // accepts the result whether the mix rounds or truncates.
    const QColor p = t.color(ColorRole::primary);
    // 35 % of the way from each channel to 255.
    EXPECT_NEAR(p.red(), 0x33 + (255 - 0x33) * 0.35, 1);
    EXPECT_NEAR(p.green(), 0x90 + (255 - 0x90) * 0.35, 1);
    EXPECT_NEAR(p.blue(), 0xEC + (255 - 0xEC) * 0.35, 1);
    EXPECT_EQ(t.color(ColorRole::surface), QColor(0xFF17212Bu));
    EXPECT_EQ(t.fieldFill, QColor(0xFF232E3Cu));
    EXPECT_FALSE(t.animations);
}

TEST(BuildTheme, DividerIsHalfTransparentOutlineVariant) {
    const Theme t = buildTheme(Brightness::light, accent);
    QColor expected = t.color(ColorRole::outlineVariant);
    // rgb() reports full opacity whatever the alpha is, so this compares the channels alone and
    // the next line checks the transparency.
    EXPECT_EQ(t.divider.rgb(), expected.rgb());
    // Half of 255 is no whole number: 127 gives 0.498 and 128 gives 0.502, and both pass.
    EXPECT_NEAR(t.divider.alphaF(), 0.5, 0.01);
}

TEST(BuildTheme, SchemeRolesReadWellInBothBrightnesses) {
    // Content roles against their containers keep at least the 4.5:1 text contrast.
    struct Pair {
        ColorRole fg, bg;
    };
    const std::vector<Pair> pairs = {
        {ColorRole::onSurface, ColorRole::surface},
        {ColorRole::onSurfaceVariant, ColorRole::surface},
        {ColorRole::onSurface, ColorRole::surfaceContainerHighest},
        {ColorRole::onPrimaryContainer, ColorRole::primaryContainer},
        {ColorRole::onSecondaryContainer, ColorRole::secondaryContainer},
        {ColorRole::onError, ColorRole::error},
        {ColorRole::onInverseSurface, ColorRole::inverseSurface},
    };
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        // The scheme is derived from the seed, so a pair that reads well for one hue could fail
        // for another. Blue, red, green and purple seeds in two brightnesses make 56 checks over
        // the seven pairs.
        for (const QColor seed : {accent, QColor(0xFFE53935u), QColor(0xFF43A047u), QColor(0xFF8E24AAu)}) {
            const Theme t = buildTheme(b, seed);
            for (const Pair& pair : pairs) {
                SCOPED_TRACE(colorRoleName(pair.fg).toStdString() + " on " + colorRoleName(pair.bg).toStdString());
                EXPECT_GE(contrastRatio(t.color(pair.fg), t.color(pair.bg)), 4.5);
            }
        }
    }
}

TEST(BuildTheme, DarkAndLightDifferWhereTheyShould) {
    const Theme light = buildTheme(Brightness::light, accent);
    const Theme dark = buildTheme(Brightness::dark, accent);
    // A lightness of 100 is pure white, so text on dark surfaces must stay a little below it.
    EXPECT_LT(toLch(dark.color(ColorRole::onSurface)).l, 100);
    EXPECT_GT(toLch(dark.color(ColorRole::onSurface)).l, toLch(light.color(ColorRole::onSurface)).l);
    EXPECT_LT(toLch(dark.color(ColorRole::surfaceContainerLow)).l, toLch(light.color(ColorRole::surfaceContainerLow)).l);
}

TEST(BuildTheme, SeedHueCarriesIntoThePrimaryContainer) {
    for (const QColor seed : {QColor(0xFFE53935u), QColor(0xFF3390ECu)}) {
        const Theme t = buildTheme(Brightness::light, seed);
        const double seedHue = toLch(seed).h;
        const double containerHue = toLch(t.color(ColorRole::primaryContainer)).h;
        double diff = std::abs(seedHue - containerHue);
        // Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340 at first, and
        // min(340, 20) gives the real distance of 20.
        diff = std::min(diff, 360 - diff);
        EXPECT_LT(diff, 12);
    }
}

TEST(BuildTheme, TypeScaleSizes) {
    const Theme t = buildTheme(Brightness::light, accent);
    // pixelSize() returns -1 for a font sized in points, so these checks also require that the
    // scale is set in pixels.
    EXPECT_EQ(t.font(TextStyle::headlineSmall).pixelSize(), 24);
    EXPECT_EQ(t.font(TextStyle::titleLarge).pixelSize(), 22);
    EXPECT_EQ(t.font(TextStyle::titleMedium).pixelSize(), 16);
    EXPECT_EQ(t.font(TextStyle::bodyLarge).pixelSize(), 16);
    EXPECT_EQ(t.font(TextStyle::bodyMedium).pixelSize(), 14);
    EXPECT_EQ(t.font(TextStyle::bodySmall).pixelSize(), 12);
    EXPECT_EQ(t.font(TextStyle::labelSmall).pixelSize(), 11);
    EXPECT_EQ(t.font(TextStyle::titleSmall).weight(), QFont::Medium);
}

TEST(ApplyTheme, LabelsFollowTheThemeThroughTheirRole) {
    // A copy is needed because the calls below replace the current theme.
    const Theme before = theme();
    QLabel* label = makeLabel(QStringLiteral("x"), TextStyle::bodySmall, ColorRole::error);
    // The label has no parent to delete it, so the test owns it.
    std::unique_ptr<QLabel> owner(label);
    int notified = 0;
    // There is no context object, so nothing ends this connection by itself while the notifier
    // lives, and the lambda holds a reference to a local.
    auto conn = QObject::connect(&ThemeNotifier::I(), &ThemeNotifier::changed, [&] { ++notified; });

    applyTheme(buildTheme(Brightness::light, accent));
    // Qt polishes a widget before it is first shown. This label never is, so the style has to be
    // forced onto it before its font and palette are read.
    label->ensurePolished();
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), theme().color(ColorRole::error).rgba());
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::white));

    applyTheme(buildTheme(Brightness::dark, accent));
    label->ensurePolished();
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), theme().color(ColorRole::error).rgba());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xFF17212Bu));
    EXPECT_EQ(notified, 2);

    // Disconnecting comes before the restore, so that call is not counted, and before the counter
    // goes out of scope, where a later theme change would write to a dead variable.
    QObject::disconnect(conn);
    applyTheme(before);
}

// Counts the style changes a widget is told of: each is a repolish.
class StyleChanges : public QObject {
public:
    // Qt drops a filter from the watched widget when the filter object is destroyed, so an
    // instance on the stack may go before the widget does.
    explicit StyleChanges(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::StyleChange;
        // Returning false passes the event on, so the widget still restyles as usual while being
        // counted.
        return false;
    }
};

TEST(ApplyTheme, TheSameLookAgainRepolishesNothingButIsStillTold) {
    const Theme before = theme();
    applyTheme(buildTheme(Brightness::light, accent));
    QWidget window;
    // The label starts without a parent; adding it to the window's layout gives it to the window,
    // which deletes it.
    auto* label = makeLabel(QStringLiteral("x"), TextStyle::bodySmall, ColorRole::error);
    (new QVBoxLayout(&window))->addWidget(label);
    window.show();
    label->ensurePolished();
    // Counting starts after the label has been shown and polished, so the first styling does not
    // appear in the count.
    StyleChanges changes(label);
    int notified = 0;
    auto conn = QObject::connect(&ThemeNotifier::I(), &ThemeNotifier::changed, [&] { ++notified; });

    // This Theme is a new object with equal content, so skipping the repolish has to rest on
    // comparing what the look contains.
    applyTheme(buildTheme(Brightness::light, accent));
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(notified, 1);

    // Another look reaches the widget, and so does one that differs in the palette only.
    applyTheme(buildTheme(Brightness::dark, accent));
    // One theme change may send a widget several style events, so the test asks for growth and not
    // for an exact number.
    EXPECT_GT(changes.count, 0);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), theme().color(ColorRole::error).rgba());
    const int afterDark = changes.count;
    applyTheme(buildTheme(Brightness::dark, QColor(0xFF2E7D32u)));
    EXPECT_GT(changes.count, afterDark);
    EXPECT_EQ(notified, 3);

    QObject::disconnect(conn);
    applyTheme(before);
}

TEST(ApplyTheme, AFontSetAfterTheStyleCallsSurvivesRefreshes) {
    const Theme before = theme();
    applyTheme(buildTheme(Brightness::light, accent));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QFont own = theme().font(TextStyle::titleLarge);
    own.setWeight(QFont::Bold);
    // family() returns the requested name and not the font finally matched, so the later
    // comparisons hold on a machine without this family.
    own.setFamily(QStringLiteral("Monospace"));

    // Colour first, font next, then added to a layout and shown.
    auto* early = new QLabel(QStringLiteral("early"));
    setTextColor(early, ColorRole::primary);
    early->setFont(own);
    column->addWidget(early);
    window.show();
    // Delivers the pending show, layout and style events, so the label is really on screen before
    // the next steps.
    QApplication::processEvents();
    // A font set on a label that is already on screen.
    auto* late = new QLabel(QStringLiteral("late"), &window);
    column->addWidget(late);
    setTextColor(late, ColorRole::primary);
    QApplication::processEvents();
    late->setFont(own);
    // A style's rule still decides size and weight; the rest of the font stays.
    auto* styled = new QLabel(QStringLiteral("styled"), &window);
    column->addWidget(styled);
    setTextStyle(styled, TextStyle::bodyMedium);
    // The two sources disagree on size, 22 px in this font and 14 px in bodyMedium, so the check
    // can tell which one won.
    styled->setFont(own);
    QApplication::processEvents();

    // Run after each stage. The nested traces name the stage and the label, since the same
    // expectations repeat and a failing line alone would not tell them apart.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (QLabel* l : {early, late}) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_EQ(l->font().pixelSize(), 22);
            EXPECT_EQ(l->font().weight(), QFont::Bold);
            EXPECT_EQ(l->font().family(), own.family());
        }
        EXPECT_EQ(styled->font().pixelSize(), 14);
        EXPECT_EQ(styled->font().family(), own.family());
    };
    check("shown");
    applyTheme(buildTheme(Brightness::dark, accent));
    QApplication::processEvents();
    check("theme changed");
    setTextColor(early, ColorRole::error);
    setTextColor(late, ColorRole::error);
    check("recoloured");
    EXPECT_EQ(early->palette().color(QPalette::WindowText).rgba(), theme().color(ColorRole::error).rgba());
    // Without its style the label falls back to its own font.
    styled->setProperty("kitText", QVariant());
    // Setting an invalid QVariant removes the dynamic property, but Qt does not restyle a widget
    // for that, so the refresh has to be asked for.
    refreshStyle(styled);
    EXPECT_EQ(styled->font().family(), own.family());
    applyTheme(before);
}

TEST(BuildTheme, EveryTextRoleReadsOnItsBackgroundInBothThemes) {
    // WCAG AA (4.5:1) for every colour text is written in, on what it is written on.
    struct Pair {
        std::string what;
        // Colours are functions of a Theme, so one table can be evaluated against each theme built
        // below.
        std::function<QColor(const Theme&)> text, background;
    };
    auto role = [](ColorRole r) { return [r](const Theme& t) { return t.color(r); }; };
    // Fills are read with color() and written text with textColor(), which may return another tone
    // of the same role. The inner lambda copies r because it outlives this call.
    auto text = [](ColorRole r) { return [r](const Theme& t) { return t.textColor(r); }; };
    auto fieldFill = [](const Theme& t) { return t.fieldFill; };
    auto placeholder = [](const Theme& t) { return t.palette().color(QPalette::PlaceholderText); };
    auto link = [](const Theme& t) { return t.palette().color(QPalette::Link); };
    std::vector<Pair> pairs = {
        {"label on a filled button", role(ColorRole::onPrimary), role(ColorRole::primary)},
        {"label on a destructive button", role(ColorRole::onError), role(ColorRole::error)},
        {"label on a tonal button", role(ColorRole::onSecondaryContainer), role(ColorRole::secondaryContainer)},
        {"text on the primary container", role(ColorRole::onPrimaryContainer), role(ColorRole::primaryContainer)},
        {"text on the error container", role(ColorRole::onErrorContainer), role(ColorRole::errorContainer)},
        {"tooltip", role(ColorRole::onInverseSurface), role(ColorRole::inverseSurface)},
        {"placeholder on the field", placeholder, fieldFill},
        {"typed text on the field", text(ColorRole::onSurface), fieldFill},
        {"link on the page", link, role(ColorRole::surface)},
    };
    for (ColorRole r : {ColorRole::primary, ColorRole::secondary, ColorRole::tertiary, ColorRole::error,
                        ColorRole::onSurface, ColorRole::onSurfaceVariant}) {
        using Colour = std::function<QColor(const Theme&)>;
        // Both entries need the named type because role() and fieldFill are different closure
        // types. Six roles on two backgrounds add 12 rows to the 9 above; with seven accents and
        // two brightnesses that makes 294 checks.
        for (auto [where, bg] : {std::pair<const char*, Colour>{"page", role(ColorRole::surface)},
                                 std::pair<const char*, Colour>{"field", fieldFill}}) {
            pairs.push_back({colorRoleName(r).toStdString() + " text on the " + where, text(r), bg});
        }
    }
    // The default accent, light accents that white text cannot sit on, dark ones.
    const std::vector<QColor> accents = {accent, QColor(0xFFFFC107u), QColor(0xFF4DD0E1u), QColor(0xFF8BC34Au),
                                         QColor(0xFFE53935u), QColor(0xFF1A237Eu), QColor(0xFF8E24AAu)};
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        for (const QColor& seed : accents) {
            const Theme t = buildTheme(b, seed);
            for (const Pair& pair : pairs) {
                SCOPED_TRACE(pair.what + (b == Brightness::light ? ", light, " : ", dark, ") +
                             seed.name().toStdString());
                EXPECT_GE(contrastRatio(pair.text(t), pair.background(t)), 4.5);
            }
        }
    }
}

TEST(BuildTheme, ALightAccentKeepsFillingAndItsTextGoesDarker) {
    const Theme t = buildTheme(Brightness::light, accent);
    EXPECT_EQ(t.color(ColorRole::primary), accent) << "filled shapes keep the accent";
    const QColor text = t.textColor(ColorRole::primary);
    // The accent has a contrast of only about 3.3:1 on white, below the 4.5:1 that text needs, so
    // its text tone must be darker.
    EXPECT_LT(toLch(text).l, toLch(accent).l);
    EXPECT_NEAR(toLch(text).h, toLch(accent).h, 6) << "a tone of the accent, not another colour";
    // Where the colour already reads it is left alone.
    EXPECT_EQ(t.textColor(ColorRole::onSurface), t.color(ColorRole::onSurface));
    const Theme dark = buildTheme(Brightness::dark, accent);
    // The dark primary is already mixed towards white and reaches about 7.7:1 on the dark surface,
    // so no other tone is needed.
    EXPECT_EQ(dark.textColor(ColorRole::primary), dark.color(ColorRole::primary));
}

TEST(ApplyTheme, TextButtonsAndRoleLabelsUseTheReadableTone) {
    applyTheme(buildTheme(Brightness::light, accent, false));
    QWidget window;
    auto* label = makeLabel(QStringLiteral("Forgot your password?"), TextStyle::bodyMedium, ColorRole::primary, &window);
    window.show();
    label->ensurePolished();
    // The light theme with this accent is a case where color() and textColor() differ, so a label
    // painted in the raw accent would fail here.
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), theme().textColor(ColorRole::primary).rgb());
}
