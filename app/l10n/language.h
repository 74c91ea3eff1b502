#pragma once

// The app's language and how a text picks its wording; the texts themselves are
// in the area headers (l10n/texts_*.h), all of them in l10n/l10n.h.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zuno {

// The two languages of the app; a code is valid only when it is one of these.
inline constexpr QStringView kSupportedLocales[] = {u"ru", u"en"};
// The user's explicit choice, written only by setLocale.
inline constexpr QStringView kLocalePreference = u"zuno.locale";

// The process-wide language code, "ru" until loadLocale has run.
QString localeCode();

// The English text when the current language is English, else the Russian one.
QString pick(const QString& ru, const QString& en);
QString pick(QStringView ru, QStringView en);

// The current language as an observable value: screens connect to changed() and
// rebuild their texts. Setting an equal value notifies nobody.
class LocaleNotifier final : public QObject {
    Q_OBJECT
public:
    // Created on first use with Russian; lives until the process ends, since
    // listeners may outlive any owner it could be given.
    static LocaleNotifier& instance();
    QString value() const { return _value; }
    // The language changes here only; loadLocale and setLocale decide when.
    static void apply(const QString& code);

Q_SIGNALS:
    void changed(const QString& code);

private:
    explicit LocaleNotifier(const QString& code) : _value(code) {}

    QString _value;
};

// Created on first use with the current code; lives until the process ends.
LocaleNotifier& localeNotifier();

// The system locale's language code, lower-cased ("ru", "en", "de", …).
QString systemLanguageCode();
// Start-up choice: the system language when it is Russian or English, else
// Russian; a valid stored choice wins over both.
void loadLocale(const QString& systemLanguage = systemLanguageCode());
// The language page's switch: changes the language at once and stores the
// choice; an unsupported or unchanged code does nothing.
void setLocale(const QString& code);

// One row of the text catalogue: the member's name and its two wordings.
struct TextRow {
    QStringView id;
    QStringView ru;
    QStringView en;
};

} // namespace zuno
