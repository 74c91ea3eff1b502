// Qt's own dialogs and menus speak the app's language: the catalogue follows
// every switch, and English needs none.
#include "l10n/qt_translations.h"

#include "l10n/l10n.h"
#include "support/scoped_locale.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

QString qtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

TEST(QtTranslations, QtsOwnTextsFollowEverySwitchOfTheAppsLanguage) {
    ASSERT_TRUE(QDir(zuno::qtTranslationsFolder()).exists(QStringLiteral("qtbase_ru.qm")))
        << "scripts/setup installs Qt's catalogues into " << zuno::qtTranslationsFolder().toStdString();
    testsupport::ScopedLocale russian(QStringLiteral("ru"));
    zuno::followLocaleWithQtTranslations();
    EXPECT_EQ(qtCancel(), QStringLiteral("Отмена"));
    {
        testsupport::ScopedLocale english(QStringLiteral("en"));
        EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
    }
    EXPECT_EQ(qtCancel(), QStringLiteral("Отмена")) << "back to Russian";
    zuno::followLocaleWithQtTranslations(); // a second call adds no second listener
    {
        testsupport::ScopedLocale english(QStringLiteral("en"));
        EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
    }
}

} // namespace
