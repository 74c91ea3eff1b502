/*
 * Lays a poll entry out as a compact card, supplying only its icon name and label.
 */
#include "ui/poll_card_layout.h"

#include "l10n/l10n.h"
#include "ui/compact_card_layout.h"

namespace zuno {

SpecialItem layoutPollCard(const ChatEntry& entry, const BubbleContext& context, int width) {
    return layoutCompactCard(entry, context, width, {QStringLiteral("poll"), L::poll(), true});
}

} // namespace zuno
