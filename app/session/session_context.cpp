#include "session/session_context.h"

#include "core/errors.h"
#include "core/no_connection_error.h"

namespace zuno {

ZunoConnection& ConnectionProvider::require() const {
    if (!online())
        throw NoConnectionError();
    return *current();
}

ZunoConnection& ConnectionProvider::require(const QString& offlineText) const {
    if (!online())
        throw StateError(offlineText);
    return *current();
}

} // namespace zuno
