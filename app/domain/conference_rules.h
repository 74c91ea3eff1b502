#pragma once

#include "zuno/v1/call_links.pb.h"
#include "zuno/v1/calls.pb.h"

#include <QList>
#include <QString>

namespace zuno::conferences {

namespace texts {
inline QString unavailableRu() { return QStringLiteral("Конференция недоступна"); }
inline QString unavailableEn() { return QStringLiteral("Conference unavailable"); }
} // namespace texts

// The preview dialog: the title (or the group-call text), the seats line, and
// whether Join is offered.
struct PreviewView {
    QString title;           // empty: show the localised "Group call"
    bool full = false;       // show "Conference is full"; no Join
    qint32 occupied = 0;     // "Seats taken: occupied of capacity"
    qint32 capacity = 0;
    bool canJoin = false;
};
PreviewView previewView(const v1::ConferencePreview& preview);

// A created link is usable for copying and sharing only with a token and an
// expiry still ahead; it is checked again when the user picks either.
bool linkUsable(const v1::ConferenceLink& link, qint64 nowUnix);
bool linkUsable(const v1::ConferenceLink& link); // against the clock

// Managing a conference: only the initiator, while the group call is active,
// the initiator has joined, and the server has the feature.
struct ManageContext {
    bool featureOn = false;
    bool groupCallActive = false;
    bool userIsInitiator = false;
    qint32 userState = 0;
};
bool mayManage(const ManageContext& context);
// Members that can be removed: the others that are invited or joined, by account id.
QList<qint64> kickCandidates(const QList<v1::CallParticipant>& participants, qint64 ownAccountId);

} // namespace zuno::conferences
