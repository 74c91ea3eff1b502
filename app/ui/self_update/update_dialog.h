#pragma once

#include "domain/update_manifest.h"
#include "kit/surface.h"
#include "session/self_update/update_installer.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace kit {
class Button;
}

namespace zuno {

class UpdateProgressBar;

// Offers one version with its notes and runs the install with progress. It
// cannot be dismissed: it closes from its buttons, or when the install hands
// over. Children: "updateDialogNotes", "updateDialogTargetNote",
// "updateDialogProgressLine", "updateDialogProgress", "updateDialogMessage",
// "updateDialogFailed", and the buttons "updateDialogLater", "updateDialogAction".
class UpdateDialog : public kit::Surface {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 440;

    UpdateDialog(UpdateManifest manifest, UpdateTarget target, std::function<void()> onLater,
                 UpdateInstaller& installer, QWidget* parent = nullptr);

    bool busy() const { return _busy; }
    bool failed() const { return _failed; }
    const std::optional<QString>& message() const { return _message; }
    const std::optional<qreal>& progress() const { return _progress; }
    // As wide as a dialog may be; the window narrows it.
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<> _apply();
    void _later();
    void _refresh();

    UpdateManifest _manifest;
    UpdateTarget _target;
    std::function<void()> _onLater;
    UpdateInstaller& _installer;

    bool _busy = false;
    bool _failed = false;
    std::optional<QString> _message;
    std::optional<qreal> _progress;

    QLabel* _progressLine;
    UpdateProgressBar* _bar;
    QLabel* _messageLabel;
    QLabel* _failedLabel;
    kit::Button* _laterButton;
    kit::Button* _actionButton;
};

// The action button's label and the note under the notes, by where the update comes from.
QString updateActionLabel(UpdateSource source);
QString updateTargetNote(UpdateSource source);

// Opens the dialog over the window of `context`; completes when it closes.
QCoro::Task<> showUpdateDialog(QWidget* context, UpdateManifest manifest, UpdateTarget target,
                               std::function<void()> onLater = {});

} // namespace zuno
