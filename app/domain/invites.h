#pragma once

#include "zuno/v1/chat.pb.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace zuno::invites {

// What the group settings offer; 0 is "none" and is sent as 0.
inline constexpr std::array<qint32, 4> lifetimeOptions = {0, 3600, 86400, 604800};
inline constexpr std::array<qint32, 4> useLimitOptions = {0, 1, 5, 20};

// The link the client copies and shows for an invitation token.
QString joinLink(const QString& token);

enum class State { revoked, expired, limitReached, active };

// A link's state and the details the settings screens show beside it; the
// screens join the state word and the details with `separator`.
struct Status {
    State state = State::active;
    QDateTime createdAt;                // with revoked and expired
    std::optional<qint64> secondsLeft;  // active with an expiry
    std::optional<qint32> uses;         // with a use limit: limit reached, or active
    std::optional<qint32> maxUses;
};
inline constexpr char16_t separator[] = u" · ";

// Revoked first, then expired (an expiry at or before now), then limit reached
// (a limit above 0 with uses at least the limit), else active.
Status statusOf(const v1::InviteInfo& invite, const QDateTime& now);
Status statusOf(const v1::InviteInfo& invite); // at the clock's present moment

// The preview's subtitle shows the member count only for a public chat with
// members; otherwise the community-preview text.
bool previewShowsMemberCount(const v1::InvitePreview& preview);
bool previewIsChannel(const v1::InvitePreview& preview);
inline constexpr char16_t communityPreviewRu[] = u"предпросмотр сообщества";
inline constexpr char16_t communityPreviewEn[] = u"community preview";

} // namespace zuno::invites
