/*
 * Runs the post editor: it writes a new post, suggests one, schedules one or edits an existing
 * one, with the mode fixed at construction. Typing and media picks change the members, and
 * _rebuildForm or _refresh then brings the widgets in line with them. Saving sets _busy, uploads
 * the picked file through _prepare, hands the result to the session and closes the page; a failure
 * goes through _fail, which brings the form back with the error. Text typed for a new post or
 * suggestion is kept as a draft per chat until it has been handed over. The coroutines hold a
 * QPointer to the page, since the user may close it while they wait.
 */
#include "screens/community/post_editor_screen.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "kit/buttons.h"
#include "kit/file_pick.h"
#include "kit/multi_line_field.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "media/thumbnail.h"
#include "screens/community/post_editor_pickers.h"
#include "session/community/channel_actions.h"
#include "session/media/attachment_uploader.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/media/transfer_overlay_view.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zuno {

namespace {

// Called on a worker thread by _prepare. A file that cannot be opened throws, so it is not
// mistaken for an empty one and uploaded as such.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the picked file cannot be read");
    return file.readAll();
}

// Accepts both kinds of separator: "C:\clips\a.mp4" gives "a.mp4". Without any separator
// lastIndexOf returns -1, so the cut starts at 0 and the whole name stays.
QString fileNameOf(const QString& path) {
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// One shared instance, filled with the real pickers on first use. The editor calls them through
// its members, so they can be replaced and later restored with reset().
PostEditorPlatform& PostEditorPlatform::I() {
    static PostEditorPlatform platform = [] {
        PostEditorPlatform p;
        p.reset();
        return p;
    }();
    return platform;
}

void PostEditorPlatform::reset() {
    pickFile = pickPostMediaFile;
    pickDate = pickPostDay;
    pickTime = pickPostTime;
}

// Depends on the chat alone, so a new post and a suggestion for the same chat share one draft.
QString PostEditorScreen::draftKey(qint64 chatId) { return QStringLiteral("zuno.draft.channel.") + QString::number(chatId); }

// Judges by the name's ending, ignoring case: "Trip.PNG" gives image/png. A photo with an ending
// not listed here counts as JPEG.
QString PostEditorScreen::mimeOf(const QString& fileName, bool video) {
    const QString name = fileName.toLower();
    if (video)
        return name.endsWith(QLatin1String(".webm")) ? QStringLiteral("video/webm") : QStringLiteral("video/mp4");
    if (name.endsWith(QLatin1String(".gif")))
        return QStringLiteral("image/gif");
    if (name.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (name.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

// Editing wins over suggesting: with a sequence number given, _suggest stays false. The widgets
// that _refresh touches are created before the draft is restored, because restoring can already
// call it.
PostEditorScreen::PostEditorScreen(ZunoSession& session, qint64 chatId, std::optional<qint64> editingSeq, bool suggest,
                                   QWidget* parent)
    : kit::Page({}, parent), _session(session), _chatId(chatId), _editingSeq(editingSeq),
      _suggest(suggest && !editingSeq) {
    setObjectName(QStringLiteral("postEditorScreen"));
    appBar()->setTitle(editing() ? L::editingAPost()
                       : _suggest ? L::suggestAPost()
                                  : L::newPost());
    _action = new kit::Button(kit::ButtonVariant::text,
                              editing() ? L::save()
                              : _suggest ? L::suggest()
                                         : L::emojiPublish());
    _action->setObjectName(QStringLiteral("postEditorPublish"));
    appBar()->addAction(_action);
    connect(_action, &QAbstractButton::clicked, this, [this] { publish(); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    _busyView = new QWidget;
    _busyView->setObjectName(QStringLiteral("postEditorBusy"));
    auto* busyLayout = new QVBoxLayout(_busyView);
    busyLayout->addStretch(1);
    busyLayout->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    // The upload's progress while one runs under the editor's key.
    OverlayStyle strip;
    strip.onMedia = false;
    strip.compact = true;
    // Watches the same key that publish() and schedule() pass to _prepare; with different keys the
    // strip would not follow the upload.
    _uploadProgress = new TransferOverlayView(QString::fromLatin1(kProgressKey), strip);
    _uploadProgress->setObjectName(QStringLiteral("postEditorUploadProgress"));
    _uploadProgress->setFixedSize(320, 40);
    busyLayout->addSpacing(16);
    busyLayout->addWidget(_uploadProgress, 0, Qt::AlignCenter);
    busyLayout->addStretch(1);
    column->addWidget(_busyView, 1);

    _caption = new kit::MultiLineField(1, 8);
    _caption->setObjectName(QStringLiteral("postEditorCaption"));
    _caption->setLabel(L::postTextCaption());
    _caption->setMaxLength(kMaxCaption);

    auto* scroll = new SettingsListView({}, QMargins(16, 16, 16, bottomInset(this, 16)));
    scroll->setObjectName(QStringLiteral("postEditorForm"));
    _formHost = scroll;
    _formLayout = scroll->column();
    column->addWidget(scroll, 1);
    setBody(body);

    if (editing()) {
        const auto& entries = _session.messagesOf(_chatId);
        // A post missing from the session's messages and a deleted one are treated alike:
        // _postFound stays false, which disables saving. A found post is copied, so the editor
        // keeps its own text, entities and attachment.
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const ChatEntry& e) { return e.seq == _editingSeq; });
        _postFound = it != entries.end() && !it->deleted;
        if (_postFound) {
            _editedEntry = *it;
            _originalText = it->text;
            _originalEntities = it->entities;
            _caption->setText(it->text);
        } else {
            // Saving an empty form would wipe a post this device cannot show.
            _error = L::messageUnavailable();
        }
    } else {
        _restoreDraft();
    }
    // Set before the signal is connected, so filling in the caption above starts no draft save. No
    // file can be picked yet, so the caption alone decides.
    _canPublish = !_caption->text().trimmed().isEmpty();
    connect(_caption, &kit::MultiLineField::textChanged, this, [this] { _onCaptionChanged(); });
    _rebuildForm();
}

PostEditorScreen::~PostEditorScreen() = default;

bool PostEditorScreen::hasContent() const { return !_caption->text().trimmed().isEmpty() || _file.has_value(); }

// When editing, an emptied caption leaves the button enabled; publish() then answers with an error
// message instead of saving.
bool PostEditorScreen::canSave() const {
    if (_busy)
        return false;
    return editing() ? _postFound : hasContent();
}

void PostEditorScreen::_restoreDraft() {
    const std::optional<QString> stored = core::Preferences::I().getString(draftKey(_chatId));
    // Never over what the user has typed meanwhile.
    if (!stored || stored->isEmpty() || !_caption->text().isEmpty())
        return;
    _caption->setText(*stored);
    _syncCanPublish();
}

// Every change starts a new timer, and the text is read when it fires, so the draft holds the
// latest typing. Edits of an existing post are not stored, as they would overwrite the chat's
// draft.
void PostEditorScreen::_onCaptionChanged() {
    _syncCanPublish();
    if (editing())
        return;
    const QPointer<PostEditorScreen> self(this);
    _draftTimer = core::Clock::I().singleShot(kDraftSaveMs, [self] {
        if (!self)
            return;
        const QString text = self->_caption->text();
        auto& prefs = core::Preferences::I();
        // Failures of the store are not the user's business here.
        if (text.trimmed().isEmpty())
            prefs.remove(draftKey(self->_chatId));
        else
            prefs.setString(draftKey(self->_chatId), text);
    });
}

// Refreshes only when the answer flips: typing "h" into an empty editor does, going on to "hi"
// does not.
void PostEditorScreen::_syncCanPublish() {
    const bool has = hasContent();
    if (has != _canPublish) {
        _canPublish = has;
        _refresh();
    }
}

// The timer goes together with the stored text: a save firing later would bring the sent text back
// as a draft.
void PostEditorScreen::_clearDraft() {
    _draftTimer.reset();
    core::Preferences::I().remove(draftKey(_chatId));
}

// Cancelling the dialog leaves the earlier selection untouched. A pick replaces the file, its type
// and its kind together, since _prepare uploads them as one.
QCoro::Task<> PostEditorScreen::pickMedia(bool video) {
    const QPointer<PostEditorScreen> self(this);
    auto picking = PostEditorPlatform::I().pickFile(this, video);
    const std::optional<QString> path = co_await std::move(picking);
    if (!self || !path)
        co_return;
    _file = *path;
    _mime = mimeOf(fileNameOf(*path), video);
    _kind = video ? v1::MESSAGE_KIND_VIDEO : v1::MESSAGE_KIND_PHOTO;
    if (editing())
        _mediaAction = MediaAction::replace;
    // Cleared before the rebuild, or the previous photo would stand in for the new file until
    // decoding ends.
    _previewImage = {};
    _rebuildForm();
    _syncCanPublish();
    if (!video)
        _loadPreviewImage(); // not awaited: the preview fills in when decoded
}

QCoro::Task<> PostEditorScreen::_loadPreviewImage() {
    const QPointer<PostEditorScreen> self(this);
    const QString path = _file.value_or(QString());
    auto decode = [path] {
        // Scales down to at most 440 high, twice the preview's limit, and never up: a 4000x3000
        // photo becomes about 587x440, one 200 high stays as it is. This runs on a worker thread
        // to keep the window responsive.
        QImage img(path);
        return img.isNull() ? img : img.scaledToHeight(std::min(img.height(), 440), Qt::SmoothTransformation);
    };
    QFuture<QImage> decoding = QtConcurrent::run(decode);
    QImage image = co_await decoding;
    // Drops a late result when the user has meanwhile picked another file or removed this one;
    // otherwise the old photo would appear for the new selection.
    if (!self || self->_file != path)
        co_return;
    self->_previewImage = std::move(image);
    self->_rebuildForm();
}

void PostEditorScreen::removeNewMedia() {
    _file.reset();
    _mime.clear();
    _previewImage = {};
    // The post's own media stays, or still goes when its removal was asked for before.
    if (editing())
        _mediaAction = _existingRemoved ? MediaAction::remove : MediaAction::none;
    _rebuildForm();
    _syncCanPublish();
}

// Drops a newly picked file as well. Resetting _editedEntry takes the old media out of the form,
// while the original text and entities stay for publish().
void PostEditorScreen::removeExistingMedia() {
    _file.reset();
    _mime.clear();
    _previewImage = {};
    _editedEntry.reset();
    _existingRemoved = true;
    _mediaAction = MediaAction::remove;
    _rebuildForm();
    _syncCanPublish();
}

// Without a file it returns an empty Prepared, which is how a text-only post passes through the
// same code. Errors from reading or uploading reach the caller's catch.
QCoro::Task<PostEditorScreen::Prepared> PostEditorScreen::_prepare(std::optional<QString> progressKey) {
    Prepared out;
    if (!_file)
        co_return out;
    // Path, type and kind are copied before the first wait, so the upload describes one and the
    // same selection throughout.
    const QString path = *_file;
    const QString mime = _mime;
    const v1::MessageKind kind = _kind;
    auto read = [path] { return readWhole(path); };
    QFuture<QByteArray> reading = QtConcurrent::run(read);
    QByteArray bytes = co_await reading;
    QByteArray thumb;
    try {
        auto making = makeThumbnailFromFile(path, mime);
        thumb = (co_await std::move(making)).value_or(QByteArray());
    } catch (...) {
        // The upload goes ahead without a thumbnail.
    }
    BytesUpload upload;
    upload.chatId = _chatId;
    upload.bytes = std::move(bytes);
    upload.mime = mime;
    upload.name = fileNameOf(path);
    upload.thumb = std::move(thumb);
    upload.progressKey = std::move(progressKey);
    auto uploading = _session.uploadMedia(std::move(upload));
    out.attachment = co_await std::move(uploading);
    out.kind = kind;
    co_return out;
}

// _busy is cleared before the rebuild, whose final _refresh then shows the form again. Caption,
// file and draft are kept, so the user can try again.
void PostEditorScreen::_fail(std::exception_ptr error) {
    _busy = false;
    _error = friendlyError(error);
    _rebuildForm();
}

void PostEditorScreen::_pop(const std::optional<QString>& snack) {
    // Taken before the pop, because afterwards the page may no longer belong to the window that
    // shows the message.
    QPointer<QWidget> window = this->window();
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
    if (snack && window)
        kit::SnackBarHost::of(window)->post(*snack);
}

QCoro::Task<> PostEditorScreen::publish() {
    if (_busy)
        co_return;
    if (editing() && !_postFound)
        co_return;
    const QString caption = _caption->text().trimmed();
    // An empty caption would keep the old one on the server, and an empty new post sends nothing.
    if ((!editing() && !hasContent()) || (editing() && caption.isEmpty())) {
        _error = L::addTextOrMediaAnEmpty();
        _rebuildForm();
        co_return;
    }
    // Set before the first wait, so a second click during the upload returns at the top.
    _busy = true;
    _error.reset();
    _refresh();
    const QPointer<PostEditorScreen> self(this);
    try {
        if (!editing()) {
            auto preparing = _prepare(QString::fromLatin1(kProgressKey));
            Prepared post = co_await std::move(preparing);
            if (!self)
                co_return;
            if (_suggest) {
                // A suggestion is awaited, so the draft is cleared only after it succeeded. A
                // normal post below is put in the queue without waiting, and the editor closes at
                // once.
                auto suggesting = _session.suggestPost(_chatId, {.text = caption, .kind = post.kind, .attachment = post.attachment});
                co_await std::move(suggesting);
                if (!self)
                    co_return;
                _clearDraft();
                _pop(L::theSuggestionHasBeenSentTo());
            } else {
                _session.enqueueMessage(_chatId, caption, {.kind = post.kind, .attachment = post.attachment});
                _clearDraft();
                _pop();
            }
            co_return;
        }
        std::optional<v1::Attachment> attachment;
        if (_mediaAction == MediaAction::replace && _file) {
            // An edit passes no progress key, so its upload is not reported under the key the
            // strip watches.
            auto preparing = _prepare(std::nullopt);
            Prepared post = co_await std::move(preparing);
            if (!self)
                co_return;
            attachment = std::move(post.attachment);
        }
        // A new attachment takes the old one's place, so removal is asked for only when there is
        // none.
        const bool removeAttachment = !attachment && _mediaAction == MediaAction::remove;
        // The caption's formatting survives an edit that leaves the text as it was.
        std::vector<v1::Entity> entities;
        // Entities mark positions in the text, so they fit only the unchanged caption. Changing
        // "Hello" to "Hello!" sends none.
        if (caption == _originalText)
            entities = _originalEntities;
        auto saving = _session.editPost(_chatId, *_editingSeq, caption, std::move(attachment), removeAttachment,
                                        std::move(entities));
        co_await std::move(saving);
        if (self)
            _pop();
    } catch (...) {
        // The page may have been destroyed during the wait, in which case the error is dropped
        // with it.
        if (self)
            self->_fail(std::current_exception());
    }
}

QCoro::Task<> PostEditorScreen::schedule() {
    if (_busy || editing() || _suggest)
        co_return;
    if (!hasContent()) {
        _error = L::addTextOrMediaThereIs();
        _rebuildForm();
        co_return;
    }
    const QPointer<PostEditorScreen> self(this);
    const QDateTime now = core::Clock::I().now().toLocalTime();
    // One hour ahead is the suggestion for both pickers. At 23:30 it is 00:30 of the next day, so
    // date and time are both taken from this value.
    const QDateTime initial = now.addSecs(3600);
    auto pickingDay = PostEditorPlatform::I().pickDate(this, initial.date(), now.date(), now.date().addDays(365));
    const std::optional<QDate> day = co_await std::move(pickingDay);
    if (!self || !day)
        co_return;
    auto pickingTime = PostEditorPlatform::I().pickTime(this, QTime(initial.time().hour(), initial.time().minute()));
    const std::optional<QTime> time = co_await std::move(pickingTime);
    if (!self || !time)
        co_return;
    const QDateTime publishAt(*day, QTime(time->hour(), time->minute(), 0), Qt::LocalTime);
    // The chosen minute starts at second 0 and must lie more than 60 seconds ahead: with now at
    // 14:00:30, 14:01 is refused and 14:02 accepted.
    if (publishAt <= now.addSecs(60)) {
        _error = L::chooseAFutureTimeAtLeast();
        _rebuildForm();
        co_return;
    }
    // Set only after both dialogs, so cancelling either leaves the form usable and unchanged.
    _busy = true;
    _error.reset();
    _refresh();
    try {
        const QString caption = _caption->text().trimmed();
        auto preparing = _prepare(QString::fromLatin1(kProgressKey));
        Prepared post = co_await std::move(preparing);
        if (!self)
            co_return;
        // The session gets the moment in UTC, while the message below shows the user's local time:
        // 14:00 chosen at UTC+3 is passed as 11:00 UTC.
        auto scheduling = _session.schedulePost(_chatId, {.text = caption, .kind = post.kind, .attachment = post.attachment},
                                                publishAt.toUTC());
        co_await std::move(scheduling);
        if (!self)
            co_return;
        // Reached only once the scheduling has succeeded; after a failure the draft is still
        // there.
        _clearDraft();
        _pop(L::postScheduledPublishAtDayPublishAtMonth(publishAt.date().day(), publishAt.date().month(),
                                                        publishAt.date().year(), publishAt.time().hour(),
                                                        publishAt.time().minute()));
    } catch (...) {
        if (self)
            self->_fail(std::current_exception());
    }
}

} // namespace zuno
