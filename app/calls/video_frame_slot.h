#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>

#include <atomic>

namespace zuno::rtc {

// The newest decoded frame of one video stream (a remote track or the local
// preview). The media thread puts frames; the view takes the newest when told.
// At most one notification is queued at a time, so a view that falls behind
// drops frames instead of piling them up on the UI loop.
class VideoFrameSlot : public QObject {
    Q_OBJECT
public:
    explicit VideoFrameSlot(QObject* parent = nullptr) : QObject(parent) {}

    // Any thread.
    void put(QImage frame);
    // The newest frame since the last take, or a null image.
    QImage take();
    // The newest frame ever put (kept for a view that opens later).
    QImage latest() const;
    quint64 framesPut() const { return _put.load(); }
    // Frames replaced before anyone took them.
    quint64 framesDropped() const { return _dropped.load(); }

Q_SIGNALS:
    // On the slot's own thread.
    void frameReady();

private:
    mutable QMutex _mutex;
    QImage _latest;
    bool _fresh = false;
    std::atomic<bool> _notifyQueued{false};
    std::atomic<quint64> _put{0};
    std::atomic<quint64> _dropped{0};
};

} // namespace zuno::rtc
