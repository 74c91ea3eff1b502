/*
 * Shows a sent location as a compact card, handing layoutCompactCard a pin icon and the location
 * label.
 */
#include "ui/bubbles/location_card_layout.h"

#include "l10n/texts_content.h"
#include "ui/bubbles/compact_card_layout.h"

namespace zuno {

SpecialItem layoutLocationCard(const ChatEntry& entry, const BubbleContext& context, int width) {
    return layoutCompactCard(entry, context, width, {QStringLiteral("place"), L::location(), false});
}

} // namespace zuno
