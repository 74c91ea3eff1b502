#pragma once

#include "ui/bubbles/message_body_layout.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace zuno {

class ZunoSession;

namespace emoji_pictures {

// "assets/openmoji/1F44D.png" → "👍": the ordinary emoji a default-set picture shows.
QString standInFor(const QString& assetPath);
// Where the app carries the picture of a default-set emoji, if it does.
std::optional<QString> bundledPicture(const QString& assetPath);
// Reads the picture at most `width` pixels wide; a null image when it can't.
// Blocking: for a worker thread.
QImage decodeScaled(const QString& path, int width);
// The widths pictures are decoded at: the box in device pixels, within 1 and
// 144 for the app's own pictures or 512 for downloaded ones.
int decodeWidth(qreal size, qreal devicePixelRatio, bool bundled);

} // namespace emoji_pictures

// The pictures of the custom emoji that painted texts show, shared by every
// message of one feed. The first ask for an emoji starts getting its picture
// (from the app's own pictures for the default set, else from the media cache,
// downloading it when needed); `arrived` tells when it is there or failed. One
// that failed for want of a connection is fetched again once the session is back.
class EmojiPictures : public QObject {
    Q_OBJECT
public:
    enum class State { loading, shown, failed };

    explicit EmojiPictures(ZunoSession& session, QObject* parent = nullptr);
    ~EmojiPictures() override;

    // Draws the emoji into `box`: its picture, a thin spinner while it loads,
    // a broken-image mark when it can't be had.
    void paint(QPainter& p, const QRectF& box, const QString& fileId);
    State state(const QString& fileId) const;
    // The emoji's picture at about `width` pixels, once it is there; the first
    // ask starts getting it. Null while it loads, when it failed, and for an
    // emoji drawn as an ordinary glyph.
    QImage image(const QString& fileId, int width);
    // A painter for message texts; it draws nothing once this is gone.
    EmojiPainter painter();

Q_SIGNALS:
    void arrived(const QString& fileId);

private:
    struct Entry {
        State state = State::loading;
        QImage image;
        QString standIn;
        bool retry = false; // failed while offline: asked again once the session is back
    };
    void _retryWhenOnline();
    void _start(const QString& fileId, int width);
    void _decode(const QString& fileId, const QString& path, int width, bool removeWhenCorrupt);
    void _finish(const QString& fileId, QImage image, bool retry = false);

    ZunoSession& _session;
    QHash<QString, Entry> _entries;
};

} // namespace zuno
