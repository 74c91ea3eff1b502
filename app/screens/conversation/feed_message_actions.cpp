/*
 * Turns what the feed view asks for about a message into menus and reaction calls on the session.
 * The view's signals lead to openMenu, toggleReaction and pickReaction, and a picked reaction goes
 * on through toggleReaction, so both ways share its error reporting. Menu callbacks and coroutines
 * can outlive this object, so they hold a QPointer and test it before emitting or calling
 * anything.
 */
#include "screens/conversation/feed_message_actions.h"

#include "models/message_feed_model.h"
#include "screens/community/channel_post_views.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_context_menu.h"
#include "screens/conversation/reaction_picker_sheet.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "store/power_saver.h"
#include "ui/emoji_cells.h"

namespace zuno {

FeedMessageActions::FeedMessageActions(ZunoSession& session, qint64 chatId, MessageFeedModel& model, FeedView& view,
                                       QObject* parent)
    : QObject(parent), _session(session), _chatId(chatId), _model(model), _view(&view) {
    view.setReactionEffects([] { return PowerSaver::I().allows(PowerEffect::reactionAnimations); });
    connect(&view, &FeedView::messageMenuRequested, this, &FeedMessageActions::openMenu);
    connect(&view, &FeedView::reactionTapped, this,
            [this](qint64 seq, const QString& emoji) { toggleReaction(seq, emoji); });
    connect(&view, &FeedView::reactionPickerRequested, this, [this](qint64 seq) { pickReaction(seq); });
}

void FeedMessageActions::openMenu(qint64 seq, std::optional<QPoint> globalPos) {
    const ChatEntry* entry = _model.entryOfSeq(seq);
    if (!entry || !_view)
        return;
    // Channel posts have a menu of their own, without the reply and edit callbacks set up below.
    if (_session.chatTypeOf(_chatId) == v1::CHAT_TYPE_CHANNEL) {
        showChannelPostMenu(_view, _session, *entry, globalPos,
                            _view->selectionSeq() == seq ? std::optional(_view->selectedText()) : std::nullopt);
        return;
    }
    MessageMenuOptions options;
    const QPointer<FeedMessageActions> self(this);
    options.onReply = [self, seq] {
        if (self)
            Q_EMIT self->replyRequested(seq);
    };
    options.showEdit = entry->mine && entry->kind == v1::MESSAGE_KIND_TEXT;
    options.onEdit = [self, seq] {
        if (self)
            Q_EMIT self->editRequested(seq);
    };
    // The selection may belong to another message than the one the menu is for; its text is passed
    // on only when they match.
    if (_view->selectionSeq() == seq)
        options.selectedText = _view->selectedText();
    showMessageContextMenu(_view, *entry, globalPos, _session, std::move(options));
}

QImage FeedMessageActions::customEmojiImage(const QString& fileId) {
    if (const auto it = _emojiImages.constFind(fileId); it != _emojiImages.cend())
        return *it;
    // Drawn at twice the chip's 18 pixels, for high-density screens.
    // Nothing is kept while there is no picture: the default set's index may still be on its way.
    const QImage image = defaultEmojiPicture(_session, fileId, 36);
    if (!image.isNull())
        _emojiImages.insert(fileId, image);
    return image;
}

QCoro::Task<> FeedMessageActions::toggleReaction(qint64 seq, QString emoji) {
    const QPointer<FeedMessageActions> self(this);
    try {
        auto toggling = _session.toggleReaction(_chatId, seq, emoji);
        co_await std::move(toggling);
    } catch (...) {
        // Without the object there is nobody to tell, and the error is dropped. The catch takes
        // every exception, since no caller awaits the task to receive one.
        if (self)
            Q_EMIT self->failed(friendlyError(std::current_exception()));
    }
}

QCoro::Task<> FeedMessageActions::pickReaction(qint64 seq) {
    const QPointer<FeedMessageActions> self(this);
    if (!_view)
        co_return;
    auto picking = showReactionPicker(_view, _session);
    const std::optional<QString> reaction = co_await std::move(picking);
    // No value from the picker means there is nothing to send. The object is tested after the wait
    // because the page may close while the picker is open.
    if (reaction && self)
        self->toggleReaction(seq, *reaction);
}

} // namespace zuno
