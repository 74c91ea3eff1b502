#pragma once

#include "core/clock.h"
#include "kit/app_bar.h"
#include "session/chat_entry.h"

#include <QDate>
#include <QImage>
#include <QTime>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kit {
class Button;
class MultiLineField;
}

namespace zuno {

class TransferOverlayView;
class ZunoSession;

// The pickers the editor opens; the system's by default, tests put their own.
struct PostEditorPlatform {
    // A local photo (video false) or video file; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, bool video)> pickFile;
    std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate initial, QDate first, QDate last)> pickDate;
    std::function<QCoro::Task<std::optional<QTime>>(QWidget* context, QTime initial)> pickTime;

    static PostEditorPlatform& I();
    void reset(); // the system's pickers again
};

// One channel post: a caption and at most one photo or video. A new post is
// published through the outbox or scheduled; a suggestion goes to the
// channel's administrators; an edit changes a published post's caption and
// media and keeps its comments. New posts and suggestions keep a caption draft.
class PostEditorScreen : public kit::Page {
    Q_OBJECT
public:
    enum class MediaAction { none, remove, replace };
    static constexpr int kDraftSaveMs = 600;
    static constexpr int kMaxCaption = 4096;
    static constexpr const char* kProgressKey = "post-editor";

    PostEditorScreen(ZunoSession& session, qint64 chatId, std::optional<qint64> editingSeq = std::nullopt,
                     bool suggest = false, QWidget* parent = nullptr);
    ~PostEditorScreen() override;

    static QString draftKey(qint64 chatId);
    static QString mimeOf(const QString& fileName, bool video);

    bool editing() const { return _editingSeq.has_value(); }
    bool busy() const { return _busy; }
    bool hasContent() const;
    bool canSave() const;
    const std::optional<QString>& error() const { return _error; }
    MediaAction mediaAction() const { return _mediaAction; }
    const std::optional<QString>& pickedFile() const { return _file; }
    QString mime() const { return _mime; }
    bool postFound() const { return _postFound; }
    kit::MultiLineField* caption() const { return _caption; }
    kit::Button* actionButton() const { return _action; }
    // The upload's progress under the spinner while publishing with media.
    TransferOverlayView* uploadProgress() const { return _uploadProgress; }

    QCoro::Task<> publish();
    QCoro::Task<> schedule();
    QCoro::Task<> pickMedia(bool video);
    void removeNewMedia();
    void removeExistingMedia();

private:
    struct Prepared {
        v1::MessageKind kind = v1::MESSAGE_KIND_TEXT;
        std::optional<v1::Attachment> attachment;
    };
    QCoro::Task<Prepared> _prepare(std::optional<QString> progressKey);
    void _restoreDraft();
    void _onCaptionChanged();
    void _syncCanPublish();
    void _clearDraft();
    void _fail(std::exception_ptr error);
    void _refresh();
    void _rebuildForm();
    QWidget* _newMediaPreview();
    QWidget* _existingMediaPreview();
    QCoro::Task<> _loadPreviewImage(); // the picked photo, decoded off the UI thread
    void _pop(const std::optional<QString>& snack = std::nullopt);

    ZunoSession& _session;
    qint64 _chatId;
    std::optional<qint64> _editingSeq;
    bool _suggest;

    bool _busy = false;
    std::optional<QString> _error;
    core::TimerHandle _draftTimer;
    std::optional<QString> _file;
    QString _mime;
    v1::MessageKind _kind = v1::MESSAGE_KIND_PHOTO;
    std::optional<ChatEntry> _editedEntry;
    bool _postFound = true;          // edit mode: the post was in the read model when the editor opened
    QString _originalText;           // edit mode: the caption as found, to keep its formatting when unchanged
    std::vector<v1::Entity> _originalEntities;
    bool _existingRemoved = false;   // edit mode: the post's own media was asked to go
    MediaAction _mediaAction = MediaAction::none;
    bool _canPublish = false;
    QImage _previewImage;

    kit::Button* _action;
    QWidget* _formHost;
    QVBoxLayout* _formLayout;
    QWidget* _busyView;
    TransferOverlayView* _uploadProgress;
    kit::MultiLineField* _caption;
};

} // namespace zuno
