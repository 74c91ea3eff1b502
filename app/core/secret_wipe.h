#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// Overwrites secret bytes before the buffer goes back to the allocator.
void wipeSecret(QByteArray& bytes);
// Only a text this code alone holds is overwritten; a copy shared with anyone
// else is only let go, since wiping it would wipe theirs.
void wipeSecret(QString& text);

// Wipes on every path out of a scope, including early returns and throws.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() { wipeSecret(bytes); }
};

} // namespace core
