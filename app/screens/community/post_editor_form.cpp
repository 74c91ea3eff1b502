// The post editor's form: the rows it shows for its state.
#include "screens/community/post_editor_screen.h"

#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/multi_line_field.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_community_posts.h"
#include "screens/community/post_media_view.h"
#include "session/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Both previews share this limit: RoundedPicture caps its own height with it, and the post's
// existing media gets it through setMaxHeight.
constexpr int kMaxPreviewHeight = 220;

// A rounded box of a fixed height holding a centred icon: a video's stand-in,
// or media that cannot be shown.
QWidget* iconBox(const QString& icon, int height, const QString& objectName, kit::ColorRole role = kit::ColorRole::primary) {
    auto* box = new kit::Surface(kit::ColorRole::surfaceContainerHighest, 12);
    box->setObjectName(objectName);
    box->setFixedHeight(height);
    auto* l = new QVBoxLayout(box);
    auto* view = new kit::IconView(icon, 48);
    view->setColorRole(int(role));
    l->addWidget(view, 0, Qt::AlignCenter);
    return box;
}

// A picture scaled to the form's width, at most 220 high, with rounded corners.
class RoundedPicture : public QWidget {
public:
    // The width expands with the form while the height stays fixed by heightForWidth, so the
    // layout asks this widget again whenever the form's width changes.
    explicit RoundedPicture(QImage image) : _image(std::move(image)) {
        setObjectName(QStringLiteral("postEditorPicture"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the picture's proportions until the limit cuts in. At width 400 an 800x400 picture
    // gets 400 * 400 / 800 = 200, while a 1600x900 one would get 225 and is held at 220. The
    // product is taken in 64 bits so that a large picture cannot overflow int, and a null image
    // returns 0 before the division.
    int heightForWidth(int w) const override {
        if (_image.isNull() || _image.width() == 0)
            return 0;
        return std::min(kMaxPreviewHeight, int(qint64(w) * _image.height() / _image.width()));
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(rect(), 12, 12);
        p.setClipPath(path);
        // The image is scaled to cover the whole widget, and the clip path cuts off what sticks
        // out. A 600x1200 picture in a 400x220 widget is drawn 400x800 around the centre, so only
        // its middle band shows.
        QRectF target(QPointF(), _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding));
        target.moveCenter(QRectF(rect()).center());
        p.drawImage(target, _image);
    }

private:
    QImage _image;
};

} // namespace

// Depends on _kind and _previewImage being set before the form is rebuilt. A video gets an icon
// and is not decoded here. A photo shows the outlined icon while _loadPreviewImage is still
// decoding, and keeps it if the decoding gives a null image; otherwise the next rebuild puts the
// picture in its place.
QWidget* PostEditorScreen::_newMediaPreview() {
    if (_kind == v1::MESSAGE_KIND_VIDEO)
        return iconBox(QStringLiteral("play_circle_filled"), 160, QStringLiteral("postEditorNewVideo"));
    if (_previewImage.isNull())
        return iconBox(QStringLiteral("image"), 160, QStringLiteral("postEditorNewPhoto"), kit::ColorRole::outline);
    return new RoundedPicture(_previewImage);
}

// Needs _editedEntry to be set, as it is dereferenced unchecked; _rebuildForm calls this only
// after testing the entry and its attachment.
QWidget* PostEditorScreen::_existingMediaPreview() {
    // Downloaded as the post card downloads it; expired media show what is left.
    auto* media = new PostMediaView(_session, *_editedEntry, _chatId);
    media->setObjectName(QStringLiteral("postEditorExistingMedia"));
    media->setPictureCorners(12, false);
    media->setMaxHeight(kMaxPreviewHeight);
    return media;
}

// Brings visibility and enabled states in line with the current state without touching the rows,
// so it is cheap enough to run while the user types. A change that adds or removes rows needs
// _rebuildForm, which ends by calling this.
void PostEditorScreen::_refresh() {
    _busyView->setVisible(_busy);
    _formHost->setVisible(!_busy);
    _action->setEnabled(canSave());
    // Looked up by name because the button belongs to the rebuilt rows and is absent when editing
    // or suggesting.
    if (auto* scheduleButton = findChild<kit::Button*>(QStringLiteral("postEditorSchedule")))
        scheduleButton->setEnabled(hasContent() && !_busy);
}

// Throws away all rows except the caption and builds them again from _error, _file, _editedEntry
// and _mediaAction. Callers therefore set those members first and call this afterwards.
void PostEditorScreen::_rebuildForm() {
    // The caption stays: it holds the typing, the caret and the undo history.
    _caption->setParent(nullptr);
    // The caption has already left the layout, so this loop cannot delete it. Widgets go through
    // deleteLater because a rebuild can start from a click on one of these very buttons, which
    // must outlive its own signal; the layout items are not QObjects and are deleted directly.
    while (QLayoutItem* item = _formLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    _formLayout->setSpacing(12);
    auto add = [this](QWidget* w) { _formLayout->addWidget(w); };
    if (_error) {
        auto* label = kit::makeLabel(*_error, kit::TextStyle::bodyMedium, kit::ColorRole::error);
        label->setObjectName(QStringLiteral("postEditorError"));
        label->setWordWrap(true);
        add(label);
    }
    // Turns false once removeExistingMedia has reset _editedEntry, so the first button then offers
    // to add media again instead of replacing it.
    const bool existingMedia = editing() && _editedEntry && _editedEntry->attachment;
    // A newly picked file takes precedence over the post's own media, so at most one preview is
    // shown.
    if (_file)
        add(_newMediaPreview());
    else if (existingMedia && _mediaAction != MediaAction::remove)
        add(_existingMediaPreview());

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    auto* media = new kit::Button(kit::ButtonVariant::tonal, _file || existingMedia ? L::replaceMedia() : L::addMedia());
    media->setObjectName(QStringLiteral("postEditorPickPhoto"));
    media->setIconName(QStringLiteral("image"));
    connect(media, &QAbstractButton::clicked, this, [this] { pickMedia(false); });
    buttonRow->addWidget(media);
    auto* video = new kit::Button(kit::ButtonVariant::tonal, L::a11yKindVideo());
    video->setObjectName(QStringLiteral("postEditorPickVideo"));
    video->setIconName(QStringLiteral("videocam"));
    connect(video, &QAbstractButton::clicked, this, [this] { pickMedia(true); });
    buttonRow->addWidget(video);
    // An existing post and a suggestion cannot be scheduled; schedule() makes the same check
    // itself.
    if (!editing() && !_suggest) {
        auto* later = new kit::Button(kit::ButtonVariant::tonal, L::schedule());
        later->setObjectName(QStringLiteral("postEditorSchedule"));
        later->setIconName(QStringLiteral("schedule"));
        connect(later, &QAbstractButton::clicked, this, [this] { schedule(); });
        buttonRow->addWidget(later);
    }
    buttonRow->addStretch(1);
    add(buttons);

    // The button sits in a row of its own with a stretch behind it, which keeps it at its natural
    // width at the left instead of filling the column.
    auto textButton = [this, &add](const QString& text, const char* name, auto slot) {
        auto* b = new kit::Button(kit::ButtonVariant::text, text);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QAbstractButton::clicked, this, slot);
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(b);
        l->addStretch(1);
        add(row);
    };
    if (_file)
        textButton(L::removeTheSelectedMedia(), "postEditorRemoveNew", [this] { removeNewMedia(); });
    // May appear together with the button above when an edit replaces existing media: that one
    // drops only the new file, this one drops both.
    if (existingMedia && _mediaAction != MediaAction::remove)
        textButton(L::deleteThePostMedia(), "postEditorRemoveExisting", [this] { removeExistingMedia(); });
    // Tests _mediaAction and not existingMedia, which is already false after the removal. Picking
    // a new file hides the note, because the action then becomes replace.
    if (editing() && _mediaAction == MediaAction::remove && !_file) {
        auto* note = kit::makeLabel(L::theMediaWillBeDeletedOn(), kit::TextStyle::bodyMedium, kit::ColorRole::error);
        note->setObjectName(QStringLiteral("postEditorMediaDeletedNote"));
        add(note);
    }
    add(_caption);
    auto* note = kit::makeLabel(L::thePostWillAppearInThe(), kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant);
    note->setWordWrap(true);
    add(note);
    _formLayout->addStretch(1);
    _refresh();
}

} // namespace zuno
