#pragma once

#include <QStringView>

#include <optional>

// The link grammar as hand-written scanners. Each mirrors one regular expression
// (named beside it) match for match, but none can backtrack: every scanner reads
// each character a bounded number of times, whatever the text.
namespace zuno::link_grammar {

// White space as trimming sees it: QChar::isSpace and the byte-order mark.
bool isLinkSpace(QChar c);
QStringView trimLinkSpace(QStringView text);

// [\x00-\x1F\x7F]
bool isControl(QChar c);
bool containsControl(QStringView text);

// A character that a web address goes on over; the address ends before the first
// one that is not (control characters, blanks, U+FFFC and < > " { } | \ ^ `).
bool isUrlChar(QChar c);

// An ASCII letter or digit, or one of _ @ . / % #: a scheme right after one is
// inside another word or address.
bool isAddressChar(QChar c);

// Whole texts.
bool isUserName(QStringView text);  // ^[A-Za-z][A-Za-z0-9_]{2,31}$
bool isLinkToken(QStringView text); // ^[A-Za-z0-9_-]+$
bool isHost(QStringView text);      // ^[A-Za-z0-9.\-]+(?::[0-9]+)?$
bool isEmailAddress(QStringView text); // the e-mail pattern over the whole text

// The scheme name before the first ":" as written (^([A-Za-z][A-Za-z0-9+.\-]*):),
// or empty when the text does not begin with one.
QStringView schemeName(QStringView text);

// A match in a text. Searching again from `end` finds the next one, as a global
// regular-expression search would.
struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const Match&) const = default;
};

// https?://|zuno:// ignoring ASCII case.
std::optional<Match> findScheme(QStringView text, qsizetype from);

// [A-Za-z0-9._%+\-]+@[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?
//   (?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)*\.[A-Za-z]{2,}
std::optional<Match> findEmail(QStringView text, qsizetype from);

// (^|[^A-Za-z0-9_@./#%\-])((?:[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?\.)+(?:<listed
// top-level domains>))(?![A-Za-z0-9\-_]) ignoring ASCII case. `start` is past the
// first group: the match is the domain name alone, `end` the end of the whole match.
std::optional<Match> findDomain(QStringView text, qsizetype from);

// (^|[^A-Za-z0-9_@])@([A-Za-z][A-Za-z0-9_]{2,31})(?![A-Za-z0-9_@]). `start` is the
// "@" (past the first group); the user name is the text between start + 1 and end.
std::optional<Match> findMention(QStringView text, qsizetype from);

} // namespace zuno::link_grammar
