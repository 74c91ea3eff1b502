/*
 * Finds the first emoji-set link in a text, using the general link finder, and keeps its token and
 * the exact text it covers. tokenFromInput builds on that.
 */
#include "domain/emoji_links.h"

#include "domain/message_links.h"

namespace zuno {

std::optional<EmojiSetLink> EmojiSetLink::firstFromText(const QString& text) {
    const std::optional<TextLink> link = firstLinkOf(text, TextLinkKind::emojiSet);
    if (!link)
        return std::nullopt;
    return EmojiSetLink{link->value(), link->slice(text)};
}

QString EmojiSetLink::tokenFromInput(const QString& input) {
    const QString trimmed = input.trimmed();
    if (const std::optional<EmojiSetLink> link = firstFromText(trimmed))
        return link->token;
    return trimmed;
}

} // namespace zuno
