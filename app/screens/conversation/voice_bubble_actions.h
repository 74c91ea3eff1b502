#pragma once

#include "media/chat_audio_player.h"
#include "ui/feed_tap.h"

#include <QObject>
#include <QPointer>

namespace zuno {

class FeedView;
class MessageFeedModel;
class ZunoSession;

// The feed's side of its voice bubbles: taps become commands of the
// session's chat audio player, and the player's changes repaint the feed
// (or lay it out again when a bubble gains or loses a line).
class VoiceBubbleActions : public QObject {
    Q_OBJECT
public:
    VoiceBubbleActions(ZunoSession& session, qint64 chatId, const MessageFeedModel& model, FeedView& view,
                       QObject* parent = nullptr);

    ChatAudioPlayer* player() const { return _player; }
    // A "voice." tap of this feed; anything else is left alone.
    void handle(const FeedTap& tap);

private:
    void _changed();
    // What decides the bubbles' lines: a change of it needs a new layout.
    QString _linesKey() const;

    ZunoSession& _session;
    qint64 _chatId;
    const MessageFeedModel& _model;
    FeedView& _view;
    QPointer<ChatAudioPlayer> _player;
    QString _lines;
};

} // namespace zuno
