/*
 * Paints the live layer over the feed's laid-out bubbles: GIF frames, transfer progress, upload
 * status lines, then the circles. The view calls paintOver with a block's layout, and that
 * painting also starts a GIF's download and decides whether a timer must bring another paint.
 * Changes from elsewhere (transfers, a GIF's next frame, the connection) end in _update, whose
 * repaint runs those decisions again. Taps come in from the view and are offered to uploads, then
 * circles, then document opening. The coroutines are not awaited, so they test a QPointer to this
 * object before touching it after a wait.
 */
#include "screens/conversation/feed_media.h"

#include "screens/conversation/feed_circles.h"
#include "screens/conversation/feed_upload_status.h"

#include "core/logging.h"
#include "kit/theme.h"
#include "media/gif_decode.h"
#include "media/thumbnail.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_view.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "store/power_saver.h"
#include "ui/media/document_open.h"
#include "ui/media/gif_sequence.h"
#include "ui/bubbles/message_bubble_layout.h"
#include "ui/bubbles/special_bubble_layout.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <utility>

namespace zuno {

namespace {

constexpr qint64 kSpinFrameMs = 40;
constexpr qint64 kSpinTurnMs = 1200;

// Runs on a thread pool thread, so it must touch nothing of FeedMedia. The size is checked before
// readAll, which keeps an oversized file out of memory; an unreadable or empty file gives nullopt
// as well.
std::optional<GifFrames> readGif(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 1 || file.size() > kMaxThumbInputBytes)
        return std::nullopt;
    return decodeGifBounded(file.readAll());
}

} // namespace

FeedMedia::FeedMedia(ZunoSession& session, MessageFeedModel& model, FeedView& view, QObject* parent)
    : QObject(parent), _session(session), _model(model), _view(&view),
      _online(session.state() == SessionState::online) {
    view.setItemOverlay([this](QPainter& p, const BlockLayout& layout) { paintOver(p, layout); });
    connect(&MediaTransfers::I(), &MediaTransfers::changed, this, &FeedMedia::_update);
    // Upload lines say whether the session is online; nothing else they show comes from it.
    connect(&session, &ZunoSession::changed, this, [this] {
        const bool online = _session.state() == SessionState::online;
        // The exchange stores the new state and compares the old one, so changes of the session
        // that leave the connection as it was cost no repaint.
        if (std::exchange(_online, online) != online)
            _update();
    });
    _circles = new FeedCircles(session, model, view, this);
    connect(_circles, &FeedCircles::failed, this, &FeedMedia::failed);
    connect(&view, &FeedView::specialTapped, this, [this](const FeedTap& tap) { handleTap(tap); });
}

// The overlay holds a plain pointer to this object, so it has to leave the view before the object
// goes. The view may have been destroyed first, in which case there is nothing to take back.
FeedMedia::~FeedMedia() {
    if (_view)
        _view->setItemOverlay({});
}

void FeedMedia::_update() {
    if (_view)
        _view->viewport()->update();
}

void FeedMedia::paintOver(QPainter& p, const BlockLayout& layout) {
    // Counts painted blocks, not whole frames. It is the clock by which _gifFor finds the GIF that
    // has gone unpainted longest.
    ++_paints;
    for (const EntryRowLayout& row : layout.rows) {
        if (!row.deleted && !row.mediaRect.isEmpty())
            _paintRow(p, row);
        if (!row.uploadLine.isEmpty() && row.clientMsgId)
            paintUploadStatus(p, row, _session);
    }
    if (layout.special)
        if (const auto area = layout.special->transferArea())
            _paintProgress(p, area->rect, area->transferKey, area->document);
    _circles->paintOver(p, layout);
}

void FeedMedia::_paintRow(QPainter& p, const EntryRowLayout& row) {
    if (row.media.gif && row.media.attachment)
        _paintGif(p, row);
    if (!row.media.transferKey.isEmpty())
        _paintProgress(p, row.mediaRect, row.media.transferKey, bool(row.media.document));
}

void FeedMedia::_paintGif(QPainter& p, const EntryRowLayout& row) {
    const std::shared_ptr<Gif> gif = _gifFor(*row.media.attachment);
    gif->lastPainted = _paints;
    // Empty while the GIF loads and after a failed load: whatever the bubble painted beneath stays
    // visible.
    if (gif->frames.empty())
        return;
    const int index = gif->sequence ? gif->sequence->index() : 0;
    // The clamp keeps the index inside the frames even if the sequence counts further: with 10
    // frames, index 10 paints frame 9.
    const QImage& frame = gif->frames[size_t(std::clamp(index, 0, int(gif->frames.size()) - 1))];
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(row.mediaRect, 8, 8);
    p.setClipPath(clip);
    // Fills the whole rect and lets the clip cut the excess: a 200x100 frame in a 100x100 rect
    // stays 200x100, and 50 pixels go on either side.
    QRectF target(QPointF(), frame.size().scaled(row.mediaRect.size().toSize(), Qt::KeepAspectRatioByExpanding));
    target.moveCenter(row.mediaRect.center());
    p.drawImage(target, frame);
    p.restore();
}

void FeedMedia::_paintProgress(QPainter& p, const QRectF& rect, const QString& key, bool document) {
    const MediaTransfers& transfers = MediaTransfers::I();
    const std::optional<TransferProgress> progress = transfers.stateOf(key);
    if (!progress) {
        // A key without a transfer loses its gate, so a later transfer under the same key starts
        // with a fresh one.
        _gates.erase(key);
        return;
    }
    const auto eta = transfers.etaOf(key);
    TransferOverlayGate& gate = _gates[key];
    const bool shown = gate.resolveShown(progress, eta, core::Clock::I().now());
    const bool spinning = shown && (progress->done < 1 || !progress->fraction());
    // Has to come before the early return: an overlay still held back needs the timer to be looked
    // at again, as no other event need cause a paint.
    _keepTicking(gate.holding(), spinning);
    if (!shown)
        return;
    const kit::Theme& theme = kit::theme();
    OverlayStyle style;
    style.onMedia = !document;
    style.compact = document;
    style.radius = 8;
    style.spinPhase = double((core::Clock::I().monotonicMs() - _spinStartMs) % kSpinTurnMs) / kSpinTurnMs;
    paintTransferOverlay(p, rect, *progress, eta, style, theme);
}

void FeedMedia::_keepTicking(bool holding, bool spinning) {
    // One timer serves all the gates. Paints that come while it is armed add no second one, and
    // the repaint it causes asks every visible gate again.
    if (holding && !_recheck)
        _recheck = core::Clock::I().singleShot(TransferOverlayGate::kRecheckMs, [this] {
            auto done = std::move(_recheck); // forgotten once it has fired
            _update();
        });
    if (spinning && !_spin) {
        _spinStartMs = core::Clock::I().monotonicMs();
        // One frame of the spinner, then the next paint decides again.
        _spin = core::Clock::I().singleShot(kSpinFrameMs, [this] {
            auto done = std::move(_spin);
            _update();
        });
    }
}

// Finds or creates the entry for a file. It goes into the map before loading starts, so repaints
// during the download find it and start no second one. A failed load stays there too, and is tried
// again only after its entry has been dropped.
std::shared_ptr<FeedMedia::Gif> FeedMedia::_gifFor(const v1::Attachment& attachment) {
    const QString fileId = QString::fromStdString(attachment.file_id());
    if (auto it = _gifs.find(fileId); it != _gifs.end())
        return it->second;
    // Frames are large: only the GIFs seen last stay decoded.
    if (_gifs.size() >= kKeptGifs) {
        // With 12 entries kept, a 13th file drops the one with the smallest lastPainted. A load
        // still running holds its own shared_ptr, so it can finish on a dropped entry.
        auto oldest = std::min_element(_gifs.begin(), _gifs.end(), [](const auto& a, const auto& b) {
            return a.second->lastPainted < b.second->lastPainted;
        });
        _gifs.erase(oldest);
    }
    auto gif = std::make_shared<Gif>();
    _gifs.emplace(fileId, gif);
    _loadGif(attachment, gif); // not awaited: the frames come with a repaint
    return gif;
}

// Both parameters are taken by value because the coroutine outlives the row layout that asked for
// it.
QCoro::Task<> FeedMedia::_loadGif(v1::Attachment attachment, std::shared_ptr<Gif> gif) {
    const QPointer<FeedMedia> self(this);
    std::optional<GifFrames> decoded;
    try {
        auto downloading = _session.downloadAttachment(attachment);
        const QString path = co_await std::move(downloading);
        if (!self)
            co_return;
        QFuture<std::optional<GifFrames>> job = QtConcurrent::run(readGif, path);
        decoded = co_await std::move(job);
    } catch (const std::exception& e) {
        qCDebug(lcMedia) << "gif not loaded:" << e.what();
    }
    // The object may also have gone during the decode, and connect and _update below need it.
    if (!self)
        co_return;
    if (!decoded) {
        gif->failed = true;
        co_return;
    }
    gif->frames = std::move(decoded->frames);
    gif->sequence = std::make_unique<GifSequence>(std::move(decoded->delaysMs));
    connect(gif->sequence.get(), &GifSequence::indexChanged, this, &FeedMedia::_update);
    // With autoplay off the sequence is made but not started, so the repaint below shows a still
    // frame.
    if (PowerSaver::I().allowsGifAutoplay())
        gif->sequence->start();
    _update();
}

void FeedMedia::handleTap(const FeedTap& tap) {
    // The order matters only in that the first taker ends the matter; uploads and circles say by
    // their result whether the tap was theirs.
    if (handleUploadTap(tap, _session, this) || _circles->handleTap(tap))
        return;
    if (tap.kind != FeedTap::Kind::special || tap.value != QLatin1String(kDocumentOpenTap))
        return;
    const ChatEntry* entry = _model.entryOfSeq(tap.seq);
    if (!entry || !entry->attachment)
        return;
    const QString fileId = QString::fromStdString(entry->attachment->file_id());
    if (_opening.count(fileId))
        return; // a second tap while the first still downloads or asks
    // Must come before the call: the coroutine runs at once up to its first wait and erases the id
    // when done. Inserted afterwards, the id of an open that ended immediately would stay, and the
    // document could not be opened again.
    _opening.insert(fileId);
    _openDocument(*entry->attachment); // not awaited: reports its own failure
}

QCoro::Task<> FeedMedia::_openDocument(v1::Attachment attachment) {
    const QPointer<FeedMedia> self(this);
    const QString fileId = QString::fromStdString(attachment.file_id());
    QString error;
    try {
        auto opening = openReceivedDocument(_view, _session, attachment);
        co_await std::move(opening);
    } catch (...) {
        error = friendlyError(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the document can be tapped again in both cases.
    _opening.erase(fileId);
    if (!error.isEmpty())
        Q_EMIT failed(error);
}

bool FeedMedia::overlayShown(const QString& key) const {
    const auto it = _gates.find(key);
    return it != _gates.end() && it->second.shown();
}

int FeedMedia::gifFrame(const QString& fileId) const {
    const auto it = _gifs.find(fileId);
    if (it == _gifs.end() || it->second->frames.empty())
        return -1;
    return it->second->sequence ? it->second->sequence->index() : 0;
}

bool FeedMedia::gifPlaying(const QString& fileId) const {
    const auto it = _gifs.find(fileId);
    return it != _gifs.end() && it->second->sequence && it->second->sequence->running();
}

} // namespace zuno
