#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zuno {

// The link records that message links share with link detection, and the one
// place where they reach detection of a whole text and classification of one
// address.

enum class TextLinkKind { url, email, mention, conference, invite, profile, emojiSet, forwardSource };

// A link over [start, end) in UTF-16 code units of its text; `label` is the
// source's user name for a forward source and empty otherwise.
class TextLink {
public:
    TextLink(TextLinkKind kind, qsizetype start, qsizetype end, QString value, QString label = {})
        : _kind(kind), _start(start), _end(end), _value(std::move(value)), _label(std::move(label)) {}

    TextLinkKind kind() const { return _kind; }
    qsizetype start() const { return _start; }
    qsizetype end() const { return _end; }
    const QString& value() const { return _value; }
    const QString& label() const { return _label; }
    QString slice(const QString& text) const { return text.mid(_start, _end - _start); }

    bool operator==(const TextLink&) const = default;

private:
    TextLinkKind _kind;
    qsizetype _start;
    qsizetype _end;
    QString _value;
    QString _label;
};

// What one address is as a link: its kind and normalised value.
struct ClassifiedLink {
    TextLinkKind kind = TextLinkKind::url;
    QString value;
    bool operator==(const ClassifiedLink&) const = default;
};

struct LinkDetection {
    // The links of a whole text, by start, none overlapping another.
    std::function<QList<TextLink>(const QString& text)> detect;
    // One typed, pasted or scanned address, or nothing when it is no link.
    std::function<std::optional<ClassifiedLink>(const QString& address)> classify;

    static LinkDetection& I(); // replaceable in tests
};

} // namespace zuno
