/*
 * Offers Russian and English as two radio rows and switches the locale on a click. The rows keep
 * no choice of their own: the checks, the title and the note are set again from the current
 * locale, both after a click and when the locale notifier reports a change. A switch made
 * elsewhere therefore shows here too.
 */
#include "screens/settings/language_page.h"

#include "kit/clamped_label.h"
#include "kit/toggles.h"
#include "l10n/texts_settings.h"
#include "screens/settings/settings_rows.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

namespace zuno {

LanguagePage::LanguagePage(QWidget* parent) : kit::Page(L::language(), parent) {
    setObjectName(QStringLiteral("languagePage"));
    // Each language is named in its own words, whatever the current one.
    _russian = new kit::RadioRow(L::languageRu());
    _russian->setObjectName(QStringLiteral("languageRu"));
    _english = new kit::RadioRow(L::languageEn());
    _english->setObjectName(QStringLiteral("languageEn"));
    // A click on the chosen row changes nothing, but it unchecks the row: refresh puts it back.
    connect(_russian, &QAbstractButton::clicked, this, [this] {
        zuno::setLocale(QStringLiteral("ru"));
        _refresh();
    });
    connect(_english, &QAbstractButton::clicked, this, [this] {
        zuno::setLocale(QStringLiteral("en"));
        _refresh();
    });

    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("languageList"));
    list->addChild(settingsRowsCard({_russian, _english}));
    _note = new SettingsNote(L::languageNote());
    _note->setObjectName(QStringLiteral("languageNote"));
    list->addChild(_note);
    setBody(list);

    connect(&localeNotifier(), &LocaleNotifier::changed, this, &LanguagePage::_refresh);
    // Sets the first checks, so it must come after both rows and the note exist.
    _refresh();
}

void LanguagePage::_refresh() {
    // Any code other than "en" checks the Russian row, so exactly one of the two is chosen.
    const bool english = localeCode() == u"en";
    _russian->setChecked(!english);
    _english->setChecked(english);
    appBar()->setTitle(L::language());
    _note->label()->setText(L::languageNote());
}

QCoro::Task<> openLanguagePage(QWidget* context) {
    return pushSettingsPage(context, new LanguagePage, "language");
}

} // namespace zuno
