/*
 * Builds the action menu of one message and carries out what its entries do.
 * showMessageContextMenu gathers the session's facts, has messageMenuItems choose and order the
 * entries, and gives each one a label, an icon and a handler. The handlers start coroutines that
 * nobody awaits, so each of those catches its own failures and shows them in a snack bar. The
 * widget may go while a coroutine is suspended, so it is held through a QPointer and tested before
 * use. The session is held by plain pointer and has to outlive every running action.
 */
#include "screens/conversation/message_context_menu.h"

#include "core/clock.h"
#include "core/logging.h"
#include "domain/file_names.h"
#include "kit/file_pick.h"
#include "kit/snack_bar.h"
#include "l10n/texts_content.h"
#include "l10n/texts_settings_pages.h"
#include "screens/conversation/reaction_picker_sheet.h"
#include "screens/forward_picker_sheet.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/bubbles/reaction_chips.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <stdexcept>

namespace zuno {

namespace {

// The nearest snack bar host's one message: the one showing makes way for it.
void snack(QWidget* context, const QString& text) {
    // Callers hand over a QPointer, which turns null once the widget is destroyed; there is then
    // nowhere to show the text.
    if (!context)
        return;
    auto* host = kit::SnackBarHost::of(context);
    host->hideCurrent();
    host->post(text);
}

// Called from catch blocks with std::current_exception(), so the original exception reaches
// friendlyError whatever its type.
void snackError(const QPointer<QWidget>& context, std::exception_ptr error) {
    if (context)
        snack(context, friendlyError(error));
}

// Writes the whole file or nothing; a full disk or a refused folder is an error.
void writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit(). The
    // conditions below run left to right, so a failed or short write never reaches commit() and a
    // file already at the path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString())
                                     .toStdString());
}

// The default behind AttachmentSaveDialog::I(): asks for the path on the GUI thread, then writes
// on a worker thread.
class SystemSaveDialog final : public AttachmentSaveDialog {
public:
    QCoro::Task<std::optional<QString>> save(QWidget* context, QString suggestedName, QByteArray bytes) override {
        kit::FilePickOptions options{.title = L::saveAs(), .objectName = QStringLiteral("saveAttachmentDialog"),
                                     .nameFilter = {}, .directory = std::nullopt};
        auto picking = kit::pickSaveFile(context, std::move(options), suggestedName);
        const std::optional<QString> path = co_await std::move(picking);
        // Cancelled: nothing has been written yet, and the empty result tells the caller so.
        if (!path)
            co_return std::nullopt;
        // Runs in the thread pool so that a slow disk doesn't freeze the window. The lambda owns
        // its path and bytes; copying a QByteArray only shares its data.
        QFuture<void> writing = QtConcurrent::run([p = *path, bytes] { writeFile(p, bytes); });
        co_await writing; // rethrows what the write threw
        co_return path;
    }
};

// Not owned and never deleted here: a dialog put in must live until it is replaced or reset to
// nullptr.
AttachmentSaveDialog* g_saveDialog = nullptr;

// The parameters come by value, here and in the coroutines below, so that they live in the
// coroutine's frame after the menu handler that started it has returned.
QCoro::Task<> react(QPointer<QWidget> context, ZunoSession* session, qint64 chatId, qint64 seq, QString emoji) {
    try {
        auto toggling = session->toggleReaction(chatId, seq, emoji);
        co_await std::move(toggling);
    } catch (...) {
        snackError(context, std::current_exception());
    }
}

QCoro::Task<> pickAndReact(QPointer<QWidget> context, ZunoSession* session, qint64 chatId, qint64 seq) {
    if (!context)
        co_return;
    auto picking = showReactionPicker(context, *session);
    const std::optional<QString> reaction = co_await std::move(picking);
    // The widget is tested again because the picker may outlast it. The call isn't awaited: react
    // handles its own errors.
    if (reaction && context)
        react(context, session, chatId, seq, *reaction);
}

QCoro::Task<> pinOrUnpin(QPointer<QWidget> context, ZunoSession* session, qint64 chatId, qint64 seq, bool pinned) {
    try {
        // `pinned` is the state when the menu was opened. Unpinning needs only the chat, while
        // pinning must name the message.
        auto request = pinned ? session->unpinMessage(chatId) : session->pinMessage(chatId, seq);
        co_await std::move(request);
    } catch (...) {
        snackError(context, std::current_exception());
    }
}

QCoro::Task<> deleteAfterAsking(QPointer<QWidget> context, ZunoSession* session, qint64 chatId, qint64 seq) {
    if (!context)
        co_return;
    auto asking = showConfirmDialog(context, L::emojiDelete(), L::deleteTheMessage(),
                                    {.destructive = true, .objectName = QStringLiteral("deleteMessageDialog")});
    const bool sure = co_await std::move(asking);
    // A yes that arrives after the widget has gone counts as a no, so nothing is deleted.
    if (!sure || !context)
        co_return;
    try {
        auto request = session->deleteMessage(chatId, seq);
        co_await std::move(request);
    } catch (...) {
        snackError(context, std::current_exception());
    }
}

// Takes the callback by value for a reason: a coroutine lambda reads its captures from the closure
// object, so this frame's copy has to stay alive until the co_await is over. `onDelete` must not
// be empty.
QCoro::Task<> runOnDelete(QPointer<QWidget> context, std::function<QCoro::Task<>()> onDelete) {
    try {
        co_await onDelete();
    } catch (...) {
        snackError(context, std::current_exception());
    }
}

QCoro::Task<> forward(QPointer<QWidget> context, ZunoSession* session, qint64 chatId, qint64 seq) {
    if (!context)
        co_return;
    auto picking = ForwardPickerSheet::open(context, *session);
    const std::optional<QList<qint64>> chosen = co_await std::move(picking);
    // A closed sheet and an empty choice both end here without a request.
    if (!chosen || chosen->isEmpty() || !context)
        co_return;
    try {
        auto forwarding = session->forwardToChats(*chosen, chatId, seq);
        const QList<QString> sent = co_await std::move(forwarding);
        if (!context)
            co_return;
        // With 3 chats chosen and 3 results the text gives one number; with 2 results it gives
        // both, 2 and 3.
        snack(context, sent.size() == chosen->size()
                           ? L::forwardedSentLength(sent.size())
                           : L::forwardedSentLengthOfTargetsLength(sent.size(), chosen->size()));
    } catch (...) {
        snackError(context, std::current_exception());
    }
}

// Works on its own copy of the entry, as the row may change or go while the download runs. The
// entry must have an attachment; the menu offers "save as" only then.
QCoro::Task<> saveAttachment(QPointer<QWidget> context, ZunoSession* session, ChatEntry entry) {
    const v1::Attachment attachment = *entry.attachment;
    // Fetched before the first suspension but called only once the file is written, so a cancelled
    // or failed save reports nothing. It may be empty.
    const std::function<void()> reportOpen = session->mediaOpenReporter(attachment);
    try {
        auto download = session->attachmentBytes(attachment);
        const QByteArray bytes = co_await std::move(download);
        // Without the widget there is nothing to open the dialog over, so the downloaded bytes are
        // dropped.
        if (!context)
            co_return;
        // The time is read after the download, so a stamped name carries the moment the dialog
        // opens.
        const QString name = suggestedSaveName(entry, core::Clock::I().now().toMSecsSinceEpoch());
        auto saving = AttachmentSaveDialog::I().save(context, name, bytes);
        const std::optional<QString> path = co_await std::move(saving);
        if (!path)
            co_return;
        if (reportOpen)
            reportOpen();
        if (context)
            snack(context, L::fileSavedName(name));
    } catch (...) {
        snackError(context, std::current_exception());
    }
}

QString iconOf(MessageMenuItem item) {
    switch (item) {
    case MessageMenuItem::reply: return QStringLiteral("reply");
    case MessageMenuItem::copyText: return QStringLiteral("content_copy");
    case MessageMenuItem::copySelection: return QStringLiteral("select_all");
    case MessageMenuItem::forward: return QStringLiteral("shortcut");
    case MessageMenuItem::saveAs: return QStringLiteral("save");
    // The icon font has no outlined pin: both say "pin", the label tells them apart.
    case MessageMenuItem::pin:
    case MessageMenuItem::unpin: return QStringLiteral("push_pin");
    case MessageMenuItem::edit: return QStringLiteral("edit");
    case MessageMenuItem::remove: return QStringLiteral("delete");
    // No icon is needed here: showMessageContextMenu replaces the whole action with the caller's
    // own.
    case MessageMenuItem::extra: break;
    }
    return {};
}

} // namespace

AttachmentSaveDialog& AttachmentSaveDialog::I() {
    // Built on the first call and kept for the whole run, so it is still there when an override is
    // taken away.
    static SystemSaveDialog system;
    return g_saveDialog ? *g_saveDialog : system;
}

void AttachmentSaveDialog::setInstance(AttachmentSaveDialog* dialog) { g_saveDialog = dialog; }

MessageMenuFacts messageMenuFactsOf(ZunoSession& session, const ChatEntry& entry) {
    MessageMenuFacts facts;
    // An entry without a seq is never the pinned one, whatever pinnedOf gives for a chat that has
    // no pin.
    facts.pinned = entry.seq && session.pinnedOf(entry.chatId) == entry.seq;
    facts.canDeleteOthers = session.canDeleteOthers(entry.chatId);
    facts.attachmentExpired = entry.attachment && session.mediaExpired(*entry.attachment);
    return facts;
}

bool hasMessageMenu(const ChatEntry& entry) { return entry.seq.has_value() && !entry.deleted; }

// Decides from its arguments alone, without the session or any widget. A text message of one's own
// with the default options gives reply, copyText, forward, pin, remove.
std::vector<MessageMenuItem> messageMenuItems(const ChatEntry& entry, const MessageMenuOptions& options,
                                              const MessageMenuFacts& facts) {
    using I = MessageMenuItem;
    std::vector<I> items;
    if (!hasMessageMenu(entry))
        return items;
    if (options.allowReply)
        items.push_back(I::reply);
    if (!entry.text.isEmpty())
        items.push_back(I::copyText);
    // A selection of nothing but spaces gets no entry. Trimming is only for this test; the text
    // copied later keeps its spaces.
    if (options.selectedText && !options.selectedText->trimmed().isEmpty())
        items.push_back(I::copySelection);
    items.push_back(I::forward);
    if (entry.attachment && !facts.attachmentExpired)
        items.push_back(I::saveAs);
    if (options.allowPin)
        items.push_back(facts.pinned ? I::unpin : I::pin);
    if (options.showEdit)
        items.push_back(I::edit);
    // Extras are split around the delete entry. showMessageContextMenu sorts the caller's actions
    // the same way and matches them by position, so both orders must change together.
    for (const kit::MenuAction& extra : options.extraActions)
        if (!extra.destructive)
            items.push_back(I::extra);
    // allowDelete = false hides the entry in every case. Otherwise a delete of the caller's own is
    // enough, or the message is one's own, or the session grants the right.
    if (options.allowDelete && (options.onDelete || entry.mine || facts.canDeleteOthers))
        items.push_back(I::remove);
    for (const kit::MenuAction& extra : options.extraActions)
        if (extra.destructive)
            items.push_back(I::extra);
    return items;
}

// The lower bound matters: mid() takes a length of -1 as "everything", so a negative count would
// offer the full list. -1 gives none, 4 gives four, 50 gives ten, and a shorter list gives what it
// has.
QStringList quickReactions(int count) { return basicReactions().mid(0, std::clamp(count, 0, 10)); }

QString suggestedSaveName(const ChatEntry& entry, qint64 nowMs) {
    const QString mime = entry.attachment ? QString::fromStdString(entry.attachment->mime()) : QString();
    // At nowMs 1700000000000 the type audio/webm gives "zuno-voice-1700000000000.webm"; any other
    // type, or none, ends in .m4a.
    if (entry.kind == v1::MESSAGE_KIND_AUDIO)
        return QStringLiteral("zuno-voice-%1%2").arg(nowMs).arg(mime == u"audio/webm" ? u".webm" : u".m4a");
    if (entry.kind == v1::MESSAGE_KIND_VIDEO_NOTE)
        return QStringLiteral("zuno-circle-%1%2").arg(nowMs).arg(mime == u"video/webm" ? u".webm" : u".mp4");
    // The sender chose the name: only its last part is offered, without the characters
    // that show nothing or turn text around (a name could hide its real extension).
    QString name = entry.attachment ? QString::fromStdString(entry.attachment->name()) : QString();
    // Both separators become one first, so that the last part is found for either style:
    // "docs\2024\a.pdf" gives "a.pdf", and "docs/" gives an empty name, which turns into "file"
    // below.
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1).trimmed();
    // "." and ".." stand for folders and can't name a file.
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("file");
    return sanitizeFileNameForOpen(name);
}

void showMessageContextMenu(QWidget* context, const ChatEntry& entry, std::optional<QPoint> globalPos,
                            ZunoSession& session, MessageMenuOptions options) {
    // Also guards the `*entry.seq` below: every entry past this point has a seq.
    if (!hasMessageMenu(entry))
        return;
    // Read once, at opening. A pin or an expiry that changes while the menu is up doesn't alter
    // its entries.
    const MessageMenuFacts facts = messageMenuFactsOf(session, entry);
    // The handlers run after this function has returned, so they capture these copies and not the
    // reference to the entry.
    const QPointer<QWidget> ctx(context);
    ZunoSession* s = &session;
    const qint64 chatId = entry.chatId, seq = *entry.seq;

    std::vector<kit::MenuAction> entries;
    // The caller's extras in the order the items name them: the plain ones, then the destructive.
    std::vector<kit::MenuAction> extras;
    for (const bool destructive : {false, true})
        for (const kit::MenuAction& extra : options.extraActions)
            if (extra.destructive == destructive)
                extras.push_back(extra);
    // messageMenuItems yields one `extra` per caller action, so this index stays within `extras`.
    // Given a destructive A and then a plain B, `extras` is B, A: B lands before delete and A
    // after it.
    size_t nextExtra = 0;
    for (const MessageMenuItem item : messageMenuItems(entry, options, facts)) {
        kit::MenuAction action{iconOf(item), {}, false, {}};
        switch (item) {
        case MessageMenuItem::reply:
            action.label = L::reply();
            action.onTap = options.onReply;
            break;
        case MessageMenuItem::copyText:
            action.label = L::copyText();
            action.onTap = [ctx, text = entry.text] {
                QGuiApplication::clipboard()->setText(text);
                snack(ctx, L::textCopied());
            };
            break;
        case MessageMenuItem::copySelection:
            action.label = L::copySelection();
            // The item is listed only when selectedText is set, so the dereference holds.
            action.onTap = [ctx, text = *options.selectedText] {
                QGuiApplication::clipboard()->setText(text);
                snack(ctx, L::selectionCopied());
            };
            break;
        case MessageMenuItem::forward:
            action.label = L::forward();
            action.onTap = [ctx, s, chatId, seq] { forward(ctx, s, chatId, seq); };
            break;
        case MessageMenuItem::saveAs:
            action.label = L::saveAs();
            action.onTap = [ctx, s, entry] { saveAttachment(ctx, s, entry); };
            break;
        case MessageMenuItem::pin:
        case MessageMenuItem::unpin:
            action.label = item == MessageMenuItem::unpin ? L::unpin() : L::pin();
            // The direction comes from the item and not from a new query, so the request does what
            // the label said.
            action.onTap = [ctx, s, chatId, seq, pinned = item == MessageMenuItem::unpin] {
                pinOrUnpin(ctx, s, chatId, seq, pinned);
            };
            break;
        case MessageMenuItem::edit:
            action.label = options.editLabel.isEmpty() ? L::edit() : options.editLabel;
            action.onTap = options.onEdit;
            break;
        case MessageMenuItem::extra:
            action = extras[nextExtra++];
            break;
        case MessageMenuItem::remove:
            action.label = L::emojiDelete();
            action.destructive = true;
            // The caller's delete runs without a question; only the built-in one asks first.
            if (options.onDelete)
                action.onTap = [ctx, onDelete = options.onDelete] { runOnDelete(ctx, onDelete); };
            else
                action.onTap = [ctx, s, chatId, seq] { deleteAfterAsking(ctx, s, chatId, seq); };
            break;
        }
        entries.push_back(std::move(action));
    }

    kit::ActionMenuOptions menu;
    menu.reactions = quickReactions(options.reactionCount);
    // Both handlers below outlive this call as well, so they too work on the copied ids and the
    // QPointer.
    menu.onReaction = [ctx, s, chatId, seq](const QString& emoji) { react(ctx, s, chatId, seq, emoji); };
    menu.onPalette = [ctx, s, chatId, seq] { pickAndReact(ctx, s, chatId, seq); };
    qCDebug(lcScreens) << "message menu: chat" << chatId << "seq" << seq << "entries" << entries.size();
    // Nobody waits for the menu: its entries act on their own.
    kit::showActionMenu(context, std::move(entries), globalPos, std::move(menu));
}

} // namespace zuno
