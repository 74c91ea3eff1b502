#pragma once

#include "ui/bubbles/message_bubble_layout.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QStackedLayout;
class QVariantAnimation;

namespace zuno {

class ChatBackgroundPainter;
class FeedMessageActions;
class FeedMedia;
class EmojiPictures;
class FeedScrollButton;
class FeedView;
class LinkPreviews;
class MessageFeedModel;
class TaskListActions;
class PollBubbles;
class LocationBubbles;
class VoiceBubbleActions;
class ZunoSession;

// The feed area of a conversation: the chat background, the empty view or the
// virtualised message list, and the scroll-to-bottom button. It reads the
// chat's entries from the session and follows new ones by itself; the page
// around it loads history when asked to.
class MessageFeed : public QWidget {
    Q_OBJECT
public:
    MessageFeed(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~MessageFeed() override;

    // Jumps to the end at once (after the initial history arrived). Once
    // after opening at the first unread message (when the unread ones fill
    // more than the screen) it keeps that place instead.
    void jumpToEnd();
    // Brings the feed to its end after the next layout (after a send).
    void scrollDown();
    // Moves to the end and keeps there while the content still grows.
    void settleToBottom(bool animated = false);
    // Scrolls to the loaded message with this sequence number; false when
    // no loaded message has it.
    bool scrollToSeq(qint64 seq);
    // Pixels between the viewport's bottom and the end of the content.
    int distanceFromBottom() const;

    // The appearance settings (grouping, own bubble colour, radius, text scale).
    void setLook(const FeedLook& look);
    const FeedLook& look() const { return _look; }
    // The plain text selected in the feed; empty when nothing is.
    QString selectedText() const;
    MessageFeedModel& model() { return *_model; }
    // The painted list itself (the page wires the bots' keyboards to it).
    FeedView* list() const { return _view; }
    PollBubbles& polls() { return *_polls; }
    FeedMedia& media() { return *_media; }

    // New entries from others move the feed only while it is this close to the end.
    static constexpr int kFollowDistance = 240;

Q_SIGNALS:
    // A scroll ended at the top: the page loads the next older page.
    void reachedTop();
    // The user asked to reply to or edit the message with this sequence number.
    void replyRequested(qint64 seq);
    void editRequested(qint64 seq);
    // A message action failed (a reaction from a chip or the picker): its friendly text.
    void actionFailed(const QString& text);
    // A link card under a message was tapped: its invite or emoji-set token.
    void inviteOpenRequested(const QString& token);
    void emojiSetOpenRequested(const QString& token);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void _refreshContext();
    void _afterChange();
    void _initialJump();
    void _followNewEntry();
    void _settlePass(bool animated, int passes);
    void _updateScrollButton();
    void _showFailedMenu(const QString& clientMsgId, QPoint globalPos);
    void _showEmptyOrList();

    ZunoSession& _session;
    qint64 _chatId;
    MessageFeedModel* _model = nullptr;
    FeedView* _view = nullptr;
    LinkPreviews* _links = nullptr;
    TaskListActions* _taskLists = nullptr;
    PollBubbles* _polls = nullptr;
    FeedMedia* _media = nullptr;
    LocationBubbles* _locations = nullptr;
    VoiceBubbleActions* _voices = nullptr;
    FeedMessageActions* _actions = nullptr;
    QWidget* _empty = nullptr;
    QWidget* _listPage = nullptr;
    QStackedLayout* _stack = nullptr;
    FeedScrollButton* _scrollButton = nullptr;
    QPointer<QVariantAnimation> _animation;
    FeedLook _look;
    ChatBackgroundPainter* _background = nullptr;
    // The messages whose spoilers the user revealed, with the text and
    // entities they had then: an edit hides them again.
    std::map<qint64, QByteArray> _revealedSeqs;
    std::map<QString, int> _shownTexts; // how much of a long text is shown, by row key
    EmojiPictures* _emoji = nullptr;
    QString _selectedText;
    QString _followKey;
    bool _initialJumpDone = false;
    bool _holdingUnread = false; // opened at the first unread; the next jumpToEnd keeps it
    bool _afterChangeQueued = false;
    size_t _membersSeen = 0;
    int _lastDistance = 0; // from the end, when the feed last moved or changed
};

} // namespace zuno
