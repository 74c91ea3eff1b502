#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace zuno {

class ZunoSession;

// A round avatar whose picture is loaded through the session. Until the picture
// is there it shows a placeholder in the theme's colours; a failed load never
// shows an error and is tried again after 2, 4 and 8 seconds, then left alone
// until the session or the file id change.
class GroupAvatar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        ZunoSession* session = nullptr;
        QString avatarFileId;
        QString name;
        qreal radius = 20;
        std::optional<QString> icon = std::nullopt; // a kit icon name, drawn instead of the letter
    };

    explicit GroupAvatar(Options options, QWidget* parent = nullptr);
    ~GroupAvatar() override;

    // New values; the picture loads again only when the session or the file id changed.
    void setOptions(Options options);
    const Options& options() const { return _options; }

    // Whether a decoded picture is drawn (false while the placeholder is).
    bool hasPicture() const { return !_picture.isNull(); }
    // The load counter, failed attempts of the current load and whether a retry waits.
    qint64 generation() const { return _generation; }
    int failures() const { return _failures; }
    bool retryPending() const { return _retry && _retry->isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void _load();
    void _startFetch(QString fileId, qint64 generation);
    static QCoro::Task<> _fetch(QPointer<GroupAvatar> self, QPointer<ZunoSession> session, QString fileId,
                                qint64 generation);
    void _failed(const QString& fileId, qint64 generation, std::exception_ptr failure);
    void _clear();
    int _pictureSide() const;
    void _paintPlaceholder(QPainter& painter, const QRectF& circle);

    Options _options;
    std::optional<QByteArray> _bytes;
    QImage _picture; // _bytes decoded, cut to the circle's square in device pixels
    qint64 _generation = 0;
    int _failures = 0;
    core::TimerHandle _retry;
};

} // namespace zuno
