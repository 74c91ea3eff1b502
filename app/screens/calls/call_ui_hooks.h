#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace zuno {

class CallService;
class ZunoSession;

// The sheets the call screen opens that are built apart from it: the call menu
// (invites, audio output, quality, conference link, removing a participant),
// the quality and security sheets and the secure-screen toggle. An empty hook
// hides its button.
struct CallUiHooks {
    // Account id → the name the call screen shows for that participant.
    using NameOf = std::function<QString(qint64 accountId)>;

    std::function<void(QWidget* context, ZunoSession& session, CallService& calls, NameOf nameOf)> openCallMenu;
    std::function<void(QWidget* context, CallService& calls)> openQualitySheet;
    std::function<void(QWidget* context, CallService& calls, NameOf nameOf)> openSecuritySheet;
    std::function<QWidget*(QWidget* parent, CallService& calls, bool compact)> createSecureToggle;

    static CallUiHooks& I();
};

} // namespace zuno
