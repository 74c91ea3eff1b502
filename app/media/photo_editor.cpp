/*
 * Keeps the edits of one photo as plain values in 0 to 1 coordinates, and renders them to PNG or
 * JPEG in background jobs. An undoable change lies between beginAction, which takes a snapshot,
 * and commitAction, which files that snapshot if the state differs from it; _act does both for
 * one-shot edits, while a stroke or a caller's drag holds the bracket open for the whole gesture.
 * Undo and redo exchange whole snapshots through _restore. The exports hand copies to pooled
 * threads, so editing can go on meanwhile. The photo_geometry functions keep no state and only
 * compute crop rectangles and handles.
 */
#include "media/photo_editor.h"

#include "core/errors.h"
#include "core/logging.h"
#include "media/photo_editor_render.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>



namespace zuno {

namespace {

// Points closer than this to the stroke's last point add nothing visible.
constexpr double minPointStep = 0.0015;

// Declared here because exportForSending names it before its definition further down.
EncodedPhoto renderForSending(const QImage& image, const PhotoEditState& state, const QString& fontFamily,
                              bool keepPng);

// The top-left corner (0, 0) goes to the top-right (1, 0), and (0.2, 0.3) to (0.7, 0.2).
QPointF turnCw(QPointF p) { return {1 - p.y(), p.x()}; }
QPointF mirror(QPointF p) { return {1 - p.x(), p.y()}; }

// Stroke widths and text sizes need no mapping: they are fractions of the shorter side, which a
// quarter turn or a mirroring leaves the same. The crop is left to the caller, because its edges
// change places.
template <typename Map>
void mapOverlays(PhotoEditState& s, Map map) {
    for (PenStroke& stroke : s.strokes)
        for (QPointF& p : stroke.points)
            p = map(p);
    for (PhotoText& t : s.texts)
        t.position = map(t.position);
}

QRectF sides(double left, double top, double right, double bottom) {
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

PhotoEditController::PhotoEditController(QImage image, QString fontFamily, QObject* parent)
    : QObject(parent), _image(std::move(image)), _fontFamily(std::move(fontFamily)) {}

// An odd number of turns swaps the sides: a 4000x3000 source turned once is 3000 wide.
int PhotoEditController::rotatedWidth() const {
    return _state.quarterTurns % 2 ? _image.height() : _image.width();
}

int PhotoEditController::rotatedHeight() const {
    return _state.quarterTurns % 2 ? _image.width() : _image.height();
}

// Looks at the present state, not at the history: four clockwise turns bring quarterTurns back to
// 0 and count as no edit, though they can still be undone.
bool PhotoEditController::hasEdits() const {
    return _state.quarterTurns != 0 || _state.flipped || !photo_geometry::isFullCrop(_state.crop) ||
           !_state.strokes.empty() || !_state.texts.empty();
}

// changed() goes out even when the commit finds no difference; after a real change listeners hear
// it twice, once from commitAction. Inside a bracket the caller has already opened, the older
// snapshot is kept and this commit closes the whole bracket.
template <typename Change>
void PhotoEditController::_act(Change change) {
    beginAction();
    change();
    commitAction();
    Q_EMIT changed();
}

void PhotoEditController::rotateCw() {
    _act([this] {
        // The renderer mirrors after turning: a clockwise turn of a mirrored
        // picture is a counter-clockwise turn of its source.
        _state.quarterTurns = (_state.quarterTurns + (_state.flipped ? 3 : 1)) % 4;
        mapOverlays(_state, turnCw);
        const QRectF c = _state.crop;
        // The old bottom becomes the left edge and the old left the top: a crop from (0.1, 0.2) to
        // (0.5, 0.6) becomes (0.4, 0.1) to (0.8, 0.5).
        _state.crop = sides(1 - c.bottom(), c.left(), 1 - c.top(), c.right());
        // The crop's width and height have changed places, so a locked ratio would no longer
        // describe it. A flip keeps the proportions and therefore the lock.
        _aspect.reset();
    });
}

void PhotoEditController::flipHorizontal() {
    _act([this] {
        _state.flipped = !_state.flipped;
        mapOverlays(_state, mirror);
        const QRectF c = _state.crop;
        // Left and right swap roles so that left stays the smaller: 0.1 to 0.4 becomes 0.6 to 0.9.
        _state.crop = sides(1 - c.right(), c.top(), 1 - c.left(), c.bottom());
    });
}

void PhotoEditController::setAspect(std::optional<double> aspect) {
    if (aspect == _aspect)
        return;
    // The ratio is not part of PhotoEditState, so only the crop it leads to enters the history.
    // Clearing the ratio leaves the crop as it is.
    _aspect = aspect;
    if (aspect) {
        const QRectF fitted = photo_geometry::cropForAspect(rotatedWidth(), rotatedHeight(), *aspect);
        if (fitted != _state.crop) {
            beginAction();
            _state.crop = fitted;
            commitAction();
        }
    }
    Q_EMIT changed();
}

void PhotoEditController::setCrop(const QRectF& crop) {
    // Comparing after clamping keeps a drag that pushes on against the picture's edge from
    // emitting again and again.
    const QRectF clamped = photo_geometry::clampCrop(crop);
    if (clamped == _state.crop)
        return;
    _state.crop = clamped;
    Q_EMIT changed();
}

void PhotoEditController::beginStroke(QPointF point, const QColor& color, double width) {
    // The snapshot comes before the stroke is added, so one undo takes the whole stroke away. The
    // action stays open until endStroke.
    beginAction();
    _state.strokes.push_back(PenStroke{color, width, {point}});
    _drawing = true;
    Q_EMIT changed();
}

void PhotoEditController::extendStroke(QPointF point) {
    // The flag also guards back() below: an undo in mid-stroke clears it through _restore and may
    // leave no stroke at all.
    if (!_drawing)
        return;
    std::vector<QPointF>& points = _state.strokes.back().points;
    // Measured from the last kept point, so slow movement adds up: of two steps of 0.001 in one
    // direction the first is dropped, and the second, now 0.002 away, is kept.
    const QPointF d = point - points.back();
    if (std::hypot(d.x(), d.y()) < minPointStep)
        return;
    points.push_back(point);
    Q_EMIT changed();
}

void PhotoEditController::endStroke() {
    // Without an open stroke nothing is committed, so a stray call cannot close an action that
    // somebody else has begun.
    if (!std::exchange(_drawing, false))
        return;
    commitAction();
}

PhotoText PhotoEditController::addText(const QColor& color, QPointF position, const QString& text, double size) {
    PhotoText added{_nextTextId++, text, position, color, size};
    _act([&] { _state.texts.push_back(added); });
    return added;
}

std::vector<PhotoText>::iterator PhotoEditController::_findText(int id) {
    return std::find_if(_state.texts.begin(), _state.texts.end(), [id](const PhotoText& t) { return t.id == id; });
}

void PhotoEditController::updateText(int id, const QColor& color, const std::optional<QString>& text, double size) {
    // Checked before _act, so an unknown id neither opens an action nor emits changed().
    if (_findText(id) == _state.texts.end())
        return;
    _act([&] {
        auto it = _findText(id);
        it->color = color;
        it->size = size;
        // No value keeps the old words, while an empty string replaces them.
        if (text)
            it->text = *text;
    });
}

void PhotoEditController::removeText(int id) {
    if (_findText(id) == _state.texts.end())
        return;
    _act([&] { _state.texts.erase(_findText(id)); });
}

void PhotoEditController::moveText(int id, QPointF position) {
    auto it = _findText(id);
    if (it == _state.texts.end())
        return;
    it->position = QPointF(std::clamp(position.x(), 0.0, 1.0), std::clamp(position.y(), 0.0, 1.0));
    Q_EMIT changed();
}

std::optional<PhotoText> PhotoEditController::textById(int id) const {
    for (const PhotoText& t : _state.texts)
        if (t.id == id)
            return t;
    return std::nullopt;
}

void PhotoEditController::beginAction() {
    // The first snapshot wins: a nested begin changes nothing, and the first commit files
    // everything since the outer begin as one step.
    if (!_pending)
        _pending = _state;
}

void PhotoEditController::commitAction() {
    // The snapshot is taken out even when nothing differs, so the next action starts from a fresh
    // one. An action without effect also leaves the redo steps alone.
    std::optional<PhotoEditState> pending = std::exchange(_pending, std::nullopt);
    if (!pending || photoSnapshotsEqual(*pending, _state))
        return;
    _undo.push_back(std::move(*pending));
    if (_undo.size() > size_t(maxUndo))
        _undo.erase(_undo.begin());
    // The undone states followed from a state that this change has replaced.
    _redo.clear();
    Q_EMIT changed();
}

void PhotoEditController::_restore(const PhotoEditState& snapshot) {
    _state = snapshot;
    _aspect.reset();
    _drawing = false;
    // Drops the snapshot of an interrupted gesture; otherwise its late commit would file a state
    // from before the undo as a new step.
    _pending.reset();
    // Texts with ids 1 and 3 give 4 as the next id, no texts give 1. An id may be used again after
    // an undo, but stays unique among the present texts, which _findText needs as it returns the
    // first match.
    int highest = 0;
    for (const PhotoText& t : _state.texts)
        highest = std::max(highest, t.id);
    _nextTextId = highest + 1;
}

void PhotoEditController::undo() {
    if (_undo.empty())
        return;
    _redo.push_back(_state);
    PhotoEditState back = std::move(_undo.back());
    _undo.pop_back();
    _restore(back);
    Q_EMIT changed();
}

void PhotoEditController::redo() {
    if (_redo.empty())
        return;
    // No check against maxUndo is needed: undo and redo only pass steps between the two lists, and
    // a commit that adds one empties the redo list.
    _undo.push_back(_state);
    PhotoEditState forward = std::move(_redo.back());
    _redo.pop_back();
    _restore(forward);
    Q_EMIT changed();
}

QCoro::Task<QByteArray> PhotoEditController::exportPng() const {
    // The job gets copies: the image is shared implicitly, the state by value.
    auto job = QtConcurrent::run(renderEditedPng, _image, _state, _fontFamily);
    QByteArray png = co_await std::move(job);
    if (png.isEmpty())
        throw StateError(QStringLiteral("photo export failed"));
    co_return png;
}

QCoro::Task<EncodedPhoto> PhotoEditController::exportForSending(bool keepPng) const {
    auto job = QtConcurrent::run(renderForSending, _image, _state, _fontFamily, keepPng);
    EncodedPhoto photo = co_await std::move(job);
    if (photo.bytes.isEmpty())
        throw StateError(QStringLiteral("photo export failed"));
    co_return photo;
}

void PhotoEditController::dispose() {
    // A running export holds its own reference to the pixels, so it can finish and the memory goes
    // with it. The edit state stays, but rotatedWidth and rotatedHeight return 0 from here on.
    _image = QImage();
    _undo.clear();
    _redo.clear();
}

bool photoSnapshotsEqual(const PhotoEditState& a, const PhotoEditState& b) {
    // Equal counts are settled first, so that the loops below can index both sides alike.
    if (a.crop != b.crop || a.quarterTurns != b.quarterTurns || a.flipped != b.flipped ||
        a.strokes.size() != b.strokes.size() || a.texts.size() != b.texts.size())
        return false;
    for (size_t i = 0; i < a.strokes.size(); ++i) {
        const PenStroke &x = a.strokes[i], &y = b.strokes[i];
        if (x.color != y.color || x.width != y.width || x.points.size() != y.points.size())
            return false;
    }
    for (size_t i = 0; i < a.texts.size(); ++i) {
        const PhotoText &x = a.texts[i], &y = b.texts[i];
        if (x.text != y.text || x.position != y.position || x.color != y.color || x.size != y.size)
            return false;
    }
    return true;
}

std::optional<QImage> decodePhotoForEdit(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Read before the orientation is applied, so the sides may still be swapped; the limit is the
    // same for both, so the result fits either way. A format that cannot tell its size ends at the
    // check below.
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    // A 6000x4000 photo gets scale 0.4267 and becomes 2560x1707; a smaller one is never enlarged.
    // The lower clamp is for thin strips: 10000x1 would round to a height of 0.
    const double scale = std::min(1.0, double(maxEditSide) / std::max(size.width(), size.height()));
    const QSize target(std::clamp(int(std::lround(size.width() * scale)), 1, maxEditSide),
                       std::clamp(int(std::lround(size.height() * scale)), 1, maxEditSide));
    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcMedia) << "photo did not decode:" << reader.errorString();
        return std::nullopt;
    }
    return image;
}

namespace {

QByteArray pngToJpeg(const QByteArray& png) {
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        return {};
    return encodeJpeg(image);
}

EncodedPhoto renderForSending(const QImage& image, const PhotoEditState& state, const QString& fontFamily,
                              bool keepPng) {
    // An empty JPEG falls through to PNG, so the label always matches the bytes. Should the PNG be
    // empty too, exportForSending throws.
    const QImage edited = renderEditedImage(image, state, fontFamily);
    if (!keepPng)
        if (QByteArray jpeg = encodeJpeg(edited); !jpeg.isEmpty())
            return {std::move(jpeg), QStringLiteral("image/jpeg")};
    return {encodePng(edited), QStringLiteral("image/png")};
}

} // namespace

QCoro::Task<EncodedPhoto> encodeEditedPhoto(QByteArray pngBytes, bool keepPng) {
    const QString png = QStringLiteral("image/png");
    if (keepPng)
        co_return EncodedPhoto{std::move(pngBytes), png};
    QByteArray jpeg;
    try {
        // The job is given a copy, not the moved bytes, because they are still the answer if
        // re-encoding fails.
        auto job = QtConcurrent::run(pngToJpeg, pngBytes);
        jpeg = co_await std::move(job);
    } catch (const std::exception& e) {
        // Swallowed on purpose: jpeg stays empty, and an exception ends in the same PNG fallback
        // as a failed decode.
        qCWarning(lcMedia) << "JPEG re-encoding failed:" << e.what();
    }
    if (jpeg.isEmpty())
        co_return EncodedPhoto{std::move(pngBytes), png};
    co_return EncodedPhoto{std::move(jpeg), QStringLiteral("image/jpeg")};
}

namespace photo_geometry {

// The largest centred crop of the wanted ratio; the height and the ratio must be above zero. For
// 4000x3000 and a ratio of 1, r is 1.333, so w is 0.75, h is 1 and left is 0.125: 3000x3000
// pixels. For 16:9 the width stays full and h is 0.75.
QRectF cropForAspect(int imageWidth, int imageHeight, double aspect) {
    const double r = double(imageWidth) / double(imageHeight);
    const double w = aspect < r ? aspect / r : 1.0;
    const double h = aspect < r ? 1.0 : r / aspect;
    return QRectF((1 - w) / 2, (1 - h) / 2, w, h);
}

QRectF clampCrop(const QRectF& crop) {
    const double l0 = std::clamp(crop.left(), 0.0, 1.0), r0 = std::clamp(crop.right(), 0.0, 1.0);
    const double t0 = std::clamp(crop.top(), 0.0, 1.0), b0 = std::clamp(crop.bottom(), 0.0, 1.0);
    // A rectangle given the wrong way round is turned: left 0.7 and right 0.4 become 0.4 to 0.7. A
    // thin one grows right and down, so 0.5 to 0.505 ends at 0.52.
    const double left = std::min(l0, r0), top = std::min(t0, b0);
    const double right = std::max(std::max(l0, r0), left + 0.02);
    const double bottom = std::max(std::max(t0, b0), top + 0.02);
    return sides(left, top, right, bottom);
}

// The tolerance absorbs the rounding of repeated 1 - x steps in turns and flips, which would
// otherwise pass for a crop. At 2560 pixels it is about a quarter of a pixel.
bool isFullCrop(const QRectF& c) {
    return std::abs(c.left()) < 1e-4 && std::abs(c.top()) < 1e-4 && std::abs(c.width() - 1) < 1e-4 &&
           std::abs(c.height() - 1) < 1e-4;
}

namespace {

bool movesLeft(CropHandle h) {
    return h == CropHandle::left || h == CropHandle::topLeft || h == CropHandle::bottomLeft;
}
bool movesRight(CropHandle h) {
    return h == CropHandle::right || h == CropHandle::topRight || h == CropHandle::bottomRight;
}
bool movesTop(CropHandle h) { return h == CropHandle::top || h == CropHandle::topLeft || h == CropHandle::topRight; }
bool movesBottom(CropHandle h) {
    return h == CropHandle::bottom || h == CropHandle::bottomLeft || h == CropHandle::bottomRight;
}

} // namespace

QRectF resizeCropNormalized(std::optional<double> aspect, QPointF delta, CropHandle handle, int imageHeight,
                            int imageWidth, const QRectF& start) {
    if (handle == CropHandle::none)
        return start;
    if (handle == CropHandle::move) {
        // The movement is clamped rather than the edges, so the crop keeps its size: from 0.2 to
        // 0.7, a dx of 0.5 is cut to 0.3.
        const double dx = std::clamp(delta.x(), -start.left(), 1 - start.right());
        const double dy = std::clamp(delta.y(), -start.top(), 1 - start.bottom());
        return start.translated(dx, dy);
    }
    if (aspect)
        return resizeCornerWithAspect(delta, handle, imageHeight, imageWidth, start, *aspect);
    double l = start.left(), t = start.top(), r = start.right(), b = start.bottom();
    if (movesLeft(handle))
        l += delta.x();
    if (movesRight(handle))
        r += delta.x();
    if (movesTop(handle))
        t += delta.y();
    if (movesBottom(handle))
        b += delta.y();
    // The dragged edge gives way and the opposite one stays: with 0.2 to 0.5 and the left edge
    // pulled by 0.4, l would be 0.6 and is set to 0.44.
    if (r - l < minCropSide) {
        if (movesLeft(handle))
            l = r - minCropSide;
        else
            r = l + minCropSide;
    }
    if (b - t < minCropSide) {
        if (movesTop(handle))
            t = b - minCropSide;
        else
            b = t + minCropSide;
    }
    return sides(std::clamp(l, 0.0, 1.0), std::clamp(t, 0.0, 1.0), std::clamp(r, 0.0, 1.0), std::clamp(b, 0.0, 1.0));
}

QRectF resizeCornerWithAspect(QPointF delta, CropHandle handle, int imageHeight, int imageWidth, const QRectF& start,
                              double aspect) {
    QPointF corner, anchor;
    switch (handle) {
    case CropHandle::topLeft:
        corner = start.topLeft(), anchor = start.bottomRight();
        break;
    case CropHandle::topRight:
        corner = start.topRight(), anchor = start.bottomLeft();
        break;
    case CropHandle::bottomRight:
        corner = start.bottomRight(), anchor = start.topLeft();
        break;
    case CropHandle::bottomLeft:
        corner = start.bottomLeft(), anchor = start.topRight();
        break;
    default:
        // Side handles have no opposite corner to hold still, so with a locked ratio they change
        // nothing.
        return start;
    }
    // Turns a normalised height into the normalised width that goes with it: for a square crop of
    // a 4000x3000 picture k is 0.75, so full height takes 0.75 of the width.
    const double k = aspect * imageHeight / imageWidth;
    const QPointF p = corner + delta;
    // The stronger pull decides: with k at 0.75, a pointer 0.3 across and 0.5 down from the anchor
    // gives a width of 0.375 and a height of 0.5.
    const double wanted = std::max(std::abs(p.x() - anchor.x()), std::abs(p.y() - anchor.y()) * k);
    const double largest =
        std::min(std::max(anchor.x(), 1 - anchor.x()), std::max(anchor.y(), 1 - anchor.y()) * k);
    // The inner min keeps the lower bound from exceeding the upper one, for which std::clamp is
    // undefined.
    const double w = std::clamp(wanted, std::min(minCropSide, largest), largest);
    const double left = anchor.x() > p.x() ? anchor.x() - w : anchor.x();
    const double top = anchor.y() > p.y() ? anchor.y() - w / k : anchor.y();
    return QRectF(std::clamp(left, 0.0, 1.0), std::clamp(top, 0.0, 1.0), std::clamp(w, 0.0, 1.0),
                  std::clamp(w / k, 0.0, 1.0));
}

// Takes rect and p in the units of gripRadius, not normalised: within 0 to 1 every point would be
// near every corner. With a rect from 100 to 300 both ways, (110, 115) is the top-left corner and
// (110, 200) the left side, or a move when cornersOnly is set.
CropHandle cropHandleAt(const QRectF& rect, QPointF p, bool cornersOnly) {
    const double g = gripRadius;
    const bool nearLeft = std::abs(p.x() - rect.left()) <= g, nearRight = std::abs(p.x() - rect.right()) <= g;
    const bool nearTop = std::abs(p.y() - rect.top()) <= g, nearBottom = std::abs(p.y() - rect.bottom()) <= g;
    const bool withinX = rect.left() - g <= p.x() && p.x() <= rect.right() + g;
    const bool withinY = rect.top() - g <= p.y() && p.y() <= rect.bottom() + g;
    // Corners go before sides, because a point near a corner is near two sides as well.
    if (nearLeft && nearTop)
        return CropHandle::topLeft;
    if (nearRight && nearTop)
        return CropHandle::topRight;
    if (nearRight && nearBottom)
        return CropHandle::bottomRight;
    if (nearLeft && nearBottom)
        return CropHandle::bottomLeft;
    if (!cornersOnly) {
        if (nearLeft && withinY)
            return CropHandle::left;
        if (nearRight && withinY)
            return CropHandle::right;
        if (nearTop && withinX)
            return CropHandle::top;
        if (nearBottom && withinX)
            return CropHandle::bottom;
    }
    const bool inside =
        p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
    return inside ? CropHandle::move : CropHandle::none;
}

} // namespace photo_geometry

} // namespace zuno
