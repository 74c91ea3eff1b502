#include "store/dev_server.h"

#include "core/preferences.h"

namespace zuno {

namespace {
std::optional<QString> g_processServer;
} // namespace

void DevServerOverride::setForProcess(const std::optional<QString>& server) {
    const QString trimmed = server ? server->trimmed() : QString();
    g_processServer = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> DevServerOverride::load() {
    if (g_processServer)
        return g_processServer;
    auto stored = core::Preferences::I().getString(QString::fromLatin1(kKey));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

void DevServerOverride::save(const std::optional<QString>& server) {
    const QString trimmed = server ? server->trimmed() : QString();
    if (trimmed.isEmpty())
        core::Preferences::I().remove(QString::fromLatin1(kKey));
    else
        core::Preferences::I().setString(QString::fromLatin1(kKey), trimmed);
}

} // namespace zuno
