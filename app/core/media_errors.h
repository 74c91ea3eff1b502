#pragma once

#include "core/errors.h"

namespace zuno {

// Recording is not possible on this platform; callers only test the type.
class RecordingUnsupported : public Error {
public:
    RecordingUnsupported() : Error(QStringLiteral("запись не поддерживается на этой платформе")) {}
};

} // namespace zuno
