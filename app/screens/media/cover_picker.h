#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QSlider;

namespace kit {
class ProgressRing;
}

namespace zuno {

namespace dark {
class IconButton;
class TextButton;
} // namespace dark

// A duration as minutes (not wrapped at 60) and seconds, both two digits: 00:09, 75:05.
QString formatCoverTime(qint64 ms);

struct CoverAnswer {
    std::optional<QByteArray> jpeg; // absent after the remove action
};

// The cover sheet: frames of the video through a time slider, or a picture
// from the device. Without a video source at all (not even an empty one) it
// is the image-only mode, which can also remove the cover. Nothing unless
// the user applies.
QCoro::Task<std::optional<CoverAnswer>> pickMediaCover(QWidget* context, std::optional<QByteArray> current,
                                                       std::optional<QString> videoSource = std::nullopt,
                                                       qint64 durationMs = 0);

class CoverPickerSheet : public QWidget {
    Q_OBJECT
public:
    CoverPickerSheet(std::optional<QString> videoSource, qint64 durationMs, std::optional<QByteArray> initial,
                     QWidget* parent = nullptr);

    bool hasFrames() const { return _duration > 0 && !_source.isEmpty(); }
    qint64 at() const { return _at; }
    const std::optional<QByteArray>& image() const { return _image; }
    // A slider move to `ms`: the frame comes once the slider rests.
    void scrubTo(qint64 ms);

private:
    QCoro::Task<> _ask(qint64 at);
    QCoro::Task<> _pick(bool camera);
    QCoro::Task<std::optional<QByteArray>> _fromCamera();
    QCoro::Task<std::optional<QByteArray>> _fromDevice();
    void _refresh();

    QString _source;
    qint64 _duration = 0;
    bool _imageOnly = false;
    qint64 _at = 0;
    std::optional<QByteArray> _image;
    bool _frameLoading = false, _busy = false, _removed = false, _custom = false;
    std::optional<QString> _error;
    core::TimerHandle _scrub;
    int _requests = 0;

    QWidget* _preview = nullptr;
    dark::IconButton* _remove = nullptr;
    kit::ProgressRing* _ring = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _atLabel = nullptr;
    QLabel* _errorLabel = nullptr;
    dark::TextButton* _device = nullptr;
    dark::TextButton* _camera = nullptr;
    dark::TextButton* _apply = nullptr;
};

} // namespace zuno
