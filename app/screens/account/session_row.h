#pragma once

#include "zuno/v1/auth.pb.h"

#include <QDateTime>
#include <QString>

namespace zuno {

// One signed-in device as the devices screen shows it.
struct SessionRow {
    QString sessionId;
    bool current = false;
    QString title;
    QString details; // the facts that are known, joined by " · "

    static SessionRow fromProto(const v1::SessionInfo& info);
    // "2025-03-03 09:05" in local time: the year unpadded, the rest two digits.
    static QString _fmt(const QDateTime& when);
};

} // namespace zuno
