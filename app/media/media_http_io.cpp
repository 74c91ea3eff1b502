#include "media/media_http_io.h"

#include <QMetaObject>

#include <cstring>

namespace zuno::mediahttp {

void Wake::kick() {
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
    _buffer = std::move(slice);
    _pos = 0;
    QMetaObject::invokeMethod(this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
}

void SliceFeed::end() {
    _ended = true;
    QMetaObject::invokeMethod(this, [this] { Q_EMIT readChannelFinished(); }, Qt::QueuedConnection);
}

qint64 SliceFeed::readData(char* data, qint64 maxSize) {
    const qint64 left = qint64(_buffer.size()) - _pos;
    if (left <= 0)
        return _ended ? -1 : 0;
    const qint64 n = qMin(left, maxSize);
    std::memcpy(data, _buffer.constData() + _pos, size_t(n));
    _pos += n;
    if (_pos >= _buffer.size()) {
        _buffer = QByteArray();
        _pos = 0;
        if (onDrained)
            onDrained();
    }
    return n;
}

} // namespace zuno::mediahttp
