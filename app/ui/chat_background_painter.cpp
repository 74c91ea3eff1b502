/*
 * Paints a chat's background and gets its picture ready without holding up the UI thread. A new
 * value only records what its picture is made from; the first paint that needs the picture takes
 * it from the shared cache or starts a worker to decode and blur it, and the finished job
 * schedules a repaint. Two keys tie this together: one names the picture held or being decoded,
 * the other the picture the scaled pixmap was made from. Motion comes from a looping animation
 * that runs only while the host is visible, each step moving a slightly enlarged drawing up or
 * down.
 */
#include "ui/chat_background_painter.h"

#include "kit/theme.h"

#include <QBuffer>
#include <QEasingCurve>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <QtConcurrent>

#include <algorithm>
#include <deque>
#include <optional>
#include <cmath>
#include <vector>

namespace zuno {

namespace {

constexpr int kDriftMs = 12'000;
constexpr qreal kDriftRange = 8;
constexpr qreal kDriftScale = 1.06;
// Measured in pixels of the decoded picture, since the blur runs before the picture is scaled to
// the chat's area.
constexpr qreal kBlurSigma = 8;
constexpr int kMinDataWidth = 1024;
constexpr int kMaxDataWidth = 2048;

// One box pass along rows (horizontal) of a premultiplied ARGB32 image, radius r.
void boxPass(std::vector<quint32>& src, std::vector<quint32>& dst, int w, int h, int r, bool horizontal) {
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const auto at = [&](int line, int i) { return horizontal ? line * w + i : i * w + line; };
    // The window covers the pixel and r neighbours on both sides, so r = 3 averages 7 pixels. All
    // four channels are divided by the same span and rounded down, so no colour can exceed its
    // alpha and the result stays validly premultiplied.
    const int span = 2 * r + 1;
    for (int line = 0; line < lines; ++line) {
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](quint32 px, int sign) {
            sum[0] += sign * int(px >> 24);
            sum[1] += sign * int((px >> 16) & 0xFF);
            sum[2] += sign * int((px >> 8) & 0xFF);
            sum[3] += sign * int(px & 0xFF);
        };
        // Edges repeat the outermost pixel.
        for (int i = -r; i <= r; ++i)
            add(src[at(line, std::clamp(i, 0, len - 1))], 1);
        // The sums slide along the line: the pixel entering on the right is added and the one
        // leaving on the left taken off, so the cost per pixel does not grow with r. src and dst
        // must be different buffers, as pixels already passed are read again when they leave.
        for (int i = 0; i < len; ++i) {
            dst[at(line, i)] = (quint32(sum[0] / span) << 24) | (quint32(sum[1] / span) << 16) |
                               (quint32(sum[2] / span) << 8) | quint32(sum[3] / span);
            add(src[at(line, std::clamp(i + r + 1, 0, len - 1))], 1);
            add(src[at(line, std::clamp(i - r, 0, len - 1))], -1);
        }
    }
}

// The width in device pixels, held between the two limits: a host 400 wide at ratio 2 gives 800,
// raised to 1024; one 1500 wide gives 3000, cut to 2048.
int dataWidthFor(const QWidget* host) {
    const qreal dpr = host ? host->devicePixelRatioF() : 1.0;
    const int physical = host ? int(std::lround(host->width() * dpr)) : kMinDataWidth;
    return std::clamp(physical, kMinDataWidth, kMaxDataWidth);
}

// What a picture is made from, without the width it is decoded at; empty when
// the background shows none. Hashing the data once per value, not per frame.
QString pictureSourceOf(const ChatBackground& bg) {
    if (bg.type != ChatBackgroundType::image)
        return {};
    // Pictures are cached with the blur already in them, so the blurred and the sharp form of one
    // source need different keys.
    const QString blur = bg.blur ? QStringLiteral("b") : QStringLiteral("s");
    // Data wins over a path here just as in decodeBackgroundPicture; the two must agree, or the
    // key would name a picture other than the one decoded.
    if (!bg.imageData.isEmpty())
        return blur + QStringLiteral("d%1:%2").arg(qHash(bg.imageData)).arg(bg.imageData.size());
    if (!bg.imagePath.isEmpty())
        return blur + QStringLiteral("p:") + bg.imagePath;
    return {};
}

// Pictures already decoded, shared by every painter on the UI thread: the feed,
// the editor's preview and a page rebuilt for a new language show the same one.
// A handful is plenty; the oldest goes first.
constexpr size_t kCachedPictures = 4;

std::deque<std::pair<QString, QImage>>& pictureCache() {
    static std::deque<std::pair<QString, QImage>> cache;
    return cache;
}

std::optional<QImage> cachedPicture(const QString& key) {
    for (const auto& [k, img] : pictureCache())
        if (k == key)
            return img;
    return std::nullopt;
}

void keepPicture(const QString& key, const QImage& img) {
    auto& cache = pictureCache();
    // A failure is not kept: the file may be back by the next look.
    if (img.isNull() || cachedPicture(key))
        return;
    cache.emplace_back(key, img);
    while (cache.size() > kCachedPictures)
        cache.pop_front();
}

// Scales `size` to cover `area` entirely and centres it there.
QRectF coverRect(QSizeF size, const QRectF& area) {
    // The larger ratio wins, so the picture may stick out but leaves no gap: 1000 × 500 over a 400
    // × 400 area scales by 0.8 to 800 × 400, with 200 beyond each side.
    const qreal scale = std::max(area.width() / size.width(), area.height() / size.height());
    const QSizeF scaled = size * scale;
    return QRectF(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

} // namespace

namespace {

QImage blurAtFullSize(const QImage& image, qreal sigma) {
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    std::vector<quint32> a(size_t(w) * size_t(h)), b(a.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const quint32*>(img.constScanLine(y)), w, a.begin() + qsizetype(y) * w);
    // Three boxes whose variances add up to sigma².
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    // Box widths must be odd to have a centre pixel. For sigma 4, ideal is about 8.06, so lower is
    // 7 and upper 9; m comes to 1.5, rounded to 2, which gives two boxes of 7 and one of 9, with
    // radii 3, 3 and 4.
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    for (int pass = 0; pass < 3; ++pass) {
        const int r = ((pass < m ? lower : upper) - 1) / 2;
        // Rows go from a to b and columns back from b to a, so each round ends with its result in
        // a, which is what gets copied out below.
        boxPass(a, b, w, h, r, true);
        boxPass(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(a.begin() + qsizetype(y) * w, w, reinterpret_cast<quint32*>(img.scanLine(y)));
    return img;
}

} // namespace

QImage blurredImage(const QImage& image, qreal sigma) {
    if (image.isNull() || sigma <= 0)
        return image;
    // A wide blur loses nothing seen at half the size, for a quarter of the work.
    if (sigma >= 4 && image.width() >= 64 && image.height() >= 64) {
        const QImage half = image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return blurAtFullSize(half, sigma / 2).scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return blurAtFullSize(image, sigma);
}

// Runs on a worker thread, so it works from its arguments alone. Bad base64, a missing file and an
// unreadable picture all come back as a null image.
QImage decodeBackgroundPicture(const ChatBackground& bg, int dataWidth) {
    if (!bg.imageData.isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(bg.imageData.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        QByteArray bytes = *decoded;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The size is asked for before decoding, so that a large picture can be read straight at
        // the smaller size: 4000 × 3000 at a dataWidth of 1024 becomes 1024 × 768. Narrower
        // pictures are not enlarged, and one whose size is unknown is read as it is.
        const QSize size = reader.size();
        if (size.isValid() && size.width() > dataWidth)
            reader.setScaledSize(QSize(dataWidth, std::max(1, int(std::lround(qreal(size.height()) * dataWidth / size.width())))));
        return reader.read();
    }
    if (!bg.imagePath.isEmpty() && QFileInfo(bg.imagePath).isFile()) {
        QImageReader reader(bg.imagePath);
        reader.setAutoTransform(true);
        return reader.read();
    }
    return {};
}

QColor standardBackgroundColor(bool dark) { return dark ? QColor::fromRgba(0xFF0E1621u) : QColor::fromRgba(0xFFE6EBEEu); }

ChatBackgroundPainter::ChatBackgroundPainter(QWidget* host) : QObject(host), _host(host) {
    if (host)
        host->installEventFilter(this);
}

ChatBackgroundPainter::~ChatBackgroundPainter() = default;

// An equal value returns early, leaving the picture and the drift undisturbed. No decoding starts
// here; that waits for the next paint.
void ChatBackgroundPainter::setBackground(const ChatBackground& bg) {
    if (bg == _bg)
        return;
    _bg = bg;
    _pictureSource = pictureSourceOf(bg);
    _syncDrift();
    if (_host)
        _host->update();
}

bool ChatBackgroundPainter::drifting() const { return _drift && _drift->state() == QAbstractAnimation::Running; }

qreal ChatBackgroundPainter::driftOffset() const {
    if (!_bg.motion || !_drift)
        return 0;
    // 0 → 1 → 0 over two legs of 12 s, eased in and out on each.
    const qreal t = _drift->currentValue().toReal();
    // At t = 0 the offset is −8, at 0.25 it is 0, at 0.5 it is +8, and at 0.75 it is 0 again; the
    // loop ends where it began, so it repeats without a jump.
    const qreal leg = t < 0.5 ? t * 2 : (1 - t) * 2;
    const qreal eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(leg);
    return -kDriftRange + 2 * kDriftRange * eased;
}

// Called whenever the value changes or the host is shown or hidden. The animation is created the
// first time it is wanted and then reused, so its signal is connected just once.
void ChatBackgroundPainter::_syncDrift() {
    const bool want = _bg.motion && _host && _host->isVisible();
    if (!want) {
        if (_drift)
            _drift->stop();
        return;
    }
    if (!_drift) {
        _drift = new QVariantAnimation(this);
        _drift->setStartValue(0.0);
        _drift->setEndValue(1.0);
        _drift->setDuration(2 * kDriftMs);
        _drift->setLoopCount(-1);
        connect(_drift, &QVariantAnimation::valueChanged, this, [this] {
            if (_host)
                _host->update();
        });
    }
    if (_drift->state() != QAbstractAnimation::Running)
        _drift->start();
}

bool ChatBackgroundPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        _syncDrift();
    return QObject::eventFilter(watched, event);
}

void ChatBackgroundPainter::_ensurePicture(int dataWidth) {
    // Files decode at their own size, so only data depends on the width.
    const QString key = _pictureSource.isEmpty() || _bg.imageData.isEmpty()
                            ? _pictureSource
                            : _pictureSource + u'@' + QString::number(dataWidth);
    // Every paint of an image background comes through here, so an unchanged key must cost
    // nothing. The key is stored before the result is known, so a failed decode is not tried again
    // on each repaint.
    if (key == _pictureKey)
        return;
    _pictureKey = key;
    _picture = QImage();
    _loading = false;
    // Raised even when no decode follows, so that a job still running for the previous key is
    // disowned. If A starts as 1 and B is asked for as 2, A's result finds 1 against 2 and is
    // dropped.
    const quint64 generation = ++_generation;
    if (key.isEmpty())
        return;
    if (const auto known = cachedPicture(key)) {
        _picture = *known;
        return;
    }
    _loading = true;
    // The worker gets its own copy and never touches the painter, whose value may change or which
    // may be gone before the job ends.
    const ChatBackground bg = _bg;
    QFuture<QImage> job = QtConcurrent::run([bg, dataWidth] {
        QImage img = decodeBackgroundPicture(bg, dataWidth);
        return bg.blur ? blurredImage(img, kBlurSigma) : img;
    });
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so that even a job that finishes at once is reported. With the
    // painter as context, the handler runs on its thread, where the members and the cache may be
    // touched.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != _generation)
            return; // another picture was asked for meanwhile
        _loading = false;
        _picture = watcher->result();
        keepPicture(_pictureKey, _picture);
        if (_host)
            _host->update();
        Q_EMIT pictureReady();
    });
    watcher->setFuture(job);
}

void ChatBackgroundPainter::paint(QPainter& p, const QRectF& area) {
    if (!_bg.motion) {
        _paintStatic(p, area);
        return;
    }
    // Grown about the centre so the drift never shows an edge; drawn into the
    // grown box rather than through a scaling transform, so a picture scaled
    // once for that box is only moved from frame to frame.
    const QSizeF grown = area.size() * kDriftScale;
    // An area 800 high grows to 848, leaving 24 to spare above and below for a shift of at most 8.
    // A positive offset moves the drawing down.
    const QRectF moved(area.center() - QPointF(grown.width() / 2, grown.height() / 2 - driftOffset()), grown);
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    _paintStatic(p, moved);
    p.restore();
}

void ChatBackgroundPainter::_paintStatic(QPainter& p, const QRectF& area) {
    const bool dark = kit::theme().isDark();
    switch (_bg.type) {
    case ChatBackgroundType::standard:
        p.fillRect(area, standardBackgroundColor(dark));
        break;
    case ChatBackgroundType::solid:
        p.fillRect(area, _bg.color1);
        break;
    case ChatBackgroundType::gradient: {
        QLinearGradient g(area.topLeft(), area.bottomRight());
        g.setColorAt(0, _bg.color1);
        g.setColorAt(1, _bg.color2);
        p.fillRect(area, g);
        break;
    }
    case ChatBackgroundType::image:
        _ensurePicture(dataWidthFor(_host));
        if (_picture.isNull()) {
            p.fillRect(area, standardBackgroundColor(dark));
        } else {
            // Scaled once per size: a drifting chat repaints every frame.
            const QRectF target = coverRect(_picture.size(), area);
            const qreal dpr = _host ? _host->devicePixelRatioF() : 1.0;
            const QSize physical = (target.size() * dpr).toSize();
            // Scaled again when there is no pixmap yet, when the size in device pixels differs, or
            // when the picture itself has changed. Drifting changes only the position, so it
            // passes this test.
            if (_scaled.isNull() || _scaled.size() != physical || _scaledFrom != _pictureKey) {
                _scaled = QPixmap::fromImage(_picture.scaled(physical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                _scaled.setDevicePixelRatio(dpr);
                _scaledFrom = _pictureKey;
            }
            p.save();
            p.setClipRect(area, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(target.topLeft(), _scaled);
            p.restore();
        }
        break;
    }
    // Laid over every type, including the plain fill shown while a picture loads. A dim of 0.4
    // gives black at alpha 102; values above 1 count as 1.
    if (_bg.dim > 0)
        p.fillRect(area, QColor(0, 0, 0, int(std::lround(std::clamp(_bg.dim, 0.0, 1.0) * 255))));
}

} // namespace zuno
