/*
 * Runs the scanner page: camera frames and a picked image file are decoded on the thread pool, and
 * both kinds of result meet in onDetect on the UI thread. The first recognised code sets _handled,
 * stops the camera and pops the page with that code; from then on further frames and batches are
 * ignored. A camera failure is remembered in _cameraError, which keeps the camera off while
 * scanning from a file still works. The coroutines take a watch on _life before they wait, and
 * check it before touching the page again.
 */
#include "screens/account/qr_scanner_screen.h"

#include "core/clock.h"
#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/texts_sign_in.h"
#include "screens/account/qr_scan_rules.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace zuno {

namespace {

constexpr int kAimSide = 240;
constexpr int kAimBorder = 3;
constexpr int kAimRadius = 16;
constexpr int kHintBottom = 32;
constexpr int kCardOuter = 24;
constexpr int kCardInner = 16;
constexpr int kCardMaxWidth = 480;

QString notAnAppLink() {
    return L::thisIsNotAZunod();
}

// The white aiming square; clicks go through it.
class AimFrame final : public QWidget {
public:
    explicit AimFrame(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("qrScanAim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kAimSide, kAimSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, kAimBorder));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so moving it in by half its width (1.5) keeps the
        // whole stroke inside the 240-pixel square.
        const qreal inset = kAimBorder / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kAimRadius, kAimRadius);
    }
};

struct FileScan {
    bool readable = false;
    QStringList texts;
};

FileScan readImageFile(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways is decoded upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    try {
        return {true, decodeQrTexts(image)};
    } catch (...) {
        // The picture itself was read, so a decoder failure counts as "no code found" and not as
        // an unreadable file.
        return {true, {}};
    }
}

QCoro::Task<QString> pickImageWithDialog(QWidget* context) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    co_return QFileDialog::getOpenFileName(context, L::imageWithAQRCode(), folder,
                                           L::images() +
                                               QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
}

} // namespace

QrCameraView::QrCameraView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrScanCamera"));
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // rectangle itself; its black fill does that even without a picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QrCameraView::setImage(const QImage& image) {
    _image = image;
    update();
}

void QrCameraView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_image.isNull())
        return;
    QSizeF drawn = _image.size();
    // Scales until both sides are covered; the overhang is cropped evenly. A 640x480 frame in a
    // 400x600 view becomes 800x600 and is drawn from x = -200, y = 0.
    drawn.scale(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, _image);
}

QrScannerScreen::QrScannerScreen(Options options, QWidget* parent)
    : kit::Page(L::qrScanTitle(), parent), _options(std::move(options)) {
    setObjectName(QStringLiteral("qrScannerScreen"));
    // Both options are filled in here, so the rest of the page uses them without checking for
    // null.
    if (!_options.camera)
        _options.camera = QrCamera::system();
    if (!_options.pickImage)
        _options.pickImage = pickImageWithDialog;

    _fromFile = new kit::IconButton(QStringLiteral("image"), L::scanFromAnImageFile());
    _fromFile->setObjectName(QStringLiteral("qrScanFromFile"));
    appBar()->addAction(_fromFile);
    connect(_fromFile, &QAbstractButton::clicked, this, [this] { _pickAndScan(); });

    _stage = new QWidget;
    _stage->setObjectName(QStringLiteral("qrScanStage"));
    _stage->setAutoFillBackground(true);
    QPalette black = _stage->palette();
    black.setColor(QPalette::Window, Qt::black);
    _stage->setPalette(black);
    // The stage's children sit in no layout; the filter places them by hand whenever the stage is
    // resized or shown.
    _stage->installEventFilter(this);

    // Created first among the stage's children and so stacked lowest: the card, the aiming square
    // and the hint are drawn over the picture.
    _view = new QrCameraView(_stage);

    _errorCard = new kit::Surface(kit::ColorRole::surfaceContainerHigh, 12, _stage);
    _errorCard->setObjectName(QStringLiteral("qrScanCameraErrorCard"));
    auto* cardLayout = new QVBoxLayout(_errorCard);
    cardLayout->setContentsMargins(kCardInner, kCardInner, kCardInner, kCardInner);
    _errorText = kit::makeLabel(QString(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurface, _errorCard);
    _errorText->setObjectName(QStringLiteral("qrScanCameraError"));
    // Plain text keeps any markup in a camera's message from being interpreted.
    _errorText->setTextFormat(Qt::PlainText);
    _errorText->setWordWrap(true);
    cardLayout->addWidget(_errorText);
    _errorCard->hide();

    _aim = new AimFrame(_stage);

    _hint = new QLabel(L::qrScanAimHint(), _stage);
    _hint->setObjectName(QStringLiteral("qrScanAimHint"));
    _hint->setTextFormat(Qt::PlainText);
    _hint->setAlignment(Qt::AlignHCenter);
    _hint->setWordWrap(true);
    _hint->setFont(kit::theme().font(kit::TextStyle::bodyMedium));
    QPalette white = _hint->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    _hint->setPalette(white);

    setBody(_stage);

    connect(_options.camera.get(), &QrCamera::frame, this, &QrScannerScreen::_onFrame);
    connect(_options.camera.get(), &QrCamera::failed, this, &QrScannerScreen::_onCameraFailed);
}

QrScannerScreen::~QrScannerScreen() {
    if (_options.camera)
        _options.camera->stop();
}

// A missing navigator gives the same empty result as going back, so a caller can tell the two
// apart only by the log.
QCoro::Task<std::optional<ScannedCode>> QrScannerScreen::scan(QWidget* context, Options options) {
    auto* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "qr scanner: no navigator to open on";
        co_return std::nullopt;
    }
    auto pushing = nav->push<ScannedCode>(new QrScannerScreen(std::move(options)));
    co_return co_await std::move(pushing);
}

void QrScannerScreen::showEvent(QShowEvent* e) {
    kit::Page::showEvent(e);
    // Each showing starts the camera again after hideEvent stopped it, except once a code was
    // taken or the camera has failed; a failure is not retried on this page.
    if (!_handled && !_cameraError)
        _options.camera->start();
}

void QrScannerScreen::hideEvent(QHideEvent* e) {
    kit::Page::hideEvent(e);
    _options.camera->stop();
}

bool QrScannerScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _stage && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _layoutStage();
    return kit::Page::eventFilter(watched, event);
}

void QrScannerScreen::_layoutStage() {
    const QRect area = _stage->rect();
    _view->setGeometry(area);
    _aim->move(area.center() - QPoint(kAimSide / 2, kAimSide / 2));
    const int hintWidth = std::max(0, area.width() - 2 * kCardOuter);
    // The wrapped text's height depends on the width, so the width is settled first. The label
    // then grows upwards from 32 pixels above the bottom edge.
    const int hintHeight = _hint->heightForWidth(hintWidth);
    _hint->setGeometry(kCardOuter, area.height() - kHintBottom - hintHeight, hintWidth, hintHeight);
    const int cardWidth = std::min(kCardMaxWidth, std::max(0, area.width() - 2 * kCardOuter));
    // heightForWidth is -1 for a widget whose height does not depend on its width; the size hint
    // is used then.
    const int cardHeight = _errorCard->heightForWidth(cardWidth) > 0 ? _errorCard->heightForWidth(cardWidth)
                                                                      : _errorCard->sizeHint().height();
    _errorCard->setGeometry((area.width() - cardWidth) / 2, (area.height() - cardHeight) / 2, cardWidth, cardHeight);
}

bool QrScannerScreen::_shown() const {
    if (!isVisible())
        return false;
    const auto* nav = kit::Navigator::of(this);
    // A page can be visible without being the navigator's current one, so both are asked. Outside
    // a navigator, being visible is enough.
    return !nav || nav->isCurrent(this);
}

// Batches that arrive while the page is not shown are dropped whole. Within a batch the texts are
// taken in order, so an unknown code ahead of a recognised one can still bring its notice before
// the page closes.
void QrScannerScreen::onDetect(const QStringList& codes) {
    if (_handled || !_shown())
        return;
    for (const QString& text : codes) {
        if (text.isEmpty())
            continue;
        if (std::optional<ScannedCode> code = scannedCodeOf(text)) {
            // Set before the camera is stopped and the page popped, so that a batch arriving
            // during either cannot pop a second time.
            _handled = true;
            _options.camera->stop();
            if (auto* nav = kit::Navigator::of(this))
                nav->popPage(this, *code);
            return;
        }
        const qint64 now = core::Clock::I().monotonicMs();
        // The first notice comes at once, as there is no earlier time to compare with. After one
        // at 10000 ms, a code at 14000 is still silent and one at 14001 is announced. The
        // monotonic clock keeps changes of the system time out of this.
        if (!_lastNoticeMs || now - *_lastNoticeMs > kNoticeGapMs) {
            _lastNoticeMs = now;
            kit::SnackBarHost::of(this)->post(notAnAppLink());
        }
    }
}

void QrScannerScreen::_onFrame(const QImage& image) {
    // A frame delivered after a failure must not paint over the picture that _onCameraFailed
    // cleared.
    if (_handled || _cameraError)
        return;
    _view->setImage(image);
    // At most one frame is being decoded at a time, so a slow decoder cannot pile up work on the
    // thread pool.
    if (!_decoding)
        _decode(image); // not awaited: frames that come meanwhile are shown, not decoded
}

QCoro::Task<> QrScannerScreen::_decode(QImage image) {
    const auto alive = _life.watch();
    _decoding = true;
    // The job holds its own QImage, which shares the pixels, and nothing of the page, so it may
    // outlive the page.
    QFuture<QStringList> job = QtConcurrent::run([image] {
        try {
            return decodeQrTexts(image);
        } catch (...) {
            return QStringList(); // a frame the decoder chokes on is just skipped
        }
    });
    const QStringList texts = co_await qCoro(job).waitForFinished();
    if (!alive)
        co_return;
    // Reset before onDetect, so the next frame can be decoded whatever becomes of this batch.
    // Leaving it set would end all decoding for this page.
    _decoding = false;
    if (!texts.isEmpty())
        onDetect(texts);
}

void QrScannerScreen::_onCameraFailed(const QString& code, const QString& message) {
    // A repeated failure keeps the first text but still goes through the steps below. The code
    // stands in when the camera gives no message.
    if (!_cameraError) {
        _cameraError = message.isEmpty() ? code : message;
        qCInfo(lcScreens).noquote() << "qr scanner: camera failed:" << code;
    }
    _options.camera->stop();
    _errorText->setText(L::qrScanCameraError(*_cameraError));
    _view->setImage({});
    // Nothing to aim at, and the frame would cross the card's text.
    _aim->hide();
    _errorCard->show();
    // The new text changes the card's height, and the stage gets no resize event for that, so the
    // layout is run by hand.
    _layoutStage();
}

QCoro::Task<> QrScannerScreen::_pickAndScan() {
    const auto alive = _life.watch();
    auto picking = _options.pickImage(this);
    const QString path = co_await std::move(picking);
    // An empty path means that no file was chosen, which ends quietly without a notice.
    if (!alive || path.isEmpty())
        co_return;
    auto scanning = scanImageFile(path);
    co_await std::move(scanning);
}

QCoro::Task<> QrScannerScreen::scanImageFile(QString path) {
    const auto alive = _life.watch();
    const QFileInfo info(path);
    // Checked before anything is read. A file of exactly 40 MiB still passes; a folder or a
    // missing path gets the "could not be" text rather than the size one.
    if (!info.isFile() || info.size() > kMaxImageFileBytes) {
        kit::SnackBarHost::of(this)->post(info.isFile() ? L::theImageIsTooLarge()
                                                        : L::theImageCouldNotBe());
        co_return;
    }
    QFuture<FileScan> job = QtConcurrent::run([path] { return readImageFile(path); });
    const FileScan scanned = co_await qCoro(job).waitForFinished();
    // The camera may have found a code while the file was being read; that result stands, and no
    // notice about the file follows.
    if (!alive || _handled)
        co_return;
    if (!scanned.readable) {
        kit::SnackBarHost::of(this)->post(L::theImageCouldNotBe());
        co_return;
    }
    if (scanned.texts.isEmpty()) {
        kit::SnackBarHost::of(this)->post(L::noQRCodeFoundIn());
        co_return;
    }
    // Takes the same way as camera codes, so the notice gap and the check that the page is shown
    // apply to files too.
    onDetect(scanned.texts);
}

} // namespace zuno
