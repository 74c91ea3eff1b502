/*
 * Lets the user choose a cover picture: a frame of the video, an image file or a camera shot.
 * pickMediaCover() opens the sheet and turns the way it closes into an answer. Without a video
 * source the sheet becomes an artwork picker with buttons to remove and cancel. Frames come
 * through scrubTo() and _ask(), pictures through _pick(); both store their result in _image and
 * call _refresh(), which derives the state of the widgets from the members. _requests numbers the
 * choices, so that a late frame cannot replace a newer one, and the coroutines hold a QPointer
 * because the sheet may close while they wait.
 */
#include "screens/media/cover_picker.h"

#include "kit/icons.h"
#include "kit/overlay.h"
#include "kit/progress_ring.h"
#include "kit/sheets.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "l10n/texts_sign_in.h"
#include "screens/conversation/attach_platform.h"
#include "screens/media/camera_capture_screen.h"
#include "screens/media/dark_controls.h"
#include "screens/media/video_frames.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zuno {

namespace {

constexpr qint64 scrubRestMs = 220;
// A picture beyond this is refused before any decoding.
constexpr qint64 maxPictureBytes = 48ll * 1024 * 1024;

// The colour carries its own alpha. Plain text keeps markup characters in a text from being read
// as formatting.
QLabel* sheetLabel(const QString& text, int px, QRgb color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
    return label;
}

// The 16:9 box with the current image drawn whole.
class CoverPreview : public QWidget {
public:
    explicit CoverPreview(bool imageOnly, QWidget* parent) : QWidget(parent), _imageOnly(imageOnly) {
        setObjectName(QStringLiteral("coverPreview"));
        setMinimumHeight(120);
    }
    void setImage(const std::optional<QByteArray>& bytes) {
        // Bytes that cannot be decoded give a null image and look the same as no picture. The
        // decoding runs on each _refresh(), not only when the picture changes.
        _image = bytes ? QImage::fromData(*bytes) : QImage();
        update();
    }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 14, 14);
        p.setClipPath(clip);
        p.fillRect(rect(), QColor::fromRgba(0xFF0B0F14));
        if (!_image.isNull()) {
            // Scales to fit without cropping: a square picture in a box of 480 x 270 is drawn 270
            // x 270, starting at x = 105.
            const QSizeF s = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), _image);
        } else if (_imageOnly) {
            const int side = 48;
            p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                         kit::iconPixmap(QStringLiteral("audiotrack"), QColor::fromRgba(dark::secondaryColor), side,
                                         devicePixelRatioF()));
        }
    }

    void resizeEvent(QResizeEvent*) override {
        // 16:9 whatever the sheet's width.
        const int h = std::max(120, width() * 9 / 16);
        // Setting the height causes another resize, and this test ends the chain once the height
        // is right. A width of 480 gives 270; a width of 200 gives 112, which the minimum lifts to
        // 120.
        if (h != height())
            setFixedHeight(h);
    }

private:
    bool _imageOnly;
    QImage _image;
};

} // namespace

QString formatCoverTime(qint64 ms) {
    // Negative times count as zero and parts of a second are cut: 125900 ms is 125 seconds and
    // reads 02:05.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A missing video source is what selects the artwork mode. The position starts in the middle, 4500
// for a duration of 9000. It is computed from _duration, and members are initialised in the order
// of their declaration, so _duration has to be declared before _at.
CoverPickerSheet::CoverPickerSheet(std::optional<QString> videoSource, qint64 durationMs,
                                   std::optional<QByteArray> initial, QWidget* parent)
    : QWidget(parent), _source(videoSource.value_or(QString())), _duration(std::max<qint64>(0, durationMs)),
      _imageOnly(!videoSource), _at(_duration / 2), _image(std::move(initial)) {
    setObjectName(QStringLiteral("coverPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 16);
    column->setSpacing(10);
    auto* handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: #4095A1AC; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* title = sheetLabel(_imageOnly ? L::audioArtwork() : L::photoEditCoverTitle(), 18, dark::textColor, this);
    title->setAlignment(Qt::AlignHCenter);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    column->addWidget(title);
    auto* hint = sheetLabel(hasFrames() ? L::photoEditCoverHint() : L::photoEditCoverUploadHint(), 13,
                            dark::secondaryColor, this);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);

    auto* preview = new CoverPreview(_imageOnly, this);
    _preview = preview;
    auto* over = new QGridLayout(preview);
    over->setContentsMargins(6, 6, 6, 6);
    _ring = new kit::ProgressRing(36, 3, preview);
    _ring->setColor(Qt::white);
    _ring->setValue(std::nullopt);
    over->addWidget(_ring, 0, 0, 2, 2, Qt::AlignCenter);
    if (_imageOnly) {
        _remove = new dark::IconButton(QStringLiteral("close"), L::remove(), preview);
        _remove->setObjectName(QStringLiteral("coverRemove"));
        _remove->setFill(QColor(0, 0, 0, 140));
        over->addWidget(_remove, 0, 1, Qt::AlignRight | Qt::AlignTop);
        connect(_remove, &QToolButton::clicked, this, [this] {
            _image.reset();
            // Remembers that the picture was taken away on purpose, which lets _refresh() enable
            // the apply button although there is no image.
            _removed = true;
            _error.reset();
            _refresh();
        });
    }
    // The free space goes to the lower row and the left column, so the remove button stays in the
    // top right corner, while the ring spans all four cells and is centred.
    over->setRowStretch(1, 1);
    over->setColumnStretch(0, 1);
    column->addWidget(preview);

    if (hasFrames()) {
        auto* row = new QHBoxLayout;
        _atLabel = sheetLabel(QString(), 12, dark::secondaryColor, this);
        _atLabel->setWordWrap(false);
        row->addWidget(_atLabel);
        _slider = new QSlider(Qt::Horizontal, this);
        _slider->setObjectName(QStringLiteral("coverSlider"));
        // The slider counts in milliseconds. The upper end is at least 1, so a duration of zero
        // still gives a usable range.
        _slider->setRange(0, int(std::max<qint64>(1, _duration)));
        _slider->setValue(int(std::clamp<qint64>(_at, 0, std::max<qint64>(1, _duration))));
        const QString accent = dark::accent().name();
        _slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #33FFFFFF; "
                                              "border-radius: 2px; } QSlider::sub-page:horizontal { background: %1; "
                                              "border-radius: 2px; } QSlider::handle:horizontal { background: %1; "
                                              "width: 16px; margin: -6px 0; border-radius: 8px; }")
                                   .arg(accent));
        // Connected after the first setValue(), which would otherwise run scrubTo() while the
        // sheet is still being built.
        connect(_slider, &QSlider::valueChanged, this, [this](int v) { scrubTo(v); });
        row->addWidget(_slider, 1);
        row->addWidget(sheetLabel(formatCoverTime(_duration), 12, dark::secondaryColor, this));
        column->addLayout(row);
    }

    auto* sources = new QHBoxLayout;
    sources->setSpacing(12);
    _device = new dark::TextButton(L::photoEditCoverFromDevice(), false, this);
    _device->setObjectName(QStringLiteral("coverFromDevice"));
    _device->setOutlined(true);
    _device->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_device, &QToolButton::clicked, this, [this] { _pick(false); });
    sources->addWidget(_device, 1);
    _camera = new dark::TextButton(L::photoEditCoverFromCamera(), false, this);
    _camera->setObjectName(QStringLiteral("coverFromCamera"));
    _camera->setOutlined(true);
    _camera->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_camera, &QToolButton::clicked, this, [this] { _pick(true); });
    sources->addWidget(_camera, 1);
    column->addLayout(sources);

    _errorLabel = sheetLabel(QString(), 12, 0xFFFF8A80, this);
    _errorLabel->setObjectName(QStringLiteral("coverError"));
    column->addWidget(_errorLabel);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    if (_imageOnly) {
        auto* cancel = new dark::TextButton(L::cancel(), false, this);
        cancel->setObjectName(QStringLiteral("coverCancel"));
        // Closes without an answer, which pickMediaCover() reports as no choice.
        connect(cancel, &QToolButton::clicked, this, [this] { kit::closeModal(this); });
        bottom->addWidget(cancel);
    }
    _apply = new dark::TextButton(QString(), true, this);
    _apply->setObjectName(QStringLiteral("coverApply"));
    // The image is read at the moment of the click. It is empty only after a removal, since the
    // button is disabled otherwise.
    connect(_apply, &QToolButton::clicked, this, [this] { kit::closeModal(this, CoverAnswer{_image}); });
    bottom->addWidget(_apply);
    column->addLayout(bottom);

    // A cover that was passed in stays as it is. _ask() calls _refresh() before its first wait, so
    // all the widgets have to exist by now.
    if (!_image && hasFrames())
        _ask(_at); // not awaited: the middle frame shows when it comes
    _refresh();
}

void CoverPickerSheet::_refresh() {
    static_cast<CoverPreview*>(_preview)->setImage(_image);
    _ring->setVisible(_frameLoading || _busy);
    // The remove button exists only in the artwork mode and the time label only beside a slider,
    // hence the null checks.
    if (_remove) {
        _remove->setVisible(_image.has_value());
        _remove->setEnabled(!_busy);
    }
    if (_atLabel)
        _atLabel->setText(formatCoverTime(_at));
    _device->setEnabled(!_busy);
    _camera->setEnabled(!_busy);
    _errorLabel->setVisible(_error.has_value());
    _errorLabel->setText(_error.value_or(QString()));
    // A picked picture or an artwork is applied; a frame of the video is chosen.
    _apply->setText(_custom || _imageOnly ? L::apply() : L::photoEditCoverChoose());
    _apply->setAccessibleName(_apply->text());
    // Needs a picture or a deliberate removal, and no frame or pick still under way.
    _apply->setEnabled((_image || _removed) && !_frameLoading && !_busy);
    _apply->updateGeometry();
}

// Moving the slider goes back from a picked picture to the frames of the video. The old image
// stays in view until a frame arrives.
void CoverPickerSheet::scrubTo(qint64 ms) {
    _at = ms;
    _custom = false;
    _error.reset();
    // No frame is read in the slider's own handler but 220 ms later. _at is read when the timer
    // fires, so the request is for the latest position.
    _scrub = core::Clock::I().singleShot(scrubRestMs, [this] {
        _scrub.reset();
        _ask(_at); // not awaited: a newer request wins by the counter
    });
    _refresh();
}

QCoro::Task<> CoverPickerSheet::_ask(qint64 at) {
    if (!hasFrames() || !VideoFrames::I().frameAt)
        co_return;
    const QPointer<CoverPickerSheet> self(this);
    // Each request remembers its number, and the newest number is the only valid one.
    const int request = ++_requests;
    _frameLoading = true;
    _refresh();
    auto reading = VideoFrames::I().frameAt(_source, at);
    const std::optional<VideoFrame> frame = co_await std::move(reading);
    // If request 1 answers after request 2 has started, it finds the counter at 2 and leaves. It
    // does not clear _frameLoading, because request 2 is still loading. The sheet is checked
    // first, as the counter is one of its members.
    if (!self || _requests != request)
        co_return;
    _frameLoading = false;
    // A frame that could not be read is not reported; the previous image stays.
    if (frame && frame->jpeg && !frame->jpeg->isEmpty()) {
        _image = *frame->jpeg;
        _custom = false;
    }
    _refresh();
}

QCoro::Task<std::optional<QByteArray>> CoverPickerSheet::_fromCamera() {
    // The sheet's layer would cover the camera page: it steps aside meanwhile.
    const QPointer<kit::ModalOverlay> layer(kit::ModalOverlay::of(this));
    if (layer)
        layer->hide();
    const QPointer<CoverPickerSheet> self(this);
    std::optional<CameraShot> shot;
    try {
        auto capturing = CameraCaptureScreen::capture(this);
        shot = co_await std::move(capturing);
    } catch (...) {
        // The layer has to come back on a failure as well, or the sheet would stay open but
        // invisible. The exception goes on to _pick(), which shows the error.
        if (layer)
            layer->show();
        throw;
    }
    // A layer that was closed during the shot must not appear again.
    if (layer && !layer->isClosed()) {
        layer->show();
        layer->raise();
    }
    if (!self || !shot)
        co_return std::nullopt;
    co_return shot->bytes;
}

// Has three outcomes: nothing when the user picked no file, an empty array when the file is too
// large or cannot be opened, and otherwise the content. _pick() stays silent on the first and
// shows an error on the second.
QCoro::Task<std::optional<QByteArray>> CoverPickerSheet::_fromDevice() {
    AttachPlatform& platform = AttachPlatform::I();
    const std::optional<QString> folder = platform.initialDirectory(attach::PickSource::photos);
    auto picking = platform.pickFile(this, attach::FileType::images, folder);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    // The size is tested before opening, so a file above 50331648 bytes is never read into memory.
    if (file.size() > maxPictureBytes || !file.open(QIODevice::ReadOnly))
        co_return QByteArray();
    co_return file.readAll();
}

QCoro::Task<> CoverPickerSheet::_pick(bool camera) {
    // One pick at a time; the flag also disables both source buttons and the apply button.
    if (_busy)
        co_return;
    const QPointer<CoverPickerSheet> self(this);
    _busy = true;
    _error.reset();
    _refresh();
    try {
        AttachPlatform& platform = AttachPlatform::I();
        std::optional<QByteArray> bytes;
        if (camera) {
            auto taking = _fromCamera();
            bytes = co_await std::move(taking);
        } else {
            auto picking = _fromDevice();
            bytes = co_await std::move(picking);
        }
        if (!self)
            co_return;
        // The camera's bytes have not been measured yet, so the limit is applied here for both
        // sources. An empty array leads to the error below.
        if (bytes && bytes->size() > maxPictureBytes)
            bytes = QByteArray();
        if (bytes) {
            std::optional<QByteArray> jpeg;
            if (!bytes->isEmpty()) {
                auto making = platform.previewFromBytes(*bytes, QStringLiteral("image/jpeg"));
                // The cover is the thumb made from the picture, not the picked bytes themselves.
                jpeg = (co_await std::move(making)).thumb;
            }
            if (!self)
                co_return;
            if (!jpeg || jpeg->isEmpty()) {
                _error = L::photoEditCoverPickFailed();
            } else {
                // Makes the answer of a frame request still under way outdated. That request then
                // returns without clearing _frameLoading, so the flag is cleared here too.
                ++_requests;
                _image = std::move(jpeg);
                _custom = true;
                // A new picture takes back an earlier removal.
                _removed = false;
                _frameLoading = false;
            }
        }
    } catch (const std::exception&) {
        if (self)
            _error = L::photoEditCoverPickFailed();
    }
    if (!self)
        co_return;
    // A pick without a result comes through here as well, so that the buttons are enabled again.
    _busy = false;
    _refresh();
}

QCoro::Task<std::optional<CoverAnswer>> pickMediaCover(QWidget* context, std::optional<QByteArray> current,
                                                       std::optional<QString> videoSource, qint64 durationMs) {
    auto* sheet = new CoverPickerSheet(std::move(videoSource), durationMs, std::move(current));
    kit::SheetOptions options;
    options.background = QColor::fromRgba(dark::panelColor);
    options.objectName = QStringLiteral("coverPickerLayer");
    auto showing = kit::openBottomSheet(context, sheet, options);
    const std::any answer = co_await std::move(showing);
    // The cast gives null when the sheet closed without a CoverAnswer. An answer without an image
    // is something else: it says that the cover was removed, while an empty optional says that
    // nothing was chosen.
    if (const auto* cover = std::any_cast<CoverAnswer>(&answer))
        co_return *cover;
    co_return std::nullopt;
}

} // namespace zuno
