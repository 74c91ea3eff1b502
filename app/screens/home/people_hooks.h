#pragma once

#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuno {

class ZunoSession;

// What a scanned code asked for, as the scanner reports it.
struct ScannedCode {
    enum class Kind { profile, invite, signIn };
    Kind kind = Kind::profile;
    QString value; // the user name, the invite token or the sign-in token
};

// What the calls and contacts tabs lead to and is not built here: the
// conversation, the call engine's start of a call, the user profile, the QR
// scanner and the native side's lock-screen permission. Other screens fill
// these in; an empty one logs and does nothing (the permission counts as
// granted, which is what the desktop reports).
struct PeopleHooks {
    std::function<void(QWidget* context, ZunoSession& session, qint64 chatId)> openChat;
    // Fails with what stopped the call.
    std::function<QCoro::Task<>(QWidget* context, ZunoSession& session, qint64 chatId, bool fromGroupHistory)>
        launchAudioCall;
    // `reload` is the contacts tab's, so that a removal made there shows at once.
    using Reload = std::function<QCoro::Task<>()>;
    std::function<void(QWidget* context, ZunoSession& session, v1::Account account, Reload reload)> openUserProfile;
    std::function<QCoro::Task<std::optional<ScannedCode>>(QWidget* context)> scanQrCode;
    std::function<QCoro::Task<bool>()> canUseFullScreenIntent;
    std::function<QCoro::Task<bool>()> openFullScreenIntentSettings;
    std::function<QCoro::Task<>()> openAppSettings;

    static PeopleHooks& I();
    static void logMissing(const char* name);
    // Opens the chat through `openChat`, or logs that nothing fills it.
    static void openChatOrLog(QWidget* context, ZunoSession& session, qint64 chatId);
};

} // namespace zuno
