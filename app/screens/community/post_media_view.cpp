/*
 * Shows a post's photo or video in its card and opens it on a tap. The constructor reads the
 * inline thumbnail, then either shows the expired notice or starts _load, which fetches the file,
 * decodes a photo on a worker thread and ends in ready, failed or expired. _setState brings
 * children, cursor, height and listeners in line with the state, while _showExpired swaps the
 * children for a layout. heightForWidth and paintEvent both choose by state, kind and thumbnail,
 * so a new case belongs in both.
 */
#include "screens/community/post_media_view.h"

#include "core/logging.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "screens/media/expired_attachment.h"
#include "screens/media/feed_media_open.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/media/transfer_overlay_view.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

constexpr int kSpinnerBox = 140;
constexpr int kBrokenBox = 60;
constexpr int kPlayIcon = 52;
// A post picture is never drawn wider than this; bigger files are read scaled.
constexpr int kDecodeWidth = 1600;
constexpr qsizetype kMaxThumbBytes = 65536;

// Runs on a worker thread, so it must touch no widget. An unreadable file gives a null image,
// which _load turns into failed.
QImage decodePicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling in the reader spares the caller the full-size image: 4000 by 3000 comes back as 1600
    // by 1200, and 2000 by 10000 as 1280 by 6400.
    if (size.isValid() && size.width() > kDecodeWidth)
        reader.setScaledSize(size.scaled(kDecodeWidth, kDecodeWidth * 4, Qt::KeepAspectRatio));
    return reader.read();
}

// `topOnly`: only the top corners rounded, for a picture at the top of a card.
void drawCover(QPainter& p, const QImage& image, const QRectF& box, qreal radius, bool topOnly = false) {
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // The plain rectangle starts one radius below the top, so the union squares the lower corners
    // and leaves the upper two round.
    if (topOnly) {
        QPainterPath lower;
        lower.addRect(box.adjusted(0, radius, 0, 0));
        clip = clip.united(lower);
    }
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image covers the box and the clip cuts the excess: 400 by 300 in a 200 by 200 box
    // becomes 266 by 200, losing 33 on each side.
    QRectF target(QPointF(), image.size().scaled(box.size().toSize(), Qt::KeepAspectRatioByExpanding));
    target.moveCenter(box.center());
    p.drawImage(target, image);
    p.restore();
}

void drawIconAt(QPainter& p, const QString& name, const QColor& color, int size, QPointF center, qreal dpr) {
    const QPixmap icon = kit::iconPixmap(name, color, size, dpr);
    p.drawPixmap(QRectF(center - QPointF(size / 2.0, size / 2.0), QSizeF(size, size)), icon, icon.rect());
}

} // namespace

PostMediaView::PostMediaView(ZunoSession& session, const ChatEntry& entry, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(session), _entry(entry), _chatId(chatId),
      _video(entry.kind == v1::MESSAGE_KIND_VIDEO) {
    setObjectName(QStringLiteral("postMedia"));
    // Not Fixed: a fixed height would be the hint's, whatever the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const v1::Attachment& a = *entry.attachment;
    if (!a.thumb().empty() && qsizetype(a.thumb().size()) <= kMaxThumbBytes)
        _thumb = QImage::fromData(QByteArray::fromStdString(a.thumb()));
    if (session.mediaExpired(a)) {
        _showExpired();
        return;
    }
    OverlayStyle style;
    style.onMedia = true;
    style.radius = 12;
    _overlay = new TransferOverlayView(QString::fromStdString(a.file_id()), style, this);
    auto* ring = new kit::ProgressRing(24, 3, this);
    ring->setObjectName(QStringLiteral("postMediaSpinner"));
    _spinner = ring;
    // Set before _load starts, so that a fetch that finishes at once is not overwritten by
    // loading.
    _setState(State::loading);
    _load(); // not awaited: the view redraws when the file is here
}

// The view can be destroyed during either co_await, so self is checked after each one, and in the
// handler, before a member is touched.
QCoro::Task<> PostMediaView::_load() {
    const QPointer<PostMediaView> self(this);
    const v1::Attachment attachment = *_entry.attachment;
    const bool video = _video;
    try {
        auto fetching = _session.attachmentFile(attachment);
        QString path = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!video) {
            auto decode = [path] { return decodePicture(path); };
            QFuture<QImage> decoding = QtConcurrent::run(decode);
            QImage picture = co_await decoding;
            if (!self)
                co_return;
            if (picture.isNull()) {
                qCInfo(lcScreens) << "posts: the post picture could not be read";
                self->_setState(State::failed);
                co_return;
            }
            self->_picture = std::move(picture);
        }
        // The file and picture are stored before ready is announced, because slots on stateChanged
        // may read them at once.
        self->_file = std::move(path);
        self->_setState(State::ready);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        if (isExpiredMediaError(e)) {
            self->_showExpired();
            co_return;
        }
        qCInfo(lcScreens) << "posts: the post media did not download:" << friendlyError(e);
        self->_setState(State::failed);
    }
}

// While loading, the overlay shows if there is a thumbnail to lie over, the ring if not. The
// layout must be told as well, since the height depends on the state.
void PostMediaView::_setState(State state) {
    _state = state;
    if (_spinner)
        _spinner->setVisible(state == State::loading && _thumb.isNull());
    if (_overlay)
        _overlay->setVisible(state == State::loading && !_thumb.isNull());
    setCursor(state == State::ready ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    _placeChildren();
    update();
    Q_EMIT stateChanged();
}

// Runs at most once per view, from the constructor or the end of _load, as a widget can hold just
// one layout. The pointers are nulled so that a later resize does not reach deleted children.
void PostMediaView::_showExpired() {
    delete _overlay;
    _overlay = nullptr;
    delete _spinner;
    _spinner = nullptr;
    _state = State::expired;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 0);
    column->addWidget(new ExpiredAttachment(_entry, _session, _chatId, _entry.seq, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateGeometry();
    Q_EMIT stateChanged();
}

// A ready photo keeps its proportions up to _maxHeight: at width 400, 1600 by 800 gives 200, while
// 1600 by 1200 would need 300 and stops at the default 260. The product is 64-bit so that large
// sides do not overflow.
int PostMediaView::heightForWidth(int width) const {
    if (_state == State::expired)
        return layout() ? layout()->totalHeightForWidth(width) : 0;
    if (_video)
        return kVideoHeight;
    if (_state == State::ready && !_picture.isNull() && _picture.width() > 0)
        return std::min(_maxHeight, std::max(1, int(qint64(width) * _picture.height() / _picture.width())));
    if (!_thumb.isNull())
        return kThumbHeight;
    return _state == State::failed ? kBrokenBox : kSpinnerBox;
}

void PostMediaView::resizeEvent(QResizeEvent*) { _placeChildren(); }

void PostMediaView::_placeChildren() {
    if (_overlay)
        _overlay->setGeometry(rect());
    if (_spinner)
        _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

// The ready branch for photos relies on _picture being set, since _load reports a null one as
// failed. After a failure an existing thumbnail stays, without the broken mark.
void PostMediaView::paintEvent(QPaintEvent*) {
    if (_state == State::expired)
        return;
    const kit::Theme& theme = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const qreal dpr = devicePixelRatioF();
    const QColor muted = theme.color(kit::ColorRole::outline);
    if (_video) {
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        p.fillPath(path, theme.color(kit::ColorRole::surfaceContainerHighest));
        if (!_thumb.isNull())
            drawCover(p, _thumb, box, 12);
        if (_state == State::ready) {
            QColor play = theme.color(kit::ColorRole::primary);
            if (!_thumb.isNull()) {
                play = Qt::white;
                play.setAlphaF(0.92);
            }
            drawIconAt(p, QStringLiteral("play_circle_filled"), play, kPlayIcon, box.center(), dpr);
        } else if (_state == State::failed && _thumb.isNull()) {
            drawIconAt(p, QStringLiteral("broken_image"), muted, 32, box.center(), dpr);
        }
        return;
    }
    if (_state == State::ready) {
        drawCover(p, _picture, box, _pictureRadius, _topOnly);
        return;
    }
    if (!_thumb.isNull()) {
        drawCover(p, _thumb, box, 12);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    p.fillPath(path, theme.color(kit::ColorRole::surfaceContainerHighest));
    if (_state == State::failed)
        drawIconAt(p, QStringLiteral("broken_image"), muted, 32, box.center(), dpr);
}

bool PostMediaView::open() {
    if (_state != State::ready)
        return false;
    return openFeedMedia(this, _session, _entry);
}

void PostMediaView::mouseReleaseEvent(QMouseEvent* e) {
    // open() is tested last, so it runs just for a left release inside the view; dragging off
    // before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && open())
        return;
    QWidget::mouseReleaseEvent(e);
}

} // namespace zuno
