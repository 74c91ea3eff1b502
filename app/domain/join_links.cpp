/*
 * Picks the first invitation link that firstLinkOf finds in a text and returns its token and
 * wording.
 */
#include "domain/join_links.h"

#include "domain/message_links.h"

namespace zuno {

std::optional<JoinLink> JoinLink::firstFromText(const QString& text) {
    const std::optional<TextLink> link = firstLinkOf(text, TextLinkKind::invite);
    if (!link)
        return std::nullopt;
    return JoinLink{link->value(), link->slice(text)};
}

} // namespace zuno
