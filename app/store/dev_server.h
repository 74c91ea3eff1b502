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
    // Stores the trimmed text; none, empty or blanks only remove the override.
    static void save(const std::optional<QString>& server);
    // A server given to this process on start (its command line or environment):
    // it wins over the stored one and is never written.
    static void setForProcess(const std::optional<QString>& server);
};

} // namespace zuno
