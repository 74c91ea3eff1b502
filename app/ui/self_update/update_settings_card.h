#pragma once

#include "domain/update_manifest.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace kit {
class Button;
class ProgressRing;
class Surface;
} // namespace kit

namespace zuno {

class CallService;
class UpdateProgressBar;

// The settings home's note of a newer version, with an update button. It
// follows the known newer version (LatestUpdate) and takes no space while
// there is none. Children: "updateCardTitle", "updateCardSub",
// "updateCardMessage", "updateCardFailed", "updateCardProgressLine",
// "updateCardProgress", "updateCardSpinner" and the button "updateCardButton".
class UpdateSettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit UpdateSettingsCard(const CallService& calls, QWidget* parent = nullptr);
    // `inCall` tells whether a call is in progress right now.
    explicit UpdateSettingsCard(std::function<bool()> inCall, QWidget* parent = nullptr);

    const std::optional<UpdateManifest>& manifest() const { return _manifest; }
    const std::optional<UpdateTarget>& target() const { return _target; }
    bool busy() const { return _busy; }
    bool failed() const { return _failed; }
    const std::optional<QString>& message() const { return _message; }
    const std::optional<qreal>& progress() const { return _progress; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void _sync();
    QCoro::Task<> _resolve(UpdateManifest manifest);
    QCoro::Task<> _apply();
    void _refresh();

    std::function<bool()> _inCall;
    std::optional<UpdateManifest> _manifest;
    std::optional<UpdateTarget> _target;
    bool _busy = false;
    bool _failed = false;
    std::optional<QString> _message;
    std::optional<qreal> _progress;

    kit::Surface* _box;
    QLabel* _title;
    QLabel* _sub;
    QLabel* _messageLabel;
    QLabel* _failedLabel;
    QLabel* _progressLine;
    UpdateProgressBar* _bar;
    kit::ProgressRing* _spinner;
    kit::Button* _button;
};

// How the card's second line names the way the update comes.
QString updateChannelText(UpdateSource source);

} // namespace zuno
