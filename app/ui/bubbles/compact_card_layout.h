#pragma once

#include "ui/bubbles/special_bubble_layout.h"

namespace zuno {

// What a stand-in card shows until a kind's own bubble takes its place: the
// kind's icon and name over the entry's text (the question, the title or the
// place), then the reaction chips and the time.
struct CompactCardKind {
    QString icon;
    QString label;
    bool chips = true; // reactions under the text
};

// Aligned left for others' entries and right for own ones, under the author's
// name in a group; as wide as its widest part, at most min(0.75 × width, 420).
SpecialItem layoutCompactCard(const ChatEntry& entry, const BubbleContext& context, int width,
                              const CompactCardKind& kind);

} // namespace zuno
