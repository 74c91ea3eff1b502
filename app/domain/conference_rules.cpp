/*
 * Turns conference messages and call state into what the screens need: a preview to show, whether
 * a link still works, who may manage and who can be removed. Nothing is kept between calls; only
 * the one-argument linkUsable reads the clock.
 */
#include "domain/conference_rules.h"

#include "core/clock.h"
#include "domain/call_rules.h"

#include <algorithm>

namespace zuno::conferences {

PreviewView previewView(const v1::ConferencePreview& preview) {
    PreviewView view;
    view.title = QString::fromStdString(preview.title());
    view.full = preview.full();
    view.occupied = preview.occupied();
    view.capacity = preview.capacity();
    view.canJoin = !preview.full();
    return view;
}

bool linkUsable(const v1::ConferenceLink& link, qint64 nowUnix) {
    // A link expiring in this very second is already unusable.
    return !link.token().empty() && link.expires_at_unix() > nowUnix;
}

bool linkUsable(const v1::ConferenceLink& link) {
    // The clock gives milliseconds, while the expiry is in Unix seconds.
    return linkUsable(link, core::Clock::I().nowMs() / 1000);
}

bool mayManage(const ManageContext& context) {
    return context.featureOn && context.groupCallActive && context.userIsInitiator
           && context.userState == calls::participant::joined;
}

QList<qint64> kickCandidates(const QList<v1::CallParticipant>& participants, qint64 ownAccountId) {
    QList<qint64> ids;
    for (const v1::CallParticipant& p : participants) {
        if (p.account_id() != ownAccountId
            && (p.state() == calls::participant::invited || p.state() == calls::participant::joined))
            ids << p.account_id();
    }
    // Sorting makes the order independent of how the participants arrived.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace zuno::conferences
