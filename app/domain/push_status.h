#pragma once

#include "core/errors.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zuno {

// How far push registration has come, in the order the settings screens compare.
enum class PushStage { unsupported, noDistributor, found, pending, connected, failed };

struct PushStatus {
    PushStage stage = PushStage::unsupported;
    std::optional<QString> distributor; // package id of the chosen provider
    std::optional<QString> reason;      // failure reason code
};

// A push provider app the settings screens may name.
struct PushDistributor {
    QString packageId;
    QString storeUrl;
    QString title;
};
// The known ones, in the order they are offered.
const std::array<PushDistributor, 2>& pushDistributors();
// The title of a known push provider app; any other id is its own title.
QString pushDistributorTitle(const QString& packageId);

// A provider download that failed; the message is shown as it is.
class DownloadException : public Error {
public:
    using Error::Error;
};

// The caller cancelled the provider download.
class DownloadCancelledException : public Error {
public:
    DownloadCancelledException() : Error(QStringLiteral("cancelled")) {}
};

// Process-wide slots the push setup page fills while it is shown: the push
// integration calls them when the registration changes or a test arrives.
struct PushHooks {
    std::function<void()> onStatusChanged;
    std::function<void()> onTestDelivered;
    // Who filled them: an owner empties only the slots it still holds.
    const void* owner = nullptr;
    static PushHooks& I();
};

} // namespace zuno
