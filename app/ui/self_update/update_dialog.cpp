/*
 * Offers an app update in a modal dialog and runs the installer from it. showUpdateDialog puts an
 * UpdateDialog into an overlay that neither a click outside nor Escape dismisses, then waits for
 * the overlay's result. The dialog never closes itself: it emits closeRequested, and the
 * connection made there closes the overlay. Its state lives in _busy, _failed, _message and
 * _progress; _apply changes them around the awaited install, and _refresh carries them over to the
 * widgets.
 */
#include "ui/self_update/update_dialog.h"

#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_home.h"
#include "l10n/texts_shell.h"
#include "ui/qr_code.h"
#include "ui/self_update/update_progress_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kIconSide = 56;
constexpr int kIconRadius = 14;
constexpr int kNotesMaxHeight = 140;

// Clips the square app icon to rounded corners. The copy takes the icon's device size and ratio
// before the painter opens, so the path is in logical units: at ratio 2 the pixmap is 112 pixels
// wide while the code still draws 56.
QPixmap roundedIcon(qreal dpr) {
    const QPixmap icon = appIconPixmap(kIconSide, dpr);
    QPixmap rounded(icon.size());
    rounded.setDevicePixelRatio(icon.devicePixelRatio());
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kIconSide, kIconSide), kIconRadius, kIconRadius);
    p.setClipPath(clip);
    p.drawPixmap(QRectF(0, 0, kIconSide, kIconSide), icon, icon.rect());
    return rounded;
}

QLabel* textLine(const QString& objectName, kit::TextStyle style, kit::ColorRole role, QWidget* parent) {
    auto* label = kit::makeLabel(QString(), style, role, parent);
    label->setObjectName(objectName);
    // Wrapping also gives the label a height that depends on its width, which NotesScroll needs to
    // measure the notes.
    label->setWordWrap(true);
    return label;
}

// The release notes: as high as their text, scrolling beyond the cap.
class NotesScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        fitHeight();
    }
    void showEvent(QShowEvent* e) override {
        QScrollArea::showEvent(e);
        fitHeight();
    }

private:
    // Wrapped text changes height with the width, so this runs on each resize and when shown.
    // Notes needing 90 pixels get 90, and notes needing 300 get 140 and scroll. A result of zero
    // or less means there is nothing to measure yet, and the height stays. Setting the height
    // causes another resize event; the comparison with height() ends that loop.
    void fitHeight() {
        QWidget* text = widget();
        if (!text)
            return;
        const int wanted = std::min(text->heightForWidth(viewport()->width()), kNotesMaxHeight);
        if (wanted > 0 && wanted != height())
            setFixedHeight(wanted);
    }
};

// Escape must not close the dialog; the overlay would take it as a dismissal.
class KeepOpenOnEscape : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true stops the key before the overlay's own handler sees it. Presses that a
    // focused child ignores travel up through its parents, so they are caught here too.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, e);
    }
};

} // namespace

QString updateActionLabel(UpdateSource source) {
    // There is no default case, so a compiler that checks enum switches can report a source added
    // without a label. The return after the switch serves values outside the enumerators.
    switch (source) {
    case UpdateSource::windowsZip: return L::updateDownloadWindows();
    case UpdateSource::appImage: return L::updateDownloadLinux();
    case UpdateSource::apk: return L::updateDownloadApk();
    case UpdateSource::appStore: return L::updateOpenAppStore();
    case UpdateSource::play: return L::updateOpenPlay();
    case UpdateSource::web: return L::updateReload();
    }
    return L::updateButton();
}

QString updateTargetNote(UpdateSource source) {
    switch (source) {
    case UpdateSource::windowsZip: return L::updateNoteWindows();
    case UpdateSource::appImage: return L::updateNoteAppImage();
    case UpdateSource::apk: return L::updateNoteApk();
    case UpdateSource::appStore: return L::updateNoteAppStore();
    case UpdateSource::play: return L::updateNotePlay();
    case UpdateSource::web: return L::updateNoteWeb();
    }
    // An unlisted value gives an empty note, where the action label falls back to a general one.
    return QString();
}

// The installer is held by reference and must outlive the dialog. The manifest and target
// parameters have been moved from once the body runs, so the body reads the members. The closing
// _refresh needs every widget it touches to exist, so it stays last.
UpdateDialog::UpdateDialog(UpdateManifest manifest, UpdateTarget target, std::function<void()> onLater,
                           UpdateInstaller& installer, QWidget* parent)
    : kit::Surface(kit::ColorRole::surface, kit::theme().metrics.dialogRadius, parent),
      _manifest(std::move(manifest)), _target(std::move(target)), _onLater(std::move(onLater)),
      _installer(installer) {
    setObjectName(QStringLiteral("updateDialogPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("updateDialogIcon"));
    icon->setPixmap(roundedIcon(devicePixelRatioF()));
    icon->setFixedSize(kIconSide, kIconSide);
    column->addWidget(icon, 0, Qt::AlignLeft);

    auto* title = new kit::ClampedLabel(L::updateTitle(), 0, this);
    title->setObjectName(QStringLiteral("updateDialogTitle"));
    kit::setTextStyle(title, kit::TextStyle::headlineSmall);
    kit::setTextColor(title, kit::ColorRole::onSurface);
    column->addWidget(title);

    QLabel* body = textLine(QStringLiteral("updateDialogBody"), kit::TextStyle::bodyMedium,
                            kit::ColorRole::onSurfaceVariant, this);
    body->setText(L::updateBody(_manifest.version));
    column->addWidget(body);

    // Missing, empty and whitespace-only notes all end up empty here, and the box is then not
    // built at all.
    const QString notes = _manifest.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty()) {
        auto* box = new kit::Surface(kit::ColorRole::surfaceContainerHigh, 12, this);
        box->setObjectName(QStringLiteral("updateDialogNotesBox"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 10, 12, 10);
        auto* scroll = new NotesScroll(box);
        scroll->setObjectName(QStringLiteral("updateDialogNotes"));
        // Makes the label follow the viewport's width, so lines wrap there and the hidden
        // horizontal scroll bar is not missed.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(kNotesMaxHeight);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        QLabel* text = textLine(QStringLiteral("updateDialogNotesText"), kit::TextStyle::bodySmall,
                                kit::ColorRole::onSurface, scroll);
        text->setText(notes);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        scroll->setWidget(text);
        // setWidget switches on background filling for its widget, so both calls have to come
        // after it. Otherwise the label would paint over the box's colour.
        scroll->viewport()->setAutoFillBackground(false);
        text->setAutoFillBackground(false);
        boxLayout->addWidget(scroll);
        column->addWidget(box);
    }

    QLabel* note = textLine(QStringLiteral("updateDialogTargetNote"), kit::TextStyle::bodySmall,
                            kit::ColorRole::onSurfaceVariant, this);
    // When the installer can only save the file, that note replaces the one for the source.
    note->setText(_installer.onlySaves(_target) ? L::updateNoteSavedOnly() : updateTargetNote(_target.source));
    column->addWidget(note);

    _progressLine = textLine(QStringLiteral("updateDialogProgressLine"), kit::TextStyle::bodySmall,
                             kit::ColorRole::onSurfaceVariant, this);
    column->addWidget(_progressLine);
    _bar = new UpdateProgressBar(4, this);
    _bar->setObjectName(QStringLiteral("updateDialogProgress"));
    column->addWidget(_bar);
    _messageLabel = textLine(QStringLiteral("updateDialogMessage"), kit::TextStyle::bodyMedium,
                             kit::ColorRole::primary, this);
    column->addWidget(_messageLabel);
    _failedLabel = textLine(QStringLiteral("updateDialogFailed"), kit::TextStyle::bodyMedium, kit::ColorRole::error,
                            this);
    // The failure text never changes, so it is set once and _refresh only shows or hides the
    // label. The message label gets its text on each refresh.
    _failedLabel->setText(L::updateOpenFailed());
    column->addWidget(_failedLabel);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    _laterButton = new kit::Button(kit::ButtonVariant::text, L::updateLater(), this);
    _laterButton->setObjectName(QStringLiteral("updateDialogLater"));
    _actionButton = new kit::Button(kit::ButtonVariant::filled, updateActionLabel(_target.source), this);
    _actionButton->setObjectName(QStringLiteral("updateDialogAction"));
    for (kit::Button* button : {_laterButton, _actionButton}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(button);
    }
    column->addLayout(actions);
    connect(_laterButton, &QPushButton::clicked, this, &UpdateDialog::_later);
    // The returned task is dropped on purpose of the signal: a QCoro task starts at once and
    // carries on without anyone awaiting it.
    connect(_actionButton, &QPushButton::clicked, this, [this] { _apply(); });
    _refresh();
}

QSize UpdateDialog::sizeHint() const {
    QSize hint = kit::Surface::sizeHint();
    // Short content still asks for kMaxWidth. The overlay is given the same value as its cap, so
    // the two must stay in step for the panel to keep its usual width.
    hint.setWidth(std::max(hint.width(), kMaxWidth));
    return hint;
}

// Sets every widget from the fields, so it can be called at any moment and must be called after
// they change. Both buttons are disabled while an install runs, which leaves no way to postpone
// halfway through.
void UpdateDialog::_refresh() {
    showUpdateProgress(_progressLine, _bar, _busy, _progress);
    _messageLabel->setVisible(_message.has_value());
    _messageLabel->setText(_message.value_or(QString()));
    _failedLabel->setVisible(_failed);
    _laterButton->setEnabled(!_busy);
    _actionButton->setEnabled(!_busy);
    _actionButton->setBusy(_busy);
}

QCoro::Task<> UpdateDialog::_apply() {
    // Stops a second install from starting while the first is still awaited, even if a call does
    // not come from the button.
    if (_busy)
        co_return;
    _busy = true;
    // Results of an earlier attempt are cleared and shown as cleared before the wait, so a retry
    // does not run beneath an old error.
    _failed = false;
    _message.reset();
    _progress.reset();
    _refresh();
    // The dialog may be destroyed during the wait. After the co_await no member may be touched
    // until this pointer has been checked.
    QPointer<UpdateDialog> self(this);
    UpdateProgress progress = updateProgressInto(this, &_progress, [this] { _refresh(); });
    const UpdateInstallResult result = co_await _installer.performUpdate(_target, std::move(progress), _manifest.version);
    if (!self)
        co_return;
    _busy = false;
    // The first three outcomes leave nothing to do here, so the dialog asks to be closed and skips
    // the refresh. The others keep it open with an explanation, and the refresh at the end enables
    // the buttons for another try.
    switch (result.status) {
    case UpdateInstallStatus::ok:
    case UpdateInstallStatus::openedStore:
    case UpdateInstallStatus::restarted:
        Q_EMIT closeRequested();
        co_return;
    case UpdateInstallStatus::needPermission:
        _message = L::updateNeedPermission();
        break;
    case UpdateInstallStatus::savedToDownloads:
        // Without a detail the text is built with an empty place name.
        _message = L::updateSavedTo(result.detail.value_or(QString()));
        break;
    case UpdateInstallStatus::failed:
        _failed = true;
        break;
    }
    _refresh();
}

void UpdateDialog::_later() {
    if (_busy)
        return;
    // Calling an empty std::function would throw, so a caller may leave the callback out. It runs
    // before the close request and only on this path, so an update that went through never counts
    // as postponed.
    if (_onLater)
        _onLater();
    Q_EMIT closeRequested();
}

QCoro::Task<> showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                               std::function<void()> onLater) {
    auto* overlay = new kit::ModalOverlay(context, kit::ModalOverlay::Placement::center,
                                          kit::AnimationPolicy::allowsMenuAnimations(), QStringLiteral("updateDialog"));
    overlay->setBarrierDismissible(false);
    overlay->installEventFilter(new KeepOpenOnEscape(overlay));
    overlay->setMaxPanelWidth(UpdateDialog::kMaxWidth);
    auto* dialog = new UpdateDialog(std::move(manifest), std::move(target), std::move(onLater), UpdateInstaller::I());
    // With the overlay as context object, the connection ends when the overlay is destroyed, and
    // the captured pointer is not used after that.
    QObject::connect(dialog, &UpdateDialog::closeRequested, overlay, [overlay] { overlay->close({}); });
    overlay->setPanel(dialog);
    // Completes once the overlay has its result, whether the dialog closed through the later
    // button or after an install. The result carries no choice; the caller learns of a
    // postponement through onLater.
    co_await overlay->result();
}

} // namespace zuno
