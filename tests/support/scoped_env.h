#pragma once

#include "core/clock.h"
#include "core/preferences.h"

#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// A fresh preferences store in a temporary folder, installed as the app's store
// for the life of the object.
class ScopedPreferences {
public:
    ScopedPreferences()
        : _prefs(std::make_unique<core::Preferences>(_dir.filePath(QStringLiteral("prefs.ini")))) {
        core::Preferences::setInstance(_prefs.get());
    }
    ~ScopedPreferences() { core::Preferences::setInstance(nullptr); }

    core::Preferences& prefs() { return *_prefs; }
    QString dir() const { return _dir.path(); }
    // A second store over the same file, as a restarted process would see it.
    std::unique_ptr<core::Preferences> reopen() const {
        return std::make_unique<core::Preferences>(_dir.filePath(QStringLiteral("prefs.ini")));
    }

private:
    QTemporaryDir _dir;
    std::unique_ptr<core::Preferences> _prefs;
};

// A fresh HOME for the life of the object: the per-user application-support
// directory (the account databases) lives under it in test mode.
class ScopedHome {
public:
    ScopedHome() : _old(qgetenv("HOME")) { qputenv("HOME", _dir.path().toUtf8()); }
    ~ScopedHome() { qputenv("HOME", _old); }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    QByteArray _old;
};

// A temporary folder of its own (TMPDIR) for the life of the object: what the
// code under test leaves in the temporary folder can be seen, and parallel
// runs never share it.
class ScopedTemporaryFolder {
public:
    ScopedTemporaryFolder() : _had(qEnvironmentVariableIsSet("TMPDIR")), _old(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", _dir.path().toUtf8());
    }
    ~ScopedTemporaryFolder() {
        if (_had)
            qputenv("TMPDIR", _old);
        else
            qunsetenv("TMPDIR");
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    bool _had;
    QByteArray _old;
};

// The manual clock, installed as the app's clock for the life of the object.
class ScopedManualClock {
public:
    ScopedManualClock() { core::Clock::setInstance(&_clock); }
    ~ScopedManualClock() { core::Clock::setInstance(nullptr); }
    core::ManualClock& clock() { return _clock; }
    core::ManualClock* operator->() { return &_clock; }

private:
    core::ManualClock _clock;
};

} // namespace testsupport
