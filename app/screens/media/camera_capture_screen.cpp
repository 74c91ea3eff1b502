/*
 * Shows live camera frames on a black page and turns the preview into one JPEG. capture() pushes
 * the page and waits for its result; the constructor builds the widgets and starts _start(), which
 * picks a camera, opens it and feeds its frames to the preview. _error, _ready and _busy hold the
 * page's state, and _refresh() turns them into what is visible, so a change to them needs a
 * _refresh() after it. shoot() grabs the preview, encodes it on a worker thread and pops the page
 * with the shot. The page can close while _start() or shoot() is suspended, so both check a token
 * from _life before touching it again.
 */
#include "screens/media/camera_capture_screen.h"

#include "core/clock.h"
#include "core/logging.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_media.h"
#include "screens/media/dark_controls.h"
#include "screens/media/round_button.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

constexpr double kDefaultAspect = 4.0 / 3.0;
constexpr int kCorner = 16;
constexpr int kShutterSide = 76;
constexpr int kJpegQuality = 88;

// RGB32 drops the alpha channel, which JPEG cannot store. A failed save gives an empty array, and
// shoot() tests for that.
QByteArray encodeJpeg(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality))
        return {};
    return out;
}

} // namespace

CameraCaptureHooks& CameraCaptureHooks::I() {
    static CameraCaptureHooks hooks;
    return hooks;
}

// The time is formatted as it comes, so the caller converts it to local time first. Two shots in
// the same second get the same name.
QString cameraShotName(const QDateTime& local) {
    return QStringLiteral("photo-") + local.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".jpg");
}

QString friendlyCameraError(const QString& error) {
    // Anchored at the start, so one leading word goes and the rest stays: "Exception: no camera"
    // becomes "no camera", and "Exception: StateError: x" becomes "StateError: x".
    static const QRegularExpression lead(QStringLiteral("^(Exception|StateError)[:\\s]*"));
    QString out = error;
    out.remove(lead);
    return out;
}

std::optional<CameraDescription> chooseCamera(const std::vector<CameraDescription>& cameras,
                                              const std::optional<QString>& preferred) {
    // A preferred id that is not in the list is no error; the search goes on to the front camera.
    // With a back camera A and a front camera B, a preference for C gives B.
    if (preferred)
        for (const auto& c : cameras)
            if (c.id == *preferred)
                return c;
    for (const auto& c : cameras)
        if (c.lens == CameraLens::front)
            return c;
    if (!cameras.empty())
        return cameras.front();
    // Only an empty list gets here; _start() turns it into an error text.
    return std::nullopt;
}

// ---- preview ----

CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cameraPreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CameraPreviewView::setImage(const QImage& image) {
    _image = image;
    // update() only schedules a paint, so several frames arriving before the next paint cost one
    // drawing, of the last one.
    update();
}

double CameraPreviewView::aspect() const {
    // Covers the null image too. The result is never zero, which box() needs because it divides by
    // it.
    if (_image.width() < 1 || _image.height() < 1)
        return kDefaultAspect;
    return double(_image.width()) / _image.height();
}

QRect CameraPreviewView::box() const {
    const double ratio = aspect();
    // Takes the full width first and falls back to the full height when that is too tall. A view
    // of 800 x 450 at 4 : 3 would need a height of 600, so the box becomes 600 x 450 and starts at
    // x = 100.
    int w = width();
    int h = int(w / ratio);
    if (h > height()) {
        h = height();
        w = int(h * ratio);
    }
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect target = box();
    if (target.isEmpty())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(target), kCorner, kCorner);
    p.setClipPath(clip);
    p.fillRect(target, QColor(24, 24, 24));
    if (_image.isNull())
        return;
    // Mirrored, as a front camera is expected to look; fitted inside the box.
    QSizeF drawn = _image.size();
    // The box already has the picture's ratio, so this only evens out what box() lost by cutting
    // to whole pixels.
    drawn.scale(target.size(), Qt::KeepAspectRatio);
    const QRectF inner(target.x() + (target.width() - drawn.width()) / 2,
                       target.y() + (target.height() - drawn.height()) / 2, drawn.width(), drawn.height());
    // The steps apply to a point from last to first: the centre moves to the origin, x is flipped,
    // the centre moves back. A point 10 left of the centre lands 10 right of it; without the two
    // moves the picture would be flipped out of the box.
    p.translate(inner.center());
    p.scale(-1, 1);
    p.translate(-inner.center());
    p.drawImage(inner, _image);
}

// ---- page ----

CameraCaptureScreen::CameraCaptureScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cameraCaptureScreen"));
    // The background is filled with the palette's Window colour, so the palette below is what
    // makes the page black.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("cameraAppBar"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->setSpacing(12);
    auto* back = new dark::IconButton(QStringLiteral("arrow_back"), L::wzBack(), bar);
    back->setObjectName(QStringLiteral("cameraBack"));
    back->setColor(Qt::white);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
    });
    barRow->addWidget(back);
    _title = new QLabel(L::callSourceCamera(), bar);
    _title->setObjectName(QStringLiteral("cameraTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = kit::theme().font(kit::TextStyle::titleLarge);
    titleFont.setPixelSize(kit::theme().metrics.appBarTitleSize);
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    _title->setPalette(black);
    barRow->addWidget(_title, 1);
    column->addWidget(bar);

    _body = new QWidget(this);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(16);

    _errorLabel = new QLabel(_body);
    _errorLabel->setObjectName(QStringLiteral("cameraError"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setFont(kit::theme().font(kit::TextStyle::bodyLarge));
    QPalette dim = black;
    dim.setColor(QPalette::WindowText, QColor(255, 255, 255, 178));
    _errorLabel->setPalette(dim);
    // The label, the spinner and the preview all have stretch 1. Hidden widgets take no room in
    // the layout, so the one that _refresh() shows fills the space.
    body->addWidget(_errorLabel, 1);

    _opening = new kit::ProgressRing(36, 4, _body);
    _opening->setObjectName(QStringLiteral("cameraOpening"));
    _opening->setColor(Qt::white);
    _opening->setValue(std::nullopt);
    body->addWidget(_opening, 1, Qt::AlignCenter);

    _preview = new CameraPreviewView(_body);
    body->addWidget(_preview, 1);

    _shutter = new RoundIconButton(QStringLiteral("photo_camera"), kShutterSide, 34, _body);
    _shutter->setObjectName(QStringLiteral("cameraShutter"));
    _shutter->setLook(QStringLiteral("photo_camera"), Qt::white, Qt::black);
    _shutter->setToolTip(L::takeAPhoto());
    _shutter->setAccessibleName(_shutter->toolTip());
    connect(_shutter, &QToolButton::clicked, this, [this] { shoot(); });
    body->addWidget(_shutter, 0, Qt::AlignHCenter);
    column->addWidget(_body, 1);

    // An emptied hook falls back to the default factory. The service is held as a shared pointer
    // so that _start() can keep its own reference.
    _service = CameraCaptureHooks::I().cameras ? CameraCaptureHooks::I().cameras() : createCameraService();
    _refresh();
    // The coroutine runs at once up to its first suspension, so the widgets and _service have to
    // exist before this call.
    _start(); // not awaited: the page shows the spinner until the camera is up
}

// Releases only a camera that _start() has already handed over. One that is still opening belongs
// to _start(), which releases it when it finds the page gone.
CameraCaptureScreen::~CameraCaptureScreen() { _release(); }

void CameraCaptureScreen::_release() {
    if (_camera) {
        _camera->release();
        _camera.reset();
    }
}

// Without a navigator the caller gets the same empty result as when the user goes back; only the
// log tells the two apart.
QCoro::Task<std::optional<CameraShot>> CameraCaptureScreen::capture(QWidget* context) {
    auto* nav = kit::Navigator::of(context);
    if (!nav && context) // from a sheet's layer, which lies over the window's pages
        nav = context->window()->findChild<kit::Navigator*>();
    if (!nav) {
        qCWarning(lcScreens) << "camera page: no navigator to open on";
        co_return std::nullopt;
    }
    auto pushing = nav->push<CameraShot>(new CameraCaptureScreen);
    co_return co_await std::move(pushing);
}

QCoro::Task<> CameraCaptureScreen::_start() {
    // Taken before the first wait, since afterwards even reading a member needs to know that the
    // page still exists.
    const auto alive = _life.watch();
    std::optional<QString> preferred;
    try {
        if (const auto& ask = CameraCaptureHooks::I().preferredCamera) {
            auto reading = ask();
            preferred = co_await std::move(reading);
        }
    } catch (...) {
        preferred.reset(); // an unreadable choice is no choice
    }
    if (!alive)
        co_return;
    // The controller is shared with this coroutine: when the page closes while
    // the camera is still opening, the camera that comes up is released here.
    std::shared_ptr<CameraController> opening;
    try {
        const std::shared_ptr<CameraService> service = _service; // outlives the page while opening
        auto listing = service->availableCameras();
        const std::vector<CameraDescription> cameras = co_await std::move(listing);
        if (!alive)
            co_return;
        const std::optional<CameraDescription> chosen = chooseCamera(cameras, preferred);
        // Thrown inside the try block so that a missing camera takes the same path to the error
        // label as one that fails to open.
        if (!chosen)
            throw std::runtime_error("no camera found");
        opening = std::shared_ptr<CameraController>(service->create(*chosen, false).release());
        // Connected before initialize(), so that early frames are not missed. With the page as
        // context object the connection ends with the page, and a late frame cannot reach a
        // deleted preview.
        connect(opening.get(), &CameraController::frame, this, [this](const QImage& image) {
            _preview->setImage(image);
        });
        auto initializing = opening->initialize();
        co_await std::move(initializing);
        if (!alive) {
            opening->release();
            co_return;
        }
        // From here on the destructor is responsible for releasing the camera.
        _camera = std::move(opening);
        _ready = true;
    } catch (const std::exception& e) {
        // Comes before the check on the page, so a camera that failed halfway is given back even
        // when the page has closed meanwhile.
        if (opening)
            opening->release();
        if (!alive)
            co_return;
        qCWarning(lcScreens) << "camera page: the camera did not open";
        _error = L::cameraIsUnavailableFriendlyE(friendlyCameraError(QString::fromUtf8(e.what())));
    }
    _refresh();
}

// Shows exactly one of the error label, the spinner and the preview: an error wins over
// everything, then _ready decides. The shutter appears together with the preview.
void CameraCaptureScreen::_refresh() {
    _errorLabel->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    _opening->setVisible(!_error && !_ready);
    _preview->setVisible(!_error && _ready);
    _shutter->setVisible(!_error && _ready);
    _shutter->setBusy(_busy, 26, 2.4);
}

QCoro::Task<> CameraCaptureScreen::shoot() {
    // _busy stays set until the encoding is over, so a second click in that time does nothing.
    if (!_ready || _busy)
        co_return;
    _busy = true;
    _refresh();
    const auto alive = _life.watch();
    const QRect box = _preview->box();
    if (!_preview->isVisible() || box.isEmpty()) {
        _busy = false;
        _refresh();
        co_return;
    }
    // The preview exactly as drawn, mirrored, at the screen's pixel density.
    const QImage drawn = _preview->grab(box).toImage();
    if (drawn.isNull()) {
        _busy = false;
        _refresh();
        co_return;
    }
    // The lambda holds its own reference to the image and uses no member, so the work may finish
    // after the page is gone.
    auto encoding = QtConcurrent::run([drawn] { return encodeJpeg(drawn); });
    const QByteArray jpeg = co_await std::move(encoding);
    if (!alive)
        co_return;
    // Cleared before the result is looked at, so that after a failed encoding the page stays open
    // and the shutter works again.
    _busy = false;
    _refresh();
    if (jpeg.isEmpty()) {
        qCWarning(lcScreens) << "camera page: the photo could not be encoded";
        co_return;
    }
    const CameraShot shot{jpeg, cameraShotName(core::Clock::I().now().toLocalTime())};
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this, std::any(shot));
}

} // namespace zuno
