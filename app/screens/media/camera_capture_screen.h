#pragma once

#include "core/life_token.h"
#include "media/camera_capture.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace kit {
class ProgressRing;
}

namespace zuno {

class RoundIconButton;

// One still photo from the camera page.
struct CameraShot {
    QByteArray bytes; // JPEG
    QString name;     // photo-20261231-235959.jpg
};

// What the camera page asks of the app: the camera the user chose in the
// settings (none: the front camera, else the first one) and the cameras.
struct CameraCaptureHooks {
    std::function<QCoro::Task<std::optional<QString>>()> preferredCamera;
    std::function<std::unique_ptr<CameraService>()> cameras = createCameraService;
    static CameraCaptureHooks& I();
};

// The shot's file name for a local time.
QString cameraShotName(const QDateTime& local);
// An error's text without a leading "Exception" or "StateError" and the colons
// and blanks after it.
QString friendlyCameraError(const QString& error);
// The camera to open: the preferred one when present, else a front one, else the first.
std::optional<CameraDescription> chooseCamera(const std::vector<CameraDescription>& cameras,
                                              const std::optional<QString>& preferred);

// The mirrored live picture, fitted into a box of its own ratio (4 : 3 until
// the first picture) with rounded corners.
class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return _image; }
    double aspect() const;
    // The box the picture is drawn in, inside the view.
    QRect box() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage _image;
};

// The page that takes one still photo: a black page with the mirrored
// preview and a round shutter. It closes with a CameraShot of the preview as
// drawn, or with nothing on back; the camera is released when it closes.
class CameraCaptureScreen : public QWidget {
    Q_OBJECT
public:
    explicit CameraCaptureScreen(QWidget* parent = nullptr);
    ~CameraCaptureScreen() override;

    // Pushes the page on the nearest navigator and waits for its shot.
    static QCoro::Task<std::optional<CameraShot>> capture(QWidget* context);

    bool ready() const { return _ready; }
    bool busy() const { return _busy; }
    std::optional<QString> errorText() const { return _error; }
    CameraPreviewView* preview() const { return _preview; }

    QCoro::Task<> shoot();

private:
    QCoro::Task<> _start();
    void _refresh();
    void _release();

    std::shared_ptr<CameraService> _service;
    std::shared_ptr<CameraController> _camera;
    bool _ready = false;
    bool _busy = false;
    std::optional<QString> _error;
    core::LifeToken _life;

    QWidget* _body = nullptr;
    QLabel* _title = nullptr;
    QLabel* _errorLabel = nullptr;
    kit::ProgressRing* _opening = nullptr;
    CameraPreviewView* _preview = nullptr;
    RoundIconButton* _shutter = nullptr;
};

} // namespace zuno
