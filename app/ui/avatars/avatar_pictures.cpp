/*
 * Hands square avatar pixmaps to painting code from a size-limited cache; a miss starts a
 * coroutine that fetches the bytes, decodes them on the thread pool and comes back to fill the
 * cache. A key of file id and side leaves `_loading` for one of `_pixmaps`, `_none` or `_failed`,
 * and the last two stop further loads, though `_failed` is emptied when the session comes online.
 * A pixmap the cache has evicted is in none of these, so the next ask loads it afresh.
 */
#include "ui/avatars/avatar_pictures.h"

#include "core/logging.h"
#include "core/no_connection_error.h"
#include "session/session.h"
#include "ui/avatars/avatar_image.h"

#include <QSet>
#include <QtConcurrent>

#include <utility>

#include <QCoro/QCoroFuture>

namespace zuno {

AvatarPictures::AvatarPictures(ZunoSession& session, QObject* parent)
    : QObject(parent), _session(&session), _online(session.state() == SessionState::online) {
    connect(&session, &ZunoSession::changed, this, &AvatarPictures::_onSessionChanged);
}

AvatarPictures::~AvatarPictures() = default;

QString AvatarPictures::_key(const QString& fileId, int side) { return fileId + u'@' + QString::number(side); }

QPixmap AvatarPictures::picture(const QString& fileId, int side) {
    if (fileId.isEmpty() || side <= 0 || !_session)
        return {};
    const QString key = _key(fileId, side);
    if (const QPixmap* kept = _pixmaps.object(key))
        return *kept;
    if (_loading.contains(key) || _none.contains(key) || _failed.contains(key))
        return {};
    // Marked before the call: the coroutine runs at once up to its first suspension and may
    // already remove the key, so an insert afterwards could leave it marked as loading for good.
    _loading.insert(key, true);
    _load(QPointer<AvatarPictures>(this), _session, fileId, side); // not awaited
    return {};
}

QCoro::Task<> AvatarPictures::_load(QPointer<AvatarPictures> self, QPointer<ZunoSession> session, QString fileId,
                                    int side) {
    const QString key = _key(fileId, side);
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
    try {
        if (!session)
            throw NoConnectionError();
        auto fetching = session->fetchAvatarBytes(fileId);
        bytes = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->_loading.remove(key);
        self->_failed.insert(key, true);
        co_return;
    }
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        QByteArray data = std::move(*bytes);
        // Built outside the co_await: GCC 12 destroys lambda temporaries of an await expression twice.
        QFuture<DecodedAvatar> job = QtConcurrent::run([data, side] { return decodeAvatarImage(data, side); });
        DecodedAvatar decoded = co_await job;
        image = std::move(decoded.image);
        if (image.isNull())
            qCDebug(lcMedia) << "avatar bytes do not decode as a picture";
    }
    if (!self)
        co_return;
    self->_loading.remove(key);
    if (image.isNull()) {
        self->_none.insert(key, true);
        co_return;
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
    // In KB at four bytes a pixel: 96 × 96 costs 36, so 682 of them fit in 24576. An 8 × 8 picture
    // would come to 0 and is counted as 1.
    const int costKb = qMax(1, int(qint64(pixmap->width()) * pixmap->height() * 4 / 1024));
    self->_pixmaps.insert(key, pixmap, costKb);
    Q_EMIT self->pictureReady(fileId);
}

void AvatarPictures::_onSessionChanged() {
    const bool wasOnline = std::exchange(_online, _session && _session->state() == SessionState::online);
    if (_failed.isEmpty() || !_online || wasOnline)
        return;
    // Back online: the rows ask again for what failed.
    QSet<QString> fileIds;
    for (auto it = _failed.cbegin(); it != _failed.cend(); ++it)
        fileIds.insert(it.key().section(u'@', 0, 0));
    // Cleared before the signals: a slot that calls picture() directly would otherwise find its
    // key still here and get a null pixmap without a new load.
    _failed.clear();
    for (const QString& fileId : fileIds)
        Q_EMIT pictureReady(fileId);
}

} // namespace zuno
