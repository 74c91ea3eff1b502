#pragma once

class QWidget;

namespace zuno {

class ZunoSession;
struct ChatEntry;

// A tap on a message's photo or video in the feed: the photo viewer or the
// video player, with the message menu over it. Returns at once; a failed
// download shows as a snack bar. Other kinds are left to their own views.
bool openFeedMedia(QWidget* context, ZunoSession& session, const ChatEntry& entry);

} // namespace zuno
