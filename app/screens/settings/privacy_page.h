#pragma once

#include "kit/app_bar.h"
#include "session/contacts.h"

#include <QCoro/QCoroTask>

#include <vector>

class QVBoxLayout;
class QWidget;

namespace zuno {

class AutoDeleteSection;
class PinLock;
class PinSection;
class ZunoSession;

// The privacy page: the blocked users with an unblock button each (following
// the session), the app passcode section over the PIN lock, and the default
// auto-delete period of new private chats.
class SettingsPrivacyScreen : public kit::Page {
    Q_OBJECT
public:
    SettingsPrivacyScreen(ZunoSession& session, PinLock& lock, QWidget* parent = nullptr);

    AutoDeleteSection* autoDelete() const { return _autoDelete; }
    PinSection* pinSection() const { return _pin; }

    QCoro::Task<> unblock(QString username);

private:
    void _refreshBlocked();

    ZunoSession& _session;
    QVBoxLayout* _blockedRows;
    std::vector<BlockedUser> _shownBlocked;
    bool _blockedBuilt = false;
    PinSection* _pin;
    AutoDeleteSection* _autoDelete;
};

// Pushes the privacy page (blocked users, app passcode, auto-delete) on the
// navigator of `context`; completes when it is closed.
QCoro::Task<> openPrivacyPage(QWidget* context, ZunoSession& session);

} // namespace zuno
