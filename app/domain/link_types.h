#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

namespace zuno {

enum class TextLinkKind { url, email, mention, conference, invite, profile, emojiSet, forwardSource };

// "url", "email", …, "forwardSource".
QString textLinkKindName(TextLinkKind kind);

// A link found in a text. `start` and `end` count UTF-16 code units, as entity
// offsets on the wire do. `value` is the target in normal form: the full address
// for url ("https://" put before a bare domain), the address for email, the user
// name in lower case for mention and profile, the token as written for
// conference, invite and emojiSet, the source's title for forwardSource.
class TextLink {
public:
    TextLink(TextLinkKind kind, qsizetype start, qsizetype end, QString value, QString label = {});

    TextLinkKind kind() const { return _kind; }
    qsizetype start() const { return _start; }
    qsizetype end() const { return _end; }
    const QString& value() const { return _value; }
    // The source's user name for forwardSource, empty otherwise.
    const QString& label() const { return _label; }

    // The part of `text` that the link covers.
    QString slice(const QString& text) const;
    // What opening the link uses; empty for forwardSource.
    QString address() const;
    // As in "url[0,19) https://example.com/abc".
    QString toString() const;

    bool operator==(const TextLink&) const = default;

private:
    TextLinkKind _kind;
    qsizetype _start;
    qsizetype _end;
    QString _value;
    QString _label;
};

size_t qHash(const TextLink& link, size_t seed = 0) noexcept;

// "https://" + the primary web host + "/call/" + the token encoded as a URI component.
QString conferenceUrl(const QString& token);
// "https://" + the primary web host + "/u/" + the user name as it is.
QString profileUrl(const QString& userName);

} // namespace zuno
