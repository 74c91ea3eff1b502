#pragma once

#include <QtGlobal>

#include <optional>

namespace zuno {

class ReadModel;

// What screens may offer in a chat, derived from my cached member row.
namespace permissions {

// Groups and channels only: an administrator, or a member with the delete-others right.
bool canDeleteOthers(const ReadModel& model, std::optional<qint64> me, qint64 chatId);
// Everything but a channel allows posting; in a channel an administrator or an editor.
bool canPublishIn(const ReadModel& model, std::optional<qint64> me, qint64 chatId);
// Whether some known channel names this chat as its discussion group.
bool isDiscussionOfChannel(const ReadModel& model, qint64 chatId);

} // namespace permissions
} // namespace zuno
