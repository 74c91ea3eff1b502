#pragma once

#include "core/life_token.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;

namespace kit {
class Button;
}

namespace zuno {

class ZunoSession;

// The settings tab until the settings screens land: the account, the
// connection state, whether the sign-in will be remembered, the way to the own
// profile and the devices, and sign-out.
class SignedInPage : public QWidget {
    Q_OBJECT
public:
    SignedInPage(ZunoSession& session, qint64 accountId, QWidget* parent = nullptr);

    qint64 accountId() const { return _accountId; }
    // Without a secure store the tokens live in memory only; the user is told.
    void setSignInRemembered(bool remembered);

private:
    void _refresh();
    QCoro::Task<> _signOut();

    ZunoSession& _session;
    qint64 _accountId;
    bool _remembered = true;
    QLabel* _title;
    QLabel* _account;
    QLabel* _state;
    QLabel* _notice;
    QLabel* _hint;
    kit::Button* _profileButton;
    kit::Button* _devicesButton;
    kit::Button* _signOutButton;
    core::LifeToken _life;
};

} // namespace zuno
