#pragma once

// Names and avatars of the members of a group call, as the grid shows them.

#include <QString>

#include <optional>

namespace zuno {

struct CallParticipantInfo {
    QString displayName;
    QString username;
    std::optional<QString> avatarFileId;

    bool operator==(const CallParticipantInfo&) const = default;
};

// Member states of a call; anything above `joined` means gone.
namespace callmember {
constexpr int listed = 0, invited = 1, joined = 2, left = 3, declined = 4;
inline bool gone(int state) { return state > joined; }
} // namespace callmember

} // namespace zuno
