/*
 * Chooses the server override for sign-in: the one given to this process if there is one, else the
 * one stored in preferences. refusal checks a typed address without changing anything; save stores
 * without checking, so the caller asks refusal first.
 */
#include "store/dev_server.h"

#include "core/preferences.h"
#include "domain/server_address.h"
#include "l10n/texts_settings_pages.h"

#include <QUrl>

namespace zuno {

namespace {
std::optional<QString> g_processServer;
} // namespace

void DevServerOverride::setForProcess(const std::optional<QString>& server) {
    const QString trimmed = server ? server->trimmed() : QString();
    // A blank server clears the process override, and load() falls back to the stored one.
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

std::optional<QString> DevServerOverride::refusal(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme must be written out: "example.org" has none and "localhost:8080" does not start
    // with ws or wss, so both are refused here.
    if (!url.isValid() || (scheme != u"ws" && scheme != u"wss"))
        return L::devServerNotWebSocket();
    if (url.host().isEmpty())
        return L::devServerNoHost();
    if (!url.userInfo().isEmpty())
        return L::devServerWithCredentials();
    return plainServerRefusal(trimmed);
}

void DevServerOverride::save(const std::optional<QString>& server) {
    const QString trimmed = server ? server->trimmed() : QString();
    if (trimmed.isEmpty())
        core::Preferences::I().remove(QString::fromLatin1(kKey));
    else
        core::Preferences::I().setString(QString::fromLatin1(kKey), trimmed);
}

} // namespace zuno
