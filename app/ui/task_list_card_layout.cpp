/*
 * Lays out a sent task list as a compact card with a checklist icon and label.
 */
#include "ui/task_list_card_layout.h"

#include "l10n/l10n.h"
#include "ui/compact_card_layout.h"

namespace zuno {

SpecialItem layoutTaskListCard(const ChatEntry& entry, const BubbleContext& context, int width) {
    return layoutCompactCard(entry, context, width, {QStringLiteral("checklist"), L::taskList(), true});
}

} // namespace zuno
