#pragma once

#include "l10n/l10n.h"

namespace testsupport {

// Switches the app's language for the life of the object, then puts the
// previous one back. The switch is stored in the installed preferences, so
// pair it with ScopedPreferences where a test also reads the stored choice.
class ScopedLocale {
public:
    explicit ScopedLocale(const QString& code) : _previous(zuno::localeCode()) { zuno::setLocale(code); }
    ~ScopedLocale() { zuno::setLocale(_previous); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QString _previous;
};

} // namespace testsupport
