/*
 * Builds, paints and hit-tests the inline audio player of a message, and carries out its taps.
 * voiceInputsOf() picks the entries that get a player, and VoiceBubbleLayout fixes the rects for
 * the state it finds at construction. Painting and hit testing read the player's state afresh
 * through view(), so progress shows without a new layout, while a change that sameLinesAs()
 * reports needs one. tapAt() only describes a tap; runVoiceTap() turns it into a command to the
 * player or to the shared playback speed.
 */
#include "ui/bubbles/voice_bubble_layout.h"

#include "media/audio_file.h"
#include "media/media_transfers.h"
#include "media/playback_speed.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"
#include "l10n/texts_home.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

using kit::ColorRole;
using kit::TextStyle;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kBars = 34;
constexpr qreal kButton = 40; // a circle of radius 20
// Lower than the button; the constructor centres the waveform on the button's height.
constexpr qreal kWaveHeight = 30;
constexpr qreal kLineGap = 4;

QFont smallFont(const kit::Theme& theme, bool bold = false) {
    QFont f = theme.font(TextStyle::labelSmall);
    f.setPixelSize(11);
    if (bold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QFont rateFont(const kit::Theme& theme) {
    QFont f = theme.font(TextStyle::labelMedium);
    f.setWeight(QFont::DemiBold);
    return f;
}

qint64 wholeMs(microseconds d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

QString twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Drops fractions of a second and shows negative times as 00:00. For 3723 s: hours 1, minutes 62 -
// 60 = 2, rest 3723 - 3720 = 3, so "1:02:03"; hours are not padded and appear only from one hour
// on.
QString clockText(microseconds d) {
    const qint64 seconds = std::max<qint64>(0, d.count() / 1'000'000);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 - 60 * hours;
    const qint64 rest = seconds - 60 * (seconds / 60);
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(twoDigits(minutes), twoDigits(rest));
    return twoDigits(minutes) + u':' + twoDigits(rest);
}

QString rateText(double rate) { return PlaybackSpeed::label(rate) + QStringLiteral("×"); }

QString normalizeTip(const VoiceBubbleView& v) { return v.normalizing ? L::normalizePreparing() : L::normalize(); }

// Gives a percentage only when the transfer is known and can tell its fraction; otherwise the
// general loading text.
QString transferText(const QString& fileId) {
    const auto progress = MediaTransfers::I().stateOf(fileId);
    if (!progress)
        return L::loading();
    // Rounded down, so 0.999 shows 99% and 100% appears only at a fraction of 1.
    if (const auto fraction = progress->fraction())
        return QStringLiteral("%1%").arg(int(std::floor(*fraction * 100)));
    return L::loading();
}

} // namespace

std::optional<VoiceBubbleInputs> voiceInputsOf(const ChatEntry& e, qint64 chatId) {
    if (!e.attachment || e.attachment->file_id().empty())
        return std::nullopt;
    const v1::Attachment& a = *e.attachment;
    const bool voice = e.kind == v1::MESSAGE_KIND_AUDIO;
    // A voice message is accepted by its kind alone; other entries must pass as audio by file name
    // or MIME type.
    if (!voice && !isAudioFile(QString::fromStdString(a.name()), QString::fromStdString(a.mime())))
        return std::nullopt;
    VoiceBubbleInputs in;
    in.attachment = a;
    // An audio file stays false even when the user sent it, which gives its player the colours
    // used for others' messages.
    in.mine = voice && e.mine;
    in.chatId = chatId;
    in.seq = e.seq.value_or(0);
    in.title = voice ? audioTrackTitle(a) : QString::fromStdString(a.name());
    in.showTransfer = voice;
    in.elapsedClock = !voice;
    return in;
}

void runVoiceTap(ChatAudioPlayer& player, const FeedTap& tap, const v1::Attachment& attachment, bool voiceMessage,
                 qint64 chatId) {
    // A "voice.none" tap passes this check but matches no branch below, so it does nothing.
    if (tap.kind != FeedTap::Kind::special || !tap.value.startsWith(QStringLiteral("voice.")))
        return;
    // Each command reports through the player's state; none is awaited here.
    if (tap.value == QStringLiteral("voice.toggle")) {
        const QString title = voiceMessage ? audioTrackTitle(attachment) : QString::fromStdString(attachment.name());
        // An audio file without a name falls back to the track title.
        player.toggleTrack(attachment, chatId, tap.seq, title.isEmpty() ? audioTrackTitle(attachment) : title);
    } else if (tap.value == QStringLiteral("voice.seek")) {
        // Checked again here because the tap carries only a position: on another track it would
        // move playback to an unrelated place.
        if (player.matches(chatId, tap.seq, attachment))
            player.seek(std::chrono::microseconds(tap.index));
    } else if (tap.value == QStringLiteral("voice.rate")) {
        // The speed is shared, so this works from any bubble, whether or not its track is the
        // current one.
        PlaybackSpeed::I().set(PlaybackSpeed::next(PlaybackSpeed::I().rate()));
    } else if (tap.value == QStringLiteral("voice.normalize")) {
        player.normalizeTrack(attachment);
    }
}

// The attachment's duration is used until the matching player reports at least 1 ms. Without a
// player only the rate and that duration are filled in, and the rest keeps its defaults.
VoiceBubbleView VoiceBubbleView::of(const ChatAudioPlayer* player, const VoiceBubbleInputs& inputs) {
    VoiceBubbleView v;
    v.rate = PlaybackSpeed::I().rate();
    v.duration = milliseconds(std::max<qint64>(0, inputs.attachment.duration_ms()));
    if (!player)
        return v;
    v.current = player->matches(inputs.chatId, inputs.seq, inputs.attachment);
    if (v.current) {
        v.playing = player->playing();
        v.loading = player->loading();
        v.error = player->error();
        v.position = player->position();
        if (player->duration() >= milliseconds(1))
            v.duration = player->duration();
    }
    // Normalisation is asked for by attachment and so shows on tracks that are not current too.
    v.normalized = player->isNormalized(inputs.attachment);
    v.normalizing = player->isNormalizing(inputs.attachment);
    v.normalizeError = player->normalizeError(inputs.attachment);
    return v;
}

// Compares whether the errors are present, not their wording: a changed message is drawn into the
// existing line and needs no new rects.
bool VoiceBubbleView::sameLinesAs(const VoiceBubbleView& o) const {
    return error.has_value() == o.error.has_value() && normalizing == o.normalizing &&
           normalizeError.has_value() == o.normalizeError.has_value() && loading == o.loading;
}

QString voiceTimeText(const VoiceBubbleView& v, bool elapsedClock) {
    if (v.duration <= microseconds(0))
        return QStringLiteral("--:--");
    // A track paused midway still counts as started and keeps its running time; one at position 0
    // that is not playing shows its full length, even with an elapsed clock.
    const bool started = v.playing || v.position > microseconds(0);
    if (!started)
        return clockText(v.duration);
    // At 30 s of a 90 s track the elapsed clock shows 00:30 and the other 01:00. The remainder is
    // held at zero in case the position passes the duration.
    return clockText(elapsedClock ? v.position : std::max(microseconds(0), v.duration - v.position));
}

std::vector<int> voiceBars(const v1::Attachment& attachment) {
    if (attachment.waveform_size() == 0)
        return std::vector<int>(kBars, 2);
    // A waveform with fewer values gives fewer bars, which paintWaveform() spreads over the same
    // width.
    const int n = std::min(attachment.waveform_size(), kBars);
    return std::vector<int>(attachment.waveform().begin(), attachment.waveform().begin() + n);
}

double voiceProgress(const VoiceBubbleView& v) {
    const qint64 total = wholeMs(v.duration);
    // Keeps a missing duration, or one under a millisecond, from becoming a division by zero.
    if (total < 1)
        return 0;
    return std::clamp(double(wholeMs(v.position)) / double(total), 0.0, 1.0);
}

void paintWaveform(QPainter& p, const QRectF& rect, const std::vector<int>& bars, double progress,
                   const QColor& played, const QColor& unplayed) {
    if (bars.empty())
        return;
    const qreal n = qreal(bars.size());
    // Leaves about 2 px between bars while the stroke is within its limits: 34 bars in 170 px get
    // 5 px each and a stroke of 3.
    const qreal stroke = std::clamp(rect.width() / n - 2, 2.0, 4.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < bars.size(); ++i) {
        // A value of 15 fills half the height. Low values are raised to 8%, so the placeholder
        // bars of 2 come out 2.4 px high in a 30 px rect.
        const qreal h = std::clamp(bars[i] / 30.0, 0.08, 1.0) * rect.height();
        const qreal x = rect.left() + rect.width() / n * qreal(i) + 1;
        // Compares the bar's start with the progress: at 0.5, bars 0 to 17 of 34 take the played
        // colour.
        p.setPen(QPen(qreal(i) / n <= progress ? played : unplayed, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, rect.center().y() - h / 2), QPointF(x, rect.center().y() + h / 2));
    }
    p.restore();
}

VoiceBubbleLayout::VoiceBubbleLayout(VoiceBubbleInputs inputs, QPointer<ChatAudioPlayer> player, qreal width,
                                     const kit::Theme& theme)
    : _inputs(std::move(inputs)), _player(std::move(player)) {
    // Kept so that laidOutFor() can be compared with a later view. Each optional line below gets a
    // rect only if this state calls for it; a null rect means that the line is absent.
    _laidOut = view();
    _bars = voiceBars(_inputs.attachment);
    const qreal w = std::clamp(width, kMinWidth, kMaxWidth);
    const QFontMetricsF small(smallFont(theme));
    qreal y = 0;
    if (_laidOut.error) {
        const QFontMetricsF bold(smallFont(theme, true));
        // The error takes at most 70% of the width, which leaves space for the retry label beside
        // it; paint() elides a longer text.
        const qreal errorW = std::min(w * 0.7, std::ceil(small.horizontalAdvance(*_laidOut.error)));
        _errorLine = QRectF(0, y, errorW, small.height());
        _retry = QRectF(errorW + 6, y, std::ceil(bold.horizontalAdvance(L::retry())), small.height());
        y += small.height() + kLineGap;
    }
    // The row: button, waveform, rate, normalisation, time.
    const QFontMetricsF rateFm(rateFont(theme));
    const QFontMetricsF timeFm(theme.font(TextStyle::labelSmall));
    // Measured on sample texts, here and for the time, so the row does not shift when the speed or
    // the clock changes.
    const qreal rateW = std::ceil(rateFm.horizontalAdvance(QStringLiteral("1.5×"))) + 16;
    const qreal normW = 17 + 8;
    const qreal timeW = std::ceil(timeFm.horizontalAdvance(QStringLiteral("00:00:00")));
    _button = QRectF(0, y, kButton, kButton);
    const qreal waveLeft = kButton + 8;
    // The waveform takes what the fixed parts leave, but at least 40. With wide fonts the row can
    // therefore exceed `w`, which is why _rect ends at the time's right edge.
    const qreal waveW = std::max<qreal>(40, w - waveLeft - rateW - 4 - normW - 4 - timeW);
    _wave = QRectF(waveLeft, y + (kButton - kWaveHeight) / 2, waveW, kWaveHeight);
    _rateRect = QRectF(_wave.right(), y, rateW, kButton);
    _normalize = QRectF(_rateRect.right() + 4, y, normW, kButton);
    _time = QRectF(_normalize.right() + 4, y, timeW, kButton);
    y += kButton;
    if (_laidOut.normalizing) {
        // The lines below the row stack in this order, each moving `y` to its own bottom, so an
        // absent one leaves no gap.
        _statusLine = QRectF(0, y + kLineGap, w, small.height());
        y = _statusLine.bottom();
    }
    if (_laidOut.normalizeError) {
        _normErrorLine = QRectF(0, y + kLineGap, w, small.height());
        y = _normErrorLine.bottom();
    }
    if (_laidOut.loading && _inputs.showTransfer) {
        _transferLine = QRectF(0, y + 6, w, std::max<qreal>(16, small.height()));
        y = _transferLine.bottom();
    }
    _rect = QRectF(0, 0, _time.right(), y);
}

void VoiceBubbleLayout::moveBy(QPointF d) {
    // Painting and hit testing both use these rects in the same coordinates. A rect added to the
    // class has to be listed here, or it stays behind when the bubble moves.
    for (QRectF* r : {&_rect, &_errorLine, &_retry, &_button, &_wave, &_rateRect, &_normalize, &_time, &_statusLine,
                      &_normErrorLine, &_transferLine})
        if (!r->isNull())
            r->translate(d);
}

void VoiceBubbleLayout::paint(QPainter& p, const kit::Theme& theme) const {
    // One view for the whole pass keeps its parts consistent. The state may be newer than the
    // rects, so the optional lines check both: one without a rect is not drawn until the next
    // layout.
    const VoiceBubbleView v = view();
    const bool mine = _inputs.mine;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont small = smallFont(theme);
    if (v.error && !_errorLine.isNull()) {
        p.setFont(small);
        p.setPen(theme.color(ColorRole::error));
        p.drawText(_errorLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(small).elidedText(*v.error, Qt::ElideRight, _errorLine.width()));
        p.setFont(smallFont(theme, true));
        p.setPen(theme.color(ColorRole::primary));
        p.drawText(_retry, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, L::retry());
    }
    // The play button.
    p.setPen(Qt::NoPen);
    p.setBrush(theme.color(mine ? ColorRole::primary : ColorRole::secondaryContainer));
    p.drawEllipse(_button);
    const QColor onButton = theme.color(mine ? ColorRole::onPrimary : ColorRole::onSecondaryContainer);
    if (v.loading) {
        p.setPen(QPen(onButton, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, and negative spans run clockwise: from the
        // top, three quarters of a turn, open at the upper left.
        p.drawArc(QRectF(_button.center() - QPointF(8, 8), QSizeF(16, 16)), 90 * 16, -270 * 16);
    } else {
        const QPixmap icon = kit::iconPixmap(v.playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                                             onButton, 26, dpr);
        p.drawPixmap(QRectF(_button.center() - QPointF(13, 13), QSizeF(26, 26)).toRect(), icon);
    }
    // The waveform.
    QColor played, unplayed;
    // On a light theme own messages use two fixed colours; on a dark one the unplayed bars are the
    // played colour at 60% opacity.
    if (!mine) {
        played = theme.color(ColorRole::primary);
        unplayed = theme.color(ColorRole::onSurfaceVariant);
    } else if (!theme.isDark()) {
        played = QColor(0xFF2E7D32u);
        unplayed = QColor(0xFF6D8F6Du);
    } else {
        played = theme.color(ColorRole::onPrimary);
        unplayed = played;
        unplayed.setAlphaF(0.6);
    }
    paintWaveform(p, _wave, _bars, voiceProgress(v), played, unplayed);
    // Rate, normalisation, time.
    p.setFont(rateFont(theme));
    p.setPen(theme.color(ColorRole::onSurface));
    p.drawText(_rateRect, Qt::AlignCenter | Qt::TextSingleLine, rateText(v.rate));
    if (v.normalizing) {
        p.setPen(QPen(theme.color(ColorRole::primary), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(_normalize.center() - QPointF(7, 7), QSizeF(14, 14)), 90 * 16, -270 * 16);
    } else {
        const QColor c = theme.color(v.normalized ? ColorRole::primary : ColorRole::onSurfaceVariant);
        const QPixmap eq = kit::iconPixmap(QStringLiteral("equalizer"), c, 17, dpr);
        p.drawPixmap(QRectF(_normalize.center() - QPointF(8.5, 8.5), QSizeF(17, 17)).toRect(), eq);
    }
    p.setFont(theme.font(TextStyle::labelSmall));
    p.setPen(theme.color(ColorRole::onSurfaceVariant));
    p.drawText(_time, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, voiceTimeText(v, _inputs.elapsedClock));
    p.setFont(small);
    if (v.normalizing && !_statusLine.isNull()) {
        p.setPen(theme.color(ColorRole::onSurfaceVariant));
        p.drawText(_statusLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, L::normalizePreparing());
    }
    if (v.normalizeError && !_normErrorLine.isNull()) {
        p.setPen(theme.color(ColorRole::error));
        p.drawText(_normErrorLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *v.normalizeError);
    }
    if (v.loading && !_transferLine.isNull()) {
        const auto progress = MediaTransfers::I().stateOf(QString::fromStdString(_inputs.attachment.file_id()));
        const QRectF ring(_transferLine.left() + 1, _transferLine.center().y() - 7, 14, 14);
        p.setPen(QPen(theme.color(ColorRole::outlineVariant), 2));
        // Drawn as an outline only because the play button's loading branch has already cleared
        // the brush; with a brush set, the ring would be filled.
        p.drawEllipse(ring);
        // An unknown fraction counts as 0 and leaves the plain ring. A fraction of 0.25 gives a
        // span of -1440, a quarter turn clockwise from the top.
        const double fraction = progress ? progress->fraction().value_or(0) : 0;
        p.setPen(QPen(theme.color(ColorRole::primary), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
        p.setPen(theme.color(ColorRole::onSurfaceVariant));
        p.drawText(_transferLine.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   transferText(QString::fromStdString(_inputs.attachment.file_id())));
    }
    p.restore();
}

std::optional<FeedTap> VoiceBubbleLayout::tapAt(QPointF point) const {
    const VoiceBubbleView v = view();
    auto tap = [this](const char* action, qint64 index = -1) {
        return FeedTap{FeedTap::Kind::special, QString::fromLatin1(action), _inputs.seq, index};
    };
    // Retrying is the same tap as play. The live error is checked too, so the label stops reacting
    // once the error is gone.
    if (_retry.contains(point) && v.error)
        return tap("voice.toggle");
    // While loading the button gives no tap, and so keyTap() gives none either.
    if (_button.contains(point))
        return v.loading ? std::nullopt : std::optional(tap("voice.toggle"));
    // Five pixels more above and below make the 30 px waveform as tall a target as the button.
    if (_wave.adjusted(0, -5, 0, 5).contains(point)) {
        // Only the current track seeks; another one's waveform does nothing.
        if (!v.current || v.duration <= microseconds(0) || _wave.width() <= 0)
            return FeedTap{FeedTap::Kind::special, QStringLiteral("voice.none"), _inputs.seq, -1};
        const double fraction = std::clamp((point.x() - _wave.left()) / _wave.width(), 0.0, 1.0);
        // The target in microseconds: 50 px into a 200 px waveform of a 60 s track gives
        // 15,000,000.
        return tap("voice.seek", std::llround(double(v.duration.count()) * fraction));
    }
    if (_rateRect.contains(point))
        return tap("voice.rate");
    if (_normalize.contains(point)) {
        // Answers with a tap that does nothing, so the point still counts as part of the bubble,
        // unlike the empty result further down.
        if (v.normalizing || v.loading)
            return FeedTap{FeedTap::Kind::special, QStringLiteral("voice.none"), _inputs.seq, -1};
        return tap("voice.normalize");
    }
    return std::nullopt;
}

QString VoiceBubbleLayout::toolTipAt(QPointF point) const {
    if (_normalize.contains(point))
        return normalizeTip(view());
    return {};
}

} // namespace zuno
