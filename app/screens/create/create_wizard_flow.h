#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace zuno {

class CommunityDraft;
class ZunoSession;

// Opens the conversation of a chat that was just created.
using OpenCreatedChat = std::function<void(qint64 chatId)>;

// A failure as the log shows it: its type name, ": " and its text.
QString describeFailure(std::exception_ptr error);

// Uploads the new community's photo and makes it the chat's avatar. A failure
// does not undo the creation: it is logged after `logLead` and comes back as
// the note for the snack bar.
QCoro::Task<std::optional<QString>> setCreatedAvatar(ZunoSession& session, qint64 chatId, QByteArray jpeg,
                                                     QString logLead);

// Empties the draft of a community that now exists; a store that refuses is
// logged and changes nothing else, since the community is there.
void clearCreatedDraft(CommunityDraft& draft);

// Takes the wizard off its navigator and opens the new chat in its place,
// with the note in a snack bar when there is one.
void replaceWithCreatedChat(QWidget* wizard, qint64 chatId, const OpenCreatedChat& open,
                            const std::optional<QString>& note);

} // namespace zuno
