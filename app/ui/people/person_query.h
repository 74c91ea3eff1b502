#pragma once

#include <QString>

namespace zuno {

// The form in which people and directory queries are compared and sent:
// trimmed, lower-cased, with every leading "@" removed ("  @@Anna " → "anna").
QString normalizePersonQuery(const QString& text);

} // namespace zuno
