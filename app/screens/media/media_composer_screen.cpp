/*
 * Shows a picked photo, video, audio file or document full screen, lets the user edit it, choose a
 * cover and write a caption, then pops itself from the navigator with the result or with none. The
 * constructor builds the fixed frame and starts the slow loads as coroutines; when they settle
 * they store their outcome in members and rebuild the stage. User actions likewise change members
 * first, and `_refresh` then copies that state into the widgets, so it must follow every
 * `_buildStage` or `_buildDock`. `send` exports edits and cover before closing, while
 * `requestClose` asks first if the page is dirty.
 */
#include "screens/media/media_composer_screen.h"

#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_media.h"
#include "media/audio_file.h"
#include "media/photo_editor.h"
#include "screens/conversation/attach_platform.h"
#include "screens/media/cover_picker.h"
#include "screens/media/dark_controls.h"
#include "screens/media/media_composer_stage.h"
#include "screens/media/photo_dialogs.h"
#include "screens/media/video_frames.h"
#include "screens/routes.h"
#include "ui/media/document_format.h"
#include "store/chat_tabs.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zuno {

namespace {

constexpr int captionLimit = 4096;
// Photos are attachments too: nothing larger is ever read for editing.
constexpr qint64 maxPhotoBytes = 100ll * 1024 * 1024;

// Plain text is forced because QLabel otherwise guesses the format, and a file name containing
// tags would be rendered as rich text.
QLabel* label(const QString& text, int px, QRgb color, QWidget* parent, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    if (bold)
        f.setWeight(QFont::DemiBold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(pal);
    return l;
}

QString titleOf(v1::MessageKind kind) {
    switch (kind) {
    case v1::MESSAGE_KIND_PHOTO: return L::a11yKindPhoto();
    case v1::MESSAGE_KIND_VIDEO: return L::a11yKindVideo();
    case v1::MESSAGE_KIND_AUDIO: return L::audio();
    case v1::MESSAGE_KIND_DOCUMENT: return L::document();
    default: return L::media();
    }
}

// Runs on a worker thread, so it works on its arguments alone and touches no widget. Bytes in
// memory win over the path. The size is checked before opening, so an oversized file is never
// read; a file of exactly 104857600 bytes still passes. A missing file has size 0 and then fails
// to open, giving the same nullopt as an oversized one.
std::optional<QImage> readAndDecode(const QByteArray& bytes, const std::optional<QString>& path) {
    QByteArray data = bytes;
    if (data.isEmpty() && path) {
        QFile file(*path);
        if (file.size() > maxPhotoBytes || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        data = file.readAll();
    }
    return decodePhotoForEdit(data);
}

} // namespace

MediaComposerScreen::MediaComposerScreen(MediaComposerPayload payload, QString initialCaption, QWidget* parent)
    : QWidget(parent), _payload(std::move(payload)) {
    setObjectName(QStringLiteral("mediaComposer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    // The top bar: close, the title (and a file's name), send.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 8);
    auto* close = new dark::IconButton(QStringLiteral("close"), L::cancel(), this);
    close->setObjectName(QStringLiteral("composerClose"));
    connect(close, &QToolButton::clicked, this, [this] { requestClose(); });
    bar->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(label(titleOf(_payload.kind), 17, dark::textColor, this, true));
    if (_payload.kind == v1::MESSAGE_KIND_DOCUMENT || _payload.kind == v1::MESSAGE_KIND_AUDIO) {
        auto* name = label(_payload.name, 12, dark::secondaryColor, this);
        name->setObjectName(QStringLiteral("composerFileName"));
        // The Ignored policy stops a long file name from widening the whole page. The elided text
        // is measured with the label's own metrics, so this has to come after `label` has set the
        // font.
        name->setMinimumWidth(40);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setText(name->fontMetrics().elidedText(_payload.name, Qt::ElideRight, 480));
        titles->addWidget(name);
    }
    bar->addLayout(titles, 1);
    _send = new dark::IconButton(QStringLiteral("send"), L::send(), this);
    _send->setObjectName(QStringLiteral("composerSend"));
    _send->setAccessibleName(L::send());
    _send->setFill(dark::accent());
    _send->setColor(kit::theme().color(kit::ColorRole::onPrimary));
    connect(_send, &QToolButton::clicked, this, [this] { send(); });
    bar->addWidget(_send);
    _column->addLayout(bar);

    // A permanent slot in the column: stages are swapped inside it, and the tool options find
    // their place by looking up its index.
    _stageHost = new QWidget(this);
    auto* stageLayout = new QVBoxLayout(_stageHost);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_stageHost, 1);

    _dock = new QWidget(this);
    _dock->setObjectName(QStringLiteral("composerDock"));
    _column->addWidget(_dock);

    _errorLine = label(QString(), 12, kit::theme().color(kit::ColorRole::error).rgba(), this);
    _errorLine->setObjectName(QStringLiteral("composerError"));
    _errorLine->setContentsMargins(16, 4, 16, 0);
    _column->addWidget(_errorLine);

    // The caption bar: one field of one to four lines.
    auto* captionBar = new QWidget(this);
    captionBar->setObjectName(QStringLiteral("composerCaptionBar"));
    auto* captionRow = new QHBoxLayout(captionBar);
    captionRow->setContentsMargins(12, 8, 12, 12);
    _caption = new QPlainTextEdit(captionBar);
    _caption->setObjectName(QStringLiteral("composerCaption"));
    _caption->setPlaceholderText(L::captionHint());
    _caption->setTabChangesFocus(true);
    _caption->setPlainText(initialCaption);
    _caption->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #171D24; color: #F2F5F7; border: 1px solid "
                                           "#14FFFFFF; border-radius: 14px; padding: 4px 8px; font-size: 15px; "
                                           "selection-background-color: %1; }")
                                .arg(dark::accent().name()));
    QPalette captionPalette = _caption->palette();
    captionPalette.setColor(QPalette::PlaceholderText, QColor::fromRgba(dark::secondaryColor));
    _caption->setPalette(captionPalette);
    // The limit is applied before the refresh, so the field's height is measured on the text that
    // remains.
    connect(_caption, &QPlainTextEdit::textChanged, this, [this] {
        _limitCaption();
        _refresh();
    });
    captionRow->addWidget(_caption, 1);
    _captionError = new QLabel(captionBar);
    _captionError->setPixmap(kit::iconPixmap(QStringLiteral("error_outline"), kit::theme().color(kit::ColorRole::error),
                                             22, devicePixelRatioF()));
    captionRow->addWidget(_captionError);
    _column->addWidget(captionBar);

    // A QCoro task runs at once up to its first suspension, and `_loadVideoCover` already calls
    // `_refresh` in that stretch. The widgets above must therefore exist by now; `_stage` and the
    // dock buttons are still null, which `_refresh` allows for.
    if (canEditPhoto()) {
        _photoLoading = true;
        _loadPhoto(); // not awaited: the page shows the progress until it settles
    } else if (isPhoto()) {
        _loadPhoto(); // a GIF: its first frame, shown as it is
    } else if (isVideo()) {
        // The thumbnail that came with the file stands in until a frame has been read, and stays
        // if none can be.
        _cover = _payload.thumb;
        _loadVideoCover(); // not awaited
    } else if (isArtworkAudio()) {
        _cover = _payload.thumb;
    }
    _buildStage();
    _buildDock();
    // The initial caption was set before `textChanged` was connected, so it has not been limited
    // yet.
    _limitCaption();
    _refresh();
    setFocusProxy(_caption);
}

// The editor is a child of this page and is deleted only later, by the base class destructor, so
// it can still be called here.
MediaComposerScreen::~MediaComposerScreen() {
    if (_editor)
        _editor->dispose();
}

bool MediaComposerScreen::isPhoto() const { return _payload.kind == v1::MESSAGE_KIND_PHOTO; }
// A GIF never gets an editor. `send` therefore has nothing to export for it, and the result
// carries no edited bytes.
bool MediaComposerScreen::canEditPhoto() const { return isPhoto() && _payload.mime != u"image/gif"; }
bool MediaComposerScreen::isVideo() const { return _payload.kind == v1::MESSAGE_KIND_VIDEO; }
// An audio file sent as a document counts too: it gets the same cover button, icon and artwork as
// one sent as audio.
bool MediaComposerScreen::isArtworkAudio() const {
    return _payload.kind == v1::MESSAGE_KIND_AUDIO ||
           (_payload.kind == v1::MESSAGE_KIND_DOCUMENT && isAudioFile(_payload.name, _payload.mime));
}

// A caption handed in at the start counts as well, so a page opened with text asks before closing
// even if nothing was typed. Spaces and line breaks alone do not count.
bool MediaComposerScreen::dirty() const {
    return (_editor && _editor->hasEdits()) || _coverChosen || !_caption->toPlainText().trimmed().isEmpty();
}

// An empty string means there is no file to read or play. Frame reading, the play button and the
// preview all test for that.
QString MediaComposerScreen::_videoSource() const {
    return _payload.path && !_payload.path->isEmpty() ? *_payload.path : QString();
}

QCoro::Task<> MediaComposerScreen::_loadPhoto() {
    // The page can be destroyed while the coroutine is suspended. Locals live on in the
    // coroutine's frame but members do not, so this pointer is checked after the wait before any
    // member is used. The other coroutines here that go on using the page after a wait follow the
    // same rule.
    const QPointer<MediaComposerScreen> self(this);
    auto job = QtConcurrent::run(readAndDecode, _payload.bytes, _payload.path);
    std::optional<QImage> image = co_await std::move(job);
    if (!self)
        co_return; // the decoded picture goes with `image`
    _photoLoading = false;
    if (!image) {
        // Only an editable photo is marked as failed, which selects the failure note on the stage;
        // a GIF keeps its own note. Without an editor, `send` skips the export and the page can
        // still close with a caption.
        _photoFailed = canEditPhoto();
    } else if (canEditPhoto()) {
        _editor = new PhotoEditController(std::move(*image), font().family(), this);
        connect(_editor, &PhotoEditController::changed, this, &MediaComposerScreen::_onPhotoUiChanged);
    } else {
        _shownPicture = std::move(*image);
    }
    // The dock is rebuilt as well, because the editing tools appear only once `_editor` exists.
    _buildStage();
    _buildDock();
    _refresh();
    Q_EMIT photoSettled();
}

QCoro::Task<> MediaComposerScreen::_loadVideoCover() {
    const QString source = _videoSource();
    if (source.isEmpty() || !VideoFrames::I().frameAt)
        co_return;
    const QPointer<MediaComposerScreen> self(this);
    _coverLoading = true;
    _refresh();
    auto reading = VideoFrames::I().frameAt(source, std::nullopt);
    const std::optional<VideoFrame> frame = co_await std::move(reading);
    if (!self)
        co_return;
    _coverLoading = false;
    if (frame) {
        _videoDurationMs = frame->duration.count();
        // The user may have chosen a cover while the frame was being read, and that choice must
        // not be overwritten. The duration is taken either way.
        if (!_coverChosen && frame->jpeg && !frame->jpeg->isEmpty())
            _cover = *frame->jpeg;
    }
    _buildStage();
    _refresh();
}

void MediaComposerScreen::_onPhotoUiChanged() {
    if (!_editor)
        return;
    // Joins the four editor values the page's controls depend on. While it reads, say,
    // "true|true|false|null", further changes that keep those values skip the refresh.
    // `_signature` starts empty, which no joined value equals, so the first change always
    // refreshes.
    const QString signature = QStringList{_editor->hasEdits() ? QStringLiteral("true") : QStringLiteral("false"),
                                          _editor->canUndo() ? QStringLiteral("true") : QStringLiteral("false"),
                                          _editor->canRedo() ? QStringLiteral("true") : QStringLiteral("false"),
                                          _editor->aspect() ? QString::number(*_editor->aspect()) : QStringLiteral("null")}
                                  .join(u'|');
    if (signature == _signature)
        return;
    _signature = signature;
    _refresh();
}

// Replaces the preview to match the current state: a canvas with tool options once there is an
// editor, otherwise a `ComposerStage` in one of its modes. Old widgets go through `deleteLater`,
// so they outlive this call, but the pointers are cleared at once and `_refresh` no longer reaches
// them.
void MediaComposerScreen::_buildStage() {
    auto* layout = static_cast<QVBoxLayout*>(_stageHost->layout());
    if (_stage)
        _stage->deleteLater();
    _stage = nullptr;
    if (_options) {
        _options->deleteLater();
        _options = nullptr;
    }
    if (isPhoto() && _editor) {
        auto* canvas = new PhotoCanvas(*_editor, _stageHost);
        canvas->setTool(_tool);
        canvas->setInk(_settings.ink);
        canvas->setPenWidth(_settings.penWidth);
        canvas->onAddTextAt = [this](QPointF p) { _addTextAt(p); };
        canvas->onEditText = [this](const PhotoText& t) { _editText(t); };
        _stage = canvas;
        layout->addWidget(canvas, 1);
        _options = new PhotoToolOptions(*_editor, this);
        connect(_options, &PhotoToolOptions::inkChosen, this, &MediaComposerScreen::selectInk);
        connect(_options, &PhotoToolOptions::customInkAsked, this, [this] { _pickCustomColor(); });
        connect(_options, &PhotoToolOptions::penWidthChosen, this, [this](double w) {
            _settings.penWidth = w;
            _refresh();
        });
        connect(_options, &PhotoToolOptions::textSizeChosen, this, [this](double s) {
            _settings.textSize = s;
            _refresh();
        });
        connect(_options, &PhotoToolOptions::done, this, [this] { selectTool(MediaComposerTool::none); });
        // The options sit in the page's column, not in the stage host, directly between the stage
        // and the dock.
        _column->insertWidget(_column->indexOf(_stageHost) + 1, _options);
        return;
    }
    ComposerStage* stage = nullptr;
    if (isPhoto()) {
        stage = new ComposerStage(ComposerStage::Mode::picture, _stageHost);
        stage->setImage(_shownPicture);
        // For an editable photo, an empty picture is no error while decoding still runs; the
        // progress ring shows instead. Once decoding has failed, the broken icon and the note
        // appear together.
        stage->setBroken(_shownPicture.isNull() && !_photoLoading);
        stage->setLoading(_photoLoading);
        if (!canEditPhoto())
            stage->setNote(L::photoEditGifAsIs());
        else if (_photoFailed)
            stage->setNote(L::photoEditPrepareFailed());
    } else if (isVideo()) {
        stage = new ComposerStage(ComposerStage::Mode::video, _stageHost);
        stage->setImage(_cover ? QImage::fromData(*_cover) : QImage());
        stage->setLoading(_coverLoading);
        stage->setDurationMs(_videoDurationMs);
        stage->setPlayable(!_videoSource().isEmpty());
        connect(stage, &ComposerStage::playClicked, this, [this] { _preview(); });
    } else {
        stage = new ComposerStage(ComposerStage::Mode::card, _stageHost);
        // The audio test comes first, then the MIME type decides. A document of type image/png
        // gets "image", while application/pdf matches nothing and gets "insert_drive_file".
        const QString icon = isArtworkAudio()                         ? QStringLiteral("audiotrack")
                             : _payload.mime.startsWith(u"image/") ? QStringLiteral("image")
                             : _payload.mime.startsWith(u"video/") ? QStringLiteral("movie")
                                                                    : QStringLiteral("insert_drive_file");
        // A size of zero or less is left off the card rather than shown as a number.
        stage->setCard(icon, _payload.name, _payload.size > 0 ? formatDocumentSize(_payload.size) : QString());
        if (isArtworkAudio() && _cover)
            stage->setImage(QImage::fromData(*_cover));
    }
    _stage = stage;
    layout->addWidget(stage, 1);
}

void MediaComposerScreen::_buildDock() {
    // A widget takes no new layout while it has one, so the old one must go first. Deleting a
    // layout leaves its widgets alive, hence the loop that follows.
    delete _dock->layout();
    for (QWidget* child : _dock->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // These pointed at the widgets just deleted. `_refresh` tests each for null, so a dock without
    // tools must leave them null.
    _toolButtons[0] = _toolButtons[1] = _toolButtons[2] = nullptr;
    _undo = _redo = nullptr;
    _coverButton = nullptr;
    auto* row = new QHBoxLayout(_dock);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(4);
    if (_editor) {
        const struct {
            MediaComposerTool tool;
            const char* icon;
            QString label;
            const char* name;
        } tools[] = {{MediaComposerTool::crop, "crop", L::photoEditCrop(), "toolCrop"},
                     {MediaComposerTool::draw, "brush", L::photoEditDraw(), "toolDraw"},
                     {MediaComposerTool::text, "text_fields", L::photoEditText(), "toolText"}};
        row->addStretch();
        for (int i = 0; i < 3; ++i) {
            auto* button = new dark::ToolButton(QString::fromLatin1(tools[i].icon), tools[i].label, _dock);
            button->setObjectName(QString::fromLatin1(tools[i].name));
            const MediaComposerTool tool = tools[i].tool;
            // Clicking the active tool again turns it off: with crop active, a click on crop
            // selects none, and a click on draw switches to draw. The tool is captured by value
            // because the table is gone once this function returns.
            connect(button, &QToolButton::clicked, this,
                    [this, tool] { selectTool(_tool == tool ? MediaComposerTool::none : tool); });
            _toolButtons[i] = button;
            row->addWidget(button);
        }
        auto* line = new QWidget(_dock);
        line->setFixedSize(1, 28);
        line->setStyleSheet(QStringLiteral("background: #24FFFFFF;"));
        row->addSpacing(6);
        row->addWidget(line);
        row->addSpacing(6);
        _undo = new dark::IconButton(QStringLiteral("undo"), L::photoEditUndo(), _dock);
        _undo->setObjectName(QStringLiteral("photoUndo"));
        // No null test is needed for the editor, since this branch runs only when one exists and
        // the page owns it.
        connect(_undo, &QToolButton::clicked, this, [this] { _editor->undo(); });
        _redo = new dark::IconButton(QStringLiteral("redo"), L::photoEditRedo(), _dock);
        _redo->setObjectName(QStringLiteral("photoRedo"));
        connect(_redo, &QToolButton::clicked, this, [this] { _editor->redo(); });
        row->addWidget(_undo);
        row->addWidget(_redo);
        row->addStretch();
    } else if (isVideo() || isArtworkAudio()) {
        _coverButton = new dark::ToolButton(QStringLiteral("photo_library"),
                                            isArtworkAudio() ? L::chooseAudioCover()
                                                             : L::photoEditCover(),
                                            _dock);
        _coverButton->setObjectName(QStringLiteral("composerCover"));
        _coverButton->setFixedSize(160, 48);
        connect(_coverButton, &QToolButton::clicked, this, [this] { _openCoverPicker(); });
        row->addStretch();
        row->addWidget(_coverButton);
        row->addStretch();
    }
}

void MediaComposerScreen::_refresh() {
    const bool hasDock = _editor || isVideo() || isArtworkAudio();
    _dock->setVisible(hasDock);
    // The match depends on crop, draw and text having the values 1, 2 and 3, in the order
    // `_buildDock` adds their buttons. With none, no button is checked.
    for (int i = 0; i < 3; ++i)
        if (_toolButtons[i])
            _toolButtons[i]->setChecked(int(_tool) == i + 1);
    if (_undo)
        _undo->setEnabled(_editor && _editor->canUndo());
    if (_redo)
        _redo->setEnabled(_editor && _editor->canRedo());
    if (_coverButton) {
        // `setChecked` has no effect on a button that is not checkable, so this comes first. Only
        // audio shows the checked state, as a sign that artwork is present.
        _coverButton->setCheckable(true);
        _coverButton->setChecked(isArtworkAudio() && _cover.has_value());
    }
    if (_options) {
        _options->setVisible(_editor && _tool != MediaComposerTool::none);
        _options->showFor(_tool, _settings);
    }
    if (auto* canvas = qobject_cast<PhotoCanvas*>(_stage)) {
        canvas->setTool(_tool);
        canvas->setInk(_settings.ink);
        canvas->setPenWidth(_settings.penWidth);
    } else if (auto* stage = qobject_cast<ComposerStage*>(_stage)) {
        // Cover, duration and loading state can change after the stage was built, so they are
        // pushed again here. A picture stage needs none of this: its content changes only in
        // `_loadPhoto`, which rebuilds it.
        if (stage->mode() == ComposerStage::Mode::video) {
            stage->setImage(_cover ? QImage::fromData(*_cover) : QImage());
            stage->setLoading(_coverLoading);
            stage->setDurationMs(_videoDurationMs);
        } else if (stage->mode() == ComposerStage::Mode::card) {
            stage->setImage(isArtworkAudio() && _cover ? QImage::fromData(*_cover) : QImage());
        }
    }
    _send->setEnabled(!_sending);
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    _captionError->setVisible(_error.has_value());
    // One to four lines, then the field scrolls.
    const int wanted = int(_caption->document()->size().height());
    const int lines = std::clamp(wanted, 1, 4);
    _caption->setVerticalScrollBarPolicy(wanted > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    _caption->setFixedHeight(lines * _caption->fontMetrics().lineSpacing() + 26);
}

void MediaComposerScreen::_limitCaption() {
    const QString text = _caption->toPlainText();
    if (graphemeCount(text) <= captionLimit)
        return;
    // Without the blocker, setting the text would emit `textChanged` and enter this function
    // again. The cursor is then moved to the end, because replacing the text resets it to the
    // start.
    const QSignalBlocker block(_caption);
    _caption->setPlainText(firstGraphemes(text, captionLimit));
    _caption->moveCursor(QTextCursor::End);
}

void MediaComposerScreen::selectTool(MediaComposerTool tool) {
    _tool = tool;
    _refresh();
}

void MediaComposerScreen::selectInk(const QColor& ink) {
    _settings.ink = ink;
    // Marks the colour as a deliberate choice, so that `_editText` keeps it instead of taking the
    // colour of the text being edited.
    _settings.inkPicked = true;
    _refresh();
}

QCoro::Task<> MediaComposerScreen::_pickCustomColor() {
    const QPointer<MediaComposerScreen> self(this);
    auto asking = askCustomColor(this, _settings.ink);
    const std::optional<QColor> color = co_await std::move(asking);
    if (self && color)
        selectInk(*color);
}

QCoro::Task<> MediaComposerScreen::_addTextAt(QPointF point) {
    const QPointer<MediaComposerScreen> self(this);
    auto asking = askPhotoText(this, std::nullopt);
    const std::optional<PhotoTextAnswer> answer = co_await std::move(asking);
    if (!self || !_editor || !answer || !answer->text)
        co_return;
    // Ink and size are read after the dialog has closed, so they are the current ones. Clearing
    // `inkPicked` then ends the choice, and the next text opened for editing brings its own
    // colour.
    _editor->addText(_settings.ink, point, *answer->text, _settings.textSize);
    _settings.inkPicked = false;
    _refresh();
}

// The text is taken by value: the coroutine keeps its own copy while the dialog is open, whatever
// happens to the one the canvas passed. If blue was picked beforehand, a red text turns blue on
// confirming; otherwise the ink becomes red first and the text keeps its colour. The size always
// starts from the text.
QCoro::Task<> MediaComposerScreen::_editText(PhotoText text) {
    if (!_settings.inkPicked)
        _settings.ink = text.color;
    _settings.textSize = text.size;
    _refresh();
    const QPointer<MediaComposerScreen> self(this);
    auto asking = askPhotoText(this, text.text);
    const std::optional<PhotoTextAnswer> answer = co_await std::move(asking);
    if (!self || !_editor || !answer)
        co_return;
    // Removal wins over any text in the same answer. An answer with neither leaves the photo as it
    // was.
    if (answer->remove) {
        _editor->removeText(text.id);
    } else if (answer->text) {
        _editor->updateText(text.id, _settings.ink, *answer->text, _settings.textSize);
        _settings.inkPicked = false;
    }
    _refresh();
}

QCoro::Task<> MediaComposerScreen::_openCoverPicker() {
    const QPointer<MediaComposerScreen> self(this);
    std::optional<QString> source;
    if (isVideo())
        source = _videoSource();
    auto picking = pickMediaCover(this, _cover, source, _videoDurationMs);
    const std::optional<CoverAnswer> answer = co_await std::move(picking);
    if (!self || !answer)
        co_return;
    _cover = answer->jpeg;
    // For a video any answer counts as a choice, even an unchanged cover, so a frame read late
    // cannot replace it and `send` includes it. For audio the bytes are compared with the original
    // artwork, and picking that again makes the cover clean.
    _coverChosen = isVideo() ? true : _cover != _payload.thumb;
    _buildStage();
    _refresh();
}

QCoro::Task<> MediaComposerScreen::_preview() {
    const QString source = _videoSource();
    Routes* routes = Routes::of(this);
    if (source.isEmpty() || !routes)
        co_return;
    auto playing = routes->playVideo(this, source);
    co_await std::move(playing);
}

QCoro::Task<> MediaComposerScreen::requestClose() {
    const QPointer<MediaComposerScreen> self(this);
    if (dirty()) {
        auto asking = askDiscard(this);
        const bool discard = co_await std::move(asking);
        if (!self || !discard)
            co_return;
    }
    // Popping without a result is what tells the opener that nothing is to be sent.
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
}

QCoro::Task<> MediaComposerScreen::send() {
    if (_sending)
        co_return;
    const QPointer<MediaComposerScreen> self(this);
    // Set before the first wait, so a second tap during the export returns at once. It stays set
    // on success, because the page is closing, and is cleared only in the error path.
    _sending = true;
    _error.reset();
    _refresh();
    try {
        MediaComposerResult result;
        if (_editor && _editor->hasEdits()) {
            auto exporting = _editor->exportForSending(_payload.mime == u"image/png");
            EncodedPhoto encoded = co_await std::move(exporting);
            result.editedBytes = std::move(encoded.bytes);
            result.editedMime = std::move(encoded.mime);
        }
        if (!self)
            co_return;
        // Audio always passes on its current cover, chosen or not. A video passes one only if the
        // user chose it, first turned into a preview image; if that yields no thumbnail, the
        // chosen bytes are used as they are.
        if (isArtworkAudio()) {
            result.cover = _cover;
        } else if (isVideo() && _coverChosen && _cover) {
            auto making = AttachPlatform::I().previewFromBytes(*_cover, QStringLiteral("image/jpeg"));
            const AttachPreview preview = co_await std::move(making);
            if (!self)
                co_return;
            result.cover = preview.thumb && !preview.thumb->isEmpty() ? preview.thumb : _cover;
        }
        // Read after the waits, so anything typed during the export is included.
        result.caption = _caption->toPlainText().trimmed();
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this, result);
    } catch (const std::exception&) {
        // A failed export or preview surfaces here out of `co_await`, possibly after the page is
        // gone. If it is still there, sending is unlocked for another try and the error line
        // appears.
        if (!self)
            co_return;
        _sending = false;
        _error = L::photoEditPrepareFailed();
        _refresh();
    }
}

// The page is marked as opaque, so Qt does not clear it beforehand; this must cover the whole
// rectangle or stale pixels would remain.
void MediaComposerScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor::fromRgba(dark::pageColor)); }

void MediaComposerScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // The navigator would pop the page at once: a dirty page asks first.
        e->accept();
        requestClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace zuno
