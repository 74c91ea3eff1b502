#pragma once

#include "core/secure_store.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace testsupport {

// A secure store that answers on a later turn of the event loop, as the
// system's does over D-Bus: what two operations read and write can interleave,
// and an operation is still running when the call that started it returns.
class LaterSecureStore final : public core::SecureStore {
public:
    explicit LaterSecureStore(core::SecureStore& inner) : _inner(inner) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await _inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await _inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await _inner.remove(key);
    }

private:
    core::SecureStore& _inner;
};

} // namespace testsupport
