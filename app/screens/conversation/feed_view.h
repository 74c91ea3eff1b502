#pragma once

#include "core/clock.h"
#include "ui/feed_tap.h"
#include "ui/bubbles/message_bubble_layout.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QInputDevice>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QHelpEvent;
class QPainter;
class QVariantAnimation;

namespace zuno {

class MessageFeedModel;
class ReactionPop;

// The painted, virtualised list of a feed's blocks. Only the blocks on screen
// are laid out (a small cache keeps the recent ones); the others count with
// an estimated height until they are first shown. The position is held as a
// block and an offset into it, so blocks arriving or changing above or below
// leave the blocks on screen where they are.
class FeedView : public QAbstractScrollArea {
    Q_OBJECT
public:
    FeedView(MessageFeedModel& model, QWidget* parent = nullptr);

    void setContext(BubbleContext context);
    const BubbleContext& context() const { return _context; }
    // Forgets every laid-out block (after a theme or setting change).
    void relayoutAll();

    // Pixels of content below the viewport's bottom (0 at the end).
    int distanceFromBottom();
    bool atTop() const;
    void jumpToEnd();
    // Moves the content by `dy` pixels (positive: towards the end).
    void scrollByPixels(int dy);
    // Puts the block's top `offset` pixels above the viewport's top.
    void jumpToRow(int row, int offset = 0);
    // The block centred in the viewport.
    void centreRow(int row);
    int anchorRow() const { return _anchor; }
    int anchorOffset() const { return _offset; }
    // The height a block takes at the current width (laying it out when needed).
    int rowHeight(int row);
    // The rows drawn in the viewport now.
    std::pair<int, int> visibleRows();
    // A shown block's top in viewport coordinates; none when it is off screen.
    std::optional<int> rowTop(int row);
    // The laid-out block, valid until the next layout of another block.
    const BlockLayout& blockLayout(int row) { return _layoutOf(row); }
    // How many blocks were laid out so far: each change that relays rows out adds to it.
    quint64 layoutsMade() const { return _layoutsMade; }

    // The plain text of the selection; empty without one.
    QString selectedText() const;
    // The message the selection is in; none without one.
    std::optional<qint64> selectionSeq() const;

    // Whether a tapped reaction chip pops (asked at each tap; the power saver's say).
    void setReactionEffects(std::function<bool()> allowed) { _reactionEffects = std::move(allowed); }
    ReactionPop& reactionPop() const { return *_pop; }
    // The reaction chips' tap target under a point of the viewport, if any.
    std::optional<special::ReactionTap> reactionTapAt(QPoint pos);

    // Which keys of the bots' keyboards wait for an answer (by press key);
    // call pendingKeysChanged after every change.
    void setPendingKeys(std::function<bool(const QString&)> isPending);
    // Paints over each laid-out item after it (transfer progress, GIF frames), in item coordinates.
    void setItemOverlay(std::function<void(QPainter&, const BlockLayout&)> paint) { _itemOverlay = std::move(paint); }
    // What a message's own player is doing ("playing, 0:01"), for screen
    // readers; empty where it has none or has not started.
    void setPlaybackText(std::function<QString(const ChatEntry&)> text) { _playbackText = std::move(text); }
    QString playbackText(const ChatEntry& entry) const { return _playbackText ? _playbackText(entry) : QString(); }
    void pendingKeysChanged(bool anyPending);

    // The keyboard focus is on one message at a time (Up, Down, Home, End
    // move it; Tab enters its bot buttons). Messages are named by rowKey.
    // The messages on screen now, oldest first.
    QStringList shownMessages();
    std::optional<QString> focusedMessage() const { return _focus; }
    // The focused bot button of the focused message; -1 on the message itself.
    int focusedButton() const { return _focusButton; }
    // Moves the focus mark to the message, brings it into view and tells screen readers.
    void focusMessage(const QString& key);
    // Enter on the message: its own tap (resend, reveal spoilers, open the media).
    void activateMessage(const QString& key);
    // The menu key on the message: its menu at the message's centre.
    void openMessageMenu(const QString& key);
    // The message's box in viewport coordinates; none while it is off screen.
    std::optional<QRect> messageRect(const QString& key);
    // The loaded message; null when the key names none.
    const ChatEntry* messageEntry(const QString& key) const;

Q_SIGNALS:
    // The content moved (by the user or by a jump).
    void moved();
    // A scroll by the user ended at the top.
    void reachedTop();
    void resendRequested(QString clientMsgId);
    void failedMenuRequested(QString clientMsgId, QPoint globalPos);
    void spoilersRevealed(std::vector<qint64> seqs);
    void quoteActivated(qint64 seq);
    // A primary click on a link; a secondary one asks for its menu.
    void linkActivated(zuno::TextLink link);
    // A secondary click or a long press on a link: where its menu pops up, or none for the sheet.
    void linkMenuRequested(zuno::TextLink link, std::optional<QPoint> globalPos);
    // The author's name or avatar over a bubble was tapped.
    void authorActivated(qint64 accountId);
    void selectionChanged(QString text);
    // A link card's tap: the invite or the emoji set behind its token.
    void inviteOpenRequested(QString token);
    void emojiSetOpenRequested(QString token);
    // A part of an interactive special item was tapped or right-clicked (where: for its menu).
    void specialTapped(zuno::FeedTap tap, QPoint globalPos);
    // A tap on a message's media tile (photo, video, file).
    void mediaTapped(qint64 seq);
    // A key of a bot's inline keyboard was tapped (seq 0: the message has none yet).
    void inlineKeyPressed(qint64 chatId, qint64 seq, QString callbackData);
    // A reaction chip under a message was tapped, or its add-reaction button.
    void reactionTapped(qint64 seq, QString emoji);
    void reactionPickerRequested(qint64 seq);
    // A secondary click, a long press or the menu key (at the focused
    // message's centre) on a sent message: the global position of the popup,
    // or none for the sheet.
    void messageMenuRequested(qint64 seq, std::optional<QPoint> globalPos);
    // Escape: the focus leaves the messages (for the composer).
    void focusLeaveRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int, int) override {}
    bool viewportEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Hit {
        int row = -1;
        int entry = -1;
        QPointF local; // in item coordinates
    };
    struct Selection {
        int row = -1;
        int entry = -1;
        int anchor = 0;
        int cursor = 0;
    };

    const BlockLayout& _layoutOf(int row);
    void _moved();
    int _estimate() const;
    void _normalise();
    void _clampEnd();
    void _syncBar();
    void _onBarMoved(int value);
    Hit _hitAt(QPoint pos);
    void _tap(const Hit& hit);
    // `at`: where it happened, in viewport coordinates (a special part's menu pops up there).
    void _emitTap(const FeedTap& tap, QPoint at);
    void _showToolTip(QHelpEvent* e);
    // The link of a message text under a point of the viewport, if any.
    std::optional<TextLink> _linkAt(QPoint pos);
    // The bot's key under a point of the viewport, if any.
    const InlineKeyboardLayout::Key* _keyAt(QPoint pos);
    void _hoverKey(const QString& pressKey);
    void _updatePendingKeys();
    bool _tapReaction(QPoint pos);
    void _paintPop(QPainter& p, const BlockLayout& layout, const kit::Theme& theme);
    // The sent message under a point: the menu's message.
    std::optional<qint64> _menuSeqAt(QPoint pos);
    void _longPress();
    void _openMenuFromKeyboard();

    struct Place {
        int row = -1;
        int entry = -1;
    };
    std::optional<Place> _placeOf(const QString& key) const;
    QString _messageKeyAt(Place place) const;
    // The message's box in item coordinates.
    QRectF _messageBox(const BlockLayout& layout, int entry) const;
    // The focused message when it is still loaded, else the newest one on screen.
    std::optional<Place> _focusPlace();
    void _moveFocus(int step);
    void _reveal(Place place);
    const InlineKeyboardLayout* _focusedKeyboard();
    bool _keyboardKey(QKeyEvent* e);
    void _paintFocus(QPainter& p, int row, const BlockLayout& layout, const kit::Theme& theme);

    void _rowsInserted(int first, int last);
    void _rowsRemoved(int first, int last);
    void _rowsChanged(int first, int last);
    void _reset();

    MessageFeedModel& _model;
    BubbleContext _context;
    std::vector<int> _heights; // -1: not measured at this width
    int _measuredWidth = -1;
    qint64 _measuredSum = 0;
    int _measuredCount = 0;
    QCache<QString, BlockLayout> _layouts;
    quint64 _layoutsMade = 0;
    int _anchor = 0;
    int _offset = -kFeedPadding; // the anchor's top is this far above the viewport's top
    bool _syncingBar = false;
    bool _atEnd = false; // the last position shown the end
    std::optional<Selection> _selection;
    QPoint _pressPos;
    bool _pressed = false;
    bool _dragged = false;
    InlineKeyboardMarks _keyMarks; // the bots' keys: waiting, hovered, pressed
    QVariantAnimation* _keySpin = nullptr;
    ReactionPop* _pop = nullptr;
    std::function<bool()> _reactionEffects;
    core::TimerHandle _longPressTimer;
    core::TimerHandle _minuteTick; // relative times ("2 minutes ago") age while shown
    std::optional<QInputDevice::DeviceType> _pressDevice;
    QPoint _pressGlobal;
    bool _longPressFired = false;
    std::function<void(QPainter&, const BlockLayout&)> _itemOverlay;
    std::function<QString(const ChatEntry&)> _playbackText;
    std::optional<QString> _focus; // the focused message's rowKey
    int _focusButton = -1;         // its bot button that has the focus, -1: none
};

} // namespace zuno
