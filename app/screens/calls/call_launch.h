#pragma once

#include "zuno/v1/call_links.pb.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace zuno {

class CallService;
class ZunoSession;

// What every call button runs: the chat's running conference when the server
// has one, else a call that rings the chat (in a large group, the people the
// user picks). Fails with what stopped the call; its own refusals and the
// engine's (already in a call) are snack bars.
QCoro::Task<> launchAudioCall(QWidget* context, ZunoSession& session, CallService& calls, qint64 chatId,
                              bool fromGroupHistory = false);

// A running group call with its seats and a Join button; from a preview in
// hand or a conference link's token. Its failures are its own snack bars.
QCoro::Task<> openConferencePreview(QWidget* context, ZunoSession& session, CallService& calls,
                                    std::optional<v1::ConferencePreview> preview, QString token = {});

// The token of a conference link ("https://…/call/<token>"), or the text itself
// when it is a bare token; empty when it is neither.
QString conferenceTokenOf(const QString& link);

} // namespace zuno
