#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"
#include "kit/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

class QLabel;
class QWidget;

namespace kit {
class Button;
class ClampedLabel;
class Switch;
} // namespace kit

namespace zuno {

class ZunoSession;

// What others see of the signed-in user's profile: the four bits of the
// account's privacy mask. The page edits a copy read from the session's own
// account when it opens (and on Retry) and sends it only on Save; leaving with
// unsaved changes asks first.
class SettingsProfilePrivacyScreen : public kit::Page {
    Q_OBJECT
public:
    // The mask's bits in the order of the switches: photo, name, bio, people search.
    static constexpr std::array<quint32, 4> bits = {1, 2, 4, 8};

    explicit SettingsProfilePrivacyScreen(ZunoSession& session, QWidget* parent = nullptr);

    // Unset (off) until an account was read.
    std::optional<bool> value(int index) const { return _values[index]; }
    void setValue(int index, bool on);
    quint32 editedMask() const;
    quint32 baseline() const { return _baseline; }
    bool notLoaded() const { return _notLoaded; }
    const std::optional<QString>& error() const { return _error; }
    bool dirty() const { return !_notLoaded && editedMask() != _baseline; }

    void load();
    QCoro::Task<> save();
    // The back button and Escape: closes a clean page, asks about a dirty one.
    void requestBack();
    // The question, then closing when confirmed.
    QCoro::Task<> askToLeave();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _refresh();
    bool _canSave() const;

    ZunoSession& _session;
    std::array<std::optional<bool>, 4> _values{};
    quint32 _baseline = 0;
    bool _notLoaded = false;
    std::optional<QString> _error;
    bool _asking = false;
    QPointer<kit::Navigator> _watched;

    QWidget* _notLoadedLine;
    kit::ClampedLabel* _errorLine;
    std::array<kit::Switch*, 4> _switches{};
    std::array<QWidget*, 4> _rows{};
    kit::Button* _save;
    core::LifeToken _life;
};

// Pushes the profile privacy page on the navigator of `context`; completes when it is closed.
QCoro::Task<> openProfilePrivacyPage(QWidget* context, ZunoSession& session);

} // namespace zuno
