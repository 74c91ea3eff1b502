/*
 * Plays round videos inside the feed's bubbles, with one Circle per message seq that holds its
 * player and its last picture. A tap goes through handleTap to _toggle, which starts, pauses or
 * resumes, or to _fullscreen, which opens a separate page. _start downloads the file and wires the
 * player's signals; these store pictures in the Circle and ask for a repaint, and paintOver draws
 * them. paintOver in turn sets the picture size, without which no frame is rendered. PlayerShare
 * is told at each start and stop, and can pause a circle through yieldPlayback.
 */
#include "screens/conversation/feed_circles.h"

#include "core/logging.h"
#include "domain/media_kind.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_calls.h"
#include "media/mpv_player.h"
#include "media/player_share.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "screens/routes.h"
#include "session/session.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/bubbles/special_bubble_layout.h"
#include "ui/bubbles/special_parts.h"
#include "ui/bubbles/video_circle_layout.h"
#include "ui/media/video_player_page.h"

#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace zuno {

using std::chrono::microseconds;

// One round video's player, made on its first play and kept until the feed goes.
class FeedCircles::Circle final : public PlaybackHolder {
public:
    explicit Circle(FeedCircles& owner) : owner(owner) {}
    ~Circle() override {
        // The share is given up while the player still exists, and only then is the player
        // destroyed.
        PlayerShare::deactivate(this);
        player.reset();
    }
    // Pauses but keeps player, position and picture, so the next tap resumes where it stopped.
    void yieldPlayback() override {
        if (player)
            player->setPaused(true);
    }
    double progress() const {
        // A duration this short counts as not known yet, which also keeps the division from zero.
        // At 15 of 60 seconds the result is 0.25.
        if (!player || player->duration().count() < 1000)
            return 0;
        return std::clamp(double(player->position().count()) / double(player->duration().count()), 0.0, 1.0);
    }

    FeedCircles& owner;
    std::unique_ptr<MpvPlayer> player;
    QImage frame;
    QSize frameSize;
    bool loading = false;
    bool rendering = false;
    std::function<void()> reporter; // armed by a resume, fired by the first tick after it
    std::function<void()> opened;   // the first play, fired by its first picture
};

FeedCircles::FeedCircles(ZunoSession& session, MessageFeedModel& model, FeedView& view, QObject* parent)
    : QObject(parent), _session(session), _model(model), _view(&view) {}

FeedCircles::~FeedCircles() = default;

// A Circle can exist without a player, while it loads or after a failure, so both are tested. The
// lookups use find, since asking about a message must not create a Circle for it.
bool FeedCircles::hasPlayer(qint64 seq) const {
    const auto it = _circles.find(seq);
    return it != _circles.end() && it->second->player;
}

bool FeedCircles::playing(qint64 seq) const {
    const auto it = _circles.find(seq);
    return it != _circles.end() && it->second->player && it->second->player->playing();
}

// No value means there is no player, which differs from a player standing at zero.
std::optional<microseconds> FeedCircles::position(qint64 seq) const {
    const auto it = _circles.find(seq);
    if (it == _circles.end() || !it->second->player)
        return std::nullopt;
    return it->second->player->position();
}

bool FeedCircles::loading(qint64 seq) const {
    const auto it = _circles.find(seq);
    return it != _circles.end() && it->second->loading;
}

bool FeedCircles::hasPicture(qint64 seq) const {
    const auto it = _circles.find(seq);
    return it != _circles.end() && !it->second->frame.isNull();
}

void FeedCircles::_update() {
    if (_view)
        _view->viewport()->update();
}

// Returns whether the tap was meant for a circle; on false the caller can go on to offer it
// elsewhere.
bool FeedCircles::handleTap(const FeedTap& tap) {
    if (tap.kind != FeedTap::Kind::special)
        return false;
    if (tap.value == QLatin1String(kCircleToggleTap)) {
        _toggle(tap.seq);
        return true;
    }
    if (tap.value == QLatin1String(kCircleFullscreenTap)) {
        _fullscreen(tap.seq); // not awaited: the page opens once the file is here
        return true;
    }
    return false;
}

// Four states in turn: loading ignores the tap, no player starts one, a playing one pauses, and a
// paused one resumes.
void FeedCircles::_toggle(qint64 seq) {
    auto& slot = _circles[seq];
    if (!slot)
        slot = std::make_unique<Circle>(*this);
    Circle& c = *slot;
    if (c.loading)
        return; // a tap while it loads does nothing
    if (!c.player) {
        _start(seq); // not awaited: the placeholder shows the spinner meanwhile
        return;
    }
    if (c.player->playing()) {
        PlayerShare::deactivate(&c);
        c.player->setPaused(true);
        return;
    }
    PlayerShare::activate(&c);
    // A video standing at its end goes back to the start, since resuming there would have nothing
    // left to play.
    if (c.player->duration().count() > 0 && c.player->position() >= c.player->duration())
        c.player->seek(microseconds(0));
    // Each resume arms a new report, which the first position tick sends. The first play does not
    // pass here; _start arms its own in opened.
    if (const ChatEntry* entry = _model.entryOfSeq(seq); entry && entry->attachment)
        c.reporter = _session.mediaOpenReporter(*entry->attachment);
    c.player->setPaused(false);
}

QCoro::Task<> FeedCircles::_start(qint64 seq) {
    const ChatEntry* entry = _model.entryOfSeq(seq);
    if (!entry || !entry->attachment)
        co_return;
    // Copied, because the model may change during the download and the entry pointer would not
    // survive that.
    const v1::Attachment attachment = *entry->attachment;
    // _toggle has already made this Circle. Circles are held by pointer, so its address stays the
    // same when others are added.
    Circle* c = _circles[seq].get();
    c->opened = _session.mediaOpenReporter(attachment);
    c->loading = true;
    _update();
    const QPointer<FeedCircles> self(this);
    QString path;
    try {
        auto downloading = _session.downloadAttachment(attachment, MediaKind::video);
        path = co_await std::move(downloading);
    } catch (const std::exception& e) {
        // The path stays empty after a failure, and the code below takes that as the sign to give
        // up.
        qCInfo(lcScreens) << "feed: a round video did not download";
    }
    if (!self)
        co_return;
    // Looked up again after the wait instead of relying on the earlier pointer.
    c = _circles.count(seq) ? _circles[seq].get() : nullptr;
    if (!c)
        co_return;
    c->loading = false;
    if (path.isEmpty()) {
        _update(); // the placeholder returns; a tap tries again
        co_return;
    }
    try {
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Output::video);
        player->setOption("hwdec", "no");
        // The video repeats until it is paused.
        player->setOption("loop-file", "yes");
        player->setOption("loop-playlist", "no");
        // The handlers need a plain pointer because the player is handed to the Circle only after
        // open() returned. If open() throws, the Circle has no player and a tap starts over.
        MpvPlayer* raw = player.get();
        connect(raw, &MpvPlayer::playingChanged, this, [this] { _update(); });
        connect(raw, &MpvPlayer::durationChanged, this, [this] { _update(); });
        connect(raw, &MpvPlayer::positionChanged, this, [this, c, raw](microseconds position) {
            // The reporter is emptied before it is called, so later ticks find nothing to send.
            if (raw->playing() && position.count() > 0 && c->reporter)
                std::exchange(c->reporter, {})();
            _update();
        });
        connect(raw, &MpvPlayer::frameReady, this, [this, c, raw] {
            // One picture is rendered at a time, and frames that come meanwhile are dropped rather
            // than queued. Until paintOver has set a size there is nothing to render for.
            if (c->rendering || c->frameSize.isEmpty())
                return;
            c->rendering = true;
            raw->renderFrame(c->frameSize).then(this, [this, c](QImage image) {
                c->rendering = false;
                // A failed render keeps the last good picture on screen.
                if (image.isNull())
                    return;
                c->frame = std::move(image);
                // The first play is reported here, when there is something to see, and not at the
                // tap.
                if (c->opened)
                    std::exchange(c->opened, {})();
                _update();
            });
        });
        connect(raw, &MpvPlayer::errorOccurred, this, [this, seq](const QString&) {
            qCInfo(lcScreens) << "feed: a round video could not play";
            // The Circle stays, without player and picture, so the bubble's placeholder shows
            // again and the next tap goes through _start.
            if (auto it = _circles.find(seq); it != _circles.end() && it->second->player) {
                PlayerShare::deactivate(it->second.get());
                it->second->frame = QImage();
                it->second->player.release()->deleteLater(); // it is still sending this signal
            }
            _update();
        });
        PlayerShare::activate(c);
        raw->open(path);
        c->player = std::move(player);
    } catch (const std::exception& e) {
        qCWarning(lcScreens) << "feed: no player for a round video";
        PlayerShare::deactivate(c);
        c->player.reset();
    }
    _update();
}

QCoro::Task<> FeedCircles::_fullscreen(qint64 seq) {
    const ChatEntry* entry = _model.entryOfSeq(seq);
    if (!entry || !entry->attachment)
        co_return;
    const v1::Attachment attachment = *entry->attachment;
    auto reporter = _session.mediaOpenReporter(attachment);
    const QPointer<FeedCircles> self(this);
    QString path;
    try {
        auto downloading = _session.downloadAttachment(attachment, MediaKind::video);
        path = co_await std::move(downloading);
    } catch (const std::exception&) {
        if (self)
            Q_EMIT failed(L::videoIsTemporarilyUnavailable());
        co_return;
    }
    if (!self || !_view)
        co_return;
    // The copy in the feed is paused first, so the same video does not play in two places.
    if (auto it = _circles.find(seq); it != _circles.end() && it->second->player) {
        PlayerShare::deactivate(it->second.get());
        it->second->player->setPaused(true);
    }
    kit::Navigator* nav = kit::Navigator::of(_view);
    // Climbs from navigator to navigator up to the outermost one, so the page covers the whole
    // window and not just the pane that holds the chat.
    while (nav && nav->parentWidget())
        if (kit::Navigator* above = kit::Navigator::of(nav->parentWidget()))
            nav = above;
        else
            break;
    if (!nav)
        co_return;
    auto* page = new VideoPlayerPage(path, L::a11yKindVideoNote(), [](QWidget* context, const QString& file) {
        if (Routes* routes = Routes::of(context))
            routes->openWithSystem(context, file); // not awaited: the system application runs apart
    });
    // The page is the context and the reporter is held by value, so the report does not depend on
    // this object still being there.
    connect(page, &VideoPlayerPage::opened, page, [reporter] {
        if (reporter)
            reporter();
    });
    auto showing = nav->pushAny(page);
    co_await std::move(showing);
}

void FeedCircles::paintOver(QPainter& p, const BlockLayout& layout) {
    if (!layout.special)
        return;
    const auto video = layout.special->roundVideo();
    if (!video)
        return;
    const auto it = _circles.find(video->seq);
    // A video that was never started has no Circle, and the bubble's own drawing is left as it is.
    if (it == _circles.end())
        return;
    Circle& c = *it->second;
    const qreal dpr = _view ? _view->devicePixelRatioF() : 1.0;
    // Renewed at each paint, in device pixels: a circle 200 wide at a ratio of 1.5 asks for 300. A
    // move to another screen thus reaches the next rendered frame.
    c.frameSize = (video->circle.size() * dpr).toSize();
    const kit::Theme& theme = kit::theme();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath round;
    round.addEllipse(video->circle);
    if (!c.frame.isNull()) {
        p.save();
        p.setClipPath(round);
        p.fillPath(round, Qt::black);
        // Scaled to cover the circle, not to fit in it: a 640 by 480 picture in a circle of 200
        // becomes about 267 by 200, centred, with the sides cut off by the clip.
        QRectF target(QPointF(), QSizeF(c.frame.size()).scaled(video->circle.size(), Qt::KeepAspectRatioByExpanding));
        target.moveCenter(video->circle.center());
        p.drawImage(target, c.frame);
        p.restore();
    } else if (c.loading || c.player) {
        p.fillPath(round, theme.color(kit::ColorRole::surfaceContainerHighest));
        QPen ring(theme.color(kit::ColorRole::primary), 2);
        ring.setCapStyle(Qt::RoundCap);
        p.setPen(ring);
        // Angles are in sixteenths of a degree, from 90 at the top, and negative runs clockwise:
        // three quarters of a ring, shown until the first picture is there.
        p.drawArc(QRectF(video->circle.center() - QPointF(14, 14), QSizeF(28, 28)), 90 * 16, -270 * 16);
    }
    if (c.player) {
        QPen ring(theme.color(kit::ColorRole::primary), 3);
        ring.setCapStyle(Qt::RoundCap);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // The ring is inset by 2, so its 3 pixel pen stays inside the circle. A progress of 0.25
        // gives -1440, a quarter turn clockwise from the top.
        p.drawArc(video->circle.adjusted(2, 2, -2, -2), 90 * 16, -int(c.progress() * 360 * 16));
        // The play sign appears only over a paused picture; before the first picture the waiting
        // ring is there instead.
        if (!c.player->playing() && !c.frame.isNull()) {
            QColor white(Qt::white);
            white.setAlphaF(0.7);
            const qreal side = video->circle.width() * 0.3;
            special::drawIcon(p, QStringLiteral("play_circle_filled"), white,
                              QRectF(video->circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        }
    }
    paintCircleFullscreenButton(p, video->fullscreen);
    p.restore();
}

} // namespace zuno
