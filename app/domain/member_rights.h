#pragma once

#include <QtGlobal>

#include <array>

namespace zuno {

// The rights mask of `Member.rights` (and of `ChatMemberInfo`, `SetMemberRightsRequest.rightsMask`).
namespace rights {
inline constexpr quint64 owner = 1;
inline constexpr quint64 administrator = 2;
inline constexpr quint64 invite = 8;           // add people, create invitation links
inline constexpr quint64 editProfile = 16;     // group title and description
inline constexpr quint64 deleteOthers = 32;    // other members' messages
inline constexpr quint64 pin = 64;
inline constexpr quint64 pollsAndTasks = 128;  // in a channel: editor
inline constexpr quint64 locations = 256;
inline constexpr quint64 removeMembers = 512;  // in a channel: moderator
inline constexpr quint64 adminLists = 1024;    // channel administration lists
inline constexpr quint64 botAllMessages = 2048;

inline constexpr quint64 editor = pollsAndTasks;
inline constexpr quint64 moderator = removeMembers;

// The flags the group rights dialog offers, in display order.
inline constexpr std::array<quint64, 7> dialogFlags = {invite, editProfile, deleteOthers, pin,
                                                       pollsAndTasks, locations, removeMembers};
} // namespace rights

enum class ChannelMemberRole { owner, administrator, editor, moderator, subscriber };

bool isOwner(quint64 mask);
// Owner or administrator.
bool isAdministrator(quint64 mask);
// An administrator may do everything a single right allows.
bool mayDo(quint64 mask, quint64 right);
// First match of owner, administrator, editor, moderator; otherwise subscriber.
ChannelMemberRole channelRoleOf(quint64 mask);

// The mask the rights dialog sends with MEMBER_ACTION_SET_MASK: the ticked
// dialog flags plus the member's current 1024 and 2048 bits. Never sets 1, 2 or 4.
quint64 rightsDialogMask(quint64 currentMask, quint64 tickedFlags);
// The dialog's initial ticks: the dialog flags set in the current mask.
quint64 rightsDialogInitialTicks(quint64 currentMask);
// The bot "receives all messages" switch: bits 8..2048 of the current mask with
// 2048 set as the switch says.
quint64 botAllMessagesMask(quint64 currentMask, bool receiveAll);

} // namespace zuno
