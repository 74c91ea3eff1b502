#pragma once

// Small pieces the media PUT and GET share: a re-armable wake-up that reply
// signals fire, and a sequential upload device fed slice by slice.
#include "core/completer.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace zuno::mediahttp {

// Something happened (bytes, a head, the end): whoever waits looks again.
// Wake-ups are delivered on a later event-loop turn, never inside the Qt signal
// that caused them, so a waiter may delete the reply it watches.
class Wake {
public:
    explicit Wake(QObject* context) : _context(context) {}
    void arm() { _pending = std::make_shared<core::Completer<bool>>(); }
    void kick();
    // Waits for a kick after the last arm(); `limit` on the app clock, then `onTimeout`.
    QCoro::Task<> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt,
                       std::function<std::exception_ptr()> onTimeout = {});

private:
    QPointer<QObject> _context;
    std::shared_ptr<core::Completer<bool>> _pending = std::make_shared<core::Completer<bool>>();
};

// An upload body handed to QNetworkAccessManager slice by slice. Several
// slices may wait in it, so the network side never runs dry while the next
// one is read; the writer keeps the waiting bytes bounded through queued().
class SliceFeed : public QIODevice {
public:
    explicit SliceFeed(QObject* parent = nullptr);
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return _queued + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return _ended && _queued == 0 && QIODevice::bytesAvailable() == 0; }

    void push(QByteArray slice);
    void end();
    qint64 queued() const { return _queued; } // pushed, not yet taken by the network side
    qint64 taken() const { return _taken; }   // taken by the network side so far
    bool drained() const { return _queued == 0; }
    // After every slice the network side has taken whole.
    std::function<void()> onDrained;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::deque<QByteArray> _slices;
    qsizetype _pos = 0; // into the first slice
    qint64 _queued = 0;
    qint64 _taken = 0;
    bool _ended = false;
};

} // namespace zuno::mediahttp
