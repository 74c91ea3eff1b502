#pragma once

#include "core/completer.h"
#include "session/chat_entry.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace kit {
class Button;
class IconButton;
}

namespace zuno {

class ComposerAttachments;
class ComposerDrafts;
class ComposerInput;
class EmojiDockPanel;
class MentionList;
class PermissionBanner;
class RecordingControls;
class ReplyKeyboardBar;
class ZunoSession;

// Everything under a conversation's feed: mention suggestions, the edit and
// reply bars, the error line and the composer row with its drafts. Hidden
// as a whole in a channel the user can't post to.
class ComposerArea : public QWidget {
    Q_OBJECT
public:
    ComposerArea(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~ComposerArea() override;

    // Starts a reply to, or an edit of, the loaded message with this sequence number.
    void startReply(qint64 seq);
    void startEdit(qint64 seq);
    // Up in an empty input: edits the last own message; false when there is none.
    bool editLastOwn();
    // The one error line under the feed; an empty text clears it.
    void showError(const QString& text);
    void focusInput();

    // ---- what the composer holds (for the page and for tests) ----
    ComposerInput* input() const { return _input; }
    std::optional<qint64> replyTo() const { return _replyTo; }
    std::optional<qint64> editingSeq() const { return _editingSeq; }
    std::optional<QString> mentionQuery() const { return _mentionQuery; }
    QString errorText() const { return _errorText; }
    // Shown while a recording lacked a permission.
    PermissionBanner* permissionBanner() const { return _permissionBanner; }
    // The leading buttons of the composer row (emoji, attachments) go here.
    QHBoxLayout* leadingSlot() const { return _leading; }
    // In a channel the user may post to: opens the post editor.
    kit::Button* publishPostButton() const { return _publishButton; }
    // An attachment is on its way to the outbox: a progress circle stands in
    // for the send button and the attach button is off.
    bool sending() const { return _sending; }
    void setSending(bool sending);
    ComposerAttachments* attachments() const { return _attachments; }
    // Sends what is typed (Enter and the send button); completes when that send ended.
    QCoro::Task<> send();
    // Applies a format to [start, end) as the menu and the chords do.
    void applyFormat(const QString& type, int start, int end);
    // Links [start, end) to `url` (the link dialog's answer); an empty one changes nothing.
    void applyLink(int start, int end, const QString& url);
    // Puts "@name " in place of the @-token before the caret.
    void applyMention(const ChatMemberInfo& member);
    // The emoji panel between the reply keyboard and the composer row (the emoji button).
    void toggleEmojiPanel();
    // Also before the attach sheet opens.
    void closeEmojiPanel();
    bool emojiPanelOpen() const { return _emojiPanelOpen; }
    EmojiDockPanel* emojiPanel() const;
    // At the caret (the end when there is none), the caret after it; the panel stays open.
    void insertTextEmoji(const QString& emoji);
    // U+FFFC in the text and the file id among the custom emoji the send turns into entities.
    void insertCustomEmoji(const QString& fileId);
    const QStringList& emojiFileIds() const { return _emojiFileIds; }
    // Voice messages, circles and camera photos, up to their review and send.
    RecordingControls* recording() const { return _recording; }

Q_SIGNALS:
    // A message went out: the feed settles at its end.
    void sent();

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // A send under way: the drafts store, the chat and the draft revision it sends.
    using SendKey = std::tuple<const void*, qint64, qint64>;

    void _build();
    void _retranslate();
    void _refresh();
    // Who may write here.
    bool _readOnlyChannel() const;
    // The draft binding.
    void _bindComposer();
    void _saveDraft();
    void _saveDraftReporting();
    void _restoreDraft();
    void _onDraftChanged();
    void _onDraftAccountChanged();
    bool _boundToCurrent() const;
    // Formatting, typing and mentions.
    void _onUserEdited();
    void _askForLink(int start, int end);
    void _refreshMentions();
    std::vector<ChatMemberInfo> _members() const;
    void _leaveEdit();
    void _leaveReply();
    // The banner's button: the system settings, then the banner goes.
    QCoro::Task<> _openPermissionSettings();
    // The emoji button and panel (composer_area_emoji.cpp).
    void _buildEmoji();
    void _followEmojiIn();
    void _refreshEmoji();
    qsizetype _emojiInsertPosition() const;
    void _followEmojiPlaceholders();

    ZunoSession& _session;
    qint64 _chatId;

    ComposerInput* _input = nullptr;
    MentionList* _mentions = nullptr;
    QWidget* _editBar = nullptr;
    QLabel* _editLabel = nullptr;
    QWidget* _replyBar = nullptr;
    QLabel* _replyLabel = nullptr;
    PermissionBanner* _permissionBanner = nullptr;
    QLabel* _errorLabel = nullptr;
    ReplyKeyboardBar* _keyboardBar = nullptr;
    kit::Button* _publishButton = nullptr;
    QWidget* _row = nullptr;
    QHBoxLayout* _leading = nullptr;
    QWidget* _sendButton = nullptr;
    QWidget* _attachButton = nullptr;
    QWidget* _sendingRing = nullptr;
    ComposerAttachments* _attachments = nullptr;
    RecordingControls* _recording = nullptr;
    QWidget* _field = nullptr;
    kit::IconButton* _emojiButton = nullptr;
    QPointer<EmojiDockPanel> _emojiPanel;
    bool _emojiPanelOpen = false;
    QString _emojiTextBefore; // the text the custom emoji ids were last matched against

    QStringList _emojiFileIds;
    std::optional<qint64> _replyTo;
    std::optional<QString> _replyPreview;
    std::optional<qint64> _editingSeq;
    std::optional<QString> _mentionQuery;
    QString _errorText;
    bool _sending = false;
    QPointer<ComposerDrafts> _drafts;
    QMetaObject::Connection _draftsConnection;
    bool _applyingDraft = false;
    qint64 _lastDraftRevision = -1;
    std::shared_ptr<core::Completer<bool>> _sendChain;
    std::set<SendKey> _sendsInFlight;
};

} // namespace zuno
