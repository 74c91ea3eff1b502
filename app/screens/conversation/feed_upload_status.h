#pragma once

#include "ui/feed_tap.h"

class QPainter;

namespace zuno {

class FeedMedia;
class ZunoSession;
struct EntryRowLayout;

// The status line under an own attachment still in the outbox, as the
// upload and the connection stand now.
void paintUploadStatus(QPainter& p, const EntryRowLayout& row, const ZunoSession& session);

// Retry and cancel of a pending upload; false for any other tap. A failed
// cancel is reported through `feed`'s failed signal.
bool handleUploadTap(const FeedTap& tap, ZunoSession& session, FeedMedia* feed);

} // namespace zuno
