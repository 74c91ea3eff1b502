#pragma once

#include "media/chat_audio_player.h"
#include "session/chat_entry.h"
#include "ui/feed_tap.h"

#include "zuno/v1/model.pb.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

class QPainter;

namespace kit {
struct Theme;
}

namespace zuno {

// The inline player of one audio message inside a feed bubble. It keeps no
// playback state: it paints what the session's chat audio player says while
// its own track is the current one. Taps come back as FeedTap specials:
// "voice.toggle", "voice.seek" (index: the target in microseconds),
// "voice.rate", "voice.normalize"; `seq` is the message's.
struct VoiceBubbleInputs {
    v1::Attachment attachment;
    bool mine = false;
    qint64 chatId = 0;
    qint64 seq = 0;
    QString title;
    bool showTransfer = true;  // download progress under it while the track loads
    bool elapsedClock = false; // the time counts up instead of down
};

// The player of a chat entry, wherever the entry is drawn: a voice message's
// bubble (the entry's side, its transfer under it, the time counting down),
// or the one above an audio file's tile (others' colours, the time counting
// up); none for any other entry or one without a file. `seq` is 0 while unsent.
std::optional<VoiceBubbleInputs> voiceInputsOf(const ChatEntry& entry, qint64 chatId);

// What the bubble shows of the player, read at once.
struct VoiceBubbleView {
    bool current = false;
    bool playing = false;
    bool loading = false;
    std::optional<QString> error;
    std::chrono::microseconds position{0};
    std::chrono::microseconds duration{0}; // the effective one
    bool normalized = false;
    bool normalizing = false;
    std::optional<QString> normalizeError;
    double rate = 1.0;

    static VoiceBubbleView of(const ChatAudioPlayer* player, const VoiceBubbleInputs& inputs);
    // The lines under or over the main row; a change of them needs a new layout.
    bool sameLinesAs(const VoiceBubbleView& other) const;
};

// The time label: "--:--" without a duration; counting down (or up) while
// playing or once started; "12:30", from an hour on "1:02:03".
QString voiceTimeText(const VoiceBubbleView& view, bool elapsedClock);
// The bars drawn: the first 34 of the waveform, else 34 low ones.
std::vector<int> voiceBars(const v1::Attachment& attachment);
// Position over the effective duration in whole milliseconds, 0..1.
double voiceProgress(const VoiceBubbleView& view);
// The bar heights 1 to 30 of a waveform drawn into `rect`; bars up to `progress` in the played colour.
void paintWaveform(QPainter& p, const QRectF& rect, const std::vector<int>& bars, double progress,
                   const QColor& played, const QColor& unplayed);

// Runs a "voice." tap of the bubble of `attachment` (a voice message when
// `voiceMessage`, else an audio file) at `chatId`/`tap.seq` on the player:
// play/pause, seek (only the current track), the shared rate, normalisation.
// Every view of voice bubbles hands its taps here. Other taps are left alone.
void runVoiceTap(ChatAudioPlayer& player, const FeedTap& tap, const v1::Attachment& attachment, bool voiceMessage,
                 qint64 chatId);

class VoiceBubbleLayout {
public:
    // `width` is what the bubble offers; the bubble takes 240 to 480 of it.
    VoiceBubbleLayout(VoiceBubbleInputs inputs, QPointer<ChatAudioPlayer> player, qreal width, const kit::Theme& theme);

    QRectF rect() const { return _rect; }
    void moveBy(QPointF delta);
    void paint(QPainter& p, const kit::Theme& theme) const;
    std::optional<FeedTap> tapAt(QPointF point) const;
    // What Enter on the message gives: its play button's tap.
    std::optional<FeedTap> keyTap() const { return tapAt(_button.center()); }
    QString toolTipAt(QPointF point) const;
    const VoiceBubbleInputs& inputs() const { return _inputs; }
    VoiceBubbleView view() const { return VoiceBubbleView::of(_player.data(), _inputs); }
    // The state this layout's lines were made for.
    const VoiceBubbleView& laidOutFor() const { return _laidOut; }

    static constexpr qreal kMinWidth = 240;
    static constexpr qreal kMaxWidth = 480;

private:
    VoiceBubbleInputs _inputs;
    QPointer<ChatAudioPlayer> _player;
    VoiceBubbleView _laidOut;
    std::vector<int> _bars;
    QRectF _rect;
    QRectF _errorLine, _retry, _button, _wave, _rateRect, _normalize, _time, _statusLine, _normErrorLine, _transferLine;
};

} // namespace zuno
