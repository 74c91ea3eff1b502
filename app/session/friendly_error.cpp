/*
 * Turns an exception into a text for the user by testing its type from the most specific case to
 * the general one, with the service-unavailable text as the last resort. The exception_ptr
 * overloads rethrow to recover the type and then use the reference overloads, so both forms give
 * the same answer.
 */
#include "session/friendly_error.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_session.h"
#include "core/media_errors.h"
#include "core/platform_errors.h"
#include "protocol/api_error.h"
#include "core/server_errors.h"
#include "session/session_errors.h"

namespace zuno {

bool isExpiredMediaError(const std::exception& error) {
    const auto* api = dynamic_cast<const ZunoApiError*>(&error);
    return api && server_errors::isMediaExpired(*api);
}

bool isExpiredMediaError(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, hence the test first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isExpiredMediaError(e);
    } catch (...) {
        return false;
    }
}

QString friendlyError(const std::exception& error) {
    // Has to precede the general ZunoApiError branch: expired media is reported through that same
    // type and would otherwise get the server's message or the unavailable text.
    if (isExpiredMediaError(error))
        return L::expiredMedia();
    if (dynamic_cast<const DownloadTooLargeError*>(&error))
        return L::downloadLargerThanStated();
    if (const auto* tooLarge = dynamic_cast<const AttachmentTooLargeError*>(&error))
        return tooLarge->localizedText();
    if (const auto* api = dynamic_cast<const ZunoApiError*>(&error)) {
        if (!server_errors::showsServerMessage(api->code()))
            return L::errServiceUnavailable();
        // A message without a localized form is shown as the server sent it.
        return L::localizeServerMessage(api->message()).value_or(api->message());
    }
    if (dynamic_cast<const RecordingUnsupported*>(&error) || dynamic_cast<const PlatformMethodMissing*>(&error))
        return L::errPlatformUnsupported();
    // The service is fine: telling the user it is down would send them to wait for it.
    if (dynamic_cast<const StorageRefused*>(&error))
        return L::errDeviceStorage();
    return L::errServiceUnavailable();
}

QString friendlyError(std::exception_ptr error) {
    if (!error)
        return L::errServiceUnavailable();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return friendlyError(e);
    } catch (...) {
        return L::errServiceUnavailable();
    }
}

} // namespace zuno
