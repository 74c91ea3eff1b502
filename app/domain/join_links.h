#pragma once

#include <QString>

#include <optional>

namespace zuno {

// An invitation link found in pasted, scanned or received text.
struct JoinLink {
    QString token; // the invitation token, as written
    QString text;  // the part of the input the link covers

    static std::optional<JoinLink> firstFromText(const QString& text);
};

} // namespace zuno
