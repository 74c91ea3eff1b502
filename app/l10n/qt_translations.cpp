/*
 * Keeps at most one Qt catalogue installed, matched to the app's language code: the first call
 * installs it and hooks the locale notifier, whose signal swaps it from then on.
 */
#include "l10n/qt_translations.h"

#include "core/logging.h"
#include "l10n/l10n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace zuno {

namespace {

// Qt's texts are written in English: only another language needs a catalogue.
void install(const QString& code) {
    static std::unique_ptr<QTranslator> installed;
    // The old catalogue goes first, so English or a failed load ends in Qt's built-in English and
    // not in the previous language.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (code == u"en")
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, qtTranslationsFolder())) {
        qCWarning(lcL10n) << "no Qt catalogue for" << code << "in" << qtTranslationsFolder();
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
}

} // namespace

QString qtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

void followLocaleWithQtTranslations() {
    static bool following = false;
    install(localeCode());
    // A repeated call reloads the catalogue but must not connect again, or one switch would
    // install it twice.
    if (following)
        return;
    following = true;
    QObject::connect(&localeNotifier(), &LocaleNotifier::changed, &localeNotifier(),
                     [](const QString& code) { install(code); });
}

} // namespace zuno
