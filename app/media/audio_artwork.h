#pragma once

#include "media/media_ref.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

// The cover picture of an MP3 file from its ID3v2 tag, for a file named
// ".mp3" or typed as MPEG audio; none for anything else. Reads only the tag
// (at most 16 MiB), off the UI loop. Never fails: any error gives none.
QCoro::Task<std::optional<QByteArray>> readMp3Artwork(MediaRef ref, QString fileName, QString mime);

// Whether the name or type says MP3, the only files with artwork read.
bool isMp3(const QString& fileName, const QString& mime);

} // namespace zuno
