#pragma once

#include "core/errors.h"

namespace zuno {

// A download that passed the size it was allowed (what its message states, or
// the largest blob there can be): it stopped there, and nothing of it is kept.
class DownloadTooLargeError : public StateError {
public:
    DownloadTooLargeError() : StateError(QStringLiteral("скачивание из хранилища: ответ больше заявленного")) {}
};

} // namespace zuno
