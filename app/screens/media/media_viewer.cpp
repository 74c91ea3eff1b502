/*
 * Shows one picture on a black page with pan and zoom, and opens photo and video attachments for
 * other pages. openMediaViewer gets hold of a local file, downloading it if needed, and pushes a
 * MediaViewerRoute whose PhotoViewerBody decodes the file on a worker thread and paints it through
 * a single transform. The wheel, drags, keys and toolbar all change that transform, which the
 * first usable resize sets to the fitted view. The body runs the opened callback once its picture
 * has been painted on a current page; the system and video paths run it on their own. Coroutines
 * hold widgets in a QPointer because a page may go while they wait.
 */
#include "screens/media/media_viewer.h"

#include "core/logging.h"
#include "kit/navigator.h"
#include "l10n/texts_media.h"
#include "l10n/texts_session.h"
#include "media/ref_media.h"
#include "screens/media/dark_controls.h"
#include "screens/routes.h"
#include "session/session.h"
#include "ui/media/ref_image.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace zuno {

namespace {

// The viewer zooms up to eight times, so it keeps more pixels than the editor,
// still bounded: the header's size is read before anything decodes.
constexpr int maxViewerSide = 4096;
constexpr int arrowStep = 48;

// Runs on a worker thread, so it must touch no widget. An 8000x6000 file gets scale 0.512 and is
// read at 4096x3072; a file within the limit keeps its size, as the scale never exceeds 1.
std::optional<QImage> decodeForViewer(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A reader that can't tell the size reports an invalid one, so such a file counts as
    // undecodable instead of being read without a bound.
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    const double scale = std::min(1.0, double(maxViewerSide) / std::max(size.width(), size.height()));
    // The lower bound of 1 matters for very thin pictures: 20000x1 scales to a height of 0.2,
    // which would round to an empty size.
    if (scale < 1)
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                   std::max(1, int(std::lround(size.height() * scale)))));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Climbs to the very top without stopping, so the last navigator found, the outermost, wins. Null
// when the widget lies in none.
kit::Navigator* rootNavigatorOf(const QWidget* w) {
    kit::Navigator* root = nullptr;
    for (auto* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* nav = qobject_cast<kit::Navigator*>(p))
            root = nav;
    return root;
}

} // namespace

// The widget handed to isCurrent is the navigator's direct child on the way up from `w`, since
// that child is the page and `w` may lie deep inside it.
bool onCurrentRoute(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<kit::Navigator*>(p->parentWidget()))
            return nav->isCurrent(p);
    return true;
}

PhotoViewerBody::PhotoViewerBody(std::optional<MediaRef> ref, QImage poster, std::function<void()> onOpened,
                                 QWidget* parent)
    : QWidget(parent), _picture(std::move(poster)), _onOpened(std::move(onOpened)) {
    setObjectName(QStringLiteral("photoViewerBody"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (ref)
        _decode(*ref); // not awaited: the body shows the picture when it arrives
    else if (_picture.isNull())
        _showBroken();
}

// Measures how long the two unit axes become and takes the longer; the translation cells are left
// out, so panning doesn't change the result.
double PhotoViewerBody::scale() const {
    return std::max(std::hypot(_matrix.m11(), _matrix.m12()), std::hypot(_matrix.m21(), _matrix.m22()));
}

// Takes `ref` by value: the coroutine outlives the constructor that starts it, and its frame needs
// a copy of its own. After the wait, `self` tells whether the widget still exists, and no member
// may be touched before that check.
QCoro::Task<> PhotoViewerBody::_decode(MediaRef ref) {
    const QPointer<PhotoViewerBody> self(this);
    auto job = QtConcurrent::run(decodeForViewer, ref.path());
    std::optional<QImage> image = co_await std::move(job);
    if (!image) {
        // Comes before the check of `self`, so the cache is cleaned up even when the viewer closed
        // during the decode.
        deleteCorruptCacheFile(ref.path()); // not awaited; a user's own file is always kept
        if (self)
            self->_showBroken();
        co_return;
    }
    if (!self)
        co_return;
    _picture = std::move(*image);
    update();
    Q_EMIT pictureReady();
}

// Runs at most once per body, from the constructor or from _decode but not both, so the layout is
// never installed twice. Setting _failed makes paintEvent draw only black behind the stub, even
// over a poster.
void PhotoViewerBody::_showBroken() {
    _failed = true;
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto* stub = new BrokenMediaStub(this);
    stub->setFixedSize(160, 120);
    layout->addWidget(stub);
}

void PhotoViewerBody::centerContent() {
    const double w = width(), h = height();
    // Qt applies the leftmost factor first. With an 800x600 widget the canvas is 1600x1200: its
    // centre (800, 600) moves to the origin, is halved, and lands on (400, 300), while the corner
    // (0, 0) ends at (0, 0).
    _matrix = QTransform::fromTranslate(-w, -h) * QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(w / 2, h / 2);
    update();
}

// Zooms while keeping the picture point under `p` in place. The limit applies to the resulting
// scale, not to the factor: at scale 7 a factor of 1.25 would give 8.75, so t is 8 and only 8/7 is
// applied. At a limit t / s is 1 and nothing moves.
void PhotoViewerBody::zoomAt(QPointF p, double factor) {
    const double s = scale();
    if (s <= 0)
        return;
    const double t = std::clamp(factor * s, minScale, maxScale);
    _matrix = _matrix * QTransform::fromTranslate(-p.x(), -p.y()) * QTransform::fromScale(t / s, t / s) *
              QTransform::fromTranslate(p.x(), p.y());
    update();
}

void PhotoViewerBody::zoom(double factor) { zoomAt(QPointF(width() / 2.0, height() / 2.0), factor); }

// A resize with no width leaves _fitted unset, so the next real size can still fit the picture.
void PhotoViewerBody::resizeEvent(QResizeEvent*) {
    // Only the first layout fits the picture; a resized window keeps the view.
    if (_fitted || width() <= 0)
        return;
    _fitted = true;
    centerContent();
}

void PhotoViewerBody::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_picture.isNull() || _failed)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(_matrix);
    const QSizeF canvas(2.0 * width(), 2.0 * height());
    // In an 800x600 widget a square picture becomes 1200x1200 on the 1600x1200 canvas, starting at
    // x = 200; the fitted matrix then shows it as 600x600 at x = 100. The size follows the current
    // widget, while _matrix keeps its old values after a resize.
    const QSizeF drawn = QSizeF(_picture.size()).scaled(canvas, Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((canvas.width() - drawn.width()) / 2, (canvas.height() - drawn.height()) / 2), drawn),
                _picture);
    // Queued so that the callback runs after painting and not inside it. Several calls may be
    // waiting at once; _report checks the flag again and lets only the first through.
    if (!_reported)
        QMetaObject::invokeMethod(this, &PhotoViewerBody::_report, Qt::QueuedConnection);
}

// When the page is covered, _reported stays false, so a later paint tries again.
void PhotoViewerBody::_report() {
    // A poster stands in for a video that is not shown: only a decoded file counts.
    if (_reported || _picture.isNull() || !onCurrentRoute(this))
        return;
    _reported = true;
    if (_onOpened)
        _onOpened();
}

void PhotoViewerBody::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y() ? e->angleDelta().y() : e->pixelDelta().y();
    // 0.8 is the inverse of 1.25, so a step in and a step out return to the same scale unless a
    // limit was hit.
    zoomAt(e->position(), dy > 0 ? 1.25 : 0.8);
    e->accept();
}

void PhotoViewerBody::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton)
        _dragFrom = e->position();
}

void PhotoViewerBody::mouseMoveEvent(QMouseEvent* e) {
    if (!_dragFrom)
        return;
    const QPointF d = e->position() - *_dragFrom;
    // The start moves along with the pointer, so each event adds only its own distance. Appending
    // the translation on the right keeps it in widget pixels, and the picture follows the pointer
    // at any zoom.
    _dragFrom = e->position();
    _matrix = _matrix * QTransform::fromTranslate(d.x(), d.y());
    update();
}

void PhotoViewerBody::mouseReleaseEvent(QMouseEvent*) { _dragFrom.reset(); }

void PhotoViewerBody::keyPressEvent(QKeyEvent* e) {
    QPointF pan;
    switch (e->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so zooming in works without Shift too.
    case Qt::Key_Equal:
        zoom(1.25);
        return;
    case Qt::Key_Minus:
        zoom(0.8);
        return;
    case Qt::Key_0:
        centerContent();
        return;
    // The arrows move the view, so the picture shifts the opposite way: Left pushes it 48 pixels
    // to the right.
    case Qt::Key_Left:
        pan = {arrowStep, 0};
        break;
    case Qt::Key_Right:
        pan = {-arrowStep, 0};
        break;
    case Qt::Key_Up:
        pan = {0, arrowStep};
        break;
    case Qt::Key_Down:
        pan = {0, -arrowStep};
        break;
    default:
        QWidget::keyPressEvent(e); // Escape goes on to the navigator, which closes the page
        return;
    }
    _matrix = _matrix * QTransform::fromTranslate(pan.x(), pan.y());
    update();
}

MediaViewerRoute::MediaViewerRoute(std::optional<MediaRef> ref, std::function<void()> onOpened,
                                   MediaContextMenu onContextMenu, QWidget* parent)
    : QWidget(parent), _ref(std::move(ref)), _onOpened(std::move(onOpened)), _onContextMenu(std::move(onContextMenu)) {
    setObjectName(QStringLiteral("mediaViewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 0);
    auto* back = new dark::IconButton(QStringLiteral("arrow_back"), L::wzBack(), this);
    back->setObjectName(QStringLiteral("mediaViewerBack"));
    back->setColor(Qt::white);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
    });
    bar->addWidget(back);
    bar->addStretch();
    column->addLayout(bar);

    _body = new PhotoViewerBody(_ref, QImage(), _onOpened, this);
    column->addWidget(_body, 1);

    // The zoom toolbar: a dark capsule 24 px above the bottom.
    auto* capsule = new QWidget(this);
    capsule->setObjectName(QStringLiteral("mediaViewerToolbar"));
    capsule->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the background and radius don't spread to the buttons
    // inside it.
    capsule->setStyleSheet(QStringLiteral("#mediaViewerToolbar { background: rgba(0,0,0,138); border-radius: 24px; }"));
    auto* tools = new QHBoxLayout(capsule);
    tools->setContentsMargins(6, 2, 6, 2);
    const struct {
        const char* name;
        const char* icon;
        QString tip;
        std::function<void()> act;
    } buttons[] = {
        {"mediaViewerZoomOut", "zoom_out", L::zoomOut(), [this] { _body->zoom(0.8); }},
        {"mediaViewerReset", "center_focus_strong", L::resetZoom(), [this] { _body->centerContent(); }},
        {"mediaViewerZoomIn", "zoom_in", L::zoomIn(), [this] { _body->zoom(1.25); }},
        {"mediaViewerOpenSystem", "open_in_new", L::openWithTheSystem(),
         [this] { _openInSystem(); }},
    };
    for (const auto& b : buttons) {
        // Without a file there is nothing to hand to the system, so that button is not created.
        const bool system = QByteArrayView(b.name) == "mediaViewerOpenSystem";
        if (system && !_ref)
            continue;
        auto* button = new dark::IconButton(QString::fromLatin1(b.icon), b.tip, capsule);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setColor(Qt::white);
        // A click leaves the keyboard focus where it is, so the arrow keys go on panning after a
        // toolbar button is used.
        button->setFocusPolicy(Qt::TabFocus);
        // The connection keeps its own copy of the function, so the local array may end with the
        // constructor.
        connect(button, &QToolButton::clicked, this, b.act);
        tools->addWidget(button);
    }
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 24);
    bottom->addStretch();
    bottom->addWidget(capsule);
    bottom->addStretch();
    column->addLayout(bottom);
    // Focus given to the page goes to the body, which handles the zoom and pan keys.
    setFocusProxy(_body);
}

void MediaViewerRoute::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

void MediaViewerRoute::contextMenuEvent(QContextMenuEvent* e) {
    if (!_onContextMenu)
        return;
    e->accept();
    _onContextMenu(this, e->globalPos());
}

void MediaViewerRoute::keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }

// An exception is only logged and leaves `opened` false, so a failed attempt is not reported. The
// report here is separate from the body's, which holds the same callback.
QCoro::Task<> MediaViewerRoute::_openInSystem() {
    Routes* routes = Routes::of(this);
    if (!_ref || !routes)
        co_return;
    const QPointer<MediaViewerRoute> self(this);
    const std::function<void()> onOpened = _onOpened;
    bool opened = false;
    try {
        auto opening = routes->openWithSystem(this, _ref->path());
        opened = co_await std::move(opening);
    } catch (const std::exception& e) {
        qCDebug(lcScreens) << "viewer file not opened with the system:" << e.what();
    }
    if (opened && self && onOpened)
        onOpened();
}

// `args` is taken by value so that it survives the waits, and its session pointer is used only
// before the download is awaited.
QCoro::Task<> openMediaViewer(QWidget* context, MediaViewerArgs args) {
    const QPointer<QWidget> caller(context);
    std::function<void()> onOpened;
    if (args.attachment && args.session)
        onOpened = args.session->mediaOpenReporter(*args.attachment);
    std::optional<MediaRef> ref = args.ref;
    if (!ref) {
        if (!args.session || !args.attachment)
            co_return;
        auto downloading = args.session->downloadAttachment(*args.attachment);
        ref = MediaRef(co_await std::move(downloading));
    }
    // The user may have left or covered the page during the download; a viewer must not then pop
    // up over something else.
    if (!caller || !onCurrentRoute(caller))
        co_return;
    kit::Navigator* nav = rootNavigatorOf(caller);
    if (!nav)
        co_return;
    auto* page = new MediaViewerRoute(ref, std::move(onOpened), std::move(args.onContextMenu));
    auto pushing = nav->pushAny(page);
    // Focus is set before the await, because that wait lasts until the viewer closes.
    page->setFocus(Qt::OtherFocusReason);
    co_await std::move(pushing);
}

// Uses `session` only before the first wait: the reporter is fetched up front and kept in the
// coroutine's frame.
QCoro::Task<> openAttachmentVideo(QWidget* context, ZunoSession& session, v1::Attachment attachment,
                                  std::optional<MediaRef> ref) {
    const QPointer<QWidget> caller(context);
    std::function<void()> onOpened = session.mediaOpenReporter(attachment);
    if (!ref) {
        auto downloading = session.downloadAttachment(attachment);
        ref = MediaRef(co_await std::move(downloading));
    }
    if (!caller || !onCurrentRoute(caller))
        co_return;
    Routes* routes = Routes::of(caller);
    if (!routes)
        co_return;
    // Reported once a local file, a current caller and its routes are there, without waiting for
    // the player.
    if (onOpened)
        onOpened();
    auto playing = routes->playVideo(caller, ref->path());
    co_await std::move(playing);
}

} // namespace zuno
