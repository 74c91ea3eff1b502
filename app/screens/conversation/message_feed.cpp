/*
 * Shows one chat's messages as a scrolling feed and decides where it stands as entries arrive. The
 * constructor joins the model, the view and the helpers: taps go from the view to the helpers, and
 * their changes come back as a relayout or a repaint. _refreshContext gives the view the lookups
 * it draws from. A model change switches between the empty page and the list at once, and one
 * event loop turn later _afterChange does the first jump, follows a new entry and updates the
 * scroll button. _lastDistance, _followKey and _holdingUnread carry the scroll state from one pass
 * to the next.
 */
#include "screens/community/channel_post_views.h"
#include "ui/bubbles/channel_post_layout.h"
#include "screens/conversation/message_feed.h"

#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings_pages.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_accessible.h"
#include "screens/conversation/feed_appearance.h"
#include "screens/conversation/feed_circles.h"
#include "screens/conversation/feed_media.h"
#include "screens/conversation/feed_message_actions.h"
#include "screens/conversation/feed_scroll_button.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/link_previews.h"
#include "screens/conversation/location_bubbles.h"
#include "screens/conversation/task_list_actions.h"
#include "screens/conversation/poll_bubbles.h"
#include "screens/conversation/text_link_actions.h"
#include "screens/media/feed_media_open.h"
#include "screens/conversation/voice_bubble_actions.h"
#include "session/messages/failed_sends.h"
#include "session/session.h"
#include "ui/chat_background_painter.h"
#include "ui/emoji_pictures.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace zuno {

namespace {

QString deleteText() { return L::emojiDelete(); }

// The newest entry's identity for following: its seq, or "p:" and its client id.
QString followKeyOf(const ChatEntry& e) {
    // The prefix keeps a client id of "12" apart from seq 12. An entry's key changes when it gets
    // its seq, so _followNewEntry then treats it as new once more.
    if (e.seq)
        return QString::number(*e.seq);
    return QStringLiteral("p:") + e.clientMsgId.value_or(QString());
}

// What a reveal holds for: the text and every entity as they were revealed.
QByteArray revealedFingerprint(const ChatEntry& e) {
    QByteArray out = e.text.toUtf8();
    for (const v1::Entity& entity : e.entities) {
        const std::string bytes = entity.SerializeAsString();
        // The length in front keeps the borders between entities clear: 5 bytes are added as a
        // zero byte, "5:" and the bytes. Without it, different entities could join into the same
        // fingerprint.
        out += '\0' + QByteArray::number(qsizetype(bytes.size())) + ':' + QByteArray::fromStdString(bytes);
    }
    return out;
}

QWidget* makeEmptyView(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("emptyChatView"));
    auto* column = new QVBoxLayout(view);
    // This stretch and the one at the end share the spare height, which keeps the column in the
    // middle.
    column->addStretch(1);
    auto* icon = new kit::IconView(QStringLiteral("chat_bubble_outline"), 56, view);
    icon->setColorRole(int(kit::ColorRole::outlineVariant));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = kit::makeLabel(L::noMessagesYet(), kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, view);
    // The language handler in the constructor finds the title and the hint by their object names;
    // a renamed label would keep its old text.
    title->setObjectName(QStringLiteral("emptyChatTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(4);
    auto* hint =
        kit::makeLabel(L::writeTheFirstMessage(), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant, view);
    hint->setObjectName(QStringLiteral("emptyChatHint"));
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    column->addStretch(1);
    return view;
}

} // namespace

MessageFeed::MessageFeed(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("messageFeed"));
    _model = new MessageFeedModel(session, chatId, this);
    _model->setGrouping(_look.groupMessages);
    _links = new LinkPreviews(session, this);
    _emoji = new EmojiPictures(session, this);
    _taskLists = new TaskListActions(session, chatId, this);
    _polls = new PollBubbles(session, chatId, this);
    _locations = new LocationBubbles(session, chatId, this);

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _empty = makeEmptyView(this);
    _stack->addWidget(_empty);
    _listPage = new QWidget(this);
    _listPage->setObjectName(QStringLiteral("messageFeedPage"));
    auto* pageLayout = new QVBoxLayout(_listPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    _view = new FeedView(*_model, _listPage);
    pageLayout->addWidget(_view);
    // Belongs to the page but to no layout, so resizeEvent places it by hand. raise() keeps it
    // above the list.
    _scrollButton = new FeedScrollButton(_listPage);
    _scrollButton->setToolTip(L::scrollToTheBottom());
    _scrollButton->raise();
    _stack->addWidget(_listPage);
    _background = new ChatBackgroundPainter(this);
    followAppearance(*this, _chatId, *_background);
    // Has to come before _refreshContext, which copies the player's pointer into the context.
    _voices = new VoiceBubbleActions(session, chatId, *_model, *_view, this);
    _refreshContext();

    connect(_scrollButton, &QAbstractButton::clicked, this, [this] {
        // Pressed from the keyboard, the focus lands on the newest messages as the button goes.
        if (_scrollButton->hasFocus())
            _view->setFocus(Qt::OtherFocusReason);
        settleToBottom(true);
    });
    connect(_view, &FeedView::moved, this, &MessageFeed::_updateScrollButton);
    connect(_view, &FeedView::reachedTop, this, &MessageFeed::reachedTop);
    // Not awaited: each reports its own outcome and checks that the feed is still there.
    connect(_view, &FeedView::linkActivated, this,
            [this](const TextLink& link) { openTextLink(this, link, _session); });
    connect(_view, &FeedView::linkMenuRequested, this,
            [this](const TextLink& link, std::optional<QPoint> pos) { showTextLinkMenu(this, link, pos, _session); });
    connect(_view, &FeedView::authorActivated, this, [this](qint64 accountId) {
        // An author the session doesn't know has no profile to open, so the tap does nothing.
        if (const ChatMemberInfo* member = _session.memberOf(_chatId, accountId))
            openMessageAuthorProfile(this, _session, *member); // not awaited, as above
    });
    // A picture that arrives late only asks for a repaint; changed previews, task lists and polls
    // lay the rows out again.
    connect(_emoji, &EmojiPictures::arrived, _view->viewport(), qOverload<>(&QWidget::update));
    connect(_view, &FeedView::inviteOpenRequested, this, &MessageFeed::inviteOpenRequested);
    connect(_view, &FeedView::emojiSetOpenRequested, this, &MessageFeed::emojiSetOpenRequested);
    connect(_links, &LinkPreviews::changed, _view, &FeedView::relayoutAll);
    connect(_taskLists, &TaskListActions::changed, _view, &FeedView::relayoutAll);
    // Every special tap reaches all the handlers connected to this signal here, so each has to
    // pick out its own kinds and leave the rest.
    connect(_view, &FeedView::specialTapped, _taskLists,
            [this](const FeedTap& tap, QPoint globalPos) { _taskLists->handle(tap, globalPos); });
    connect(_polls, &PollBubbles::changed, _view, &FeedView::relayoutAll);
    connect(_view, &FeedView::specialTapped, _polls, [this](const FeedTap& tap) { _polls->handleTap(tap); });
    connect(_view, &FeedView::mediaTapped, this, [this](qint64 seq) {
        // The entry is looked up at the time of the tap; one that has left the model opens
        // nothing.
        if (const ChatEntry* entry = _model->entryOfSeq(seq))
            openFeedMedia(this, _session, *entry, [this](qint64 replyTo) { Q_EMIT replyRequested(replyTo); });
    });
    connect(_locations, &LocationBubbles::changed, _view, &FeedView::relayoutAll);
    connect(_locations, &LocationBubbles::repaint, _view->viewport(), qOverload<>(&QWidget::update));
    connect(_view, &FeedView::specialTapped, _locations, [this](const FeedTap& tap) { _locations->handleTap(tap); });
    connect(_view, &FeedView::specialTapped, _voices, [this](const FeedTap& tap) { _voices->handle(tap); });
    connect(_view, &FeedView::specialTapped, this, [this](const FeedTap& tap) {
        if (tap.kind == FeedTap::Kind::special && tap.value == QLatin1String(kPostCommentsTap))
            openChannelComments(this, _session, _chatId, tap.seq);
        // The tap's value is this prefix followed by the key of the text, the same key the
        // context's shownText looks up. The relayout then reads the new length from there.
        if (tap.kind == FeedTap::Kind::special && tap.value.startsWith(QLatin1String(kTextMoreTap))) {
            // The next slice: a long text costs one slice more per step, never all of it at once.
            _shownTexts[tap.value.mid(qsizetype(qstrlen(kTextMoreTap)))] = int(tap.index) + kTextSliceLength;
            _view->relayoutAll();
        }
    });
    connect(_view, &FeedView::quoteActivated, this, [this](qint64 seq) { scrollToSeq(seq); });
    connect(_view, &FeedView::resendRequested, this, [this](const QString& id) { _session.resend(id); });
    connect(_view, &FeedView::failedMenuRequested, this, &MessageFeed::_showFailedMenu);
    _media = new FeedMedia(session, *_model, *_view, this);
    connect(_media, &FeedMedia::failed, this, &MessageFeed::actionFailed);
    // The view asks for this text when it needs it, so it follows the players' state at that
    // moment. An empty text means that the message isn't loaded in a player.
    _view->setPlaybackText([this](const ChatEntry& e) -> QString {
        if (!e.seq)
            return {};
        if (e.kind == v1::MESSAGE_KIND_VIDEO_NOTE) {
            const auto at = _media->circles().position(*e.seq);
            return at ? feedPlaybackName(_media->circles().playing(*e.seq), *at) : QString();
        }
        const ChatAudioPlayer* audio = _voices->player();
        // One audio player serves the whole feed, so only the message it holds gets a text.
        if (!audio || !e.attachment || !audio->matches(_chatId, *e.seq, *e.attachment))
            return {};
        return feedPlaybackName(audio->playing(), audio->position());
    });
    _actions = new FeedMessageActions(session, chatId, *_model, *_view, this);
    connect(_actions, &FeedMessageActions::replyRequested, this, &MessageFeed::replyRequested);
    connect(_actions, &FeedMessageActions::editRequested, this, &MessageFeed::editRequested);
    connect(_actions, &FeedMessageActions::failed, this, &MessageFeed::actionFailed);
    connect(_view, &FeedView::selectionChanged, this, [this](const QString& text) { _selectedText = text; });
    connect(_view, &FeedView::spoilersRevealed, this, [this](const std::vector<qint64>& seqs) {
        // Stores what the text looked like and not just that it was revealed, so that a later edit
        // hides the spoiler again.
        for (qint64 seq : seqs)
            if (const ChatEntry* entry = _model->entryOfSeq(seq))
                _revealedSeqs[seq] = revealedFingerprint(*entry);
        _view->relayoutAll();
    });
    connect(_model, &MessageFeedModel::entriesChanged, this, [this] {
        _showEmptyOrList();
        // Several changes in one turn share a single queued pass.
        if (_afterChangeQueued)
            return;
        _afterChangeQueued = true;
        // After the list took the change in, as the next frame would.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the pass, so that a change made during it can queue the next one.
            _afterChangeQueued = false;
            _afterChange();
        });
    });
    connect(&_session, &ZunoSession::changed, this, [this] {
        const auto* members = _session.cachedMembers(_chatId);
        const size_t count = members ? members->size() : 0;
        // The session's signal covers far more than this chat. Comparing with the context the view
        // already holds avoids a rebuild at each one.
        if (_session.chatTypeOf(_chatId) != _view->context().chatType ||
            _session.chatTitle(_chatId).value_or(QString()) != _view->context().chatTitle) {
            // The chat became known (or changed its kind): authors and quotes follow.
            _membersSeen = count;
            _refreshContext();
        } else if (count != _membersSeen) {
            // Rows show members' names, so a list that has loaded or grown needs a new layout, but
            // the context stays: memberOf asks the session each time.
            _membersSeen = count;
            _view->relayoutAll();
        }
    });
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, [this] {
        // The context carries the theme, so the view gets a new one; update() repaints the
        // background, which this widget draws itself.
        _refreshContext();
        update();
    });
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] {
        if (auto* title = _empty->findChild<QLabel*>(QStringLiteral("emptyChatTitle")))
            title->setText(L::noMessagesYet());
        if (auto* hint = _empty->findChild<QLabel*>(QStringLiteral("emptyChatHint")))
            hint->setText(L::writeTheFirstMessage());
        _scrollButton->setToolTip(L::scrollToTheBottom());
        _view->relayoutAll();
    });
    const auto* members = _session.cachedMembers(_chatId);
    _membersSeen = members ? members->size() : 0;
    _showEmptyOrList();
    // Entries the model already holds bring no entriesChanged, so the first pass is queued here.
    // It waits a turn so that the widget can be laid out before distances are measured.
    QTimer::singleShot(0, this, &MessageFeed::_afterChange);
}

MessageFeed::~MessageFeed() = default;

// The lambdas read live state through `this` and never go stale. The plain values, such as the
// look, the chat's type and title and the account id, are copies: when one of them changes, this
// has to run again.
void MessageFeed::_refreshContext() {
    BubbleContext c;
    c.theme = &kit::theme();
    c.look = _look;
    c.chatType = _session.chatTypeOf(_chatId);
    c.discussionOfChannel = _session.isDiscussionOfChannel(_chatId);
    c.memberOf = [this](qint64 accountId) { return _session.memberOf(_chatId, accountId); };
    c.quoted = [this](qint64 seq) { return _model->entryOfSeq(seq); };
    c.revealed = [this](qint64 seq) {
        const auto it = _revealedSeqs.find(seq);
        const ChatEntry* entry = it == _revealedSeqs.end() ? nullptr : _model->entryOfSeq(seq);
        // A reveal holds only while the fingerprint still matches, so an edited message is covered
        // again.
        return entry && it->second == revealedFingerprint(*entry);
    };
    c.shownText = [this](const QString& key) {
        const auto it = _shownTexts.find(key);
        // 0 marks a text that nobody has expanded.
        return it == _shownTexts.end() ? 0 : it->second;
    };
    c.paintEmoji = _emoji->painter();
    c.chatTitle = _session.chatTitle(_chatId).value_or(QString());
    c.myAccountId = _session.account() ? _session.account()->id() : 0;
    c.mediaExpired = [this](const v1::Attachment& a) { return _session.mediaExpired(a); };
    c.links.invitePreview = [this](const QString& token) { return _links->invite(token); };
    c.links.emojiSetName = [this](const QString& token) { return _links->emojiSetName(token); };
    c.taskList = [this](qint64 seq) { return _taskLists->stateOf(seq); };
    c.pollResults = [this](qint64 seq) { return _polls->results(seq); };
    c.pollLoading = [this](qint64 seq) { return _polls->loading(seq); };
    c.location = [this](qint64 seq) { return _locations->stateOf(seq); };
    // Null when called before the constructor has made _voices.
    c.audio = _voices ? _voices->player() : nullptr;
    c.chatId = _chatId;
    c.postMeta = [this](qint64 seq) { return _session.postMeta(_chatId, seq); };
    // The default set's pictures first; any other set's come like those in message texts.
    c.customEmojiImage = [this](const QString& fileId) {
        // _actions is made after the first context, so it is tested at each call. A null image
        // from it leads to the second source.
        const QImage image = _actions ? _actions->customEmojiImage(fileId) : QImage();
        return image.isNull() ? _emoji->image(fileId, 36) : image;
    };
    _view->setContext(std::move(c));
}

// Grouping lives in the model and the rest of the look in the context, so both are updated.
void MessageFeed::setLook(const FeedLook& look) {
    _look = look;
    _model->setGrouping(look.groupMessages);
    _refreshContext();
}

QString MessageFeed::selectedText() const { return _selectedText; }

void MessageFeed::_showEmptyOrList() {
    const bool empty = _model->entries().empty();
    _stack->setCurrentWidget(empty ? _empty : _listPage);
    // An empty list has nowhere to scroll. With the key cleared, the next first entry is only
    // recorded and not taken for a new arrival.
    if (empty) {
        _scrollButton->setShown(false);
        _followKey.clear();
    }
}

// The order matters: _followNewEntry needs _lastDistance as it was before the change, and
// _updateScrollButton overwrites it.
void MessageFeed::_afterChange() {
    if (!_initialJumpDone && !_model->entries().empty())
        _initialJump();
    _followNewEntry();
    _updateScrollButton();
}

void MessageFeed::_initialJump() {
    // Set before anything else, so the jump happens once per feed, with the first entries that
    // arrive.
    _initialJumpDone = true;
    const auto& entries = _model->entries();
    int unread = _session.unreadCount(_chatId);
    int firstUnread = -1;
    // Counts back from the newest, passing over own and unsent entries. With theirs, theirs, mine,
    // theirs and 2 unread, it stops at index 1. If fewer are loaded than are unread, the oldest
    // one that counts is taken.
    for (int i = int(entries.size()) - 1; i >= 0 && unread > 0; --i) {
        if (entries[size_t(i)].mine || !entries[size_t(i)].seq)
            continue;
        firstUnread = i;
        --unread;
    }
    // Comes before the comparison below: anchorRow() has to be read with the list at its end.
    _view->jumpToEnd();
    if (firstUnread < 0)
        return;
    // Opens at the first unread message when the unread ones fill more than the screen.
    const int row = _model->rowOfEntry(firstUnread);
    if (row >= 0 && row < _view->anchorRow()) {
        _view->jumpToRow(row);
        // Makes the next jumpToEnd() leave the view at the unread message.
        _holdingUnread = true;
    }
}

void MessageFeed::_followNewEntry() {
    const auto& entries = _model->entries();
    if (entries.empty()) {
        _followKey.clear();
        return;
    }
    const ChatEntry& newest = entries.back();
    const QString key = followKeyOf(newest);
    // An empty key means the first pass, which only records. Older messages loaded at the top
    // leave the newest key alone and so don't move the view.
    if (!_followKey.isEmpty() && _followKey != key) {
        // The distance as it was before the new entry came.
        if (newest.mine || _lastDistance < kFollowDistance) {
            _holdingUnread = false;
            // The jump takes effect at once; the settling after it catches rows that still grow.
            _view->jumpToEnd();
            settleToBottom(false);
        }
    }
    // Recorded even when the view stayed put, so that each new entry is judged once.
    _followKey = key;
}

void MessageFeed::jumpToEnd() {
    // The first call after opening at an unread message only uses up the hold; the next one really
    // jumps.
    if (std::exchange(_holdingUnread, false)) {
        _updateScrollButton();
        return;
    }
    _view->jumpToEnd();
    _updateScrollButton();
}

void MessageFeed::scrollDown() {
    // Waits one turn here and another in settleToBottom, so the pass runs after work that is
    // already queued.
    QTimer::singleShot(0, this, [this] {
        if (!_model->entries().empty())
            settleToBottom(false);
    });
}

void MessageFeed::settleToBottom(bool animated) {
    if (_model->entries().empty())
        return;
    QTimer::singleShot(0, this, [this, animated] { _settlePass(animated, 0); });
}

void MessageFeed::_settlePass(bool animated, int passes) {
    // Tested again, as the list may have emptied while the timer waited.
    if (_model->entries().empty())
        return;
    _holdingUnread = false;
    // Repeats while the content below still grows, a few frames at most.
    const auto again = [this, passes] {
        // Passes run from 0 to 8, nine at most, so content that never stops growing can't keep
        // this going. Repeats jump without animation.
        if (passes < 8 && _view->distanceFromBottom() > 0)
            QTimer::singleShot(0, this, [this, passes] { _settlePass(false, passes + 1); });
    };
    if (!animated) {
        _view->jumpToEnd();
        _updateScrollButton();
        again();
        return;
    }
    // An animation stopped early doesn't emit finished, so the old glide makes no jump of its own.
    if (_animation)
        _animation->stop();
    // A long way down first jumps to one screen above the end, then glides.
    const int screen = std::max(1, _view->viewport()->height());
    // With a screen of 600 pixels, a distance of 5000 exceeds 1800: the list jumps to the end,
    // goes back up 600 and glides that last part. A distance of 1500 is glided in full.
    if (_view->distanceFromBottom() > 3 * screen) {
        _view->jumpToEnd();
        _view->scrollByPixels(-screen);
    }
    const int distance = _view->distanceFromBottom();
    auto* animation = new QVariantAnimation(this);
    _animation = animation;
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0);
    animation->setEndValue(distance);
    // The animation gives the total so far while the view scrolls by steps: values 120 and then
    // 200 scroll by 120 and 80. The counter is shared because it must outlive this function.
    auto done = std::make_shared<int>(0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, done](const QVariant& v) {
        const int to = v.toInt();
        _view->scrollByPixels(to - *done);
        *done = to;
    });
    // The distance was measured at the start and rows may have grown since, so a last jump reaches
    // the real end.
    connect(animation, &QVariantAnimation::finished, this, [this, again] {
        _view->jumpToEnd();
        _updateScrollButton();
        again();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MessageFeed::scrollToSeq(qint64 seq) {
    const int row = _model->rowOfSeq(seq);
    // False tells the caller that the message isn't in the loaded list; the view stays where it
    // is.
    if (row < 0)
        return false;
    _view->centreRow(row);
    _updateScrollButton();
    return true;
}

int MessageFeed::distanceFromBottom() const { return _view->distanceFromBottom(); }

void MessageFeed::_updateScrollButton() {
    // Also kept for _followNewEntry, which needs the distance from before the next entry. That is
    // why this runs after each move and resize.
    _lastDistance = _model->entries().empty() ? 0 : _view->distanceFromBottom();
    const bool far = !_model->entries().empty() && _lastDistance > kFollowDistance;
    _scrollButton->setShown(far);
}

void MessageFeed::_showFailedMenu(const QString& clientMsgId, QPoint globalPos) {
    // The menu may still be open when the feed goes; its handlers then do nothing.
    QPointer<MessageFeed> self(this);
    std::vector<kit::MenuAction> entries;
    entries.push_back({QStringLiteral("refresh"), L::retry(), false, [self, clientMsgId] {
                           if (self)
                               self->_session.resend(clientMsgId);
                       }});
    entries.push_back({QStringLiteral("delete_outline"), deleteText(), true, [self, clientMsgId] {
                           if (self)
                               discardFailedSend(self->_session, clientMsgId);
                       }});
    // Nobody waits for the menu: its entries act on their own.
    kit::showActionMenu(this, std::move(entries), globalPos);
}

void MessageFeed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The child widgets paint on top, so the background shows wherever they leave pixels free.
    _background->paint(p, QRectF(rect()));
}

void MessageFeed::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Keeps the button 16 pixels from the right and bottom edges. The page fills the feed, so the
    // feed's size can be used for it.
    _scrollButton->move(width() - _scrollButton->width() - 16, height() - _scrollButton->height() - 16);
    // The new height changes the distance from the bottom, which is measured a turn later, once
    // the view has been laid out.
    QTimer::singleShot(0, this, &MessageFeed::_updateScrollButton);
}

void MessageFeed::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        update();
}

} // namespace zuno
