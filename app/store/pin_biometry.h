#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace zuno {

// The platform's local user authentication, as the PIN lock asks it. Each
// question may fail by throwing; the lock treats a failure as "no".
class PinBiometry {
public:
    virtual ~PinBiometry() = default;
    // Whether a biometric check (fingerprint, face) can run here.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Whether the device has any local user authentication at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Shows the platform's prompt with `reason`; true when the user passed it.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// This desktop build has no local-authentication service to ask: every answer is no.
class NoPinBiometry final : public PinBiometry {
public:
    QCoro::Task<bool> canCheckBiometrics() override { co_return false; }
    QCoro::Task<bool> isDeviceSupported() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};

} // namespace zuno
