/*
 * Decides from the MIME type first and consults the file extension only when the type says nothing
 * useful.
 */
#include "media/audio_file.h"

#include <QStringList>

namespace zuno {

bool isAudioFile(const QString& name, const QString& mime) {
    const QString type = mime.section(u';', 0, 0).trimmed().toLower();
    if (type.startsWith(u"audio/"))
        return true;
    // A specific other type outweighs the name: "a.mp3" sent as "video/mp4" is not audio.
    if (!type.isEmpty() && type != u"application/octet-stream" && type != u"binary/octet-stream")
        return false;
    const QString file = name.trimmed().toLower();
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    static const QStringList kExtensions{"aac", "aiff", "amr", "flac", "m4a", "mp3",
                                         "oga", "ogg", "opus", "wav", "wma"};
    // Only the last extension counts: "Song.mp3.zip" yields "zip" and is refused.
    return kExtensions.contains(file.mid(dot + 1));
}

} // namespace zuno
