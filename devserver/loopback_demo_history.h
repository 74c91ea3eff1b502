#pragma once

// The demo's two long conversations, made up from a few patterns so that a
// developer has pages of history to scroll back through.

#include <QString>

#include <vector>

namespace testsupport {

struct DemoHistoryLine {
    int sender = 0; // 0 Alice, 1 Bob, 2 Carol
    qint64 minutesAgo = 0;
    QString text;
};

// The group's planning of the hike, older than its short demo lines; oldest first.
std::vector<DemoHistoryLine> demoGroupPlanning(qint64 newestMinutesAgo);
// Alice and Bob going through the app's screens one by one; oldest first.
std::vector<DemoHistoryLine> demoDesignReview(qint64 newestMinutesAgo);

} // namespace testsupport
