/*
 * Tests and rebuilds the rights mask with plain bit operations. Owner and administrator count as
 * holding each right in mayDo, yet their bits are never expanded into single rights. Both
 * functions that build a mask to send cut the current one down to bits 8 to 2048 first, so the two
 * top roles cannot slip through.
 */
#include "domain/member_rights.h"

namespace zuno {

namespace {
constexpr quint64 dialogMask = rights::invite | rights::editProfile | rights::deleteOthers | rights::pin
                               | rights::pollsAndTasks | rights::locations | rights::removeMembers; // 1016
// The dialog's 1016 plus 1024 and 2048.
constexpr quint64 bits8To2048 = 4088;
} // namespace

bool isOwner(quint64 mask) {
    return (mask & rights::owner) != 0;
}

bool isAdministrator(quint64 mask) {
    return (mask & (rights::owner | rights::administrator)) != 0;
}

bool mayDo(quint64 mask, quint64 right) {
    return isAdministrator(mask) || (mask & right) != 0;
}

ChannelMemberRole channelRoleOf(quint64 mask) {
    // The order decides when several bits are set: 128 with 512 is an editor, not a moderator.
    if (mask & rights::owner)
        return ChannelMemberRole::owner;
    if (mask & rights::administrator)
        return ChannelMemberRole::administrator;
    if (mask & rights::editor)
        return ChannelMemberRole::editor;
    if (mask & rights::moderator)
        return ChannelMemberRole::moderator;
    return ChannelMemberRole::subscriber;
}

quint64 rightsDialogMask(quint64 currentMask, quint64 tickedFlags) {
    // Current 1034 (2, 8 and 1024) with only 16 ticked gives 1040: 8 was unticked, 2 is outside
    // the range and 1024 is carried over.
    return (tickedFlags & dialogMask) | (currentMask & bits8To2048 & ~dialogMask);
}

quint64 rightsDialogInitialTicks(quint64 currentMask) {
    return currentMask & dialogMask;
}

quint64 botAllMessagesMask(quint64 currentMask, bool receiveAll) {
    // The bit is cleared first, so a false switch really turns it off: 2056 becomes 8.
    quint64 mask = currentMask & bits8To2048 & ~rights::botAllMessages;
    if (receiveAll)
        mask |= rights::botAllMessages;
    return mask;
}

} // namespace zuno
