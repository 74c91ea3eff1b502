/*
 * Works out what the client shows for invitation links: the link text, a link's state with its
 * details, and how a chat preview is presented. The shorter statusOf passes the clock's time to
 * the longer one, so the rules stand in one place.
 */
#include "domain/invites.h"

#include "core/clock.h"
#include "domain/wire_time.h"

namespace zuno::invites {

QString joinLink(const QString& token) {
    return QStringLiteral("zuno://join/") + token;
}

Status statusOf(const v1::InviteInfo& invite, const QDateTime& now) {
    Status status;
    status.createdAt = invite.has_created_at() ? fromTimestamp(invite.created_at()) : QDateTime();
    const bool limited = invite.max_uses() > 0;
    if (limited) {
        status.uses = invite.uses();
        // Set before the state is chosen, so a revoked or expired link with a limit carries the
        // counts too.
        status.maxUses = invite.max_uses();
    }
    if (invite.revoked()) {
        status.state = State::revoked;
    } else if (invite.has_expires_at() && fromTimestamp(invite.expires_at()) <= now) {
        status.state = State::expired;
    } else if (limited && invite.uses() >= invite.max_uses()) {
        status.state = State::limitReached;
    } else {
        status.state = State::active;
        // The expiry is later than now here, so this is not negative, but under one second left
        // gives 0.
        if (invite.has_expires_at())
            status.secondsLeft = now.secsTo(fromTimestamp(invite.expires_at()));
    }
    return status;
}

Status statusOf(const v1::InviteInfo& invite) {
    return statusOf(invite, core::Clock::I().now());
}

bool previewShowsMemberCount(const v1::InvitePreview& preview) {
    return preview.is_public() && preview.member_count() > 0;
}

bool previewIsChannel(const v1::InvitePreview& preview) {
    return preview.type() == v1::CHAT_TYPE_CHANNEL;
}

} // namespace zuno::invites
