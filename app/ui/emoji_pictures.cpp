#include "ui/emoji_pictures.h"

#include "core/logging.h"
#include "domain/media_kind.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "media/ref_media.h"
#include "session/session.h"
#include "ui/emoji_cells.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace zuno {

namespace emoji_pictures {

// The file name holds hex code points joined by dashes. "1F44D" gives two UTF-16 units, while
// "2764" gives one and so gets U+FE0F appended. A part that isn't hex, is zero or lies above
// 0x10FFFF makes the whole result empty, which _start() turns into the failed state.
QString standInFor(const QString& assetPath) {
    QString out;
    const QStringList codes = QFileInfo(assetPath).completeBaseName().split(u'-', Qt::SkipEmptyParts);
    for (const QString& code : codes) {
        bool ok = false;
        const uint cp = code.toUInt(&ok, 16);
        if (!ok || cp == 0 || cp > 0x10FFFF)
            return {};
        const char32_t c = cp;
        out += QString::fromUcs4(&c, 1);
    }
    // A lone character that also has a text form asks for its emoji form.
    if (codes.size() == 1 && out.size() == 1)
        out += QChar(0xFE0F);
    return out;
}

std::optional<QString> bundledPicture(const QString& assetPath) {
    for (const QString& candidate : {QStringLiteral(":/") + assetPath,
                                     QApplication::applicationDirPath() + u'/' + assetPath})
        if (QFile::exists(candidate))
            return candidate;
    return std::nullopt;
}

QImage decodeScaled(const QString& path, int width) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only shrinks: 1000×500 at width 100 is decoded as 100×50, while a narrower picture keeps its
    // size. The product is taken in 64 bits so that it can't overflow, and a very flat picture
    // keeps a height of 1.
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, qMax(1, int(qint64(size.height()) * width / size.width()))));
    return reader.read();
}

int decodeWidth(qreal size, qreal devicePixelRatio, bool bundled) {
    // A 20.5 wide box at ratio 1.25 needs 25.6 pixels and gets 26. A product that isn't finite
    // becomes 1, as NaN would pass through the clamp and can't be cast to int.
    const qreal wanted = std::ceil(devicePixelRatio * size);
    return int(std::clamp<qreal>(std::isfinite(wanted) ? wanted : 1, 1, bundled ? 144 : 512));
}

} // namespace emoji_pictures

EmojiPictures::EmojiPictures(ZunoSession& session, QObject* parent) : QObject(parent), _session(session) {
    connect(&_session, &ZunoSession::changed, this, &EmojiPictures::_retryWhenOnline);
}

void EmojiPictures::_retryWhenOnline() {
    if (_session.state() != SessionState::online)
        return;
    // Ids are collected first and announced after the loop: a slot that asks for a picture at once
    // inserts into _entries, which could invalidate the iterator.
    QStringList again;
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->retry) {
            again << it.key();
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
    // The texts repaint, and painting asks for them anew.
    for (const QString& fileId : again)
        Q_EMIT arrived(fileId);
}

EmojiPictures::~EmojiPictures() = default;

EmojiPictures::State EmojiPictures::state(const QString& fileId) const {
    const auto it = _entries.constFind(fileId);
    // An id that was not asked for yet also reads as loading; asking for the state starts nothing.
    return it == _entries.cend() ? State::loading : it->state;
}

EmojiPainter EmojiPictures::painter() {
    return [self = QPointer<EmojiPictures>(this)](QPainter& p, const QRectF& box, const QString& fileId) {
        if (self)
            self->paint(p, box, fileId);
    };
}

QImage EmojiPictures::image(const QString& fileId, int width) {
    // The width counts only on the ask that creates the entry; later asks get the same picture
    // whatever width they pass.
    if (!_entries.contains(fileId))
        _start(fileId, width);
    const auto it = _entries.constFind(fileId);
    if (it == _entries.cend() || it->state != State::shown || !it->standIn.isEmpty())
        return {};
    return it->image;
}

void EmojiPictures::paint(QPainter& p, const QRectF& box, const QString& fileId) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (!_entries.contains(fileId))
        _start(fileId, emoji_pictures::decodeWidth(box.width(), dpr, false));
    const Entry& e = _entries[fileId];
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor muted = kit::theme().color(kit::ColorRole::onSurfaceVariant);
    if (e.state == State::shown && !e.standIn.isEmpty()) {
        // The glyph's box is taller than the picture it draws; fit the picture.
        p.setFont(emojiFont(qMax(1, int(box.height() * 0.8))));
        p.setPen(kit::theme().color(kit::ColorRole::onSurface));
        p.drawText(box, Qt::AlignCenter, e.standIn);
    } else if (e.state == State::shown) {
        const QSizeF drawn = QSizeF(e.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), e.image);
    } else if (e.state == State::failed) {
        const int side = qMax(8, int(box.width() * 0.7));
        const QPixmap icon = kit::iconPixmap(QStringLiteral("broken_image"), muted, side, dpr);
        if (!icon.isNull())
            p.drawPixmap(QRectF(box.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), icon,
                         QRectF(icon.rect()));
    } else {
        // A still quarter of a ring: the text is not animated while a picture loads.
        const qreal r = qMax<qreal>(4, box.width() / 4);
        p.setPen(QPen(muted, 1.5));
        // Angles are in sixteenths of a degree: from twelve o'clock 270° counter-clockwise, which
        // leaves the upper right quarter open.
        p.drawArc(QRectF(box.center() - QPointF(r, r), QSizeF(2 * r, 2 * r)), 90 * 16, 270 * 16);
    }
    p.restore();
}

void EmojiPictures::_start(const QString& fileId, int width) {
    // Making the entry first marks the id as loading, so repaints in the meantime don't start a
    // second fetch.
    Entry& e = _entries[fileId];
    if (const std::optional<QString> asset = _session.defaultEmojiAssetPath(fileId)) {
        if (const std::optional<QString> bundled = emoji_pictures::bundledPicture(*asset)) {
            _decode(fileId, *bundled, std::min(width, 144), false);
            return;
        }
        // A default emoji without a bundled picture is drawn as text, not downloaded. The state is
        // set before this returns, so paint() can use it at once without arrived.
        e.standIn = emoji_pictures::standInFor(*asset);
        e.state = e.standIn.isEmpty() ? State::failed : State::shown;
        return;
    }
    // The lambda captures nothing: a coroutine keeps its parameters in its own frame, but captures
    // would go with the temporary lambda. The QPointer is checked after the wait because this
    // object may be gone by then.
    [](QPointer<EmojiPictures> self, ZunoSession& session, QString fileId, int width) -> QCoro::Task<> {
        v1::Attachment attachment;
        attachment.set_file_id(fileId.toStdString());
        attachment.set_name("emoji");
        attachment.set_mime("image/png");
        QString path;
        try {
            auto fetching = session.attachmentFile(attachment, MediaKind::stickerEmoji);
            path = co_await std::move(fetching);
        } catch (const std::exception& e) {
            qCDebug(lcMedia).noquote() << "emoji picture unavailable:" << e.what();
            if (self)
                self->_finish(fileId, {}, session.state() != SessionState::online);
            co_return;
        }
        if (self)
            self->_decode(fileId, path, width, true);
    }(QPointer(this), _session, fileId, width); // not awaited: the texts repaint when it arrives
}

void EmojiPictures::_decode(const QString& fileId, const QString& path, int width, bool removeWhenCorrupt) {
    QFuture<QImage> decoding = QtConcurrent::run([path, width] { return emoji_pictures::decodeScaled(path, width); });
    [](QPointer<EmojiPictures> self, QFuture<QImage> decoding, QString fileId, QString path,
       bool removeWhenCorrupt) -> QCoro::Task<> {
        QImage image = co_await decoding;
        // Comes before the check of self, so a bad file leaves the cache even when this object is
        // gone. Bundled pictures pass false and are left alone.
        if (image.isNull() && removeWhenCorrupt)
            deleteCorruptCacheFile(path); // not awaited: the next download fetches a fresh copy
        if (self)
            self->_finish(fileId, std::move(image));
    }(QPointer(this), std::move(decoding), fileId, path, removeWhenCorrupt);
}

void EmojiPictures::_finish(const QString& fileId, QImage image, bool retry) {
    Entry& e = _entries[fileId];
    // isNull() must be read before the image is moved away below.
    e.state = image.isNull() ? State::failed : State::shown;
    e.retry = image.isNull() && retry;
    e.image = std::move(image);
    Q_EMIT arrived(fileId);
}

} // namespace zuno
