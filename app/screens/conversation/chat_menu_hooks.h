#pragma once

#include "zuno/v1/call_links.pb.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace zuno {

class ZunoSession;

// The pages the chat menu, the header and the conference banner lead to that
// other screens build: the chat's appearance sheet, the channel and group
// settings, the post editor in suggest mode and the conference preview. Whoever
// builds one fills its hook in; until then its entry is not offered (the
// banner still shows the running call but does not open it).
struct ChatMenuHooks {
    using ChatPage = std::function<void(QWidget* context, ZunoSession& session, qint64 chatId)>;
    ChatPage showChatAppearance;
    ChatPage openChannelSettings;
    ChatPage openGroupSettings;
    ChatPage suggestPost;
    // A new post of a channel: the composer's publish button.
    ChatPage publishPost;
    // Lets the user join; completes when the preview is done.
    std::function<QCoro::Task<>(QWidget* context, ZunoSession& session, v1::ConferencePreview preview)>
        openConferencePreview;

    static ChatMenuHooks& I();
};

} // namespace zuno
