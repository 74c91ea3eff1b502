#pragma once

#include "media/media_ref.h"

#include "zuno/v1/model.pb.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuno {

class ZunoSession;

// Opens the caller's action menu for the shown item at a global position.
using MediaContextMenu = std::function<void(QWidget* context, QPoint globalPos)>;

// Whether `w` lies on the top page of its nearest navigator (true outside any).
bool onCurrentRoute(const QWidget* w);

// The picture of the viewer: pan with a drag or the arrow keys, zoom with the
// wheel, +/- and the toolbar. It draws a canvas twice the viewport's size with
// the picture fitted in its middle, so scale 0.5 is the fitted picture.
class PhotoViewerBody : public QWidget {
    Q_OBJECT
    // The picture shown (the poster until the photo is decoded); empty without one.
    Q_PROPERTY(QSize pictureSize READ pictureSize)
public:
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 8.0;

    // Decodes `ref` in a background job; a poster image shows at once.
    PhotoViewerBody(std::optional<MediaRef> ref, QImage poster, std::function<void()> onOpened,
                    QWidget* parent = nullptr);

    const QTransform& matrix() const { return _matrix; }
    double scale() const;
    bool decoded() const { return !_picture.isNull(); }
    QSize pictureSize() const { return _picture.size(); }
    bool failed() const { return _failed; }

    void zoom(double factor);
    void zoomAt(QPointF focal, double factor);
    void centerContent();

Q_SIGNALS:
    void pictureReady();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QCoro::Task<> _decode(MediaRef ref);
    void _showBroken();
    void _report();

    QImage _picture;
    bool _failed = false;
    std::function<void()> _onOpened;
    QTransform _matrix;
    bool _fitted = false;
    bool _reported = false;
    std::optional<QPointF> _dragFrom;
};

// The black full-screen page of one picture: back, the zoom toolbar, opening
// with the system, and the caller's context menu.
class MediaViewerRoute : public QWidget {
    Q_OBJECT
public:
    MediaViewerRoute(std::optional<MediaRef> ref, std::function<void()> onOpened, MediaContextMenu onContextMenu,
                     QWidget* parent = nullptr);
    PhotoViewerBody* body() const { return _body; }

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QCoro::Task<> _openInSystem();

    std::optional<MediaRef> _ref;
    std::function<void()> _onOpened;
    MediaContextMenu _onContextMenu;
    PhotoViewerBody* _body = nullptr;
};

struct MediaViewerArgs {
    ZunoSession* session = nullptr;
    std::optional<v1::Attachment> attachment;
    std::optional<MediaRef> ref;
    MediaContextMenu onContextMenu;
};

// Shows a photo full screen on the root navigator, downloading it first when
// no local file is given; completes when the viewer closes, or at once when
// the caller moved on meanwhile. A failed download fails with its error.
QCoro::Task<> openMediaViewer(QWidget* context, MediaViewerArgs args);

// Opens a video attachment in the video player, over the page that asked.
QCoro::Task<> openAttachmentVideo(QWidget* context, ZunoSession& session, v1::Attachment attachment,
                                  std::optional<MediaRef> ref = std::nullopt);

} // namespace zuno
