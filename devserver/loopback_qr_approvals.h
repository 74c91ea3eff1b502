#pragma once

// The QR sign-in codes that a signed-in device may look at and confirm over its
// own connection (qrLoginPreview, qrLoginConfirm). LoopbackQr keeps the codes;
// the request module reaches them through LoopbackState::qrApprovals.

#include "zuno/v1/auth.pb.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace testsupport {

class QrApprovals {
public:
    struct Pending {
        zuno::v1::DeviceInfo device; // of the device that shows the code
        QDateTime requestedAt;
    };

    virtual ~QrApprovals() = default;
    // None for an unknown, expired, confirmed or used code.
    virtual std::optional<Pending> pending(const QString& token) = 0;
    // The device showing the code gets this sign-in at its next poll.
    virtual void approve(const QString& token, const QString& sessionId, const QString& accessToken,
                         const QString& refreshToken) = 0;
};

} // namespace testsupport
