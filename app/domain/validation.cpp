/*
 * Checks what is typed into the sign-in and registration fields and gives back a localized message
 * for the first rule broken, or nullopt. Nicknames are normalized before they are tested, emails
 * are trimmed, and passwords are judged exactly as typed. loginIdentifierError sends one shared
 * field to either the email or the nickname rules. The functions keep no state, so they can be
 * called on each edit in any order.
 */
#include "domain/validation.h"

#include "l10n/texts_session.h"

#include <QChar>

#include <array>

namespace zuno {

namespace {

// Compared with a nickname that is already lower case, so new entries must be written in lower
// case to match.
constexpr std::array<QStringView, 11> reservedNicknames{
    u"admin", u"administrator", u"moderation", u"security", u"support", u"team",
    u"official", u"system", u"zuno", u"help", u"bot",
};

bool isNicknameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

enum class CodePointClass { upper, lower, digit, otherLetter, space, special };

// Title-case, modifier and caseless letters form a class of their own: they add to a password's
// length but meet neither the upper-case nor the lower-case check.
CodePointClass classify(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase: return CodePointClass::upper;
    case QChar::Letter_Lowercase: return CodePointClass::lower;
    case QChar::Number_DecimalDigit: return CodePointClass::digit;
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other: return CodePointClass::otherLetter;
    default: break;
    }
    return QChar::isSpace(cp) ? CodePointClass::space : CodePointClass::special;
}

} // namespace

QString normalizeNickname(const QString& text) {
    // Trimming comes first so that " @Anna " still loses its "@" and becomes "anna". A second "@"
    // stays, and nicknameError then refuses it.
    QString s = text.trimmed();
    if (s.startsWith(u'@'))
        s.remove(0, 1);
    return s.toLower();
}

std::optional<QString> nicknameError(const QString& text) {
    const QString s = normalizeNickname(text);
    if (s.isEmpty())
        return L::enterANickname();
    if (s.size() < 3)
        return L::atLeast3Characters();
    if (s.size() > 32)
        return L::atMost32Characters();
    // The character set is tested before the first-letter rule, so "_ab" is told to start with a
    // letter, while "a.b" gets the message about allowed characters.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!isNicknameChar(s[i]))
            return L::latinLettersDigitsAndOnly();
        if (i == 0 && !(s[i] >= u'a' && s[i] <= u'z'))
            return L::mustStartWithALetter();
    }
    for (QStringView reserved : reservedNicknames)
        if (s == reserved)
            return L::thisNameIsReserved();
    return std::nullopt;
}

std::optional<QString> emailError(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty())
        return L::enterAnEmail();
    const qsizetype at = s.indexOf(u'@');
    // indexOf gives -1 without an "@", so `at <= 0` covers both a missing one and one with nothing
    // before it.
    if (at <= 0 || at == s.size() - 1)
        return L::invalidEmail();
    if (s.indexOf(u'@', at + 1) >= 0)
        return L::invalidEmail();
    if (s.size() > 254)
        return L::theEmailIsTooLong();
    return std::nullopt;
}

std::vector<PasswordCheck> passwordChecks(const QString& password) {
    int codePoints = 0;
    bool upper = false, lower = false, digit = false, special = false;
    for (qsizetype i = 0; i < password.size(); ++i) {
        char32_t cp = password[i].unicode();
        // A valid pair is one code point; a lone surrogate counts as one by itself.
        if (QChar::isHighSurrogate(cp) && i + 1 < password.size() && password[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(password[i], password[i + 1]);
            // Steps over the low half of the pair, which would otherwise be counted as a second
            // character.
            ++i;
        }
        ++codePoints;
        switch (classify(cp)) {
        case CodePointClass::upper: upper = true; break;
        case CodePointClass::lower: lower = true; break;
        case CodePointClass::digit: digit = true; break;
        case CodePointClass::special: special = true; break;
        case CodePointClass::otherLetter:
        case CodePointClass::space: break;
        }
    }
    // Length counts code points, not UTF-16 units: six emoji outside the basic plane are twelve
    // units but six characters, and fail the first check.
    return {
        {L::atLeast12Characters(), codePoints >= 12},
        {L::hasAnUppercaseLetter(), upper},
        {L::hasALowercaseLetter(), lower},
        {L::hasADigit(), digit},
        {L::hasASpecialCharacter(), special},
    };
}

bool isPasswordStrong(const QString& password) {
    for (const auto& check : passwordChecks(password))
        if (!check.ok)
            return false;
    return true;
}

// A leading "@" marks a nickname, so "@anna" goes to the nickname rules and "anna@host" to the
// email rules.
bool identifierIsEmail(const QString& text) {
    const QString s = text.trimmed();
    return s.contains(u'@') && !s.startsWith(u'@');
}

std::optional<QString> loginIdentifierError(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty())
        return L::enterAnEmailOrNickname();
    return identifierIsEmail(s) ? emailError(s) : nicknameError(s);
}

QString conflictFieldError(server_errors::ConflictField field) {
    return field == server_errors::ConflictField::email ? L::thisEmailIsAlreadyRegistered()
                                                        : L::thisNicknameIsAlreadyTaken();
}

std::optional<QString> conflictFieldError(v1::ErrorCode code, const QString& serverMessage) {
    // An empty result means the error is not about a taken field, and the caller has to report it
    // some other way.
    if (const auto field = server_errors::conflictField(code, serverMessage))
        return conflictFieldError(*field);
    return std::nullopt;
}

} // namespace zuno
