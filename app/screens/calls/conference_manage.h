#pragma once

#include "screens/routes.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

namespace zuno {

class CallService;
class ZunoSession;

enum class ConferenceAction { create, revoke, remove };

// The organizer's actions on a running group call: a new conference link
// (shown, copied or shared), revoking it, or removing a participant. One at a
// time per call screen; refusals and results are the screen's snack bars.
QCoro::Task<> manageConference(QPointer<QWidget> screen, ZunoSession& session, CallService& calls,
                               CallRoutes::NameOf nameOf, qint64 callId, ConferenceAction action);

enum class LinkAction { copy, share };
// The new link with its validity; follows the engine and turns into its
// expired form at `expiry` or when the call can no longer be managed.
QCoro::Task<std::optional<LinkAction>> showConferenceLinkDialog(QWidget* screen, CallService& calls, QString link,
                                                                QDateTime expiry, std::function<bool()> manageable);

} // namespace zuno
