#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace zuno {

// Every position and size below is normalised to the oriented image (the
// source after its quarter turns and flip): (0, 0) top-left, (1, 1) bottom-right.

struct PenStroke {
    QColor color;
    double width = 0; // a fraction of the oriented image's shorter side
    std::vector<QPointF> points;
};

struct PhotoText {
    int id = 0;
    QString text;
    QPointF position; // the text's centre
    QColor color;
    double size = 0; // font size as a fraction of the oriented image's shorter side
};

struct EncodedPhoto {
    QByteArray bytes;
    QString mime;
};

enum class CropHandle { topLeft, topRight, bottomRight, bottomLeft, left, right, top, bottom, move, none };

// The edit state alone, with no history: what a render needs.
struct PhotoEditState {
    QRectF crop{0, 0, 1, 1};
    int quarterTurns = 0; // clockwise, 0..3
    bool flipped = false; // mirrored horizontally, after the turns
    std::vector<PenStroke> strokes;
    std::vector<PhotoText> texts;
};

// The model of the photo editor: the decoded photo, its edits and their undo
// history. Every change emits changed().
class PhotoEditController : public QObject {
    Q_OBJECT
public:
    static constexpr int maxUndo = 40;

    PhotoEditController(QImage image, QString fontFamily, QObject* parent = nullptr);

    const QImage& image() const { return _image; }
    const QString& fontFamily() const { return _fontFamily; }
    QRectF crop() const { return _state.crop; }
    int quarterTurns() const { return _state.quarterTurns; }
    bool flipped() const { return _state.flipped; }
    std::optional<double> aspect() const { return _aspect; }
    const std::vector<PenStroke>& strokes() const { return _state.strokes; }
    const std::vector<PhotoText>& texts() const { return _state.texts; }
    const PhotoEditState& state() const { return _state; }

    int rotatedWidth() const;
    int rotatedHeight() const;
    bool hasEdits() const;
    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }

    void rotateCw();
    void flipHorizontal();
    void setAspect(std::optional<double> aspect);
    // Records no step by itself: the caller brackets the gesture.
    void setCrop(const QRectF& crop);

    void beginStroke(QPointF point, const QColor& color, double width);
    void extendStroke(QPointF point);
    void endStroke();

    PhotoText addText(const QColor& color, QPointF position, const QString& text, double size);
    void updateText(int id, const QColor& color, const std::optional<QString>& text, double size);
    void removeText(int id);
    // Records no step by itself: the caller brackets the drag.
    void moveText(int id, QPointF position);
    std::optional<PhotoText> textById(int id) const;

    void beginAction();
    void commitAction();
    void undo();
    void redo();

    // The edited photo as PNG at the oriented source resolution, rendered in
    // a background job. StateError "photo export failed" when nothing encodes.
    QCoro::Task<QByteArray> exportPng() const;
    // The export and encodeEditedPhoto's encoding in one background job, with
    // no PNG in between for a JPEG: the same picture, without a lossless round trip.
    QCoro::Task<EncodedPhoto> exportForSending(bool keepPng) const;

    void dispose();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void _act(Change change);
    void _restore(const PhotoEditState& snapshot);
    std::vector<PhotoText>::iterator _findText(int id);

    QImage _image;
    QString _fontFamily;
    PhotoEditState _state;
    std::optional<double> _aspect;
    int _nextTextId = 1;
    bool _drawing = false; // the last stroke is being drawn
    std::vector<PhotoEditState> _undo, _redo;
    std::optional<PhotoEditState> _pending;
};

// Whether two snapshots hold the same edits. Stroke points are only ever
// appended, so strokes compare by their point counts; text ids are not compared.
bool photoSnapshotsEqual(const PhotoEditState& a, const PhotoEditState& b);

namespace photo_geometry {

inline constexpr double minCropSide = 0.06;
inline constexpr double gripRadius = 22;

QRectF cropForAspect(int imageWidth, int imageHeight, double aspect);
// The crop for a drag of `handle` by `delta` (the pointer's whole movement
// since `start`, over the displayed image's size).
QRectF resizeCropNormalized(std::optional<double> aspect, QPointF delta, CropHandle handle, int imageHeight,
                            int imageWidth, const QRectF& start);
QRectF resizeCornerWithAspect(QPointF delta, CropHandle handle, int imageHeight, int imageWidth, const QRectF& start,
                              double aspect);
CropHandle cropHandleAt(const QRectF& rect, QPointF point, bool cornersOnly);
bool isFullCrop(const QRectF& crop);
QRectF clampCrop(const QRectF& crop);

} // namespace photo_geometry

// The photo decoded for editing, its longer side at most 2560 pixels; none
// for anything that does not decode. The header's size is read first, so a
// huge image never decodes at full size.
std::optional<QImage> decodePhotoForEdit(const QByteArray& bytes);
inline constexpr int maxEditSide = 2560;

// The bytes to send: the PNG as is when `keepPng`, else a JPEG of quality 88
// made in a background job; the PNG, labelled so, when re-encoding fails.
QCoro::Task<EncodedPhoto> encodeEditedPhoto(QByteArray pngBytes, bool keepPng);

} // namespace zuno
