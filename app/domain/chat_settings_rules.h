#pragma once

#include "zuno/v1/chat.pb.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace zuno {

// The two mute values the client sends: no end, and unmuted.
namespace mute {
inline constexpr qint64 forever = -1;
inline constexpr qint64 off = 0;
inline constexpr qint64 valueFor(bool muted) { return muted ? forever : off; }
} // namespace mute

// Automatic deletion of new messages in a chat, in seconds; 0 is off.
namespace auto_delete {
inline constexpr std::array<quint32, 9> options = {0,      3600,   21600,   43200,  86400,
                                                   259200, 604800, 1209600, 2592000};
inline constexpr quint32 minSeconds = 3600;
inline constexpr quint32 maxSeconds = 2592000;
inline constexpr int maxCustomCount = 10000;
enum class Unit { hours, days, weeks };
// A custom period of 1..10000 units that comes to 3600..2592000 s; nullopt is refused.
std::optional<quint32> customSeconds(qint64 count, Unit unit);
} // namespace auto_delete

// The blocked list as the client keeps it: user name to account id.
QHash<QString, qint64> blockedByUsername(const v1::AccountList& list);

} // namespace zuno
