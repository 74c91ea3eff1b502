#include "screens/conversation/voice_bubble_actions.h"

#include "media/chat_audio_player.h"
#include "media/playback_speed.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "session/session.h"

namespace zuno {

VoiceBubbleActions::VoiceBubbleActions(ZunoSession& session, qint64 chatId, const MessageFeedModel& model,
                                       FeedView& view, QObject* parent)
    : QObject(parent), _session(session), _chatId(chatId), _model(model), _view(view),
      _player(&ChatAudioPlayer::forSession(session)) {
    _lines = _linesKey();
    connect(_player, &ChatAudioPlayer::changed, this, &VoiceBubbleActions::_changed);
    // Every bubble's rate label follows the one rate.
    connect(&PlaybackSpeed::I(), &PlaybackSpeed::changed, this, [this] { _view.viewport()->update(); });
}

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
        _view.viewport()->update();
    }
}

void VoiceBubbleActions::handle(const FeedTap& tap) {
    if (tap.kind != FeedTap::Kind::special || !tap.value.startsWith(QStringLiteral("voice.")) || !_player)
        return;
    const ChatEntry* entry = _model.entryOfSeq(tap.seq);
    if (!entry || !entry->attachment)
        return;
    const v1::Attachment attachment = *entry->attachment;
    // Each command reports through the player's state; none is awaited here.
    if (tap.value == QStringLiteral("voice.toggle")) {
        const bool voice = entry->kind == v1::MESSAGE_KIND_AUDIO;
        const QString title = voice ? audioTrackTitle(attachment) : QString::fromStdString(attachment.name());
        _player->toggleTrack(attachment, _chatId, tap.seq, title.isEmpty() ? audioTrackTitle(attachment) : title);
    } else if (tap.value == QStringLiteral("voice.seek")) {
        if (_player->matches(_chatId, tap.seq, attachment))
            _player->seek(std::chrono::microseconds(tap.index));
    } else if (tap.value == QStringLiteral("voice.rate")) {
        PlaybackSpeed::I().set(PlaybackSpeed::next(PlaybackSpeed::I().rate()));
    } else if (tap.value == QStringLiteral("voice.normalize")) {
        _player->normalizeTrack(attachment);
    }
}

} // namespace zuno
