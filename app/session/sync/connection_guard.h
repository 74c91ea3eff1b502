#pragma once

#include "protocol/connection.h"

#include <memory>

namespace zuno {

// Frees an owned connection at the next event-loop turn, never on the spot: its
// close may have resumed the owner from inside one of its socket's signals.
struct DeleteLater {
    std::unique_ptr<ZunoConnection>& connection;
    ~DeleteLater() {
        if (connection)
            connection.release()->deleteLater();
    }
};

} // namespace zuno
