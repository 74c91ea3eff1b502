#pragma once

#include <QString>

namespace zuno {

// A local media file to show or play. A name only: it does not own the file,
// which may be gone by the time it is opened.
class MediaRef {
public:
    explicit MediaRef(QString path) : _path(std::move(path)) {}
    const QString& path() const { return _path; }
    bool operator==(const MediaRef&) const = default;

private:
    QString _path;
};

} // namespace zuno
