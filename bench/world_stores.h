#pragma once

// The process-wide preferences and vault over a world's files, installed for the
// life of the object: a second process, or a fresh object per start, finds what
// the first sealed and nothing cached carries over.
#include "core/preferences.h"
#include "store/secure_vault.h"

#include "support/file_secure_store.h"

#include <QString>

namespace bench {

class WorldStores {
public:
    explicit WorldStores(const QString& dir)
        : prefs(dir + QStringLiteral("/prefs.ini")), secrets(dir + QStringLiteral("/secrets.json")), vault(&secrets) {
        core::Preferences::setInstance(&prefs);
        zuno::SecureVault::setInstance(&vault);
    }
    ~WorldStores() {
        zuno::SecureVault::setInstance(nullptr);
        core::Preferences::setInstance(nullptr);
    }
    WorldStores(const WorldStores&) = delete;
    WorldStores& operator=(const WorldStores&) = delete;

    core::Preferences prefs;
    testsupport::FileSecureStore secrets;
    zuno::SecureVault vault;
};

} // namespace bench
