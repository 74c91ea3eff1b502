/*
 * Keeps an optional server override under one preference key: saving trims the text and removes
 * the key when nothing is left, so that loading then reports none, as it also does for an empty
 * stored value.
 */
#include "session/dev_server.h"

#include "kit/preferences.h"

namespace zuno {

std::optional<QString> DevServerOverride::load() {
    auto stored = kit::Preferences::I().getString(QString::fromLatin1(kKey));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

void DevServerOverride::save(const std::optional<QString>& server) {
    const QString trimmed = server ? server->trimmed() : QString();
    if (trimmed.isEmpty())
        kit::Preferences::I().remove(QString::fromLatin1(kKey));
    else
        kit::Preferences::I().setString(QString::fromLatin1(kKey), trimmed);
}

} // namespace zuno
