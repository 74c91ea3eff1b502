#include "session/session_context.h"

#include "core/errors.h"

namespace zuno {

ZunoConnection& ConnectionProvider::require(const QString& offlineText) const {
    if (!online())
        throw StateError(offlineText);
    return *current();
}

} // namespace zuno
