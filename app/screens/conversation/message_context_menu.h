#pragma once

#include "kit/action_menu.h"
#include "session/chat_entry.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zuno {

class ZunoSession;

// What the caller of the message menu decides; the defaults suit the conversation.
struct MessageMenuOptions {
    bool allowReply = true;
    std::function<void()> onReply;
    bool allowPin = true;
    bool allowDelete = true;
    // Replaces the built-in delete (no question, no request); it also allows
    // deleting other people's messages.
    std::function<QCoro::Task<>()> onDelete;
    bool showEdit = false;
    QString editLabel; // empty: "Edit"
    std::function<void()> onEdit;
    std::vector<kit::MenuAction> extraActions; // non-destructive ones before delete, destructive after
    std::optional<QString> selectedText;        // the selection inside the message
    int reactionCount = 4;                      // quick reactions on top
};

// The entries of the menu in their order; `extra` stands for one of the caller's.
enum class MessageMenuItem { reply, copyText, copySelection, forward, saveAs, pin, unpin, edit, extra, remove };

// What the session knows that the entries depend on.
struct MessageMenuFacts {
    bool pinned = false;          // the chat's pinned message is this one
    bool canDeleteOthers = false; // in a group or channel, with the right
    bool attachmentExpired = false;
};
MessageMenuFacts messageMenuFactsOf(ZunoSession& session, const ChatEntry& entry);

// Whether the row gets a menu at all: sent (it has a seq) and not deleted.
bool hasMessageMenu(const ChatEntry& entry);
// The entries shown, in order (the caller's extras as `extra`, once each).
std::vector<MessageMenuItem> messageMenuItems(const ChatEntry& entry, const MessageMenuOptions& options,
                                              const MessageMenuFacts& facts);
// The quick reactions: the first `count` basic ones.
QStringList quickReactions(int count);

// The name "Save as…" offers: voice and circle recordings get a time-stamped
// name by their type, anything else its own file name (without any folder).
QString suggestedSaveName(const ChatEntry& entry, qint64 nowMs);

// Where "Save as…" writes. The system's dialog by default; tests put their own.
class AttachmentSaveDialog {
public:
    virtual ~AttachmentSaveDialog() = default;
    // Asks for a path, writes the bytes there and gives the path; none when
    // cancelled. Throws when writing fails.
    virtual QCoro::Task<std::optional<QString>> save(QWidget* context, QString suggestedName, QByteArray bytes) = 0;

    static AttachmentSaveDialog& I();
    // nullptr puts the system's dialog back.
    static void setInstance(AttachmentSaveDialog* dialog);
};

// Opens the menu of one message over `context`: a popup at `globalPos`, or a
// bottom sheet without one. Returns at once; a row without a menu opens none.
// Every failure of an action shows as a snack bar while `context` lives.
void showMessageContextMenu(QWidget* context, const ChatEntry& entry, std::optional<QPoint> globalPos,
                            ZunoSession& session, MessageMenuOptions options = {});

} // namespace zuno
