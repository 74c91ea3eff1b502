/*
 * Connects voice bubbles in a feed with the session's audio player, in both directions. Taps pass
 * through handle() to runVoiceTap(). Changes of the player come back through _changed(), which
 * compares a key of everything that adds or removes a line and picks a new layout or a mere
 * repaint.
 */
#include "screens/conversation/voice_bubble_actions.h"

#include "media/chat_audio_player.h"
#include "media/playback_speed.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "ui/bubbles/voice_bubble_layout.h"
#include "session/session.h"

namespace zuno {

VoiceBubbleActions::VoiceBubbleActions(ZunoSession& session, qint64 chatId, const MessageFeedModel& model,
                                       FeedView& view, QObject* parent)
    : QObject(parent), _session(session), _chatId(chatId), _model(model), _view(view),
      _player(&ChatAudioPlayer::forSession(session)) {
    // Taken before connecting, so the first signal is compared with the state at construction.
    _lines = _linesKey();
    connect(_player, &ChatAudioPlayer::changed, this, &VoiceBubbleActions::_changed);
    // Every bubble's rate label follows the one rate.
    connect(&PlaybackSpeed::I(), &PlaybackSpeed::changed, this, [this] { _view.viewport()->update(); });
}

// For chat 7, message 42, loading without error, while attachment "f9" is being normalised, the
// key is "7:42:0:1|f9n"; if normalising fails, the ending becomes "|f9e".
QString VoiceBubbleActions::_linesKey() const {
    if (!_player)
        return {};
    QString key = QStringLiteral("%1:%2:%3:%4")
                      .arg(_player->chatId().value_or(0))
                      .arg(_player->seq().value_or(0))
                      .arg(_player->error() ? 1 : 0)
                      .arg(_player->loading() ? 1 : 0);
    // Normalisation lines belong to attachments, current or not.
    for (const ChatEntry& e : _model.entries())
        if (e.attachment && !e.attachment->file_id().empty() &&
            (_player->isNormalizing(*e.attachment) || _player->normalizeError(*e.attachment)))
            key += u'|' + QString::fromStdString(e.attachment->file_id()) +
                   (_player->isNormalizing(*e.attachment) ? u'n' : u'e');
    return key;
}

void VoiceBubbleActions::_changed() {
    const QString lines = _linesKey();
    if (lines != _lines) {
        _lines = lines;
        _view.relayoutAll();
    } else {
        // Nothing in the key changed, so the bubbles keep their heights and a repaint will do.
        _view.viewport()->update();
    }
}

void VoiceBubbleActions::handle(const FeedTap& tap) {
    if (tap.kind != FeedTap::Kind::special || !tap.value.startsWith(QStringLiteral("voice.")) || !_player)
        return;
    const ChatEntry* entry = _model.entryOfSeq(tap.seq);
    if (!entry || !entry->attachment)
        return;
    // The one handling of voice taps, shared with the voice bubbles outside the feed.
    runVoiceTap(*_player, tap, *entry->attachment, entry->kind == v1::MESSAGE_KIND_AUDIO, _chatId);
}

} // namespace zuno
