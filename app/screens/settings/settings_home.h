#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include <QHash>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace kit {
class ClampedLabel;
class IconButton;
} // namespace kit

namespace zuno {

class SettingsItem;
class SettingsListView;
class SettingsNote;
class ThemeController;
class ZunoAvatar;
class ZunoSession;

// What the settings home asks of the app around it.
struct SettingsHomeHooks {
    // Whether a call is in progress (the update card waits for it to end).
    std::function<bool()> inCall = {};
};

// The settings tab: the signed-in account, the update offer, the rows that open
// every settings page, and sign-out. It keeps no settings of its own. The home
// shell keeps it built while other tabs are shown and tells it whether its tab
// is the selected one: only then, and online, does it ask the server for the
// number of active sessions.
class SettingsHomeScreen : public kit::Page {
    Q_OBJECT
public:
    using Hooks = SettingsHomeHooks;

    SettingsHomeScreen(ZunoSession& session, ThemeController& theme, Hooks hooks = {}, QWidget* parent = nullptr);
    ~SettingsHomeScreen() override;

    // True exactly while the settings tab is the selected tab.
    void setActive(bool active);
    bool active() const { return _active; }
    // Without a secure store the sign-in lasts for this run only; the user is told.
    void setSignInRemembered(bool remembered);

    // The number of active sessions once it is known for the current key.
    std::optional<int> sessionCount() const { return _count; }
    // Shared by every instance: true while Saved messages is being resolved or is open.
    static bool favoritesOpening() { return _favoritesGuard; }

    QCoro::Task<> openFavorites();
    QCoro::Task<> openDevices();
    QCoro::Task<> confirmLogout();

private:
    struct DevicesKey {
        std::optional<qint64> accountId;
        bool enabled = false;
        bool operator==(const DevicesKey&) const = default;
    };

    void _build();
    QWidget* _buildHeader();
    void _refreshHeader();
    void _refreshUnsentNote();
    void _syncDevices();
    void _reloadCount();
    QCoro::Task<> _loadCount(int generation);
    void _showCount();

    static bool _favoritesGuard;

    ZunoSession& _session;
    ThemeController& _theme;
    Hooks _hooks;
    bool _active = false;
    bool _remembered = true;

    DevicesKey _devicesKey;
    int _countGeneration = 0;
    std::optional<int> _count;

    SettingsListView* _list = nullptr;
    ZunoAvatar* _avatar = nullptr;
    kit::ClampedLabel* _name = nullptr;
    kit::ClampedLabel* _username = nullptr;
    kit::IconButton* _qr = nullptr;
    SettingsNote* _notRemembered = nullptr;
    SettingsNote* _unsentNotKept = nullptr;
    SettingsItem* _devices = nullptr;
    QHash<QString, SettingsItem*> _rows; // the table's rows by key
    core::LifeToken _life;
};

} // namespace zuno
