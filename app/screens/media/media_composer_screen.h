#pragma once

#include "screens/conversation/attach_media_composer.h"
#include "screens/media/photo_canvas.h"
#include "screens/media/photo_tools.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace zuno {

class ComposerStage;
class PhotoEditController;
namespace dark {
class IconButton;
class ToolButton;
} // namespace dark

// The full-screen page between picking a file and sending it: a preview, the
// photo editor, a cover for a video or an audio file, and the caption. It
// sends nothing itself: it closes with a result, or with nothing on discard.
class MediaComposerScreen : public QWidget {
    Q_OBJECT
public:
    MediaComposerScreen(MediaComposerPayload payload, QString initialCaption, QWidget* parent = nullptr);
    ~MediaComposerScreen() override;

    PhotoEditController* editor() const { return _editor; }
    MediaComposerTool tool() const { return _tool; }
    const PhotoToolSettings& toolSettings() const { return _settings; }
    bool photoLoading() const { return _photoLoading; }
    bool photoFailed() const { return _photoFailed; }
    bool coverLoading() const { return _coverLoading; }
    const std::optional<QByteArray>& cover() const { return _cover; }
    qint64 videoDurationMs() const { return _videoDurationMs; }
    bool sending() const { return _sending; }
    std::optional<QString> errorText() const { return _error; }
    bool dirty() const;

    bool isPhoto() const;
    bool canEditPhoto() const;
    bool isVideo() const;
    bool isArtworkAudio() const;

    void selectTool(MediaComposerTool tool);
    void selectInk(const QColor& ink);
    // The close control and Escape: asks first when something would be lost.
    QCoro::Task<> requestClose();
    QCoro::Task<> send();

Q_SIGNALS:
    void photoSettled(); // the photo decoded or failed to

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QCoro::Task<> _loadPhoto();
    QCoro::Task<> _loadVideoCover();
    QCoro::Task<> _openCoverPicker();
    QCoro::Task<> _preview();
    QCoro::Task<> _pickCustomColor();
    QCoro::Task<> _addTextAt(QPointF point);
    QCoro::Task<> _editText(PhotoText text);
    void _onPhotoUiChanged();
    void _refresh();
    void _buildStage();
    void _buildDock();
    void _limitCaption();
    QString _videoSource() const;

    MediaComposerPayload _payload;
    MediaComposerTool _tool = MediaComposerTool::none;
    QPointer<PhotoEditController> _editor;
    bool _photoLoading = false, _photoFailed = false;
    QImage _shownPicture; // a GIF's frame, drawn without editing
    QString _signature;
    std::optional<QByteArray> _cover;
    qint64 _videoDurationMs = 0;
    bool _coverChosen = false, _coverLoading = false;
    PhotoToolSettings _settings;
    bool _sending = false;
    std::optional<QString> _error;

    QVBoxLayout* _column = nullptr;
    dark::IconButton* _send = nullptr;
    QWidget* _stageHost = nullptr;
    QWidget* _stage = nullptr;
    PhotoToolOptions* _options = nullptr;
    QWidget* _dock = nullptr;
    dark::ToolButton* _toolButtons[3] = {};
    dark::IconButton* _undo = nullptr;
    dark::IconButton* _redo = nullptr;
    dark::ToolButton* _coverButton = nullptr;
    QLabel* _errorLine = nullptr;
    QPlainTextEdit* _caption = nullptr;
    QLabel* _captionError = nullptr;
};

} // namespace zuno
