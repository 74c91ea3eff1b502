/*
 * Holds the current language and turns catalogue rows into the texts shown to the user.
 * LocaleNotifier keeps the one language value; loadLocale and setLocale change it through apply,
 * which also moves Qt's default locale and then signals listeners. The catalogue include is
 * expanded several times with different macros, giving the row table, the matching Id enum and the
 * simple members of L, so a row's position is its key. Members written by hand prepare their
 * values first and then go through _text, _format or pick, which read the language at each call.
 */
#include "l10n/l10n.h"

#include "core/logging.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "core/server_errors.h"
#include "core/version.h"

#include <QLocale>
#include <QRegularExpression>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <initializer_list>
#include <iterator>


namespace zuno {

// ---- The language state ------------------------------------------------------

namespace {

// The comparison is exact and case-sensitive, so callers lower-case a system code before asking.
bool isSupported(QStringView code) {
    return std::ranges::find(kSupportedLocales, code) != std::end(kSupportedLocales);
}

// Anything other than "en" counts as Russian. The value is read afresh each time, so a switch
// takes effect at the next text.
bool isEnglish() {
    return LocaleNotifier::instance().value() == u"en";
}

// Qt's own numbers, sizes, dates and type names (its dialogs, pickers) follow
// the app's language, not the system's: the UI is in exactly one of the two.
void followWithQtLocale(const QString& code) {
    QLocale::setDefault(code == u"en" ? QLocale(QLocale::English, QLocale::UnitedStates)
                                      : QLocale(QLocale::Russian, QLocale::Russia));
}

} // namespace

LocaleNotifier& LocaleNotifier::instance() {
    // The static initialiser runs once, on the first call from anywhere. It sets Qt's default
    // locale as well, so the two agree even before loadLocale runs, and it emits no signal.
    static LocaleNotifier* notifier = [] {
        followWithQtLocale(QStringLiteral("ru"));
        return new LocaleNotifier(QStringLiteral("ru"));
    }();
    return *notifier;
}

void LocaleNotifier::apply(const QString& code) {
    LocaleNotifier& notifier = instance();
    if (code == notifier._value)
        return;
    // The value and Qt's locale must both change before the signal: listeners rebuild their texts
    // inside changed() and would otherwise read the old language.
    notifier._value = code;
    followWithQtLocale(code);
    Q_EMIT notifier.changed(code);
}

QString localeCode() {
    return LocaleNotifier::instance().value();
}

QString pick(const QString& ru, const QString& en) {
    return isEnglish() ? en : ru;
}

// toString copies the characters, so the result does not depend on the lifetime of the views.
QString pick(QStringView ru, QStringView en) {
    return (isEnglish() ? en : ru).toString();
}

LocaleNotifier& localeNotifier() { return LocaleNotifier::instance(); }

QString systemLanguageCode() {
    return QLocale::languageToCode(QLocale::system().language()).toLower();
}

void loadLocale(const QString& systemLanguage) {
    const QString system = systemLanguage.toLower();
    // The system choice is applied before the stored one is read, so with Russian current, an
    // English system and a stored "ru", changed() fires twice: to "en", then back to "ru". Nothing
    // is written to the preferences here.
    LocaleNotifier::apply(isSupported(system) ? system : QStringLiteral("ru"));
    // A stored value of another type or spelling ("EN", "fr") reads as no choice.
    const std::optional<QString> stored = core::Preferences::I().getString(kLocalePreference.toString());
    if (stored && isSupported(*stored))
        LocaleNotifier::apply(*stored);
}

void setLocale(const QString& code) {
    if (!isSupported(code) || code == localeCode())
        return;
    LocaleNotifier::apply(code);
    // The switch holds for this run either way; the next start keeps the old choice.
    if (!core::Preferences::I().setString(kLocalePreference.toString(), code))
        qCWarning(lcL10n) << "the language choice could not be stored";
}

// ---- The catalogue -----------------------------------------------------------

namespace {

// One row per text, in include order. Aliases add no row because they reuse another member's text;
// custom texts do have a row, but their members are written by hand below.
constexpr TextRow kRows[] = {
#define ZUNO_TEXT(name, ru, en) {u"" #name, ru, en},
#define ZUNO_TEXT_ARGS(name, params, args, ru, en) {u"" #name, ru, en},
#define ZUNO_TEXT_ALIAS(name, of)
#define ZUNO_TEXT_CUSTOM(name, ru, en) {u"" #name, ru, en},
#include "l10n/catalogue.inc"
#undef ZUNO_TEXT
#undef ZUNO_TEXT_ARGS
#undef ZUNO_TEXT_ALIAS
#undef ZUNO_TEXT_CUSTOM
};

// The second pass over the same include keeps only alias names; every other macro expands to
// nothing.
constexpr QStringView kAliases[] = {
#define ZUNO_TEXT(name, ru, en)
#define ZUNO_TEXT_ARGS(name, params, args, ru, en)
#define ZUNO_TEXT_ALIAS(name, of) u"" #name,
#define ZUNO_TEXT_CUSTOM(name, ru, en)
#include "l10n/catalogue.inc"
#undef ZUNO_TEXT
#undef ZUNO_TEXT_ARGS
#undef ZUNO_TEXT_ALIAS
#undef ZUNO_TEXT_CUSTOM
    u"", // keeps the array valid while no alias exists; not a member
};

// Days, months, hours and minutes inside texts.
QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, u'0');
}

QString argText(const QString& text) {
    return text;
}

// A bool is shut out so that it cannot print as 0 or 1. Doubles have no overload either, so
// callers round or format them first.
template <std::integral N>
    requires(!std::same_as<N, bool>)
QString argText(N number) {
    return QString::number(number);
}

// Puts argument n in place of "{n}"; inserted texts are not scanned again, so
// an argument that itself holds "{2}" stays as it is.
QString fill(QStringView pattern, std::initializer_list<QString> args) {
    QString out;
    // Only an estimate of 16 characters per argument; a longer result simply grows.
    out.reserve(pattern.size() + 16 * qsizetype(args.size()));
    qsizetype i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == u'{') {
            qsizetype j = i + 1;
            qsizetype index = 0;
            // Reads at most three digits. "{12}" gives index 12, while "{1234}" stops before the
            // 4, finds no closing brace and stays literal.
            while (j < pattern.size() && j - i <= 3 && pattern[j].isDigit())
                index = index * 10 + pattern[j++].digitValue();
            // Needs at least one digit, a closing brace and an index from 1 to the argument count.
            // With two arguments "{2}" is replaced, while "{0}", "{3}" and "{}" are copied as
            // written.
            if (j > i + 1 && j < pattern.size() && pattern[j] == u'}' && index >= 1
                && index <= qsizetype(args.size())) {
                out += *(args.begin() + (index - 1));
                i = j + 1;
                continue;
            }
        }
        // After a brace that opens no placeholder only that one character is copied, so scanning
        // resumes right behind it and "{{1}" still has its "{1}" replaced.
        out += pattern[i++];
    }
    return out;
}

} // namespace

namespace L {
namespace {

// Each row's place in kRows.
enum class Id : int {
// These expansions must emit a name for exactly the macros that emit a row in kRows; otherwise
// later ids would point at the wrong texts.
#define ZUNO_TEXT(name, ru, en) name,
#define ZUNO_TEXT_ARGS(name, params, args, ru, en) name,
#define ZUNO_TEXT_ALIAS(name, of)
#define ZUNO_TEXT_CUSTOM(name, ru, en) name,
#include "l10n/catalogue.inc"
#undef ZUNO_TEXT
#undef ZUNO_TEXT_ARGS
#undef ZUNO_TEXT_ALIAS
#undef ZUNO_TEXT_CUSTOM
    // Enumerators start at 0, so this equals the number of rows; catalogue() checks it against the
    // table at compile time.
    _count
};

QString _text(Id id) {
    const TextRow& row = kRows[int(id)];
    const QStringView text = isEnglish() ? row.en : row.ru;
    // The rows are static literals, so the string can borrow them.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size());
}

// Arguments fill the placeholders by position: the first replaces "{1}", the second "{2}". Their
// order in each caller is therefore a contract with both wordings of the row.
template <typename... Args>
QString _format(Id id, const Args&... args) {
    const TextRow& row = kRows[int(id)];
    return fill(isEnglish() ? row.en : row.ru, {argText(args)...});
}

} // namespace
} // namespace L

std::span<const TextRow> L::catalogue() {
    static_assert(std::size(kRows) == std::size_t(Id::_count), "every row has one id, in order");
    return kRows;
}

std::span<const QStringView> L::aliases() {
    // Drops the empty closing entry, so the span is empty when no alias exists.
    return std::span<const QStringView>(kAliases).first(std::size(kAliases) - 1);
}

// A row passes its arguments as one parenthesised list; putting this macro name in front strips
// the parentheses, so (a, b) reaches _format as two arguments. The params list keeps its
// parentheses and becomes the signature.
#define ZUNO_EXPAND(...) __VA_ARGS__
#define ZUNO_TEXT(name, ru, en) \
    QString L::name() { return _text(Id::name); }
#define ZUNO_TEXT_ARGS(name, params, args, ru, en) \
    QString L::name params { return _format(Id::name, ZUNO_EXPAND args); }
// Calls the other member instead of copying its row, so the two texts cannot drift apart.
#define ZUNO_TEXT_ALIAS(name, of) \
    QString L::name() { return of(); }
// Generates nothing; each custom row needs its definition below, or a use of it fails to link.
#define ZUNO_TEXT_CUSTOM(name, ru, en)
#include "l10n/catalogue.inc"
#undef ZUNO_TEXT
#undef ZUNO_TEXT_ARGS
#undef ZUNO_TEXT_ALIAS
#undef ZUNO_TEXT_CUSTOM
#undef ZUNO_EXPAND

QString L::hubQrConfirmBody(const QString& device) {
    return _format(Id::hubQrConfirmBody, device.isEmpty() ? pick(u"веб-клиент", u"web client") : device);
}

QString L::theMbSizeMiBFileExceeds(double sizeMiB, double limitMiB) {
    return _format(Id::theMbSizeMiBFileExceeds, QString::number(sizeMiB, 'f', 1),
                   QString::number(limitMiB, 'f', 1));
}

QString L::bgDim(double level) {
    // Rounding matters because 0.29 * 100 is slightly below 29 in binary floating point and
    // truncation would show 28.
    return _format(Id::bgDim, qRound64(level * 100));
}

QString L::bgPicked(const QString& path) {
    // Either separator: a picked file's path is the platform's own.
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    // Without a separator both searches give -1, so the name starts at 0 and is the whole path. An
    // empty path, or one that ends in a separator, leaves no name and takes the fallback.
    return _format(Id::bgPicked, name.isEmpty() ? bgWebPickedName() : name);
}

QString L::updateBody(const QString& latestVersion) {
    return _format(Id::updateBody, QString::fromLatin1(core::kClientVersion), latestVersion);
}

QString L::updateCardSub(const QString& via) {
    return _format(Id::updateCardSub, QString::fromLatin1(core::kClientVersion), via);
}

QString L::chatsTyping(const QStringList& names) {
    const QString joined = names.join(QStringLiteral(", "));
    // The catalogue row serves exactly one name; other counts use the wording here. The names go
    // in through a single arg call, so a "%1" inside a name is not replaced again.
    if (names.size() != 1)
        return pick(u"%1 печатает…", u"%1 are typing…").arg(joined);
    return _format(Id::chatsTyping, joined);
}

QString L::tabsIconName(const QString& key) {
    static const std::pair<QStringView, std::pair<QStringView, QStringView>> names[] = {
        {u"work", {u"Работа", u"Work"}},         {u"people", {u"Люди", u"People"}},
        {u"home", {u"Дом", u"Home"}},            {u"star", {u"Звезда", u"Star"}},
        {u"school", {u"Учёба", u"School"}},      {u"travel", {u"Путешествия", u"Travel"}},
        {u"music", {u"Музыка", u"Music"}},       {u"games", {u"Игры", u"Games"}},
        {u"sport", {u"Спорт", u"Sport"}},        {u"book", {u"Книга", u"Book"}},
        {u"chat", {u"Чат", u"Chat"}},
    };
    // A plain scan over a short list; keys must match exactly, including case.
    for (const auto& [k, text] : names)
        if (k == key)
            return pick(text.first, text.second);
    return _text(Id::tabsIconName);
}

// ---- Media, location and poll screens ----------------------------------------

namespace {

QString degrees(double value) {
    return QString::number(value, 'f', 5);
}

// Accuracies come from peers' messages: anything not a finite positive number
// reads as 0 rather than reaching an out-of-range conversion.
qint64 wholeMetres(double metres) {
    if (!std::isfinite(metres) || metres <= 0)
        return 0;
    // The cap lies far below the qint64 limit of about 9.2e18, and whole numbers up to it are
    // still exact in a double.
    return qRound64(std::min(metres, 1e15));
}

} // namespace

QString L::cameraIsUnavailableFriendlyE(const QString& error) {
    // Anchored at the start and closed by a word boundary: "Exception: no device" becomes "no
    // device", while "ExceptionHandler failed" and a later "Exception" stay. The colon is
    // optional.
    static const QRegularExpression prefix(QStringLiteral("^\\s*(?:Exception|StateError)\\b\\s*:?\\s*"));
    return _format(Id::cameraIsUnavailableFriendlyE, QString(error).remove(prefix));
}

QString L::posLatitudeToStringAsFixed5PosLongitude(double latitude, double longitude, double accuracyMetres) {
    return _format(Id::posLatitudeToStringAsFixed5PosLongitude, degrees(latitude), degrees(longitude),
                   wholeMetres(accuracyMetres));
}

QString L::accuracyPointAccuracyMRoundM(double accuracyMetres) {
    return _format(Id::accuracyPointAccuracyMRoundM, wholeMetres(accuracyMetres));
}

QString L::addressUnavailableCoords(double latitude, double longitude) {
    return _format(Id::addressUnavailableCoords, degrees(latitude) + QStringLiteral(", ") + degrees(longitude));
}

QString L::durationMinutes(qint64 total) {
    // A negative length reads as 0 minutes. Otherwise 45 uses the minutes text, 120 gives 2 hours
    // and 125 gives 2 hours with a rest of 5.
    total = std::max<qint64>(total, 0);
    if (total < 60)
        return totalminutesMin(total);
    const qint64 rest = total % 60;
    return rest == 0 ? privAutoHours(total / 60) : hHMMin(total / 60, rest);
}

QString L::addressees(const QStringList& names) {
    constexpr qsizetype kVisible = 3;
    const QString separator = QStringLiteral(", ");
    if (names.size() <= kVisible)
        return addresseesNamesJoin(names.join(separator));
    // Five names show the first three and the count 2; since the list is longer than kVisible
    // here, the count is at least 1.
    return addresseesNamesTakeVisibleJoinAnd(names.first(kVisible).join(separator), names.size() - kVisible);
}

// ---- Settings pages ----------------------------------------------------------

QString L::notifyCatUntil(const QDateTime& until) {
    return _format(Id::notifyCatUntil, until.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

QString L::pushTestFailed(const QString& reason) {
    return _format(Id::pushTestFailed, reason.isEmpty() ? pushUnknownError() : reason);
}

QString L::pushDownloading(qint64 receivedKiB, std::optional<qint64> totalKiB) {
    QString text = _format(Id::pushDownloading, receivedKiB);
    // The tail is added only when a total exists, so a total of 0 is still shown.
    if (totalKiB)
        text += pick(u" из %1 КБ", u" of %1 KB").arg(*totalKiB);
    return text;
}

QString L::pushErrInstaller(const QString& detail) {
    const QString text = _text(Id::pushErrInstaller);
    // text borrows the catalogue's characters; the concatenation builds a new string and leaves
    // the row untouched.
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

QString L::modeAutoNow(int level, bool charging) {
    const QString state = charging ? pick(u"на зарядке", u"charging") : pick(u"не на зарядке", u"not charging");
    return _format(Id::modeAutoNow, level, state);
}

// ---- Calls -------------------------------------------------------------------

QString L::callQosMs(std::optional<double> milliseconds) {
    // A value that no conversion to whole numbers can hold reads as unknown too.
    if (!milliseconds || !std::isfinite(*milliseconds) || std::abs(*milliseconds) > 1e15)
        return QStringLiteral("—");
    return _format(Id::callQosMs, qRound64(*milliseconds));
}

QString L::callQosRoute(const QString& route, bool signalingOnline) {
    const QString signaling = signalingOnline ? pick(u"подключён", u"online") : pick(u"отключён", u"offline");
    return _format(Id::callQosRoute, route, signaling);
}

// ---- Counted texts -----------------------------------------------------------

namespace {

// Thousands grouped from the right: "," in English, a no-break space in Russian.
QString groupedDigits(qint64 n) {
    const QString plain = QString::number(n < 0 ? -n : n);
    const QChar separator = isEnglish() ? QChar(u',') : QChar(0x00A0);
    QString out;
    out.reserve(plain.size() + plain.size() / 3 + 1);
    if (n < 0)
        out += u'-';
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // A separator goes in wherever the digits left are a multiple of three: 1234567 becomes
        // "1,234,567". The i > 0 test stops 123456 from starting with one.
        if (i > 0 && (plain.size() - i) % 3 == 0)
            out += separator;
        out += plain[i];
    }
    return out;
}

enum class RussianForm { one, few, many };

RussianForm russianForm(qint64 n) {
    const qint64 lastTwo = ((n % 100) + 100) % 100;
    // This test must come before the last digit is looked at: 11 and 112 take the many form
    // although they end in 1 and 2, while 21 takes one and 22 takes few.
    if (lastTwo >= 11 && lastTwo <= 14)
        return RussianForm::many;
    const qint64 last = ((n % 10) + 10) % 10;
    if (last == 1)
        return RussianForm::one;
    if (last >= 2 && last <= 4)
        return RussianForm::few;
    return RussianForm::many;
}

// The views point at literals. The Russian forms and the English pair are chosen by different
// rules, so both are kept side by side.
struct CountedWord {
    QStringView one, few, many; // Russian
    QStringView singular, plural; // English
};

QStringView russianWord(const CountedWord& word, qint64 n) {
    switch (russianForm(n)) {
    case RussianForm::one: return word.one;
    case RussianForm::few: return word.few;
    case RussianForm::many: break;
    }
    return word.many;
}

QString counted(qint64 n, const CountedWord& word) {
    // English uses the singular for exactly 1, Russian goes by the last digits: 21 gives "21
    // subscribers" but "21 подписчик".
    const QStringView english = n == 1 ? word.singular : word.plural;
    return groupedDigits(n) + u' ' + pick(russianWord(word, n), english);
}

constexpr CountedWord kSubscribers{u"подписчик", u"подписчика", u"подписчиков", u"subscriber", u"subscribers"};
constexpr CountedWord kMembers{u"участник", u"участника", u"участников", u"member", u"members"};
constexpr CountedWord kVotes{u"голос", u"голоса", u"голосов", u"vote", u"votes"};
// The Russian forms already contain the word for "ago"; the English ones do not, so messageTime
// appends it.
constexpr CountedWord kMinutesAgo{u"минуту назад", u"минуты назад", u"минут назад", u"minute", u"minutes"};

// Both tables run from January to December and are indexed with month - 1.
constexpr QStringView kMonthsRu[] = {u"янв.", u"фев.", u"мар.", u"апр.", u"мая",  u"июн.",
                                     u"июл.", u"авг.", u"сен.", u"окт.", u"нояб.", u"дек."};
constexpr QStringView kMonthsEn[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

} // namespace

QString L::subscribersCount(qint64 count) {
    return counted(count, kSubscribers);
}

QString L::membersCount(qint64 count) {
    return counted(count, kMembers);
}

QString L::votesCount(qint64 count) {
    return counted(count, kVotes);
}

// ---- Dates -------------------------------------------------------------------

QString L::chatsListDate(const QDateTime& time, std::optional<QDateTime> now) {
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    // A given `now` is used as it stands, without conversion, so it must already be in local time
    // for the calendar days to match.
    const QDateTime current = now ? *now : core::Clock::I().now().toLocalTime();
    const QDate day = local.date();
    const QDate today = current.date();
    // Calendar days: a day of 23 or 25 hours (a clock change) is still one day.
    const qint64 days = day.daysTo(today);
    // Yesterday is tested before the year, so 31 December still reads as yesterday on 1 January. A
    // future day gives a negative number and falls through to the date forms.
    if (days == 0)
        return twoDigits(local.time().hour()) + u':' + twoDigits(local.time().minute());
    if (days == 1)
        return chatsDateYesterday();
    if (day.year() == today.year()) {
        const int month = day.month() - 1;
        return QString::number(day.day()) + u' ' + pick(kMonthsRu[month], kMonthsEn[month]);
    }
    // Another year gives day, month and two-digit year in both languages: 5 March 2023 reads
    // "05.03.23".
    return twoDigits(day.day()) + u'.' + twoDigits(day.month()) + u'.' + twoDigits(((day.year() % 100) + 100) % 100);
}

QString L::messageTime(const QDateTime& time) {
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const QDateTime now = core::Clock::I().now().toLocalTime();
    const qint64 minutes = local.msecsTo(now) / 60000; // truncated towards zero
    // Also catches times in the future, such as from a sender whose clock runs ahead, because
    // their difference is zero or negative.
    if (minutes < 1)
        return justNow();
    // 59 minutes 59 seconds still counts as 59; from 60 on the list date takes over. Passing `now`
    // along keeps both decisions on one clock reading.
    if (minutes > 59)
        return chatsListDate(local, now);
    const QString ru = groupedDigits(minutes) + u' ' + russianWord(kMinutesAgo, minutes).toString();
    const QStringView word = minutes == 1 ? kMinutesAgo.singular : kMinutesAgo.plural;
    const QString en = QString::number(minutes) + u' ' + word.toString() + QStringLiteral(" ago");
    return pick(ru, en);
}

// ---- Server texts ------------------------------------------------------------

std::optional<QString> L::localizeServerMessage(const QString& message) {
    const std::optional<server_errors::InviteProblem> problem = server_errors::inviteProblem(message);
    // Texts that inviteProblem does not recognise give no value, which leaves the caller to decide
    // what to show.
    if (!problem)
        return std::nullopt;
    switch (*problem) {
    case server_errors::InviteProblem::invalid: return inviteInvalid();
    case server_errors::InviteProblem::expired: return inviteExpired();
    case server_errors::InviteProblem::usedUp: return inviteExhausted();
    }
    // Reached only if the value matches none of the cases; without a default label, compilers can
    // warn when the enum gains a member.
    return std::nullopt;
}

} // namespace zuno
