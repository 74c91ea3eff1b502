#pragma once

#include "core/life_token.h"
#include "kit/app_bar.h"

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kit {
class ClampedLabel;
}

namespace zuno {

class SettingsItem;
class ZunoSession;

// Another user's public profile as the server gave it, as far as their privacy
// settings show it, with the actions on them: write, call, add to or remove
// from the contacts, block or unblock. Only whether they are a contact follows
// the session; the rest is the account it was opened with (or the one the
// server returned when they were added).
class UserProfileScreen : public kit::Page {
    Q_OBJECT
public:
    // Run after a removal from the contacts, so that a contacts list fetches itself again.
    using ContactsChanged = std::function<QCoro::Task<>()>;
    UserProfileScreen(ZunoSession& session, v1::Account account, ContactsChanged onRemoved = {},
                      QWidget* parent = nullptr);
    ~UserProfileScreen() override;

    const v1::Account& account() const { return _account; }
    bool isContact() const { return _contact; }

    QCoro::Task<> openChat();
    QCoro::Task<> call();
    QCoro::Task<> toggleContact();
    QCoro::Task<> toggleBlock();

private:
    void _build();
    void _refresh();
    void _syncContactState();
    QString _username() const;

    ZunoSession& _session;
    v1::Account _account;
    ContactsChanged _onRemoved;
    bool _contact = false;
    qint64 _contactsVersion = 0;

    QWidget* _body = nullptr;
    SettingsItem* _contactItem = nullptr;
    SettingsItem* _blockItem = nullptr;
    QVBoxLayout* _tiles = nullptr;
    core::LifeToken _life;
};

// Pushes the profile on the navigator of `context`; completes when it is closed.
QCoro::Task<> openUserProfile(QWidget* context, ZunoSession& session, v1::Account account,
                              UserProfileScreen::ContactsChanged onRemoved = {});
// A profile link: the user name loses one leading "@", is looked up and, while
// `context` is still on screen, opened; a failed look-up is a snack bar.
QCoro::Task<> openProfileByUsername(QWidget* context, ZunoSession& session, QString username);

} // namespace zuno
