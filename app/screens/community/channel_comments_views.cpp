// The comments screen's widgets: the list of bubbles, the reply bar and the composer.
#include "screens/community/channel_comments_screen.h"

#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/surface.h"
#include "kit/multi_line_field.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_media.h"
#include "models/appearance_controller.h"
#include "models/feed_blocks.h"
#include "screens/community/channel_post_card.h"
#include "screens/community/channel_post_views.h"
#include "screens/media/expired_attachment.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/bubbles/chat_voice_or_document.h"
#include "ui/emoji_pictures.h"
#include "ui/rich_text_view.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace zuno {

namespace {

// Distance in pixels at which a drag counts as an answer.
constexpr int kReplyAt = 64;
// Upper limit of the offset, which must not be below kReplyAt or no drag could reach it. One jump
// of 300 pixels is cut to 88 and still answers.
constexpr int kMaxDrag = 88;

QColor listBackground(bool dark) { return dark ? QColor(0xFF0E1621u) : QColor(0xFFE6EBEEu); }
// Used both for painting the bubble and as the background given to the text and audio views in it,
// so that they blend in. The bubble asks for it at each paint, but those views get it once, when
// they are built.
QColor bubbleFill(bool mine, bool dark) {
    if (mine)
        return dark ? QColor(0xFF2B5278u) : QColor(0xFFEFFDDEu);
    return dark ? QColor(0xFF182533u) : QColor(Qt::white);
}

// The list's backdrop in the chat colours.
class ListBackdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), listBackground(kit::theme().isDark())); }
};

// One block of comments in a rounded bubble that a rightward drag of 64
// pixels or more answers (once per drag), with a reply icon showing behind it.
class CommentBubble : public QWidget {
public:
    CommentBubble(bool mine, std::function<void()> onReply) : _mine(mine), _onReply(std::move(onReply)) {
        setObjectName(QStringLiteral("commentBubble"));
        // Created before the content joins the bubble, so the icon lies below it in the stacking
        // order.
        _icon = new kit::IconView(QStringLiteral("reply"), 20, this);
        _icon->setColorRole(int(kit::ColorRole::primary));
        _icon->hide();
    }
    qreal dx() const { return _dx; }
    // Set by _bubble() after construction. Until then painting and dragging do nothing.
    QWidget* body = nullptr; // the bubble's content, moved by the drag

protected:
    void paintEvent(QPaintEvent*) override {
        if (!body)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape follows the content's current place, so the fill moves along with a drag
        // although the bubble widget itself stays put.
        path.addRoundedRect(QRectF(body->geometry()), 16, 16);
        p.fillPath(path, bubbleFill(_mine, kit::theme().isDark()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        _fired = false;
        // Other buttons do not drag, which leaves the right click to the row's menu.
        _dragging = e->button() == Qt::LeftButton;
        _lastX = e->position().x();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_dragging || _fired)
            return;
        const qreal x = e->position().x();
        // Adds up steps instead of measuring from the press. Moving left stays at 0 while _lastX
        // follows, so a press at 100, a move to 60 and then one to 124 gives an offset of 64,
        // which answers.
        _setDx(std::clamp<qreal>(_dx + (x - _lastX), 0, kMaxDrag));
        _lastX = x;
        if (_dx >= kReplyAt) {
            // Blocks further moves until the next press, so one drag cannot answer twice.
            _fired = true;
            // The bubble returns before the handler runs, without waiting for the release.
            _setDx(0);
            if (_onReply)
                _onReply();
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        _dragging = false;
        // Covers a drag that ended short of the threshold.
        _setDx(0);
    }

private:
    void _setDx(qreal dx) {
        if (!body)
            return;
        const qreal moved = dx - _dx;
        _dx = dx;
        body->move(body->pos() + QPoint(int(std::lround(moved)), 0));
        _icon->setVisible(_dx > 0);
        // The offset is taken off again, so the icon stays near the resting edge while the content
        // slides away. Half the height less 10 centres the 20 pixel icon.
        _icon->move(int(body->x() - _dx) + 22, body->y() + body->height() / 2 - 10);
        // The rounded fill is painted by this widget, not by the content, so moving the content
        // alone would leave the fill behind.
        update();
    }
    bool _mine;
    std::function<void()> _onReply;
    kit::IconView* _icon;
    qreal _dx = 0;
    qreal _lastX = 0;
    bool _fired = false;
    bool _dragging = false;
};

// A comment's row: a right click or the menu key opens its menu.
class CommentRow : public QWidget {
public:
    // An empty function is allowed and gives a row without a menu.
    explicit CommentRow(std::function<void(std::optional<QPoint>)> onMenu) : _onMenu(std::move(onMenu)) {
        setObjectName(QStringLiteral("commentRow"));
    }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        // The menu key has no pointer position worth using, so it passes none and leaves the
        // placing to the menu.
        if (_onMenu)
            _onMenu(e->reason() == QContextMenuEvent::Mouse ? std::optional(e->globalPos()) : std::nullopt);
    }

private:
    std::function<void(std::optional<QPoint>)> _onMenu;
};

} // namespace

// Builds the widgets first and starts the loading last. Both loads run up to their first wait
// inside the call, and loadThreadHistory() calls _rebuild() before that, so the list layout must
// exist by then.
ChannelCommentsScreen::ChannelCommentsScreen(ZunoSession& session, Thread thread, QWidget* parent)
    : kit::Page(L::comments(), parent), _session(session), _pictures(new EmojiPictures(session, this)), _thread(thread) {
    setObjectName(QStringLiteral("channelCommentsScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("channelCommentsList"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new ListBackdrop;
    _list = new QVBoxLayout(content);
    _list->setContentsMargins(12, 12, 12, 12);
    _list->setSpacing(6);
    _scroll->setWidget(content);
    column->addWidget(_scroll, 1);

    _errorLine = kit::makeLabel({}, kit::TextStyle::bodySmall, kit::ColorRole::error);
    _errorLine->setObjectName(QStringLiteral("channelCommentsError"));
    QFont ef = _errorLine->font();
    ef.setPixelSize(12);
    _errorLine->setFont(ef);
    _errorLine->setContentsMargins(16, 4, 16, 4);
    _errorLine->setWordWrap(true);
    column->addWidget(_errorLine);

    _replyBar = new QWidget;
    _replyBar->setObjectName(QStringLiteral("channelCommentsReplyBar"));
    auto* replyRow = new QHBoxLayout(_replyBar);
    replyRow->setContentsMargins(16, 6, 8, 0);
    auto* mark = new kit::Surface(kit::ColorRole::primary, 2);
    mark->setFixedSize(4, 34);
    replyRow->addWidget(mark);
    auto* replyTexts = new QVBoxLayout;
    replyTexts->setSpacing(0);
    auto* caption = kit::makeLabel(L::replyToAComment(), kit::TextStyle::labelMedium, kit::ColorRole::primary);
    QFont cf = caption->font();
    cf.setPixelSize(12);
    cf.setWeight(QFont::DemiBold);
    caption->setFont(cf);
    replyTexts->addWidget(caption);
    _replyText = kit::makeLabel({}, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant);
    _replyText->setObjectName(QStringLiteral("channelCommentsReplyText"));
    replyTexts->addWidget(_replyText);
    replyRow->addLayout(replyTexts, 1);
    auto* close = new kit::IconButton(QStringLiteral("close"), {});
    close->setObjectName(QStringLiteral("channelCommentsReplyClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { cancelReply(); });
    replyRow->addWidget(close);
    column->addWidget(_replyBar);

    auto* composer = new QHBoxLayout;
    composer->setContentsMargins(12, 8, 12, 12);
    composer->setSpacing(8);
    _input = new kit::MultiLineField(1, 5);
    _input->setObjectName(QStringLiteral("channelCommentsInput"));
    _input->setLabel(L::comment2());
    // Lets eventFilter() see Enter before the editor turns it into a line break.
    _input->editor()->installEventFilter(this);
    composer->addWidget(_input, 1);
    // A round button in the primary colour with a white glyph.
    auto* sendDisc = new kit::Surface(kit::ColorRole::primary, 22);
    // The side is twice the corner radius of 22, which makes the surface a circle; the two have to
    // change together.
    sendDisc->setFixedSize(44, 44);
    auto* discLayout = new QVBoxLayout(sendDisc);
    discLayout->setContentsMargins(2, 2, 2, 2);
    _sendButton = new kit::IconButton(QStringLiteral("send"), L::send());
    _sendButton->setObjectName(QStringLiteral("channelCommentsSend"));
    _sendButton->setColorRole(int(kit::ColorRole::onPrimary));
    discLayout->addWidget(_sendButton);
    connect(_sendButton, &QAbstractButton::clicked, this, [this] { send(); });
    composer->addWidget(sendDisc, 0, Qt::AlignBottom);
    column->addLayout(composer);
    setBody(body);

    // Undone in the destructor, which marks no chat as open.
    _session.markChatOpen(_thread.discussionChatId);
    _loadMembers(); // not awaited: the list rebuilds once the members are known
    // Both values are recorded before the signal is connected. Otherwise the first change would
    // look like a new connection or a new count and load the history a second time.
    _wasOnline = _session.state() == SessionState::online;
    _lastCount = _commentCount();
    connect(&_session, &ZunoSession::changed, this, &ChannelCommentsScreen::_onSessionChanged);
    connect(&AppearanceController::I(), &AppearanceController::changed, this, [this] {
        // Colours are handed to the text views at build time and are not part of the signature, so
        // the signature is emptied to force a rebuild.
        _shown.clear();
        _rebuild();
    });
    _refreshBars();
    loadThreadHistory(); // not awaited, as above
}

// Enter on either key block sends, and Shift+Enter goes on to the editor as a line break.
bool ChannelCommentsScreen::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _input->editor() && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            send(); // not awaited: it rebuilds by itself
            // Consumes the key, or the editor would add an empty line as well.
            return true;
        }
    }
    return kit::Page::eventFilter(watched, e);
}

// Sets the bars from the fields alone. They stand outside the list and its signature, so starting
// or cancelling a reply does not rebuild the bubbles.
void ChannelCommentsScreen::_refreshBars() {
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    _replyBar->setVisible(_replyToSeq.has_value());
    _replyText->setText(_replyPreview.value_or(QString()));
    _sendButton->setEnabled(!_sending);
}

// Boils down what the list shows to one string for _rebuild() to compare. Whatever is newly drawn
// from an entry needs a part here, or a change to it alone will not be redrawn. With nothing
// loaded, no administrator, grouping on and no post, it is "0|-1|0|1|".
QString ChannelCommentsScreen::_signature(const std::vector<ChatEntry>& list) const {
    QString s = QStringLiteral("%1|%2|%3|%4|").arg(_loading).arg(_olderBefore.value_or(-1)).arg(amAdmin())
                    .arg(AppearanceController::I().settings().groupMessages);
    if (const ChatEntry* post = _post())
        s += post->text + QString::number(post->deleted) +
             QString::number(post->reactions ? post->reactions->ByteSizeLong() : 0) + QLatin1Char('|');
    for (const ChatEntry& e : list)
        s += QStringLiteral("%1:%2:%3:%4:%5;")
                 .arg(e.seq.value_or(-1))
                 .arg(e.clientMsgId.value_or(QString()))
                 .arg(int(e.status.value_or(SendStatus::sent)))
                 .arg(e.reactions ? e.reactions->ShortDebugString().size() : 0)
                 .arg(e.text);
    return s;
}

// Safe to call often in terms of cost: it compares signatures and replaces the widgets when they
// differ, which also keeps a drag from being cut short by an unrelated change.
void ChannelCommentsScreen::_rebuild() {
    const std::vector<ChatEntry> list = comments();
    const QString signature = _signature(list);
    // A signature has at least its separators, so it never equals the empty _shown and the first
    // call always builds.
    if (signature == _shown)
        return;
    _shown = signature;
    while (QLayoutItem* item = _list->takeAt(0)) {
        // Deleted later because the button for older comments gets here from its own click:
        // loading starts, _loading changes the signature, and the button is replaced while still
        // in its handler.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (const ChatEntry* post = _post()) {
        auto* card = new PostCard(_session, *post, _thread.channelChatId);
        // 90 percent of the window, kept between 200 and 560: a width of 400 gives 360, and 1000
        // gives 560.
        card->setFixedWidth(std::clamp(int(window()->width() * 0.9), 200, 560));
        _list->addWidget(card, 0, Qt::AlignLeft);
    }
    // Hidden both before the first page, when there is no cursor, and once the cursor is 0.
    if (_olderBefore.value_or(0) > 0) {
        auto* older = new kit::Button(kit::ButtonVariant::text, L::olderComments());
        older->setObjectName(QStringLiteral("channelCommentsOlder"));
        older->setEnabled(!_loading);
        // The cursor is read at the click, not when the button is built.
        connect(older, &QAbstractButton::clicked, this, [this] { loadThreadHistory(_olderBefore); });
        _list->addWidget(older, 0, Qt::AlignHCenter);
    }
    if (list.empty()) {
        // The ring appears just for an empty list; with comments on show, loading merely disables
        // the button above.
        if (_loading) {
            auto* ring = new kit::ProgressRing;
            ring->setObjectName(QStringLiteral("channelCommentsSpinner"));
            _list->addWidget(ring, 0, Qt::AlignHCenter);
        } else {
            _list->addSpacing(32);
            auto* none = kit::makeLabel(L::noCommentsYetNBeTheFirst(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
            none->setObjectName(QStringLiteral("channelCommentsEmpty"));
            none->setAlignment(Qt::AlignCenter);
            _list->addWidget(none);
        }
    } else {
        const bool grouping = AppearanceController::I().settings().groupMessages;
        const std::vector<MessageBlock> blocks = grouping ? MessageBlocks::build(list, _thread.threadSeq)
                                                          : MessageBlocks::single(list);
        for (const MessageBlock& block : blocks)
            _list->addWidget(_bubble(block.entries));
    }
    // Keeps a short thread at the top of the view.
    _list->addStretch(1);
}

// Builds one bubble for a block that must not be empty. Side, colour and author are taken from its
// first entry and hold for the whole block.
QWidget* ChannelCommentsScreen::_bubble(std::span<const ChatEntry> block) {
    const bool mine = block.front().mine;
    // A drag answers the last comment of the block. It is copied because the block belongs to
    // locals of _rebuild(), while the handler lives as long as the bubble.
    const ChatEntry last = block.back();
    const QPointer<ChannelCommentsScreen> self(this);
    auto* bubble = new CommentBubble(mine, [self, last] {
        if (self)
            self->startReply(last);
    });
    auto* outer = new QHBoxLayout(bubble);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    // Null for own comments and for authors missing from the member list; both are drawn without a
    // picture and a name.
    const ChatMemberInfo* author = mine ? nullptr : _session.memberOf(_thread.discussionChatId, block.front().senderId);
    // Spare width before the content pushes own comments to the right; the stretch added at the
    // end keeps the others on the left.
    if (mine)
        outer->addStretch(1);
    if (author) {
        const QString name = author->displayName.isEmpty() ? author->username : author->displayName;
        auto* avatar = new ZunoAvatar({.name = name,
                                       .radius = 16,
                                       .session = &_session,
                                       .avatarFileId = author->avatarFileId.isEmpty() ? std::nullopt
                                                                                      : std::optional(author->avatarFileId)});
        outer->addWidget(avatar, 0, Qt::AlignBottom);
    }
    auto* content = new QWidget;
    // 80 percent of the window, at most 480. _commentRow() repeats this sum to find the room for
    // text, so both must change together.
    content->setMaximumWidth(std::min(480, int(window()->width() * 0.8)));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(7);
    if (author) {
        const QString name = author->displayName.isEmpty() ? author->username : author->displayName;
        auto* label = kit::makeLabel(name, kit::TextStyle::labelMedium, kit::ColorRole::primary);
        label->setObjectName(QStringLiteral("commentAuthor"));
        rows->addWidget(label);
    }
    for (size_t i = 0; i < block.size(); ++i) {
        const ChatEntry& e = block[i];
        // The time line also carries the mark for sending or failed, so such an entry shows it
        // even in the middle of a block. In a block of three whose second failed, the second and
        // third show a time.
        const bool unsettled = e.mine && (e.status == SendStatus::sending || e.status == SendStatus::failed);
        rows->addWidget(_commentRow(e, i + 1 == block.size() || unsettled, mine));
    }
    outer->addWidget(content);
    // From here on the bubble can paint and be dragged.
    bubble->body = content;
    if (!mine)
        outer->addStretch(1);
    return bubble;
}

QWidget* ChannelCommentsScreen::_commentRow(const ChatEntry& entry, bool showTime, bool mine) {
    const QPointer<ChannelCommentsScreen> self(this);
    const ChatEntry copy = entry;
    // The actions on a comment need its seq, so one the server has not numbered yet gets no menu.
    const bool hasMenu = entry.seq && !entry.deleted;
    auto* row = new CommentRow(hasMenu ? std::function<void(std::optional<QPoint>)>([self, copy](std::optional<QPoint> at) {
        if (self)
            self->showCommentMenu(copy, at);
    })
                                       : std::function<void(std::optional<QPoint>)>());
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Set just for an answer to another comment that is among the loaded entries.
    if (const auto quote = _quoteOf(entry)) {
        auto* box = new kit::Surface(kit::ColorRole::surfaceContainerHigh, 6);
        box->setObjectName(QStringLiteral("commentQuote"));
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(4, 2, 8, 2);
        auto* bar = new kit::Surface(kit::ColorRole::primary, 1);
        bar->setFixedSize(3, 24);
        l->addWidget(bar);
        auto* text = kit::makeLabel({}, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant);
        // The label is made empty first, so that its own font can measure the text; a quote wider
        // than 180 pixels is cut with an ellipsis.
        text->setText(QFontMetrics(text->font()).elidedText(*quote, Qt::ElideRight, 180));
        l->addWidget(text);
        column->addWidget(box, 0, Qt::AlignLeft);
    }
    if (entry.attachment && !entry.deleted) {
        if (_session.mediaExpired(*entry.attachment)) {
            column->addWidget(new ExpiredAttachment(entry, _session, _thread.channelChatId, _thread.postSeq), 0,
                              Qt::AlignLeft);
        } else if (hasAudio(entry)) {
            // Its menu is the row's: the secondary click goes on to it.
            auto* file = chatVoiceOrDocument(entry, _session);
            file->setBackground(bubbleFill(mine, kit::theme().isDark()));
            column->addWidget(file);
        }
    }
    // A comment without text still gets this line when its time is due, and an attachment in the
    // middle of a block gets none.
    if (!entry.text.isEmpty() || showTime) {
        RichTextView* text = nullptr;
        if (!entry.text.isEmpty()) {
            // Presses off its links stay the bubble's: a drag answers the comment.
            text = richMessageText(_session, entry.text, entry.entities, _pictures);
            text->setObjectName(QStringLiteral("commentText"));
            text->setSelectable(false);
            text->setBackground(bubbleFill(mine, kit::theme().isDark()));
        }
        QLabel* stamp = nullptr;
        if (showTime) {
            QString time = L::messageTime(entry.createdAt.toLocalTime());
            if (entry.status == SendStatus::failed)
                time = QStringLiteral("⚠ ") + time;
            else if (entry.status == SendStatus::sending)
                time = QStringLiteral("🕓 ") + time;
            stamp = kit::makeLabel(time, kit::TextStyle::labelSmall, kit::ColorRole::onSurfaceVariant);
            stamp->setObjectName(QStringLiteral("commentTime"));
        }
        // The time follows the text on its line while both fit, else it wraps under it at the end.
        const int room = std::min(480, int(window()->width() * 0.8)) - 24;
        // The room is the bubble's largest width less 24 for its side margins. In a window of 500
        // it is 400 - 24 = 376: a text of 300 with a time of 50 takes 358 and stays on one line,
        // while a text of 330 takes 388 and puts the time below. With one of the two missing there
        // is nothing to wrap.
        const bool oneLine = !text || !stamp || text->sizeHint().width() + 8 + stamp->sizeHint().width() <= room;
        QBoxLayout* line = oneLine ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
        line->setSpacing(oneLine ? 8 : 0);
        if (text)
            line->addWidget(text, 1);
        if (stamp)
            line->addWidget(stamp, 0, Qt::AlignBottom | Qt::AlignRight);
        column->addLayout(line);
    }
    // Reactions can be present with no groups left, which must not add an empty strip and its
    // spacing.
    if (entry.reactions && entry.reactions->groups_size() > 0)
        column->addWidget(new ReactionStrip(_session, entry.chatId, entry.seq.value_or(0)));
    return row;
}

std::optional<QString> ChannelCommentsScreen::_quoteOf(const ChatEntry& entry) const {
    // An answer to the root is a plain comment and needs no quote, as the post stands at the top.
    if (!entry.replyToSeq || *entry.replyToSeq == _thread.threadSeq)
        return std::nullopt;
    for (const ChatEntry& e : _session.messagesOf(entry.chatId))
        if (e.seq == entry.replyToSeq)
            return e.text.isEmpty() ? L::media() : e.text;
    return std::nullopt;
}

} // namespace zuno
