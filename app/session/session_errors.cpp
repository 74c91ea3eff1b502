#include "session/session_errors.h"

#include "l10n/formatted_texts.h"
#include "l10n/texts_session.h"

namespace zuno {

namespace {

QString describe(qint64 size, bool empty) {
    if (empty)
        return L::theFileIsEmpty();
    constexpr double kMiB = 1048576.0;
    return L::theMbSizeMiBFileExceeds(double(size) / kMiB, double(kAttachmentLimitBytes) / kMiB);
}

} // namespace

RecordingUnsupported::RecordingUnsupported() : Error(L::recordingIsNotSupportedOnThis()) {}

AttachmentTooLargeError::AttachmentTooLargeError(qint64 size, bool empty)
    : Error(describe(size, empty)), _size(size), _empty(empty) {}

QString AttachmentTooLargeError::localizedText() const {
    return describe(_size, _empty);
}

} // namespace zuno
