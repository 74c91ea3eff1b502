#pragma once

#include <QString>

#include <optional>

namespace zuno {

// The server address set in the hidden developer dialog; sign-in uses it.
class DevServerOverride {
public:
    static constexpr const char* kKey = "zuno_dev_server";

    // None when nothing (or an empty text) is stored.
    static std::optional<QString> load();
    // Why `text` cannot be the override, in the user's language; none when it
    // can (blank text too: that removes the override). Only a ws:// or wss://
    // address with a host passes, and plain ws:// only to this machine, so
    // sign-in never sends a password or a token in clear to another host.
    static std::optional<QString> refusal(const QString& text);
    // Stores the trimmed text; none, empty or blanks only remove the override.
    // The developer dialog asks refusal() first.
    static void save(const std::optional<QString>& server);
    // A server given to this process on start (its command line or environment):
    // it wins over the stored one and is never written.
    static void setForProcess(const std::optional<QString>& server);
};

} // namespace zuno
