#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace zuno {

class ZunoSession;
struct ChatEntry;

// A tap on a message's photo or video in the feed: the photo viewer or the
// video player, with the message menu over it (whose reply closes the viewer
// first, then calls `onReply`). Returns at once; a failed download shows as a
// snack bar. An expired file shows what is left of it. Other kinds are left to
// their own views.
bool openFeedMedia(QWidget* context, ZunoSession& session, const ChatEntry& entry,
                   std::function<void(qint64 seq)> onReply = {});

} // namespace zuno
