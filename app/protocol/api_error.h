#pragma once

#include "core/errors.h"
#include "core/server_errors.h"

#include "zuno/v1/envelope.pb.h"

#include <optional>

namespace zuno {

// The server's `error` reply as a failure; its text is "[CODE_NAME] message".
class ZunoApiError : public Error {
public:
    ZunoApiError(int rawCode, const QString& message);
    explicit ZunoApiError(const v1::Error& error);

    // A number outside the enumeration reads as ERROR_CODE_UNSPECIFIED.
    v1::ErrorCode code() const { return _code; }
    int rawCode() const { return _raw; }
    const QString& message() const { return _message; }

    static QString textFor(int rawCode, const QString& message);

private:
    v1::ErrorCode _code;
    int _raw;
    QString _message;
};

// The same readings of a whole error reply.
namespace server_errors {
bool isMediaExpired(const ZunoApiError& error);
std::optional<ConflictField> conflictField(const ZunoApiError& error);
std::optional<InviteProblem> inviteProblem(const ZunoApiError& error);
bool isCallUnavailable(const ZunoApiError& error);

} // namespace server_errors

} // namespace zuno
