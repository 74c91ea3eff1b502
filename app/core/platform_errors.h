#pragma once

#include "core/errors.h"

namespace zuno {

// A native service that has no implementation on this platform.
class PlatformMethodMissing : public Error {
public:
    explicit PlatformMethodMissing(const QString& method)
        : Error(QStringLiteral("нет реализации на этой платформе: ") + method), _method(method) {}
    const QString& method() const { return _method; }

private:
    QString _method;
};

} // namespace zuno
