#include "calls/video_frame_slot.h"

#include <QMetaObject>

namespace zuno::rtc {

void VideoFrameSlot::put(QImage frame) {
    {
        QMutexLocker lock(&_mutex);
        if (_fresh)
            _dropped.fetch_add(1);
        _latest = std::move(frame);
        _fresh = true;
    }
    _put.fetch_add(1);
    if (!_notifyQueued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                _notifyQueued.store(false);
                Q_EMIT frameReady();
            },
            Qt::QueuedConnection);
}

QImage VideoFrameSlot::take() {
    QMutexLocker lock(&_mutex);
    if (!_fresh)
        return {};
    _fresh = false;
    return _latest;
}

QImage VideoFrameSlot::latest() const {
    QMutexLocker lock(&_mutex);
    return _latest;
}

} // namespace zuno::rtc
