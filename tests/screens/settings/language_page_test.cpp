// The language page: a choice switches every text at once and is stored; the
// choice already made changes nothing.
#include "screens/settings/language_page.h"

#include "core/preferences.h"
#include "kit/clamped_label.h"
#include "kit/toggles.h"
#include "l10n/l10n.h"
#include "ui/settings_kit.h"

#include "screens/settings/settings_fixture.h"
#include "support/render_png.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using namespace zuno;
using testsupport::processQueuedEvents;

// Clicks the page's radio rows and checks the active locale, the value stored under
// kLocalePreference and the texts on screen. The helpers look widgets up by object name in the
// fixture's nav on each call, so open() has to run first. The locale and the preferences are
// reached through global accessors, not through the page, which is why a test sets or removes them
// itself where its starting state matters.
class LanguagePageTest : public settingstest::SettingsFixture {
protected:
    LanguagePage* open() { return show(new LanguagePage); }
    kit::RadioRow* choice(const char* code) const {
        // The string_view makes == compare characters, where two const char* would compare
        // addresses. Any code other than "ru" gives the English row.
        return nav->findChild<kit::RadioRow*>(code == std::string_view("ru") ? QStringLiteral("languageRu")
                                                                               : QStringLiteral("languageEn"));
    }
    std::optional<QString> stored() const { return core::Preferences::I().getString(kLocalePreference.toString()); }
    QString note() const { return nav->findChild<SettingsNote*>(QStringLiteral("languageNote"))->label()->text(); }
};

TEST_F(LanguagePageTest, AChoiceSwitchesThePageAtOnceAndIsStored) {
    setLocale(QStringLiteral("ru"));
    auto* page = open();
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Язык"));
    EXPECT_TRUE(choice("ru")->isChecked());
    EXPECT_FALSE(choice("en")->isChecked());

    QTest::mouseClick(choice("en"), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_EQ(localeCode(), QStringLiteral("en"));
    EXPECT_EQ(stored(), QStringLiteral("en"));
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Language"));
    EXPECT_EQ(note(), QStringLiteral("The app language changes immediately. Messages keep their original language."));
    EXPECT_TRUE(choice("en")->isChecked());
    EXPECT_FALSE(choice("ru")->isChecked());
    // Each language keeps its own name.
    EXPECT_EQ(choice("ru")->text(), QStringLiteral("Русский"));
    EXPECT_EQ(choice("en")->text(), QStringLiteral("English"));

    QTest::mouseClick(choice("ru"), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_EQ(page->appBar()->title(), QStringLiteral("Язык"));
    EXPECT_EQ(stored(), QStringLiteral("ru"));
}

TEST_F(LanguagePageTest, TheChosenLanguageAgainChangesAndWritesNothing) {
    open();
    // With no value stored, even a write of the same "en" would be visible afterwards.
    core::Preferences::I().remove(kLocalePreference.toString());
    QSignalSpy changes(&localeNotifier(), &LocaleNotifier::changed);
    QTest::mouseClick(choice("en"), Qt::LeftButton);
    processQueuedEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(choice("en")->isChecked());
}

TEST_F(LanguagePageTest, ANewPageShowsTheStoredChoice) {
    open();
    QTest::mouseClick(choice("ru"), Qt::LeftButton);
    // Destroys the navigator with the first page, so the row checked at the end can only belong to
    // the new one.
    nav.reset();
    // A restart: the stored choice wins over the system's language.
    LocaleNotifier::apply(QStringLiteral("en"));
    // The argument says "en" while the click stored "ru": the two sources differ, so the resulting
    // code tells which one won.
    loadLocale(QStringLiteral("en"));
    EXPECT_EQ(localeCode(), QStringLiteral("ru"));
    open();
    EXPECT_TRUE(choice("ru")->isChecked());
}

TEST_F(LanguagePageTest, RendersForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    open();
    settingstest::forEveryLook([&](const QString& suffix) {
        testsupport::renderPngSizes(nav.get(), QStringLiteral("settings_language_") + suffix);
    });
}

} // namespace
