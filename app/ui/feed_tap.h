#pragma once

#include "zuno/v1/chat.pb.h"

#include <QString>

#include <functional>
#include <optional>

namespace zuno {

// What a tap on a special item or a link card asks for.
struct FeedTap {
    enum class Kind { link, invite, emojiSet, special };
    Kind kind = Kind::link;
    // The link's address, the invite or emoji-set token, or for `special` the
    // name of the item's action ("poll.vote", …).
    QString value;
    int index = -1;  // special: the part acted on (an option, a task), -1 for the whole item
    qint64 seq = 0;  // special: the message's seq

    bool operator==(const FeedTap&) const = default;
};

// The previews the link cards show, asked for by token. Each is requested
// once when first asked for; none while it loads or after it failed.
struct LinkLookups {
    std::function<std::optional<v1::InvitePreview>(const QString& token)> invitePreview;
    std::function<std::optional<QString>(const QString& token)> emojiSetName;
};

} // namespace zuno
