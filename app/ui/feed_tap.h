#pragma once

#include "zuno/v1/chat.pb.h"

#include <QString>

#include <functional>
#include <optional>

namespace zuno {

// What a tap on a special item or a link card asks for.
struct FeedTap {
    // `special`: a part of an interactive special item (a task's check box, a
    // poll's option): `value` names the action ("task.toggle", "poll.vote"),
    // `seq` is the entry's sequence number and `index` says which part (a task
    // id, an option), -1 for the whole item.
    enum class Kind { link, invite, emojiSet, special };
    Kind kind = Kind::link;
    QString value; // the link's address, the invite or emoji-set token, or the special action
    qint64 seq = 0;
    qint64 index = -1;
    QString clientMsgId{}; // a row still in the outbox (its upload's buttons)

    bool operator==(const FeedTap&) const = default;
};

// The previews the link cards show, asked for by token. Each is requested
// once when first asked for; none while it loads or after it failed.
struct LinkLookups {
    std::function<std::optional<v1::InvitePreview>(const QString& token)> invitePreview;
    std::function<std::optional<QString>(const QString& token)> emojiSetName;
};

} // namespace zuno
