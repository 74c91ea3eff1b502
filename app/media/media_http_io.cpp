/*
 * Carries events and bytes between network callbacks and the coroutines that wait on them. A
 * wake-up is armed, then completed by a kick; the feed queues slices in order, hands them out
 * through readData and calls back when slices have been used up.
 */
#include "media/media_http_io.h"

#include <QMetaObject>

#include <cstring>

namespace zuno::mediahttp {

void Wake::kick() {
    // The completer is taken now, so a queued kick cannot complete one that a later arm() puts in
    // its place.
    auto pending = _pending;
    if (!_context) {
        pending->complete(true);
        return;
    }
    QMetaObject::invokeMethod(_context, [pending] { pending->complete(true); }, Qt::QueuedConnection);
}

QCoro::Task<> Wake::wait(std::optional<std::chrono::milliseconds> limit, std::function<std::exception_ptr()> onTimeout) {
    auto pending = _pending;
    co_await pending->wait(limit, std::move(onTimeout));
}

SliceFeed::SliceFeed(QObject* parent) : QIODevice(parent) {}

void SliceFeed::push(QByteArray slice) {
    if (slice.isEmpty())
        return;
    _queued += slice.size();
    _slices.push_back(std::move(slice));
    QMetaObject::invokeMethod(this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
}

void SliceFeed::end() {
    _ended = true;
    QMetaObject::invokeMethod(this, [this] { Q_EMIT readChannelFinished(); }, Qt::QueuedConnection);
}

qint64 SliceFeed::readData(char* data, qint64 maxSize) {
    // 0 means nothing is there yet; -1, once end() was called, means the body is over.
    if (_slices.empty())
        return _ended ? -1 : 0;
    qint64 done = 0;
    bool sliceEnded = false;
    while (done < maxSize && !_slices.empty()) {
        const QByteArray& front = _slices.front();
        const qint64 n = qMin(qint64(front.size()) - _pos, maxSize - done);
        std::memcpy(data + done, front.constData() + _pos, size_t(n));
        done += n;
        _pos += n;
        if (_pos >= front.size()) {
            _slices.pop_front();
            _pos = 0;
            sliceEnded = true;
        }
    }
    _queued -= done;
    _taken += done;
    // Called at most once per read, after the counters are updated, even when that read used up
    // several slices.
    if (sliceEnded && onDrained)
        onDrained();
    return done;
}

} // namespace zuno::mediahttp
