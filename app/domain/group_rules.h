#pragma once

#include "zuno/v1/chat.pb.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace zuno {

// A group's title as created or edited: trimmed, and not empty.
std::optional<QString> groupTitle(const QString& typed);
// A public address as typed: trimmed, one leading "@" removed.
QString normalizedAddress(const QString& typed);

// The client keeps only ownership offers addressed to the user: an offer update
// stores the offer when it is for the user and removes the chat's offer
// otherwise (no offer, or one for somebody else).
bool ownerOfferIsForUser(const v1::OwnerTransferOffer* offer, qint64 ownAccountId);

// Administration log rows as they come: "action: target", and "actor · date".
QString adminLogTitle(const v1::AdminLogEntry& entry);
using DateFormatter = std::function<QString(const QDateTime&)>;
QString adminLogSubtitle(const v1::AdminLogEntry& entry, const DateFormatter& formatDate);

} // namespace zuno
