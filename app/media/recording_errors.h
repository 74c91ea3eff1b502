#pragma once

#include "core/errors.h"
#include "core/media_errors.h"
#include "session/session_errors.h"

namespace zuno {

// What a recording lacked, in this order.
enum class RecordPermission { microphone, camera, cameraAndMicrophone };

QString recordPermissionText(RecordPermission permission);

// A capture refused by the platform for lack of a permission (or of a device).
class RecordingPermissionDenied : public Error {
public:
    explicit RecordingPermissionDenied(RecordPermission permission)
        : Error(recordPermissionText(permission)), _permission(permission) {}
    RecordPermission permission() const { return _permission; }

private:
    RecordPermission _permission;
};

// The platform's capture failed in its own words (a device error, a missing element).
class CaptureError : public Error {
public:
    CaptureError(const QString& code, const QString& text) : Error(text), _code(code) {}
    const QString& code() const { return _code; }

private:
    QString _code;
};

// The folder captures are written to: private to this user (0700), made once
// per process and removed with it. Empty when it cannot be made.
QString recordingDirectory();

// Deletes a file when it exists; never reports anything.
void deleteQuietly(const QString& path);

} // namespace zuno
