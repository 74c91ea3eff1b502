/*
 * Pins down the app's texts in Russian and English: which language is chosen at start, how a
 * switch is stored and announced, and the exact wording that members of L return. Most tests are
 * tables whose rows hold a call or its inputs, the expected texts and the row's own source line; a
 * loop then builds the text, usually once per language through inBoth. The current language, the
 * preferences instance, the clock and the time zone are shared state, so scoped helpers set them
 * for one test and put them back. The last tests walk the catalogue itself and need no current
 * language.
 */
#include "l10n/l10n.h"

#include "core/version.h"

#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <QRegularExpression>
#include <QSet>
#include <QDate>
#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

#include <ctime>
#include <functional>
#include <limits>
#include <optional>

// Readable failures: gtest prints QString as bytes otherwise.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace zuno;
using namespace Qt::StringLiterals;

namespace {

// Russian groups thousands with a no-break space; "_" stands for it here.
QString nb(const QString& text) {
    // A no-break space looks like an ordinary one in an editor, so the tables mark it. In "1_000
    // участников" the mark becomes U+00A0, while the space before the noun stays ordinary. The
    // replacement works on a copy, as the argument is const.
    return QString(text).replace(u'_', QChar(0x00A0));
}

// Every test starts from a fresh store and the Russian default.
class LocaleTest : public ::testing::Test {
protected:
    // The argument plays the part of the system's language and decides only while no valid choice
    // is stored. `prefs` is constructed before SetUp runs, so loadLocale reads this test's own
    // store and not one left by another test.
    void SetUp() override { loadLocale(u"ru"_s); }
    void TearDown() override { loadLocale(u"ru"_s); }

    // The text in Russian and in English, built after each switch.
    static std::pair<QString, QString> inBoth(const std::function<QString()>& text) {
        // The callback runs inside each scope because a text is fixed in one language once it is
        // built; a string passed in ready-made would come out the same twice. `first` is Russian
        // and `second` English, and callers that unpack the pair as [ru, en] rely on that order.
        std::pair<QString, QString> out;
        {
            // The inner blocks end one scope before the next begins, so the English switch starts
            // from the restored language and not on top of the Russian one.
            testsupport::ScopedLocale ru(u"ru"_s);
            out.first = text();
        }
        {
            testsupport::ScopedLocale en(u"en"_s);
            out.second = text();
        }
        return out;
    }

    // As a member it outlives SetUp and TearDown, so both loadLocale calls still have a store to
    // read.
    testsupport::ScopedPreferences prefs;
};

// Local time as the process sees it, for the life of the object.
class ScopedTimeZone {
public:
    // The previous value has to be read before qputenv overwrites it, which the initializer list
    // ensures. Changing the variable is not enough by itself: tzset makes the C library read it
    // again, and without that local times could go on in the old zone.
    explicit ScopedTimeZone(const char* zone) : _previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // The environment belongs to the whole process, so objects that overlap must end in the
    // reverse order of their creation, as nested scopes do. tzset is needed here too, or the
    // test's zone would live on in the C library.
    ~ScopedTimeZone() {
        qputenv("TZ", _previous);
        tzset();
    }

private:
    QByteArray _previous;
};

// The result is tied to the process's zone, so a test that uses ScopedTimeZone must create it
// before calling this. The same arguments name another instant in another zone: noon on 30 March
// 2025 is 10:00 UTC in Berlin and 12:00 UTC under UTC.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

// ---- pick and the language choice -------------------------------------------

TEST_F(LocaleTest, PickFollowsTheCurrentLanguage) {
    EXPECT_EQ(localeCode(), u"ru");
    EXPECT_EQ(pick(u"да"_s, u"yes"_s), u"да");
    // The same choice for bare UTF-16 literals, which are not QString objects. Both forms are
    // checked again after the switch, so neither can stay behind in Russian.
    EXPECT_EQ(pick(u"да", u"yes"), u"да");
    setLocale(u"en"_s);
    EXPECT_EQ(pick(u"да"_s, u"yes"_s), u"yes");
    EXPECT_EQ(pick(u"да", u"yes"), u"yes");
    // Members are built at each call, so a switch shows in the next text.
    EXPECT_EQ(L::enterANickname(), u"Enter a username");
    setLocale(u"ru"_s);
    EXPECT_EQ(L::enterANickname(), u"Введите ник");
}

TEST_F(LocaleTest, StartUpChoiceFromSystemAndStoredValue) {
    // An absent `stored` means that the key does not exist in the store, which is the case at a
    // first start.
    struct Row {
        QString system;
        std::optional<QString> stored;
        QString expected;
        // __LINE__ is expanded where the row is written, so the trace of a failure points at the
        // row and not at the loop that all the rows share.
        int line;
    };
    // The two sources are matched differently. The system's code is taken in either case, so "EN"
    // gives English, and a language other than the two falls back to Russian. The stored value
    // must match exactly: with "EN" stored on a Russian system the result is "ru", and with "fr"
    // stored on an English one it is "en". An unknown stored value therefore leaves the decision
    // to the system and does not force Russian.
    const Row rows[] = {
        {u"en"_s, std::nullopt, u"en"_s, __LINE__},
        {u"EN"_s, std::nullopt, u"en"_s, __LINE__},
        {u"ru"_s, std::nullopt, u"ru"_s, __LINE__},
        {u"uk"_s, std::nullopt, u"ru"_s, __LINE__},
        {u"de"_s, std::nullopt, u"ru"_s, __LINE__},
        {u""_s, std::nullopt, u"ru"_s, __LINE__},
        {u"C"_s, std::nullopt, u"ru"_s, __LINE__}, // a C or POSIX locale has no language: Russian
        {u"ru"_s, u"en"_s, u"en"_s, __LINE__},
        {u"en"_s, u"ru"_s, u"ru"_s, __LINE__},
        {u"de"_s, u"en"_s, u"en"_s, __LINE__},
        {u"ru"_s, u"EN"_s, u"ru"_s, __LINE__},
        {u"ru"_s, u"fr"_s, u"ru"_s, __LINE__},
        {u"en"_s, u"fr"_s, u"en"_s, __LINE__},
        {u"en"_s, u""_s, u"en"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Rows share one store, so the key is removed first; otherwise a row without a stored
        // value would be decided by an earlier row's choice.
        prefs.prefs().remove(u"zuno.locale"_s);
        if (row.stored)
            prefs.prefs().setString(u"zuno.locale"_s, *row.stored);
        // Calling loadLocale again stands for a new start: it must decide afresh and not keep the
        // language of the row before.
        loadLocale(row.system);
        EXPECT_EQ(localeCode(), row.expected);
        // Code that listens to the notifier must see the same language as code that asks
        // localeCode(), also after loading and not just after a switch.
        EXPECT_EQ(localeNotifier().value(), row.expected);
    }
}

TEST_F(LocaleTest, StoredValueOfAnotherTypeIsIgnored) {
    // The list contains a valid code on purpose. If its content were used, the result would be
    // "en"; the expected "ru" shows that a value of the wrong type counts as no choice.
    prefs.prefs().setStringList(u"zuno.locale"_s, {u"en"_s});
    loadLocale(u"ru"_s);
    EXPECT_EQ(localeCode(), u"ru");
    // The system language changes to "en" for the second type, so that the "ru" of the first load
    // cannot pass as a correct answer here.
    prefs.prefs().setBool(u"zuno.locale"_s, true);
    loadLocale(u"en"_s);
    EXPECT_EQ(localeCode(), u"en");
}

TEST_F(LocaleTest, SystemLanguageCodeIsALowerCaseLanguage) {
    // The value depends on the machine that runs the test, so its form is checked and not the
    // language: "en" passes, while "EN" and "en_US" fail.
    const QString code = systemLanguageCode();
    EXPECT_EQ(code, code.toLower());
    EXPECT_FALSE(code.contains(u'_'));
}

TEST_F(LocaleTest, SetLocaleSwitchesNotifiesAndStores) {
    // The spy is created after SetUp, so the load done there is not counted and the switch below
    // has to account for the one signal.
    QSignalSpy spy(&localeNotifier(), &LocaleNotifier::changed);
    setLocale(u"en"_s);
    EXPECT_EQ(localeCode(), u"en");
    EXPECT_EQ(localeNotifier().value(), u"en");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"en");
    // Read through reopen() and not through the object the app wrote to, since the choice has to
    // reach the next start.
    EXPECT_EQ(prefs.reopen()->getString(u"zuno.locale"_s), u"en"_s);

    // The stored choice beats a Russian system at the next start.
    loadLocale(u"ru"_s);
    EXPECT_EQ(localeCode(), u"en");
}

// Qt's own sizes, dates and names (its file dialog) follow the app's language.
TEST_F(LocaleTest, TheApplicationsQtLocaleFollowsTheLanguage) {
    // QLocale() without arguments is a copy of the process-wide default, so these checks hold only
    // if a switch changes that default as well as the app's own language code. Fresh objects are
    // built for each check because an existing QLocale keeps the language it was made with.
    setLocale(u"en"_s);
    EXPECT_EQ(QLocale().language(), QLocale::English);
    setLocale(u"ru"_s);
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // Day 30 cannot be taken for a month, so the order is plain: a month-first format would put 12
    // in front.
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 30), QLocale::ShortFormat), u"30.12.2026"_s);
    loadLocale(u"en"_s);
    EXPECT_EQ(QLocale().language(), QLocale::Russian) << "the stored choice";
}

TEST_F(LocaleTest, SetLocaleIgnoresTheCurrentAndUnknownCodes) {
    // One spy watches the whole series, so a single signal from one of the calls is enough to fail
    // the count below.
    QSignalSpy spy(&localeNotifier(), &LocaleNotifier::changed);
    setLocale(u"ru"_s);
    setLocale(u"de"_s);
    // Here the match is exact, although loadLocale accepts "EN" as a system language. A caller has
    // to pass the lower-case code.
    setLocale(u"EN"_s);
    setLocale(u""_s);
    EXPECT_EQ(localeCode(), u"ru");
    EXPECT_EQ(spy.count(), 0);
    // Asking for the language already in use must not write either. A stored "ru" would count as a
    // choice, and from then on it would beat an English system.
    EXPECT_FALSE(prefs.prefs().contains(u"zuno.locale"_s));
}

TEST_F(LocaleTest, FailedWriteStillSwitchesForThisRun) {
    // A store under a path that cannot be a folder: every write fails.
    core::Preferences broken(u"/dev/null/zuno/prefs.ini"_s);
    // `broken` is a local object, so the instance has to point back to the test's store before
    // this function returns; TearDown reads the preferences again. The checks in between are
    // EXPECTs, which carry on after a failure, so the line that restores it is still reached. An
    // ASSERT there would return early and leave a dangling pointer.
    core::Preferences::setInstance(&broken);
    setLocale(u"en"_s);
    EXPECT_EQ(localeCode(), u"en");
    EXPECT_EQ(localeNotifier().value(), u"en");
    core::Preferences::setInstance(&prefs.prefs());
    // The switch went to the broken store alone, so the test's own store still holds no choice.
    EXPECT_FALSE(prefs.prefs().contains(u"zuno.locale"_s));
}

// ---- Counted texts -----------------------------------------------------------

TEST_F(LocaleTest, CountedTexts) {
    // Numbers are grouped from 1000 up: 999 stays bare, while 1234 becomes "1,234" in English and
    // gets a no-break space in Russian. The noun is chosen from the number itself and not from its
    // grouped text.
    struct Row {
        // A plain function pointer is enough, since these members take one count. The row names
        // the member and its argument apart, and the loop makes the call once per language.
        QString (*member)(qint64);
        qint64 count;
        QString ru;
        QString en;
        int line;
    };
    // The Russian noun depends on the last two digits. An ending in 1 takes the first form, 2 to 4
    // the second and the rest the third, but 11 to 14 always take the third. So 21 and 101 give
    // "участник", 22 and 104 "участника", while 11, 111 and 112 give "участников". 1234 ends in 34
    // and takes "участника"; 1000001 ends in 01 and takes "участник". English has the singular for
    // 1 alone, so 21 is "21 members". A new counted member should get rows on both sides of the
    // teens.
    const Row rows[] = {
        {L::membersCount, 0, u"0 участников"_s, u"0 members"_s, __LINE__},
        {L::membersCount, 1, u"1 участник"_s, u"1 member"_s, __LINE__},
        {L::membersCount, 2, u"2 участника"_s, u"2 members"_s, __LINE__},
        {L::membersCount, 4, u"4 участника"_s, u"4 members"_s, __LINE__},
        {L::membersCount, 5, u"5 участников"_s, u"5 members"_s, __LINE__},
        {L::membersCount, 11, u"11 участников"_s, u"11 members"_s, __LINE__},
        {L::membersCount, 12, u"12 участников"_s, u"12 members"_s, __LINE__},
        {L::membersCount, 14, u"14 участников"_s, u"14 members"_s, __LINE__},
        {L::membersCount, 20, u"20 участников"_s, u"20 members"_s, __LINE__},
        {L::membersCount, 21, u"21 участник"_s, u"21 members"_s, __LINE__},
        {L::membersCount, 22, u"22 участника"_s, u"22 members"_s, __LINE__},
        {L::membersCount, 101, u"101 участник"_s, u"101 members"_s, __LINE__},
        {L::membersCount, 104, u"104 участника"_s, u"104 members"_s, __LINE__},
        {L::membersCount, 111, u"111 участников"_s, u"111 members"_s, __LINE__},
        {L::membersCount, 112, u"112 участников"_s, u"112 members"_s, __LINE__},
        {L::membersCount, 999, u"999 участников"_s, u"999 members"_s, __LINE__},
        {L::membersCount, 1000, nb(u"1_000 участников"_s), u"1,000 members"_s, __LINE__},
        {L::membersCount, 1234, nb(u"1_234 участника"_s), u"1,234 members"_s, __LINE__},
        {L::membersCount, 12345, nb(u"12_345 участников"_s), u"12,345 members"_s, __LINE__},
        {L::membersCount, 1000001, nb(u"1_000_001 участник"_s), u"1,000,001 members"_s,
         __LINE__},
        {L::subscribersCount, 1, u"1 подписчик"_s, u"1 subscriber"_s, __LINE__},
        {L::subscribersCount, 3, u"3 подписчика"_s, u"3 subscribers"_s, __LINE__},
        {L::subscribersCount, 11, u"11 подписчиков"_s, u"11 subscribers"_s, __LINE__},
        {L::subscribersCount, 21, u"21 подписчик"_s, u"21 subscribers"_s, __LINE__},
        {L::subscribersCount, 123456, nb(u"123_456 подписчиков"_s), u"123,456 subscribers"_s, __LINE__},
        {L::votesCount, 0, u"0 голосов"_s, u"0 votes"_s, __LINE__},
        {L::votesCount, 1, u"1 голос"_s, u"1 vote"_s, __LINE__},
        {L::votesCount, 2, u"2 голоса"_s, u"2 votes"_s, __LINE__},
        {L::votesCount, 5, u"5 голосов"_s, u"5 votes"_s, __LINE__},
        {L::votesCount, 11, u"11 голосов"_s, u"11 votes"_s, __LINE__},
        {L::votesCount, 14, u"14 голосов"_s, u"14 votes"_s, __LINE__},
        {L::votesCount, 21, u"21 голос"_s, u"21 votes"_s, __LINE__},
        {L::votesCount, 111, u"111 голосов"_s, u"111 votes"_s, __LINE__},
        {L::votesCount, 1000, nb(u"1_000 голосов"_s), u"1,000 votes"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The lambda borrows `row` by reference, which is fine because inBoth calls it before
        // returning and keeps nothing.
        const auto [ru, en] = inBoth([&] { return row.member(row.count); });
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// Other members write numbers as plain digits, whatever their size.
TEST_F(LocaleTest, ArgumentsAreJoinedPlainly) {
    struct Row {
        // A call wrapped in a lambda, because these members differ in the number and types of
        // their arguments. It also delays the call, so that arguments which are texts themselves
        // are built after the language switch.
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // 1234 stays without a separator here, unlike in the counted texts. Sizes are printed with one
    // decimal, so 150 becomes "150.0". The source's user name comes with its own space and
    // brackets, so the member adds none. The "{2}" passed as a name shows why arguments must go in
    // during one pass: filling the slots one after another could take it for the second slot and
    // put the link there.
    const Row rows[] = {
        {[] { return L::addSelectedLength(1234); }, u"Добавить (1234)"_s, u"Add (1234)"_s, __LINE__},
        {[] { return L::deviceRevokeOthersBody(3); },
         u"Все устройства, кроме этого (3 шт.), выйдут из аккаунта. Для входа им понадобится пароль."_s,
         u"All devices except this one (3) will be signed out. They’ll need the password to sign back in."_s, __LINE__},
        {[] { return L::newMemberUsernameJoined(u"bob"_s); }, u"Добавился новый участник @bob"_s,
         u"New member @bob joined"_s, __LINE__},
        {[] { return L::forwardedFromSourceTitleSourceUsername(u"News"_s, u" (@news)"_s); },
         u"Переслано от «News» (@news)"_s, u"Forwarded from “News” (@news)"_s, __LINE__},
        {[] { return L::forwardedFromSourceTitleSourceUsernameNOriginal(u"News"_s, u""_s, u"hello"_s); },
         u"Переслано от «News»:\nhello"_s, u"Forwarded from “News”:\nhello"_s, __LINE__},
        {[] { return L::mMinRemS(2, 5); }, u"~2 мин 5 с"_s, u"~2 min 5 s"_s, __LINE__},
        {[] { return L::hHM60Min(1, 0); }, u"~1 ч 0 мин"_s, u"~1 h 0 min"_s, __LINE__},
        {[] { return L::theMbSizeMiBFileExceeds(150, 100); }, u"файл 150.0 МиБ больше лимита 100.0 МиБ"_s,
         u"the 150.0 MiB file exceeds the 100.0 MiB limit"_s, __LINE__},
        {[] { return L::hubQrConfirmBody(u""_s); },
         u"Подтвердить вход на устройстве:\nвеб-клиент\n\nПодтверждайте, только если это вы сканировали код."_s,
         u"Confirm logging in on this device:\nweb client\n\nConfirm only if you scanned the code yourself."_s, __LINE__},
        {[] { return L::hubQrConfirmBody(u"Pixel 8 • Android 14"_s); },
         u"Подтвердить вход на устройстве:\nPixel 8 • Android 14\n\nПодтверждайте, только если это вы сканировали код."_s,
         u"Confirm logging in on this device:\nPixel 8 • Android 14\n\nConfirm only if you scanned the code yourself."_s,
         __LINE__},
        // An argument that looks like a placeholder is inserted as it is.
        {[] { return L::qrProfileShareText(u"{2}"_s, u"https://z/u/x"_s); }, u"Мой профиль в Zunod: @{2}\nhttps://z/u/x"_s,
         u"My Zunod profile: @{2}\nhttps://z/u/x"_s, __LINE__},
        {[] { return L::addToContacts(); }, u"Добавить в контакты"_s, u"Add to contacts"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// The shell's texts: the app's own version in the update texts, empty arguments
// left empty, the dimming level as a rounded percentage, a picture by its name.
TEST_F(LocaleTest, ShellTextsWithArguments) {
    // Taken from the program, so the expected texts follow a new version without an edit. The
    // 1.0.95 in the rows is an argument and has no tie to it.
    const QString v = QString::fromLatin1(core::kClientVersion);
    struct Row {
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // The dimming level is a fraction from 0 to 1: 0.555 is 55.5 percent and must show as 56,
    // where cutting off the decimals would give 55. A picture's name is what follows the last
    // separator, and both kinds count: "/home/a/Pictures/sea.jpg" gives "sea.jpg", and the path
    // with backslashes gives "sea.png", whatever system the test runs on.
    const Row rows[] = {
        {[] { return L::updateSavedTo(u""_s); }, u"Скачано: . Завершите установку вручную."_s,
         u"Downloaded: . Finish the installation manually."_s, __LINE__},
        {[] { return L::updateCardSub(u""_s); }, u"Сейчас "_s + v + u" · "_s, u"You have "_s + v + u" · "_s, __LINE__},
        {[] { return L::updateCardSub(L::updateViaDownload()); }, u"Сейчас "_s + v + u" · скачать и установить"_s,
         u"You have "_s + v + u" · download and install"_s, __LINE__},
        {[] { return L::updateBody(u"1.0.95"_s); }, u"Сейчас у вас "_s + v + u", на сайте — 1.0.95."_s,
         u"You have "_s + v + u"; the latest is 1.0.95."_s, __LINE__},
        {[] { return L::updateCardTitle(u"1.0.95"_s); }, u"Обновление 1.0.95"_s, u"Update 1.0.95"_s, __LINE__},
        {[] { return L::updateDownloading(7); }, u"Скачиваем… 7 %"_s, u"Downloading… 7 %"_s, __LINE__},
        {[] { return L::bgDim(0.4); }, u"Затемнение: 40 %"_s, u"Dimming: 40 %"_s, __LINE__},
        {[] { return L::bgDim(0.555); }, u"Затемнение: 56 %"_s, u"Dimming: 56 %"_s, __LINE__},
        {[] { return L::bgDim(0); }, u"Затемнение: 0 %"_s, u"Dimming: 0 %"_s, __LINE__},
        {[] { return L::bgDim(1); }, u"Затемнение: 100 %"_s, u"Dimming: 100 %"_s, __LINE__},
        {[] { return L::bgPicked(u"/home/a/Pictures/sea.jpg"_s); }, u"Выбрано: sea.jpg"_s, u"Selected: sea.jpg"_s,
         __LINE__},
        {[] { return L::bgPicked(u"C:\\Pictures\\sea.png"_s); }, u"Выбрано: sea.png"_s, u"Selected: sea.png"_s,
         __LINE__},
        {[] { return L::bgPicked(u""_s); }, u"Выбрано: картинка из галереи"_s, u"Selected: picture from the gallery"_s,
         __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// ---- Dates -------------------------------------------------------------------

TEST_F(LocaleTest, MessageTimeCountsWholeMinutes) {
    testsupport::ScopedManualClock clock; // 2026-01-01 12:00 UTC, the tests' local zone
    // The rows are measured back from this one instant. With the real clock, a row such as 59
    // seconds could slip into the next minute while the test runs.
    const QDateTime now = clock->now();
    struct Row {
        qint64 secondsAgo;
        QString ru;
        QString en;
        int line;
    };
    // Seconds are cut down to whole minutes: 59 is still "just now", 60 and 119 are both one
    // minute, and 59 * 60 + 59 = 3599 is 59 minutes. At 3600 the text changes to the time of day,
    // so an hour before noon reads "11:00". Thirteen hours before noon is 23:00 of the day before,
    // hence "Yesterday". Russian picks its form by the last digits, so 21 takes "минуту" and 22
    // "минуты", but 11 takes "минут".
    const Row rows[] = {
        {0, u"только что"_s, u"just now"_s, __LINE__},
        {30, u"только что"_s, u"just now"_s, __LINE__},
        {59, u"только что"_s, u"just now"_s, __LINE__},
        {-300, u"только что"_s, u"just now"_s, __LINE__},
        {60, u"1 минуту назад"_s, u"1 minute ago"_s, __LINE__},
        {119, u"1 минуту назад"_s, u"1 minute ago"_s, __LINE__},
        {120, u"2 минуты назад"_s, u"2 minutes ago"_s, __LINE__},
        {5 * 60, u"5 минут назад"_s, u"5 minutes ago"_s, __LINE__},
        {11 * 60, u"11 минут назад"_s, u"11 minutes ago"_s, __LINE__},
        {21 * 60, u"21 минуту назад"_s, u"21 minutes ago"_s, __LINE__},
        {22 * 60, u"22 минуты назад"_s, u"22 minutes ago"_s, __LINE__},
        {59 * 60 + 59, u"59 минут назад"_s, u"59 minutes ago"_s, __LINE__},
        {60 * 60, u"11:00"_s, u"11:00"_s, __LINE__},
        {13 * 60 * 60, u"Вчера"_s, u"Yesterday"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The sign is turned round, so the row with -300 is a message five minutes ahead of the
        // clock, as a sender with a fast clock may produce. It reads "just now" and not as a
        // negative age.
        const QDateTime at = now.addSecs(-row.secondsAgo);
        const auto [ru, en] = inBoth([&] { return L::messageTime(at); });
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
    // A default QDateTime is invalid, and the answer is an empty text, not a date made up from
    // nothing.
    EXPECT_EQ(L::messageTime(QDateTime()), QString());
}

TEST_F(LocaleTest, ChatsListDateByCalendarDay) {
    struct Row {
        QDateTime time;
        // Both ends are given, so the table needs no clock and can place "now" next to a midnight
        // or a new year.
        QDateTime now;
        QString ru;
        QString en;
        int line;
    };
    // The cases are tried by date and not by elapsed time: same day, the day before, same year,
    // then the rest. 6 May 00:00 seen on 7 May at 23:59 is almost 48 hours old and still
    // "Yesterday", while 5 May 23:59 seen on 7 May at 00:01 is 24 hours and 2 minutes old and
    // already "5 May". The day before has to be tested ahead of the year: 31 December seen on 1
    // January is "Yesterday", and 30 December falls through to "30.12.25".
    const Row rows[] = {
        {local(2026, 5, 7, 9, 5), local(2026, 5, 7, 23, 59), u"09:05"_s, u"09:05"_s, __LINE__},
        {local(2026, 5, 7, 0, 0), local(2026, 5, 7, 0, 1), u"00:00"_s, u"00:00"_s, __LINE__},
        // Five minutes before midnight is already yesterday just after it.
        {local(2026, 5, 6, 23, 55), local(2026, 5, 7, 0, 0, 1), u"Вчера"_s, u"Yesterday"_s, __LINE__},
        {local(2026, 5, 6, 0, 0), local(2026, 5, 7, 23, 59), u"Вчера"_s, u"Yesterday"_s, __LINE__},
        {local(2026, 5, 5, 23, 59), local(2026, 5, 7, 0, 1), u"5 мая"_s, u"5 May"_s, __LINE__},
        {local(2026, 11, 3, 12, 0), local(2026, 12, 24, 12, 0), u"3 нояб."_s, u"3 Nov"_s, __LINE__},
        {local(2026, 1, 1, 0, 0), local(2026, 12, 31, 23, 0), u"1 янв."_s, u"1 Jan"_s, __LINE__},
        // A later date of the same year has the same form.
        {local(2026, 6, 20, 8, 0), local(2026, 5, 7, 12, 0), u"20 июн."_s, u"20 Jun"_s, __LINE__},
        {local(2024, 3, 5, 10, 0), local(2026, 5, 7, 12, 0), u"05.03.24"_s, u"05.03.24"_s, __LINE__},
        {local(2025, 12, 31, 23, 30), local(2026, 1, 1, 0, 15), u"Вчера"_s, u"Yesterday"_s, __LINE__},
        {local(2025, 12, 30, 23, 30), local(2026, 1, 1, 0, 15), u"30.12.25"_s, u"30.12.25"_s, __LINE__},
        {local(2000, 1, 9, 10, 0), local(2026, 5, 7, 12, 0), u"09.01.00"_s, u"09.01.00"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth([&] { return L::chatsListDate(row.time, row.now); });
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

TEST_F(LocaleTest, ChatsListDateTakesNowFromTheClock) {
    testsupport::ScopedManualClock clock;
    // Five minutes past midnight puts the two messages below, 7 and 4 minutes old, on different
    // dates. An answer based on age would treat them alike.
    clock->setNow(QDateTime(QDate(2026, 5, 7), QTime(0, 5), Qt::UTC));
    // The call leaves out "now", so the manual clock supplies it. With the real clock, a date in
    // May 2026 would give another text on almost every day of the year.
    EXPECT_EQ(L::chatsListDate(QDateTime(QDate(2026, 5, 6), QTime(23, 58), Qt::UTC)), u"Вчера");
    EXPECT_EQ(L::chatsListDate(QDateTime(QDate(2026, 5, 7), QTime(0, 1), Qt::UTC)), u"00:01");
    // No time at all gives an empty text here too, without looking at the clock's value.
    EXPECT_EQ(L::chatsListDate(QDateTime()), QString());
}

// Days of 23 and 25 hours: the date changes by one whatever the clock change.
TEST_F(LocaleTest, ChatsListDateAcrossClockChanges) {
    // Must come before the rows, as local() reads the process's zone when it is called.
    ScopedTimeZone berlin("Europe/Berlin");
    const QTimeZone zone("Europe/Berlin");
    // Stops here if the machine has no data for this zone: the asserts on the day lengths and a
    // row below depend on it.
    ASSERT_TRUE(zone.isValid());
    // 30 March 2025 has 23 hours there, 26 October 2025 has 25.
    ASSERT_EQ(local(2025, 3, 30, 0, 0).secsTo(local(2025, 3, 31, 0, 0)), 23 * 3600);
    // Together with the spring check this proves that the changed TZ has reached Qt's local time.
    // Under UTC both days would have 24 hours, and the rows below would no longer test a clock
    // change.
    ASSERT_EQ(local(2025, 10, 26, 0, 0).secsTo(local(2025, 10, 27, 0, 0)), 25 * 3600);
    struct Row {
        QDateTime time;
        QDateTime now;
        // There is no English column: the subject is the date arithmetic, and the Russian set in
        // SetUp is enough to tell the cases apart.
        QString ru;
        int line;
    };
    // Dividing hours by 24 goes wrong around the short day. From midnight to midnight, 30 to 31
    // March is 23 hours, so whole days would come to 0 and the time would show in place of
    // "Yesterday". From 29 to 31 March is 47 hours, which would come to 1 and read "Yesterday" in
    // place of "29 мар.". Comparing calendar dates gives 1 and 2. In October, 25th 23:30 to 26th
    // 23:50 is 25 hours 20 minutes and one date apart.
    const Row rows[] = {
        {local(2025, 3, 30, 0, 30), local(2025, 3, 30, 23, 30), u"00:30"_s, __LINE__},
        {local(2025, 3, 30, 0, 10), local(2025, 3, 31, 23, 50), u"Вчера"_s, __LINE__},
        {local(2025, 3, 30, 12, 0), local(2025, 3, 31, 10, 0), u"Вчера"_s, __LINE__},
        {local(2025, 3, 29, 12, 0), local(2025, 3, 31, 10, 0), u"29 мар."_s, __LINE__},
        {local(2025, 10, 26, 1, 0), local(2025, 10, 27, 0, 30), u"Вчера"_s, __LINE__},
        {local(2025, 10, 25, 23, 30), local(2025, 10, 26, 23, 50), u"Вчера"_s, __LINE__},
        // A time given in another zone is shown in local time: 22:30 UTC is
        // already half past midnight of the 31st in Berlin summer time.
        {QDateTime(QDate(2025, 3, 30), QTime(22, 30), Qt::UTC), local(2025, 3, 31, 10, 0), u"00:30"_s, __LINE__},
        {QDateTime(QDate(2025, 3, 30), QTime(23, 30), zone), local(2025, 3, 31, 10, 0), u"Вчера"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(L::chatsListDate(row.time, row.now), row.ru);
    }
}

TEST_F(LocaleTest, MessageTimeAcrossMidnightInLocalTime) {
    ScopedTimeZone berlin("Europe/Berlin");
    // Created after the zone is set, though it is given its time in UTC: 00:20 in Berlin summer
    // time is 22:20 UTC on 30 March, still the day before.
    testsupport::ScopedManualClock clock;
    // 00:20 on 31 March in Berlin, the night after the 23-hour day.
    clock->setNow(local(2025, 3, 31, 0, 20).toUTC());
    // 00:20 minus 00:01 is 19 minutes, so the minutes are used and the date plays no part.
    EXPECT_EQ(L::messageTime(local(2025, 3, 31, 0, 1)), u"19 минут назад");
    // 70 minutes is past the range of minutes, so the date decides. In UTC both times fall on 30
    // March, and a comparison there would show "23:10"; in Berlin the message belongs to the day
    // before.
    EXPECT_EQ(L::messageTime(local(2025, 3, 30, 23, 10)), u"Вчера");
    EXPECT_EQ(L::messageTime(local(2025, 3, 30, 0, 30)), u"Вчера");
    // One minute before the short day began, so two dates back although little more than 23 hours
    // and 20 minutes have passed: midnight to midnight took 23 hours, and 00:20 and the minute
    // come on top.
    EXPECT_EQ(L::messageTime(local(2025, 3, 29, 23, 59)), u"29 мар.");
}

// ---- Server texts ------------------------------------------------------------

TEST_F(LocaleTest, KnownServerMessages) {
    struct Row {
        QString message;
        // An empty optional means that the message is not known, which a caller can tell apart
        // from a translation that is an empty text.
        std::optional<QString> ru;
        std::optional<QString> en;
        int line;
    };
    // The lookup is exact. The same sentence with a capital letter or with a space at its end is
    // not recognised, and neither is a code such as "media_expired". The two spellings
    // "использований" and "использования" are separate keys that lead to one text. In Russian the
    // known message is not passed through as it came: it gets a capital first letter.
    const Row rows[] = {
        {u"ссылка-приглашение не найдена или недействительна"_s, u"Ссылка-приглашение не найдена или недействительна"_s,
         u"The invite link is invalid or not found"_s, __LINE__},
        {u"срок действия ссылки-приглашения истёк"_s, u"Срок действия ссылки-приглашения истёк"_s,
         u"The invite link has expired"_s, __LINE__},
        {u"лимит использований ссылки-приглашения исчерпан"_s, u"Лимит использований ссылки-приглашения исчерпан"_s,
         u"The invite link has reached its usage limit"_s, __LINE__},
        {u"лимит использования ссылки-приглашения исчерпан"_s, u"Лимит использований ссылки-приглашения исчерпан"_s,
         u"The invite link has reached its usage limit"_s, __LINE__},
        {u"Срок действия ссылки-приглашения истёк"_s, std::nullopt, std::nullopt, __LINE__},
        {u"срок действия ссылки-приглашения истёк "_s, std::nullopt, std::nullopt, __LINE__},
        {u""_s, std::nullopt, std::nullopt, __LINE__},
        {u"media_expired"_s, std::nullopt, std::nullopt, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        {
            // inBoth cannot be used here, as it takes a function that returns a QString and this
            // one returns an optional. The blocks do the same work by hand, one language after the
            // other.
            testsupport::ScopedLocale ru(u"ru"_s);
            EXPECT_EQ(L::localizeServerMessage(row.message), row.ru);
        }
        {
            testsupport::ScopedLocale en(u"en"_s);
            EXPECT_EQ(L::localizeServerMessage(row.message), row.en);
        }
    }
}

// ---- Conversation screen texts -----------------------------------------------

// Arguments enter as they are: numbers as plain digits, peer text unscanned,
// and texts built from other members in the same language as the whole.
TEST_F(LocaleTest, ConversationTextsWithArguments) {
    struct Row {
        // Several rows build an argument from another member, such as the delay "12 h". Both calls
        // sit inside the lambda, so they run under the same language; a delay built beforehand
        // would put "12 ч" into the English sentence.
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // Names go in without a change of case ending, hence "Заблокировать Анна?". Text that comes as
    // an argument is not translated either, so the English error keeps its Russian reason. 1440
    // hours stay hours and are not turned into 60 days, and #1000 has no separator. The preview
    // "Bob: {1} %1" carries both common placeholder styles, so neither kind of substitution may
    // scan it again.
    const Row rows[] = {
        {[] { return L::blockName(u"Анна"_s); }, u"Заблокировать Анна?"_s, u"Block Анна?"_s, __LINE__},
        {[] { return L::unblockName(u"bob"_s); }, u"Разблокировать bob?"_s, u"Unblock bob?"_s, __LINE__},
        {[] { return L::messagesWillBeDeletedAfterAutoDeleteLabel(L::privAutoHours(12)); },
         u"Сообщения будут удаляться через 12 ч"_s, u"Messages will be deleted after 12 h"_s, __LINE__},
        {[] { return L::messagesWillBeDeletedAfterAutoDeleteLabel(L::privAutoDays(3)); },
         u"Сообщения будут удаляться через 3 дн"_s, u"Messages will be deleted after 3 d"_s, __LINE__},
        {[] { return L::messagesWillBeDeletedAfterAutoDeleteLabel(L::privAutoWeeks(2)); },
         u"Сообщения будут удаляться через 2 нед"_s, u"Messages will be deleted after 2 wk"_s, __LINE__},
        {[] { return L::messagesWillBeDeletedAfterAutoDeleteLabel(L::privAutoMonth()); },
         u"Сообщения будут удаляться через 1 месяц"_s, u"Messages will be deleted after 1 month"_s, __LINE__},
        {[] { return L::privAutoHours(1440); }, u"1440 ч"_s, u"1440 h"_s, __LINE__},
        {[] { return L::commentsCommentsCount(0); }, u"Комментарии (0)"_s, u"Comments (0)"_s, __LINE__},
        {[] { return L::commentsCommentsCount(12345); }, u"Комментарии (12345)"_s, u"Comments (12345)"_s, __LINE__},
        {[] { return L::messagePinnedSeq(1000); }, u"сообщение #1000"_s, u"message #1000"_s, __LINE__},
        {[] { return L::couldNotSendFriendlyErrorErr(u"нет соединения"_s); }, u"Не удалось отправить: нет соединения"_s,
         u"Could not send: нет соединения"_s, __LINE__},
        {[] { return L::replyToReplyPreview(u""_s); }, u"Ответ на: "_s, u"Reply to: "_s, __LINE__},
        {[] { return L::replyToReplyPreview(u"Bob: {1} %1"_s); }, u"Ответ на: Bob: {1} %1"_s,
         u"Reply to: Bob: {1} %1"_s, __LINE__},
        {[] { return L::voiceFmtTotal(u"01:05"_s); }, u"Голосовое · 01:05"_s, u"Voice · 01:05"_s, __LINE__},
        {[] { return L::noAccessToTheWhatYou(L::microphone(), L::microphonePermission()); },
         u"Нет доступа к микрофону. Разрешение на микрофон можно включить в настройках приложения Zuno → Разрешения."_s,
         u"No access to the microphone. You can enable the Microphone permission in Zuno app settings → Permissions."_s,
         __LINE__},
        {[] { return L::noAccessToTheWhatYou(L::camera(), L::cameraPermissions()); },
         u"Нет доступа к камере. Разрешения на камеру можно включить в настройках приложения Zuno → Разрешения."_s,
         u"No access to the camera. You can enable the Camera permissions in Zuno app settings → Permissions."_s,
         __LINE__},
        {[] { return L::noAccessToTheWhatYou(L::cameraAndMicrophone(), L::cameraAndMicrophonePermissions()); },
         u"Нет доступа к камере и микрофону. Разрешения на камеру и микрофон можно включить в настройках приложения "
         u"Zuno → Разрешения."_s,
         u"No access to the camera and microphone. You can enable the Camera and microphone permissions in Zuno app "
         u"settings → Permissions."_s,
         __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// Russian has one form for any number of typists; English agrees with it.
TEST_F(LocaleTest, TypingNamesAndTheVerb) {
    struct Row {
        // The inner braces in a row build this list, also for one name; without them the row would
        // not match the struct's fields.
        QStringList names;
        QString ru;
        QString en;
        int line;
    };
    // Names are joined by a comma and a space, with no "and" before the last. The English verb
    // depends on the number of names and not on the joined text: one gives "is", two or three give
    // "are". The joined names may themselves look like slots, and "{1}, %2" has to come out
    // unchanged.
    const Row rows[] = {
        {{u"Анна"_s}, u"Анна печатает…"_s, u"Анна is typing…"_s, __LINE__},
        {{u"Анна"_s, u"bob"_s}, u"Анна, bob печатает…"_s, u"Анна, bob are typing…"_s, __LINE__},
        {{u"a"_s, u"b"_s, u"c"_s}, u"a, b, c печатает…"_s, u"a, b, c are typing…"_s, __LINE__},
        // Peer names that look like placeholders are shown as typed.
        {{u"%1"_s}, u"%1 печатает…"_s, u"%1 is typing…"_s, __LINE__},
        {{u"{1}"_s, u"%2"_s}, u"{1}, %2 печатает…"_s, u"{1}, %2 are typing…"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth([&] { return L::chatsTyping(row.names); });
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

TEST_F(LocaleTest, ConversationPlainTexts) {
    struct Row {
        // Fits members without parameters. Should one of them gain a parameter, its row stops
        // compiling, which shows that the text now belongs in a table of calls.
        QString (*member)();
        QString ru;
        QString en;
        int line;
    };
    // The range signs are en dashes and the ellipses are single characters. These rows compare the
    // exact characters, so retyping a text with a hyphen or three dots fails here.
    const Row rows[] = {
        // The chat list's own banner says nearly the same; the screens must not mix them up.
        {L::theServiceIsTemporarilyUnavailableMessages,
         u"Сервис временно недоступен — сообщения уйдут, когда связь появится"_s,
         u"The service is temporarily unavailable — messages will be sent once the connection is back"_s, __LINE__},
        {L::chatsConnecting, u"Подключаемся…"_s, u"Connecting…"_s, __LINE__},
        {L::number110000, u"Число (1–10000)"_s, u"Number (1–10000)"_s, __LINE__},
        {L::thePeriodIsFrom1Hour, u"Срок — от 1 часа до 1 месяца"_s, u"The period is from 1 hour to 1 month"_s, __LINE__},
        {L::lockedTheArrowSends, u"Зафиксировано: стрелка — отправить"_s, u"Locked: the arrow sends"_s, __LINE__},
        {L::media, u"(медиа)"_s, u"(media)"_s, __LINE__},
        {L::mute, u"Выключить микрофон"_s, u"Mute"_s, __LINE__},
        {L::emojiDone, u"Готово"_s, u"Done"_s, __LINE__},
        {L::settings, u"Настройки"_s, u"Settings"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.member);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
    // Each side is a pair of texts, and pairs are unequal as soon as one language differs. The
    // check catches the two banners being given the same member or the same wording in both
    // languages.
    EXPECT_NE(inBoth(L::theServiceIsTemporarilyUnavailableMessages), inBoth(L::chatsOffline));
}

// ---- Media, location and poll screen texts -----------------------------------

TEST_F(LocaleTest, MediaLocationAndPollTexts) {
    // Durations split by 60: 90 is 1 hour and 30 minutes, and 1439 is 23 * 60 + 59. A zero
    // remainder is left out, so 60 reads "1 h" and not "1 h 0 min". Hours are the largest unit, so
    // 1440 is "24 h" and not a day, and a negative value is raised to 0.
    struct Row {
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // The table's lambdas take this by value. Converting NaN to an integer is undefined in C++, so
    // a member that rounds to whole metres has to catch it first; the expected answer is 0, as for
    // a negative accuracy.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With five recipients the first three are shown and 5 - 3 = 2 are counted, so the fifth name
    // does not appear. Coordinates are rounded to five decimals and keep their zeros: 151.209296
    // becomes "151.20930" and 55.75 becomes "55.75000". Accuracy is rounded as well, 12.5 to 13
    // and 7.4 to 7. The decimal sign is a point in both languages, as a comma would run into the
    // one between latitude and longitude.
    const Row rows[] = {
        // Durations: minutes under an hour, whole hours, hours and minutes.
        {[] { return L::durationMinutes(45); }, u"45 мин"_s, u"45 min"_s, __LINE__},
        {[] { return L::durationMinutes(1); }, u"1 мин"_s, u"1 min"_s, __LINE__},
        {[] { return L::durationMinutes(59); }, u"59 мин"_s, u"59 min"_s, __LINE__},
        {[] { return L::durationMinutes(60); }, u"1 ч"_s, u"1 h"_s, __LINE__},
        {[] { return L::durationMinutes(90); }, u"1 ч 30 мин"_s, u"1 h 30 min"_s, __LINE__},
        {[] { return L::durationMinutes(1439); }, u"23 ч 59 мин"_s, u"23 h 59 min"_s, __LINE__},
        {[] { return L::durationMinutes(1440); }, u"24 ч"_s, u"24 h"_s, __LINE__},
        {[] { return L::durationMinutes(-5); }, u"0 мин"_s, u"0 min"_s, __LINE__},
        {[] { return L::theChatMembersWillSeeThe(L::durationMinutes(90)); },
         u"Точку увидят участники этого чата. Трансляция прекратится сама через 1 ч 30 мин или по кнопке "
         u"«Остановить». Пока приложение закрыто, точка не обновляется."_s,
         u"The chat members will see the point. Sharing stops automatically after 1 h 30 min or via “Stop”. "
         u"The point is not updated while the app is closed."_s,
         __LINE__},
        {[] { return L::liveFormatRemainingRemainingDurationZeroLeft(L::durationMinutes(120)); },
         u"Транслируется · осталось 2 ч"_s, u"Live · 2 h left"_s, __LINE__},
        // Recipients: up to three all shown, then the first three and the rest counted.
        {[] { return L::addressees({u"Анна"_s, u"bob"_s, u"Иван"_s}); }, u"Адресаты: Анна, bob, Иван"_s,
         u"Addressees: Анна, bob, Иван"_s, __LINE__},
        {[] { return L::addressees({u"a"_s, u"b"_s, u"c"_s, u"d"_s}); }, u"Адресаты: a, b, c и ещё 1"_s,
         u"Addressees: a, b, c and 1 more"_s, __LINE__},
        {[] { return L::addressees({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"{2}"_s}); }, u"Адресаты: a, b, c и ещё 2"_s,
         u"Addressees: a, b, c and 2 more"_s, __LINE__},
        {[] { return L::addressees({u"{2}"_s}); }, u"Адресаты: {2}"_s, u"Addressees: {2}"_s, __LINE__},
        // Coordinates with five decimals, accuracies in whole metres.
        {[] { return L::addressUnavailableCoords(55.75, 37.62); }, u"Адрес недоступен · 55.75000, 37.62000"_s,
         u"Address unavailable · 55.75000, 37.62000"_s, __LINE__},
        {[] { return L::addressUnavailableCoords(-33.868819, 151.209296); },
         u"Адрес недоступен · -33.86882, 151.20930"_s, u"Address unavailable · -33.86882, 151.20930"_s, __LINE__},
        {[] { return L::posLatitudeToStringAsFixed5PosLongitude(55.755826, 37.6173, 12.5); },
         u"55.75583, 37.61730 · точность 13 м"_s, u"55.75583, 37.61730 · accuracy 13 m"_s, __LINE__},
        {[] { return L::accuracyPointAccuracyMRoundM(7.4); }, u"точность 7 м"_s, u"accuracy 7 m"_s, __LINE__},
        // A peer's broken accuracy must not turn into a wild number.
        {[nan] { return L::accuracyPointAccuracyMRoundM(nan); }, u"точность 0 м"_s, u"accuracy 0 m"_s, __LINE__},
        {[] { return L::accuracyPointAccuracyMRoundM(-3); }, u"точность 0 м"_s, u"accuracy 0 m"_s, __LINE__},
        // Error texts: the camera's drops the exception's type name.
        {[] { return L::cameraIsUnavailableFriendlyE(u"Exception: no device"_s); }, u"Камера недоступна: no device"_s,
         u"Camera is unavailable: no device"_s, __LINE__},
        {[] { return L::cameraIsUnavailableFriendlyE(u"StateError:busy"_s); }, u"Камера недоступна: busy"_s,
         u"Camera is unavailable: busy"_s, __LINE__},
        {[] { return L::cameraIsUnavailableFriendlyE(u"Exceptional light"_s); },
         u"Камера недоступна: Exceptional light"_s, u"Camera is unavailable: Exceptional light"_s, __LINE__},
        {[] { return L::cameraIsUnavailableFriendlyE(u"busy: Exception"_s); }, u"Камера недоступна: busy: Exception"_s,
         u"Camera is unavailable: busy: Exception"_s, __LINE__},
        {[] { return L::couldNotFinishTheRecordingE(u"disk full"_s); }, u"Не удалось завершить запись: disk full"_s,
         u"Could not finish the recording: disk full"_s, __LINE__},
        {[] { return L::couldNotDetermineThePositionFriendlyError(u"тайм-аут"_s); },
         u"Не удалось определить позицию: тайм-аут"_s, u"Could not determine the position: тайм-аут"_s, __LINE__},
        {[] { return L::sentFormatLocationMomentSnapUpdatedAtToDateTime(u"в 14:05"_s); }, u"отправлено в 14:05"_s,
         u"sent в 14:05"_s, __LINE__},
        {[] { return L::updatedFormatLocationAgeSnapUpdatedAtToDateTime(L::justNow()); }, u"обновлено только что"_s,
         u"updated just now"_s, __LINE__},
        // Plain texts, shared ones included.
        {L::captionHint, u"Добавить подпись…"_s, u"Add a caption…"_s, __LINE__},
        {L::contactsAdd, u"Добавить"_s, u"Add"_s, __LINE__},
        {L::photoEditGifAsIs, u"GIF отправится как есть — рисование недоступно"_s,
         u"The GIF is sent as is — editing is unavailable"_s, __LINE__},
        {L::repeatOne, u"Повтор трека · Выключить повтор"_s, u"Repeating track · Turn repeat off"_s, __LINE__},
        {L::enterMinutesFrom1To1440, u"Введите число минут от 1 до 1440 (24 часа)"_s,
         u"Enter minutes from 1 to 1440 (24 hours)"_s, __LINE__},
        {L::forExampleReleasePreparation, u"Например, «Подготовка к релизу»"_s, u"For example, “Release preparation”"_s,
         __LINE__},
        {L::x1Day, u"1 день"_s, u"1 day"_s, __LINE__},
        {L::x7Days, u"7 дней"_s, u"7 days"_s, __LINE__},
        {L::zunoLocation, u"Zuno · геопозиция"_s, u"Zuno · location"_s, __LINE__},
    };
    // The camera rows fix when a type name is dropped: it must open the text and be followed by a
    // colon, with or without a space. "StateError:busy" becomes "busy", "Exceptional light" has no
    // colon and stays whole, and in "busy: Exception" the name stands at the end and is kept.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// ---- Message content views and settings pages ---------------------------------

TEST_F(LocaleTest, MessageContentTexts) {
    // Members that build a date take numbers in the order day, month, year and pad them to two
    // digits: 5, 3, 2027 gives "05.03.2027", and 1, 12, 2026 is the first of December. Swapped
    // arguments would still compile, as they are all integers, so the rows use a different day and
    // month. Times are padded too, 9 and 5 giving "09:05", but ages are not: "3 h ago".
    struct Row {
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // The suffix for several choices brings its own separator, so it is simply added after the
    // count. In the transfer rows "512 B" is built by a member and follows the language, while
    // "3.4 MB" is a ready text and stays as it is. The time left shows that a slot can move: the
    // Russian has "осталось" before it, the English has "left" after it.
    const Row rows[] = {
        {[] { return L::forwardedSentLength(3); }, u"Переслано: 3"_s, u"Forwarded: 3"_s, __LINE__},
        {[] { return L::forwardedSentLengthOfTargetsLength(2, 5); }, u"Переслано: 2 из 5"_s, u"Forwarded: 2 of 5"_s,
         __LINE__},
        {[] { return L::fileSavedName(u"отчёт {2}.pdf"_s); }, u"Файл сохранён: отчёт {2}.pdf"_s,
         u"File saved: отчёт {2}.pdf"_s, __LINE__},
        {[] { return L::emojiInstallAsk(u"Коты"_s); }, u"Установить набор эмодзи «Коты»?"_s,
         u"Install the emoji set “Коты”?"_s, __LINE__},
        {[] { return L::gotOfTransferBytesStTotal(L::bytesB(512), u"3.4 MB"_s); }, u"512 Б из 3.4 MB"_s,
         u"512 B of 3.4 MB"_s, __LINE__},
        {[] { return L::headTransferEtaEtaLeft(u"1 of 2"_s, u"5 s"_s); }, u"1 of 2 · осталось 5 s"_s,
         u"1 of 2 · 5 s left"_s, __LINE__},
        {[] { return L::uploadPercent(42); }, u"Отправляется · 42%"_s, u"Uploading · 42%"_s, __LINE__},
        {[] { return L::votesCount(1) + L::votesMultipleSuffix(); }, u"1 голос · можно несколько"_s,
         u"1 vote · multiple choices allowed"_s, __LINE__},
        {[] { return L::doneOfSnapTasksLengthDone(1, 1000); }, u"1 из 1000 выполнено"_s, u"1 of 1000 done"_s,
         __LINE__},
        {[] { return L::dueD(u"05.03.2027"_s); }, u"до 05.03.2027"_s, u"due 05.03.2027"_s, __LINE__},
        {[] { return L::dueDueDayToStringPadLeft2(5, 3, 2027); }, u"Срок: 05.03.2027"_s, u"Due: 05.03.2027"_s,
         __LINE__},
        {[] { return L::eventEKindValue(12); }, u"событие 12"_s, u"event 12"_s, __LINE__},
        {[] { return L::nameofEActorIdToIntAssignedNameOf(u"Анна"_s, L::member2()); },
         u"Анна назначил(а) исполнителя: участник"_s, u"Анна assigned: member"_s, __LINE__},
        {[] { return L::nameofEActorIdToIntChangedThe2(u"@bob"_s, 1, 12, 2026); },
         u"@bob поменял(а) срок на 01.12.2026"_s, u"@bob changed the due date to 01.12.2026"_s, __LINE__},
        {[] { return L::nameofEActorIdToIntMovedIt(u"Bob"_s); }, u"Bob вернул(а) в «Новая»"_s,
         u"Bob moved it back to “New”"_s, __LINE__},
        {[] { return L::historyTaskText(u"Купить хлеб"_s); }, u"История: Купить хлеб"_s,
         u"History: Купить хлеб"_s, __LINE__},
        {[] { return L::atHhMm(9, 5); }, u"в 09:05"_s, u"at 09:05"_s, __LINE__},
        {[] { return L::ddMoAtHhMm(1, 2, 0, 7); }, u"01.02 в 00:07"_s, u"01.02 at 00:07"_s, __LINE__},
        {[] { return L::hHAgo(3); }, u"3 ч назад"_s, u"3 h ago"_s, __LINE__},
        {[] { return L::hHMMinAgo(2, 15); }, u"2 ч 15 мин назад"_s, u"2 h 15 min ago"_s, __LINE__},
        {[] { return L::minutesMinAgo(59); }, u"59 мин назад"_s, u"59 min ago"_s, __LINE__},
        {L::deleteTheMessage, u"Удалить сообщение?"_s, u"Delete the message?"_s, __LINE__},
        {L::forward, u"Переслать…"_s, u"Forward…"_s, __LINE__},
        {L::linkForwardSourceUnavailable, u"Источник пересылки недоступен"_s,
         u"The forwarded chat is not available"_s, __LINE__},
        {L::uploadWaitingForNetwork, u"Ждёт сети"_s, u"Waiting for connection"_s, __LINE__},
        {L::correct, u"Верно ✓"_s, u"Correct ✓"_s, __LINE__},
        {L::inProgress, u"🔄 В работе"_s, u"🔄 In progress"_s, __LINE__},
        {L::nobody, u"— никому —"_s, u"— nobody —"_s, __LINE__},
        {L::noEvents, u"Событий нет"_s, u"No events"_s, __LINE__},
        {L::cancelUpload, u"Отменить отправку"_s, u"Cancel upload"_s, __LINE__},
        {L::recordingIsNotSupportedOnThis, u"запись не поддерживается на этой платформе"_s,
         u"recording is not supported on this platform"_s, __LINE__},
        {L::x0Min, u"0 мин"_s, u"0 min"_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// Checks settings texts with numbers or fixed wording. The two names for a custom colour must give
// the same text, so both have a row, and changing one alone would fail.
TEST_F(LocaleTest, SettingsTexts) {
    struct Row {
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // Minutes are not converted here: 1440 stays "1440 min", whereas durationMinutes makes "24 h"
    // of it. The version in the row for aboutHubSub is written out, unlike in
    // ShellTextsWithArguments, so that row has to be edited whenever the text changes. The hours
    // passed to darkScheduleSubOn come back unchanged in front of the colon.
    const Row rows[] = {
        // Counts in these texts are plain digits, with no plural forms.
        {[] { return L::activeSessionCount(1234); }, u"Активные сеансы: 1234"_s, u"Active sessions: 1234"_s,
         __LINE__},
        {[] { return L::privIntervalAfter(1); }, u"Через 1 мин"_s, u"After 1 min"_s, __LINE__},
        {[] { return L::privIntervalAfter(5); }, u"Через 5 мин"_s, u"After 5 min"_s, __LINE__},
        {[] { return L::privIntervalAfter(1440); }, u"Через 1440 мин"_s, u"After 1440 min"_s, __LINE__},
        // Only the part after ": " is translated.
        {[] { return L::darkScheduleSubOn(u"22:00–07:00"_s); }, u"22:00–07:00: тёмная тема включается автоматически"_s,
         u"22:00–07:00: the dark theme turns on automatically"_s, __LINE__},
        // Each language is named in itself.
        {L::languageRu, u"Русский"_s, u"Русский"_s, __LINE__},
        {L::languageEn, u"English"_s, u"English"_s, __LINE__},
        {L::customColor, u"Свой цвет"_s, u"Custom color"_s, __LINE__},
        {L::ownBubbleCustom, u"Свой цвет"_s, u"Custom color"_s, __LINE__},
        {L::sectionApp, u"Настройки приложения"_s, u"App settings"_s, __LINE__},
        {L::aboutHubSub, u"Версия 1.0.91 · бета"_s, u"Version 1.0.91 · beta"_s, __LINE__},
        {L::privCodeField, u"Код (4–8 цифр)"_s, u"Code (4–8 digits)"_s, __LINE__},
        {L::privCodesDiffer, u"Коды не совпадают — смена отменена"_s, u"Codes don’t match — change cancelled"_s,
         __LINE__},
        {L::profPrivHideBioSub, u"Поле «о себе» увидят только вы."_s, u"Only you will see your bio."_s, __LINE__},
        {L::languageNote, u"Язык приложения меняется сразу. Сообщения сохраняют исходный язык."_s,
         u"The app language changes immediately. Messages keep their original language."_s, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

TEST_F(LocaleTest, NotificationAndSettingsPageTexts) {
    // The row for notifyCatUntil builds a local time, and its text carries no zone. Fixing the
    // zone makes the result the same on each machine. The object must live until the loop ends,
    // because the lambda calls local() only there.
    ScopedTimeZone zone("UTC");
    struct Row {
        std::function<QString()> text;
        QString ru;
        QString en;
        int line;
    };
    // A missing part changes the sentence and leaves no gap in it. Without a total, the download
    // text ends after the amount loaded. The installer error without a reason has no colon, and a
    // failed test without one says "unknown error". Amounts are printed in the unit they come in,
    // so 1536 KB is not turned into megabytes.
    const Row rows[] = {
        // The date-time is numeric and the same in both languages.
        {[] { return L::notifyCatUntil(local(2026, 3, 5, 18, 30)); }, u"до 2026-03-05 18:30:00.000"_s,
         u"until 2026-03-05 18:30:00.000"_s, __LINE__},
        {[] { return L::pushDiagStage(L::pushDiagFailed()); }, u"Статус регистрации: ошибка регистрации"_s,
         u"Registration status: registration failed"_s, __LINE__},
        {[] { return L::pushFailNetwork(u"ntfy"_s); }, u"Поставщик «ntfy» не отвечает: проверьте сеть и повторите."_s,
         u"Provider “ntfy” isn’t responding: check the network and retry."_s, __LINE__},
        {[] { return L::pushTestFailed(u"HTTP 500"_s); }, u"Тест не отправлен: HTTP 500"_s,
         u"Test not sent: HTTP 500"_s, __LINE__},
        {[] { return L::pushTestFailed(QString()); }, u"Тест не отправлен: неизвестная ошибка"_s,
         u"Test not sent: unknown error"_s, __LINE__},
        {[] { return L::pushDownloading(0, std::nullopt); }, u"Загрузка ntfy 1.25.2… 0 КБ"_s,
         u"Downloading ntfy 1.25.2… 0 KB"_s, __LINE__},
        {[] { return L::pushDownloading(1536, 20480); }, u"Загрузка ntfy 1.25.2… 1536 КБ из 20480 КБ"_s,
         u"Downloading ntfy 1.25.2… 1536 KB of 20480 KB"_s, __LINE__},
        {[] { return L::pushErrInstaller(); }, u"системный установщик не запустился"_s,
         u"system installer didn’t start"_s, __LINE__},
        {[] { return L::pushErrInstaller(u"no activity"_s); }, u"системный установщик не запустился: no activity"_s,
         u"system installer didn’t start: no activity"_s, __LINE__},
        {[] { return L::modeAutoNow(15, true); }, u"Сейчас: батарея 15 %, на зарядке"_s,
         u"Now: battery 15 %, charging"_s, __LINE__},
        {[] { return L::modeAutoNow(100, false); }, u"Сейчас: батарея 100 %, не на зарядке"_s,
         u"Now: battery 100 %, not charging"_s, __LINE__},
        {[] { return L::threshold(20); }, u"Порог заряда: 20 %"_s, u"Battery threshold: 20 %"_s, __LINE__},
        {[] { return L::clearCacheDone(u"12"_s + L::mb()); }, u"Кеш очищен: освобождено 12 МБ"_s,
         u"Cache cleared: freed 12 MB"_s, __LINE__},
        {[] { return L::cachePart(u"3"_s + L::gb()); }, u"в т.ч. кеш медиа — 3 ГБ"_s, u"incl. media cache — 3 GB"_s,
         __LINE__},
        {[] { return L::trafficSince(QDate(2026, 1, 9)); }, u"Учёт с 09.01.2026"_s, u"Counting since 09.01.2026"_s,
         __LINE__},
        {[] { return L::emojiDeleteTitle(u"кот"_s); }, u"Удалить «кот»?"_s, u"Delete “кот”?"_s, __LINE__},
        {[] { return L::emojiOwner(u"anna"_s); }, u"автор: @anna"_s, u"by @anna"_s, __LINE__},
        {[] { return L::botTokenOnce(u"news_bot"_s); }, u"Токен бота @news_bot (виден только сейчас):"_s,
         u"Token of @news_bot (visible only now):"_s, __LINE__},
        {[] { return L::revokeBotTokenConfirm(u"news_bot"_s); },
         u"Старый токен бота @news_bot перестанет работать. Сгенерировать новый?"_s,
         u"The old token of @news_bot stops working. Generate a new one?"_s, __LINE__},
        // One text under several names.
        {L::modeOff, u"Выключено"_s, u"Off"_s, __LINE__},
        {L::privAutoOff, u"Выключено"_s, u"Off"_s, __LINE__},
        {L::clearCacheConfirm, u"Очистить кеш"_s, u"Clear cache"_s, __LINE__},
        {L::chatsDeleteAction, u"Удалить"_s, u"Delete"_s, __LINE__},
        {L::emojiDelete, u"Удалить"_s, u"Delete"_s, __LINE__},
        // The settings home row and the page title differ in English only.
        {L::notifTitle, u"Уведомления и звуки"_s, u"Notifications & sounds"_s, __LINE__},
        {L::notifications, u"Уведомления и звуки"_s, u"Notifications and sounds"_s, __LINE__},
        {L::trafficWifi, u"Wi-Fi"_s, u"Wi-Fi"_s, __LINE__},
        // Cyrillic "ОК" in Russian, Latin "OK" in English.
        {L::emojiOk, u"\u041E\u041A"_s, u"OK"_s, __LINE__},
        {L::kb, u" КБ"_s, u" KB"_s, __LINE__},
        {L::pushDownloadInstall, u"Скачать и установить ntfy 1.25.2"_s, u"Download and install ntfy 1.25.2"_s,
         __LINE__},
        {L::pushTestTimeout,
         u"Уведомление не пришло за 30 секунд. Проверьте сеть, приложение поставщика и разрешение на уведомления."_s,
         u"No notification within 30 seconds. Check the network, the provider app and notification permission."_s,
         __LINE__},
    };
    // The size rows join a number and a unit by hand, with no space between them, because the
    // unit's text begins with one, as the row for kb shows. Trimming the unit texts would give
    // "12MB".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto [ru, en] = inBoth(row.text);
        EXPECT_EQ(ru, row.ru);
        EXPECT_EQ(en, row.en);
    }
}

// Four paragraphs, one empty line between each.
TEST_F(LocaleTest, PushWhyBodyParagraphs) {
    // The member is passed and not called, so that inBoth can call it once under each language.
    const auto [ru, en] = inBoth(L::pushWhyBody);
    for (const QString& text : {ru, en}) {
        // Four parts mean exactly three empty lines between them. A third newline in a row would
        // not add a part: it would end up at the start of the next one, where the check for a
        // single newline finds it.
        const QStringList paragraphs = text.split(u"\n\n"_s);
        // An ASSERT, as the checks on the single paragraphs say little once the text is divided
        // wrongly. It leaves the test, so a wrong Russian text hides the result for the English
        // one.
        ASSERT_EQ(paragraphs.size(), 4);
        for (const QString& paragraph : paragraphs) {
            EXPECT_FALSE(paragraph.contains(u'\n'));
            EXPECT_EQ(paragraph, paragraph.trimmed());
        }
    }
    // Just the beginning of one text and the end of the other are compared. That is enough to
    // notice swapped languages or a cut-off text, but a change in the middle passes.
    EXPECT_TRUE(ru.startsWith(u"Чтобы Zuno получал сообщения"_s));
    EXPECT_TRUE(en.endsWith(u"that’s how you see delivery truly works."_s));
}

// ---- The catalogue as a whole ------------------------------------------------

TEST(TextCatalogue, EveryRowHasBothTextsAndAUniqueName) {
    // The rows hold both wordings side by side, so this test sets no language and does without the
    // fixture.
    const std::span<const TextRow> rows = L::catalogue();
    // With no rows, the loop below would check nothing and the test would pass.
    ASSERT_FALSE(rows.empty());
    QSet<QString> names;
    // After the C++ escapes the pattern is \{\d+\}: it finds "{1}" and "{12}", but not "{}" or
    // "{name}".
    const QRegularExpression placeholder(u"\\{\\d+\\}"_s);
    // A set drops order and repetition. That is needed because word order differs between the
    // languages: "{1} of {2}" and "{2}: {1}" take the same arguments and compare equal, while a
    // text that lacks "{2}" does not. A slot used twice in one language and once in the other
    // passes as well.
    const auto placeholders = [&](QStringView text) {
        QSet<QString> found;
        for (const QRegularExpressionMatch& m : placeholder.globalMatch(text))
            found.insert(m.captured());
        return found;
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.id.toString().toStdString());
        EXPECT_FALSE(row.id.isEmpty());
        // Trimming is done for the check alone: a text of spaces counts as empty, while a unit
        // such as " КБ" may keep its leading space.
        EXPECT_FALSE(row.ru.trimmed().isEmpty());
        EXPECT_FALSE(row.en.trimmed().isEmpty());
        // Both wordings take the same arguments.
        EXPECT_EQ(placeholders(row.ru), placeholders(row.en));
        // Looked up before the insert below; the other way round, each name would find itself and
        // fail.
        EXPECT_FALSE(names.contains(row.id.toString())) << "twice";
        names.insert(row.id.toString());
    }
    // The aliases go into the same set as the rows, so an alias may repeat neither a row's name
    // nor another alias.
    for (QStringView alias : L::aliases()) {
        SCOPED_TRACE(alias.toString().toStdString());
        EXPECT_FALSE(names.contains(alias.toString())) << "twice";
        names.insert(alias.toString());
    }
}

// Typed by hand, "..." and a straight apostrophe slip in for "…" and "’".
TEST(TextCatalogue, TypographicCharacters) {
    // Only an apostrophe between two letters counts, as in "don't" typed with the straight sign. A
    // straight mark next to a space or a digit is left alone, and the curly one does not match.
    const QRegularExpression straightApostrophe(u"\\p{L}'\\p{L}"_s);
    for (const TextRow& row : L::catalogue()) {
        SCOPED_TRACE(row.id.toString().toStdString());
        // Both wordings go through the same checks, and the trace above names the row; the failing
        // text itself has to be looked up there, since the checks print no more than true or
        // false.
        for (QStringView text : {row.ru, row.en}) {
            EXPECT_FALSE(text.contains(u"..."));
            EXPECT_FALSE(straightApostrophe.match(text).hasMatch());
        }
    }
}
