#pragma once

#include <chrono>

namespace zuno {
class ZunoSession;
}

namespace testsupport {

// Waits until the session has told its listeners every change made so far (it tells
// them a turn or more after a change): a listener attached now, or a view built now,
// hears only of what comes next. False when the bound passed first.
bool waitChangesTold(zuno::ZunoSession& session, std::chrono::milliseconds bound = std::chrono::seconds(30));

} // namespace testsupport
