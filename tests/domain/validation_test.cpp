/*
 * Checks the input rules for nicknames, e-mails, passwords and login identifiers, and the reading
 * of server conflicts as field errors. The validators return an optional message, where empty
 * means the input is accepted, and the tables compare it with the text from the localisation
 * functions. Since several rules can fail at once, many rows exist to fix which message comes
 * first. The login rule picks between the nickname and e-mail rules, so changes to either show up
 * there as well.
 */
#include "domain/validation.h"

#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

using namespace zuno;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    QString input;
    std::function<std::optional<QString>()> expected; // read at run time: texts follow the language
};

// Has the same signature as the text functions, so accepted inputs fit into the same table column.
std::optional<QString> none() { return std::nullopt; }

} // namespace

TEST(Validation, NormalizeNicknameTrimsOneAtAndLowerCases) {
    // The order matters: blanks are trimmed first so that the @ is in front, then one @ is removed
    // and the rest lower-cased. A second @ stays and later fails the character rule.
    EXPECT_EQ(normalizeNickname(u"  @Anna_1 "_s), u"anna_1"_s);
    EXPECT_EQ(normalizeNickname(u"@@anna"_s), u"@anna"_s);
    EXPECT_EQ(normalizeNickname(QString()), QString());
}

TEST(Validation, NicknameRules) {
    // The rows fix the order of the rules: empty, length, first character, allowed characters,
    // reserved names. A leading digit or underscore gets the message about starting with a letter,
    // even with a hyphen further on, but a leading hyphen or Cyrillic letter gets the one about
    // allowed characters. Reserved names are compared after normalising and as a whole, so
    // "admins" passes.
    const std::vector<Case> cases = {
        {"empty", u""_s, &L::enterANickname},
        {"only blanks and at", u"  @ "_s, &L::enterANickname},
        {"two letters", u"ab"_s, &L::atLeast3Characters},
        {"33 letters", QString(33, u'a'), &L::atMost32Characters},
        {"32 letters", QString(32, u'a'), none},
        {"digit first", u"1abc"_s, &L::mustStartWithALetter},
        {"underscore first", u"_abc"_s, &L::mustStartWithALetter},
        {"hyphen inside", u"ab-c"_s, &L::latinLettersDigitsAndOnly},
        {"hyphen first", u"-abc"_s, &L::latinLettersDigitsAndOnly},
        {"digit first then hyphen", u"1a-b"_s, &L::mustStartWithALetter},
        {"cyrillic", u"анна"_s, &L::latinLettersDigitsAndOnly},
        {"inner blank", u"an na"_s, &L::latinLettersDigitsAndOnly},
        {"reserved in capitals", u"ADMIN"_s, &L::thisNameIsReserved},
        {"reserved with at", u"@Zuno"_s, &L::thisNameIsReserved},
        {"reserved bot", u"bot"_s, &L::thisNameIsReserved},
        {"two leading at", u"@@anna"_s, &L::latinLettersDigitsAndOnly},
        {"letter underscore digit", u"a_1"_s, none},
        {"capitals, at and blanks", u"  @Anna_B "_s, none},
        {"reserved prefix only", u"admins"_s, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nicknameError(c.input), c.expected());
    }
}

TEST(Validation, NicknameLengthCountsUtf16Units) {
    // An emoji is two units: "a" plus one emoji is three units, so the length
    // rule passes and the character rule answers.
    EXPECT_EQ(nicknameError(u"a\U0001F600"_s), L::latinLettersDigitsAndOnly());
}

TEST(Validation, EmailRules) {
    // 252 letters plus the two units of "@b" make 254, the longest address accepted; the next one
    // is a single unit over.
    const QString local254 = QString(252, u'a') + u"@b"_s;
    const QString local255 = QString(253, u'a') + u"@b"_s;
    ASSERT_EQ(local254.size(), 254);
    // The rule asks for exactly one @ with something on both sides, within the length limit. It is
    // deliberately loose beyond that: a blank inside the local part passes.
    const std::vector<Case> cases = {
        {"empty", u""_s, &L::enterAnEmail},
        {"blank", u"   "_s, &L::enterAnEmail},
        {"no at", u"anna.example.com"_s, &L::invalidEmail},
        {"at first", u"@example.com"_s, &L::invalidEmail},
        {"at last", u"anna@"_s, &L::invalidEmail},
        {"two ats", u"an@na@example.com"_s, &L::invalidEmail},
        {"255 units", local255, &L::theEmailIsTooLong},
        {"254 units", local254, none},
        {"one character each side", u"a@b"_s, none},
        {"trimmed before checking", u"  anna@example.com  "_s, none},
        {"no further checks", u"a b@c"_s, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(emailError(c.input), c.expected());
    }
}

TEST(Validation, PasswordChecksCountCodePointsAndClassifyEach) {
    struct PwCase {
        const char* name;
        QString password;
        // Expected results by position, so they rely on the order that PasswordCheckLabelsInOrder
        // fixes.
        std::array<bool, 5> ok; // length, upper, lower, digit, special
    };
    // The emoji row has 11 plain characters plus one code point, which makes 12 although it takes
    // 13 UTF-16 units. Upper and lower case, digit and special are judged by Unicode properties,
    // so a character may satisfy none of them, as the ideographs and the title-case letter do.
    const std::vector<PwCase> cases = {
        {"strong, 12", u"Abcdefgh12!x"_s, {true, true, true, true, true}},
        {"11 code points", u"Abcdefg12!x"_s, {false, true, true, true, true}},
        {"emoji counts once and is special", u"Abcdefgh12x\U0001F600"_s, {true, true, true, true, true}},
        {"caseless letters: neither case nor special", u"日本語日本語日本語日本語"_s, {true, false, false, false, false}},
        {"title-case letter is no case and not special", u"ǅ"_s, {false, false, false, false, false}},
        {"a space is not special", u"a b"_s, {false, false, true, false, false}},
        {"a fraction is special, not a digit", u"½"_s, {false, false, false, false, true}},
        {"arabic-indic digit is a digit", u"٣"_s, {false, false, false, true, false}},
        {"lone surrogate is one special code point", QString(QChar(0xD83D)) + u"Abcdefgh12x"_s,
         {true, true, true, true, true}},
        {"empty", u""_s, {false, false, false, false, false}},
    };
    for (const PwCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checks = passwordChecks(c.password);
        // Ends the test before the loop reads five entries from a shorter result.
        ASSERT_EQ(checks.size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(checks[i].ok, c.ok[i]) << "check " << i;
        // Strong means that the five checks pass together; deriving it from the row keeps
        // isPasswordStrong() in step with the single checks.
        const bool all = std::all_of(c.ok.begin(), c.ok.end(), [](bool b) { return b; });
        EXPECT_EQ(isPasswordStrong(c.password), all);
    }
}

TEST(Validation, PasswordCheckLabelsInOrder) {
    // Labels are present even for an empty password, so the list of requirements can be shown
    // before anything is typed.
    const auto checks = passwordChecks(QString());
    ASSERT_EQ(checks.size(), 5u);
    EXPECT_EQ(checks[0].label, L::atLeast12Characters());
    EXPECT_EQ(checks[1].label, L::hasAnUppercaseLetter());
    EXPECT_EQ(checks[2].label, L::hasALowercaseLetter());
    EXPECT_EQ(checks[3].label, L::hasADigit());
    EXPECT_EQ(checks[4].label, L::hasASpecialCharacter());
}

TEST(Validation, LoginIdentifierPicksTheRuleByItsShape) {
    // After trimming, an @ behind the first character makes it an e-mail; a leading @ or none at
    // all makes it a nickname.
    EXPECT_TRUE(identifierIsEmail(u" anna@example.com"_s));
    EXPECT_FALSE(identifierIsEmail(u"@anna"_s));
    EXPECT_FALSE(identifierIsEmail(u"anna"_s));

    EXPECT_EQ(loginIdentifierError(u"  "_s), L::enterAnEmailOrNickname());
    EXPECT_EQ(loginIdentifierError(u"@Anna"_s), std::nullopt);          // a nickname, normalised
    // The @ is removed before counting, leaving two letters.
    EXPECT_EQ(loginIdentifierError(u"@ab"_s), L::atLeast3Characters()); // nickname rules
    // The @ at the end still selects the e-mail rules, so the message is about the address and not
    // about nickname characters.
    EXPECT_EQ(loginIdentifierError(u"anna@"_s), L::invalidEmail());     // e-mail rules
    EXPECT_EQ(loginIdentifierError(u"anna@example.com"_s), std::nullopt);
}

TEST(Validation, ConflictFieldErrorOnlyForTakenConflicts) {
    using namespace zuno::v1;
    // Three things must agree: the conflict code, the Russian words for "already taken" in the
    // message, and a field name that is known. The rows below break one of them at a time, and
    // each then gives no field error.
    EXPECT_EQ(conflictFieldError(ERROR_CODE_CONFLICT, u"username anna уже занят"_s), L::thisNicknameIsAlreadyTaken());
    EXPECT_EQ(conflictFieldError(ERROR_CODE_CONFLICT, u"email a@b уже занят"_s), L::thisEmailIsAlreadyRegistered());
    EXPECT_EQ(conflictFieldError(ERROR_CODE_BAD_REQUEST, u"username anna уже занят"_s), std::nullopt);
    EXPECT_EQ(conflictFieldError(ERROR_CODE_CONFLICT, u"username anna taken"_s), std::nullopt);
    EXPECT_EQ(conflictFieldError(ERROR_CODE_CONFLICT, u"phone 1 уже занят"_s), std::nullopt);
}
