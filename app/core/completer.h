#pragma once

#include "core/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {

// A one-shot completion: completed (or failed) at most once; any number of
// coroutines may wait for it, each with its own optional time limit.
// Waiters resume synchronously inside complete()/fail().
template <typename T>
class Completer {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool timedOut = false;
    };
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

public:
    Completer() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->done; }

    void complete(T value) {
        if (_state->done)
            return;
        _state->value.emplace(std::move(value));
        _finish();
    }
    void fail(std::exception_ptr error) {
        if (_state->done)
            return;
        _state->error = std::move(error);
        _finish();
    }

    // Yields the value or rethrows the failure; `onTimeout` is thrown when the
    // limit passes first (measured on the app's clock).
    QCoro::Task<T> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt,
                        std::function<std::exception_ptr()> onTimeout = {}) {
        return _await(limit, std::move(onTimeout), false);
    }
    // As wait, for the completer's only waiter: the value moves out, not copied
    // (a reply holding a catch-up page is hundreds of messages). Any later wait
    // finds the moved-from value.
    QCoro::Task<T> take(std::optional<std::chrono::milliseconds> limit = std::nullopt,
                        std::function<std::exception_ptr()> onTimeout = {}) {
        return _await(limit, std::move(onTimeout), true);
    }

private:
    QCoro::Task<T> _await(std::optional<std::chrono::milliseconds> limit, std::function<std::exception_ptr()> onTimeout,
                          bool move) {
        auto state = _state; // keeps the state alive while we wait
        if (!state->done) {
            auto waiter = std::make_shared<Waiter>();
            co_await Awaiter{state, waiter, limit};
            if (waiter->timedOut)
                std::rethrow_exception(onTimeout ? onTimeout() : std::make_exception_ptr(std::runtime_error("timeout")));
        }
        if (state->error)
            std::rethrow_exception(state->error);
        if (move) {
            T value = std::move(*state->value);
            co_return value;
        }
        // A copy: QCoro moves out of a non-const lvalue handed to co_return, which
        // would leave the next waiter an empty value.
        T value = *state->value;
        co_return value;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        std::shared_ptr<Waiter> waiter;
        std::optional<std::chrono::milliseconds> limit;
        TimerHandle timer;

        Awaiter(std::shared_ptr<State> s, std::shared_ptr<Waiter> w, std::optional<std::chrono::milliseconds> l)
            : state(std::move(s)), waiter(std::move(w)), limit(l) {}
        // GCC 12 copies an awaiter before awaiting it; a copy never carries a timer.
        Awaiter(const Awaiter& other) : state(other.state), waiter(other.waiter), limit(other.limit) {}
        Awaiter& operator=(const Awaiter&) = delete;

        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) {
            waiter->handle = h;
            state->waiters.push_back(waiter);
            if (limit) {
                std::weak_ptr<State> weakState = state;
                std::weak_ptr<Waiter> weakWaiter = waiter;
                timer = Clock::I().singleShot(limit->count(), [weakState, weakWaiter] {
                    auto s = weakState.lock();
                    auto w = weakWaiter.lock();
                    if (!s || !w || !w->handle)
                        return;
                    std::erase(s->waiters, w);
                    w->timedOut = true;
                    auto h = std::exchange(w->handle, {});
                    h.resume();
                });
            }
        }
        void await_resume() noexcept { timer.reset(); }
        // A waiter destroyed while suspended must never be resumed.
        ~Awaiter() {
            if (waiter && waiter->handle) {
                waiter->handle = {};
                std::erase(state->waiters, waiter);
            }
        }
    };

    void _finish() {
        _state->done = true;
        auto waiters = std::move(_state->waiters);
        _state->waiters.clear();
        for (auto& w : waiters) {
            if (auto h = std::exchange(w->handle, {}))
                h.resume();
        }
    }

    std::shared_ptr<State> _state;
};

} // namespace core
