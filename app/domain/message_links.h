#pragma once

#include "domain/message_link_detection.h"

#include "zuno/v1/model.pb.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace zuno {

// Positions here are UTF-16 code units of the text, as entities count them.

// The header that forwarding writes at the top of a text, in Russian
// ("Переслано от «…»") or English ("Forwarded from “…”"), with an optional
// " (@user)" after the title.
struct ForwardAttribution {
    QString title;
    QString username;        // lower case; empty when the header names none
    qsizetype start = 0;     // the opening quote
    qsizetype end = 0;       // after the closing quote, or after the ")" of the user name
    qsizetype headerEnd = 0; // after the whole header, with its ":" and line break
};

// Nothing when the text does not begin with a header.
std::optional<ForwardAttribution> forwardAttribution(const QString& text);

// An @mention: "@" and a user name, with no name character or "@" on either
// side. [start, end) runs from the "@" to the end of the name.
struct MentionMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QString username; // lower case
    bool operator==(const MentionMatch&) const = default;
};

// The mentions of a text in text order, each found only when the walk reaches
// it. The names are matched character by character, never by a pattern built
// from the text.
class MentionMatches {
public:
    class Iterator {
    public:
        using value_type = MentionMatch;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        Iterator() = default;
        Iterator(QString text, qsizetype from);
        const MentionMatch& operator*() const { return _match; }
        const MentionMatch* operator->() const { return &_match; }
        Iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return _done; }

    private:
        void _find(qsizetype from);
        QString _text; // shared with the range, not copied
        MentionMatch _match;
        bool _done = true;
    };

    explicit MentionMatches(QString text) : _text(std::move(text)) {}
    Iterator begin() const { return Iterator(_text, 0); }
    std::default_sentinel_t end() const { return {}; }

private:
    QString _text;
};

MentionMatches mentionMatches(const QString& text);

// The tappable ranges of a message: the forward header's source, the links and
// mentions that its entities mark, and the links detection finds elsewhere in
// the text outside code. By start, the longer first at an equal start.
QList<TextLink> messageLinks(const QString& text, const std::vector<v1::Entity>& entities);

// The first link of that kind that detection finds in the text.
std::optional<TextLink> firstLinkOf(const QString& text, TextLinkKind kind);

} // namespace zuno
