#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "screens/account/qr_camera.h"
#include "screens/routes.h"

#include <QImage>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace kit {
class IconButton;
}

namespace zuno {

// The camera picture, scaled to cover its area and cropped, on black.
class QrCameraView : public QWidget {
    Q_OBJECT
public:
    explicit QrCameraView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return _image; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage _image;
};

// A full page that looks for the app's QR codes, in the camera picture or in
// an image file the user picks: a profile, an invitation or a sign-in code.
// The first one it recognises closes it with a ScannedCode; back closes it
// with nothing. Codes of anything else bring a notice, at most every 4 s.
class QrScannerScreen : public kit::Page {
    Q_OBJECT
public:
    static constexpr qint64 kNoticeGapMs = 4000;
    // Larger image files are refused unread.
    static constexpr qint64 kMaxImageFileBytes = 40 * 1024 * 1024;

    struct Options {
        std::unique_ptr<QrCamera> camera; // the system camera when null
        // Asks the user for an image file; empty when none was chosen.
        std::function<QCoro::Task<QString>(QWidget* context)> pickImage;
    };
    explicit QrScannerScreen(Options options = {}, QWidget* parent = nullptr);
    ~QrScannerScreen() override;

    // Pushes the scanner on the navigator of `context` and waits for its result.
    static QCoro::Task<std::optional<ScannedCode>> scan(QWidget* context, Options options = {});

    // One batch of decoded codes, in the order the scanner found them.
    void onDetect(const QStringList& codes);
    // Reads the QR codes of an image file as one batch.
    QCoro::Task<> scanImageFile(QString path);

    // The first camera failure's text, kept for the life of the page.
    const std::optional<QString>& cameraError() const { return _cameraError; }
    bool handled() const { return _handled; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _onFrame(const QImage& image);
    void _onCameraFailed(const QString& code, const QString& message);
    QCoro::Task<> _decode(QImage image);
    QCoro::Task<> _pickAndScan();
    void _layoutStage();
    bool _shown() const;

    Options _options;
    QWidget* _stage;
    QrCameraView* _view;
    QWidget* _errorCard;
    QLabel* _errorText;
    QWidget* _aim;
    QLabel* _hint;
    kit::IconButton* _fromFile;
    bool _handled = false;
    bool _decoding = false;
    std::optional<QString> _cameraError;
    std::optional<qint64> _lastNoticeMs;
    core::LifeToken _life;
};

} // namespace zuno
