#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include <QCoro/QCoroTask>

class QLabel;
class QStackedWidget;

namespace kit {
class Button;
class IconButton;
class ProgressRing;
} // namespace kit

namespace zuno {

class SettingsItem;
class ZunoAvatar;
class ZunoSession;

// The signed-in user's own public profile: avatar, display name, user name and
// bio, each changed here, and the way to the profile QR code. It keeps no copy:
// it shows the session's account and follows every change of it.
class ProfileScreen : public kit::Page {
    Q_OBJECT
public:
    explicit ProfileScreen(ZunoSession& session, QWidget* parent = nullptr);
    ~ProfileScreen() override;

    bool busy() const { return _busy; }

    QCoro::Task<> editName();
    QCoro::Task<> editUsername();
    QCoro::Task<> editBio();
    QCoro::Task<> changeAvatar();
    QCoro::Task<> clearAvatar();
    QCoro::Task<> openQr();

private:
    struct Field;
    QCoro::Task<> _editField(Field field);
    void _setBusy(bool busy);
    void _refresh();
    QString _displayName() const;
    QString _shownName() const;

    ZunoSession& _session;
    bool _busy = false;
    int _running = 0; // operations under way; busy lasts while any runs

    QStackedWidget* _stack;
    QLabel* _noAccount;
    ZunoAvatar* _avatar;
    kit::IconButton* _camera;
    kit::Button* _remove;
    kit::ProgressRing* _progress;
    SettingsItem* _name;
    SettingsItem* _username;
    SettingsItem* _bio;
    core::LifeToken _life;
};

// Pushes the own profile on the navigator of `context` (the settings home's
// profile header); completes when it is closed.
QCoro::Task<> openProfileScreen(QWidget* context, ZunoSession& session);

} // namespace zuno
