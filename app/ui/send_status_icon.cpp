/*
 * Maps a message's send status to the name of its icon; a value outside the listed states gives an
 * empty name.
 */
#include "ui/send_status_icon.h"

namespace zuno {

QString sendStatusIconName(SendStatus status) {
    switch (status) {
    case SendStatus::sending: return QStringLiteral("schedule");
    case SendStatus::sent: return QStringLiteral("done");
    case SendStatus::delivered:
    case SendStatus::read: return QStringLiteral("done_all");
    case SendStatus::failed: return QStringLiteral("error_outline");
    }
    return {};
}

} // namespace zuno
