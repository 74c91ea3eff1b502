#pragma once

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

// Every user-visible text, one static member per text. The wordings are rows
// of the catalogue files named in l10n/catalogue.inc; each member picks its
// wording at every call, so texts built after a switch are in the new language.
class L {
public:
#define ZUNO_TEXT(name, ru, en) static QString name();
#define ZUNO_TEXT_ARGS(name, params, args, ru, en) static QString name params;
#define ZUNO_TEXT_ALIAS(name, of) static QString name();
#define ZUNO_TEXT_CUSTOM(name, ru, en)
#include "l10n/catalogue.inc"
#undef ZUNO_TEXT
#undef ZUNO_TEXT_ARGS
#undef ZUNO_TEXT_ALIAS
#undef ZUNO_TEXT_CUSTOM

    // Counted texts: the count with its thousands grouped, a blank and the
    // word in the Russian one/few/many form or the English singular for 1.
    static QString subscribersCount(qint64 count);
    static QString membersCount(qint64 count);
    static QString votesCount(qint64 count);

    // The date of a chat-list entry: the time of day today, "Yesterday" on the
    // previous calendar day, else the day and month (with the year when it is
    // not the year of `now`). `now` defaults to the current local time.
    static QString chatsListDate(const QDateTime& time, std::optional<QDateTime> now = std::nullopt);
    // "just now", "N minutes ago" under an hour, else chatsListDate.
    static QString messageTime(const QDateTime& time);
    // Known Russian server texts in the current language; nothing for any other.
    static std::optional<QString> localizeServerMessage(const QString& message);

    // An empty device description names the web client.
    static QString hubQrConfirmBody(const QString& device);
    // Both sizes in MiB, written with one decimal.
    static QString theMbSizeMiBFileExceeds(double sizeMiB, double limitMiB);

    // The level (0 to 1) as a whole percentage.
    static QString bgDim(double level);
    // The last part of the path; a picture without a path is named bgWebPickedName.
    static QString bgPicked(const QString& path);
    // The app's own version against the manifest's.
    static QString updateBody(const QString& latestVersion);
    // The app's own version, then how the update installs (may be empty).
    static QString updateCardSub(const QString& via);

    // The error text without a leading "Exception" or "StateError" and its colon.
    static QString cameraIsUnavailableFriendlyE(const QString& error);
    // Coordinates in degrees with five decimals; accuracies in whole metres, rounded.
    static QString posLatitudeToStringAsFixed5PosLongitude(double latitude, double longitude, double accuracyMetres);
    static QString accuracyPointAccuracyMRoundM(double accuracyMetres);
    static QString addressUnavailableCoords(double latitude, double longitude);
    // A length of time in whole minutes: totalminutesMin under an hour, else the
    // hours with hHMMin, or privAutoHours when no minutes remain.
    static QString durationMinutes(qint64 total);
    // The recipients of a location: all names up to three, else the first three
    // and the count of the rest.
    static QString addressees(const QStringList& names);

    // The names joined with ", "; in English "is" for one name, "are" for more.
    static QString chatsTyping(const QStringList& names);
    // The name of a chat tab's icon key; the folder word for a key it does not know.
    static QString tabsIconName(const QString& key);

    // The end of a mute period in local time, written yyyy-MM-dd HH:mm:ss.zzz in
    // both languages.
    static QString notifyCatUntil(const QDateTime& until);
    // An empty reason reads pushUnknownError.
    static QString pushTestFailed(const QString& reason);
    // Kibibytes received, and the total once it is known.
    static QString pushDownloading(qint64 receivedKiB, std::optional<qint64> totalKiB);
    // The installer's detail, when it gives one, after ": ".
    static QString pushErrInstaller(const QString& detail = {});
    // The battery level in per cent, then whether the device is charging.
    static QString modeAutoNow(int level, bool charging);

    // Whole milliseconds, rounded; "—" in both languages without a value.
    static QString callQosMs(std::optional<double> milliseconds);
    // The ICE connection state, then whether the connection to the server is online.
    static QString callQosRoute(const QString& route, bool signalingOnline);

    // For checks over the whole catalogue: every row, and the names that only
    // repeat another member's text.
    static std::span<const TextRow> catalogue();
    static std::span<const QStringView> aliases();

private:
    enum class Id : int {
#define ZUNO_TEXT(name, ru, en) name,
#define ZUNO_TEXT_ARGS(name, params, args, ru, en) name,
#define ZUNO_TEXT_ALIAS(name, of)
#define ZUNO_TEXT_CUSTOM(name, ru, en) name,
#include "l10n/catalogue.inc"
#undef ZUNO_TEXT
#undef ZUNO_TEXT_ARGS
#undef ZUNO_TEXT_ALIAS
#undef ZUNO_TEXT_CUSTOM
        _count
    };

    static QString _text(Id id);
    template <typename... Args>
    static QString _format(Id id, const Args&... args);
};

} // namespace zuno
