/*
 * Turns a server error into the text shown for a refused conference: known message texts are
 * compared first, and most status codes count only after that.
 */
#include "calls/conference_errors.h"

#include "core/server_errors.h"
#include "l10n/texts_calls.h"
#include "protocol/api_error.h"

namespace zuno {

std::optional<QString> conferenceRefusalText(const std::exception& error, bool byLink) {
    const auto* api = dynamic_cast<const ZunoApiError*>(&error);
    if (!api)
        return std::nullopt;
    const QString message = api->message();
    // Found anywhere inside the message, so words around it do no harm; the two text comparisons
    // below need the whole message to be equal.
    if (message.contains(QStringView(server_errors::callOverText)))
        return L::callAlreadyEnded();
    if (message == QStringView(server_errors::seatsTakenText) || api->code() == v1::ERROR_CODE_RATE_LIMITED)
        return L::conferenceFull();
    if (message == QStringView(server_errors::busyInCallText))
        return L::alreadyInACall();
    switch (api->code()) {
    // A link revoked, replaced or past its hour is gone; without a link the call is.
    case v1::ERROR_CODE_NOT_FOUND: return byLink ? L::callLinkExpired() : L::callAlreadyEnded();
    case v1::ERROR_CODE_NOT_IMPLEMENTED: return L::conferenceUnavailable();
    default: return std::nullopt;
    }
}

} // namespace zuno
