#pragma once

#include "core/clock.h"

#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace zuno {

class ZunoSession;

// Avatar pictures for painted lists, where rows have no widget of their own:
// the bytes come through the session (media cache, else a download), are
// decoded and cut to a square on a worker thread, and are kept as pixmaps by
// file id and side. `pictureReady` tells the view to repaint.
class AvatarPictures : public QObject {
    Q_OBJECT
public:
    explicit AvatarPictures(ZunoSession& session, QObject* parent = nullptr);
    ~AvatarPictures() override;

    // The picture of `side` device pixels when it is ready; otherwise a null
    // pixmap, and the first ask starts loading it. A file without a picture,
    // or one that failed, stays null (a failure is tried again once the
    // session comes online again).
    QPixmap picture(const QString& fileId, int side);

    // Loads started and not yet ended, and pixmaps kept (tests).
    int loading() const { return int(_loading.size()); }
    static constexpr int kMaxCostKb = 24 * 1024;

Q_SIGNALS:
    void pictureReady(const QString& fileId);

private:
    static QString _key(const QString& fileId, int side);
    static QCoro::Task<> _load(QPointer<AvatarPictures> self, QPointer<ZunoSession> session, QString fileId,
                               int side);
    void _onSessionChanged();

    QPointer<ZunoSession> _session;
    QCache<QString, QPixmap> _pixmaps{kMaxCostKb};
    QHash<QString, bool> _loading; // by key
    QHash<QString, bool> _none;    // keys without a picture: no bytes, or they do not decode
    QHash<QString, bool> _failed;  // keys whose load failed (offline, server): tried again when online
    bool _online = false;
};

} // namespace zuno
