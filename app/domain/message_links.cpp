/*
 * Turns a message's text and formatting entities into one sorted list of links. messageLinks first
 * gathers explicit links from the forwarding header and the entities, then adds those detected in
 * the text that neither overlap an explicit one nor start inside code. Detection and
 * classification go through LinkDetection::I(), so replacing its members changes messageLinks and
 * firstLinkOf alike. MentionMatches is separate and finds mentions one at a time as its iterator
 * advances.
 */
#include "domain/message_links.h"

#include "domain/formatting.h"
#include "domain/link_grammar.h"
#include "domain/message_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace zuno {

namespace {

using link_grammar::findMention;
using link_grammar::isUserName;

// The header in one language. Capture 1 is the title and capture 2 the optional user name without
// its "@". openingQuote must be the quote used in the pattern, because the link's start is found
// by searching for it.
struct HeaderForm {
    QRegularExpression pattern;
    QChar openingQuote;
};

const std::array<HeaderForm, 2>& headerForms() {
    // Russian first: the forms are tried in this order.
    static const std::array<HeaderForm, 2> forms{{
        {QRegularExpression(QString::fromUtf8(R"(^Переслано от «(.+?)»(?: \(@([A-Za-z][A-Za-z0-9_]{2,31})\))?(?::\n?|\n|$))")),
         u'«'},
        {QRegularExpression(QString::fromUtf8(R"(^Forwarded from “(.+?)”(?: \(@([A-Za-z][A-Za-z0-9_]{2,31})\))?(?::\n?|\n|$))")),
         u'“'},
    }};
    return forms;
}

// Ends are exclusive, so links at 0 to 5 and 5 to 9 only touch and do not overlap.
bool overlaps(const TextLink& a, const TextLink& b) { return a.start() < b.end() && b.start() < a.end(); }

struct CodeRange {
    qsizetype start = 0;
    qsizetype end = 0;
};

// The user name a "mention" entity names: its value after the "@", else the
// text it covers after the first character.
std::optional<QString> mentionedName(const QString& text, const v1::Entity& entity) {
    const QString value = QString::fromStdString(entity.value());
    if (value.startsWith(u'@') && isUserName(QStringView(value).mid(1)))
        return value.mid(1).toLower();
    // For "@anna" at offset 3 with length 5 this takes 4 characters from 4, "anna". The first
    // character is skipped without being looked at.
    const QStringView covered = QStringView(text).mid(qsizetype(entity.offset()) + 1, qsizetype(entity.length()) - 1);
    if (isUserName(covered))
        return covered.toString().toLower();
    return std::nullopt;
}

} // namespace

std::optional<ForwardAttribution> forwardAttribution(const QString& text) {
    for (const HeaderForm& form : headerForms()) {
        const QRegularExpressionMatch match = form.pattern.match(text);
        if (!match.hasMatch())
            continue;
        ForwardAttribution header;
        header.title = match.captured(1);
        header.username = match.captured(2).toLower();
        // The pattern is anchored to the start and has no such quote before the title, so the
        // first one found is the header's own.
        header.start = text.indexOf(form.openingQuote);
        header.headerEnd = match.capturedEnd(0);
        // The link ends after the closing quote, or after the bracket that closes the user name.
        // The 2 counts both quotes: "Ann" with its opening quote at 15 ends at 20. Searching
        // backwards from the header's end skips a ")" inside the title, since only a colon or line
        // break can follow the right one.
        header.end = header.username.isEmpty() ? header.start + header.title.size() + 2
                                               : text.lastIndexOf(u')', header.headerEnd - 1) + 1;
        return header;
    }
    return std::nullopt;
}

MentionMatches::Iterator::Iterator(QString text, qsizetype from) : _text(std::move(text)) { _find(from); }

MentionMatches::Iterator& MentionMatches::Iterator::operator++() {
    _find(_match.end);
    return *this;
}

// Each search starts where the last match ended. When nothing is found _match keeps its old value,
// so _done alone tells that the walk is over.
void MentionMatches::Iterator::_find(qsizetype from) {
    const auto found = findMention(_text, from);
    _done = !found;
    if (found)
        _match = {found->start, found->end, _text.mid(found->start + 1, found->end - found->start - 1).toLower()};
}

MentionMatches mentionMatches(const QString& text) {
    return MentionMatches(text);
}

QList<TextLink> messageLinks(const QString& text, const std::vector<v1::Entity>& entities) {
    QList<TextLink> explicitLinks;
    QList<CodeRange> codeRanges;
    const std::optional<ForwardAttribution> header = forwardAttribution(text);
    if (header)
        explicitLinks.append(TextLink(TextLinkKind::forwardSource, header->start, header->end, header->title, header->username));

    for (const v1::Entity& entity : entities) {
        // An entity starting inside the header is dropped, as the header already forms one
        // forwardSource link.
        if (!entityApplies(entity, text.size()) || (header && qsizetype(entity.offset()) < header->headerEnd))
            continue;
        const qsizetype start = entity.offset();
        const qsizetype end = start + qsizetype(entity.length());
        const std::string& type = entity.type();
        if (type == formatting::mention) {
            if (const std::optional<QString> name = mentionedName(text, entity))
                explicitLinks.append(TextLink(TextLinkKind::mention, start, end, *name));
        } else if (type == formatting::textLink) {
            // The kind comes from the classified address, not from the entity. An address that
            // classify does not recognise adds no link, which leaves the covered text open to
            // detection.
            if (const std::optional<ClassifiedLink> link = LinkDetection::I().classify(QString::fromStdString(entity.value())))
                explicitLinks.append(TextLink(link->kind, start, end, link->value));
        } else if (type == formatting::code || type == formatting::pre) {
            // Code ranges hold back detected links only; explicit ones stay even inside code.
            codeRanges.append({start, end});
        }
    }

    QList<TextLink> links;
    for (const TextLink& found : LinkDetection::I().detect(text)) {
        const bool taken = std::any_of(explicitLinks.begin(), explicitLinks.end(),
                                       [&](const TextLink& link) { return overlaps(found, link); });
        const bool inCode = std::any_of(codeRanges.begin(), codeRanges.end(), [&](const CodeRange& range) {
            // Only the start is tested, so a link that begins before a code range and runs into it
            // is kept.
            return range.start <= found.start() && found.start() < range.end;
        });
        if (!taken && !inCode)
            links.append(found);
    }
    links.append(explicitLinks);
    // At equal starts the longer link comes first. The stable sort leaves links with identical
    // ranges in the order they were added.
    std::stable_sort(links.begin(), links.end(), [](const TextLink& a, const TextLink& b) {
        return a.start() != b.start() ? a.start() < b.start() : a.end() > b.end();
    });
    return links;
}

std::optional<TextLink> firstLinkOf(const QString& text, TextLinkKind kind) {
    // Works on detected links alone: the header, entities and code ranges play no part, so a link
    // inside code can be returned.
    for (const TextLink& link : LinkDetection::I().detect(text)) {
        if (link.kind() == kind)
            return link;
    }
    return std::nullopt;
}

} // namespace zuno
