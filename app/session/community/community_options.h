#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zuno {

// A new channel as the creation wizard describes it. Every field has its default,
// so callers name only those they set.
struct CreateChannelOptions {
    QString title = {};
    QString description = {};
    QString username = {}; // its public address; a leading "@" is dropped
    bool isPublic = false;
    bool joinRequestsRequired = false;
    QString clientMsgId = {}; // the creation key; empty: none
};

// The settings a group or channel edit changes; only those given are sent.
struct GroupChanges {
    std::optional<QString> title = {};
    std::optional<QString> description = {};
    std::optional<QString> avatarFileId = {};
    std::optional<QString> username = {}; // a leading "@" is dropped
    std::optional<QString> welcomeMessage = {};
    std::optional<bool> joinRequestsRequired = {};
};

// An invitation link's limits; each is sent only when given.
struct InviteOptions {
    std::optional<qint32> durationSeconds = {};
    std::optional<qint32> maxUses = {};
};

} // namespace zuno
