#pragma once

// co_await on a callback-style operation of the WebRTC adapter.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuno {

// The awaits of one pair. A closed connection never completes its operations,
// so closing the pair completes each await still waiting with its failure value:
// the step resumes, sees the pair gone and ends, instead of staying suspended.
class AwaitGroup {
public:
    AwaitGroup() = default;
    AwaitGroup(const AwaitGroup&) = delete;
    AwaitGroup& operator=(const AwaitGroup&) = delete;
    ~AwaitGroup() { failAll(); }

    void add(std::weak_ptr<std::function<void()>> fail) {
        std::erase_if(_fails, [](const auto& f) { return f.expired(); });
        _fails.push_back(std::move(fail));
    }
    // The failures arrive from the event loop, never inside the caller.
    void failAll() {
        auto fails = std::move(_fails);
        _fails.clear();
        for (const auto& weak : fails)
            if (auto fail = weak.lock())
                QMetaObject::invokeMethod(QCoreApplication::instance(), *fail, Qt::QueuedConnection);
    }

private:
    std::vector<std::weak_ptr<std::function<void()>>> _fails;
};

template <typename T> class CallbackAwait {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit CallbackAwait(Start start) : _start(std::move(start)) {}
    // `failure` is what the await yields when `group` is failed first.
    CallbackAwait(Start start, AwaitGroup& group, T failure)
        : _start(std::move(start)), _group(&group), _failure(std::move(failure)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        auto state = _state;
        state->handle = handle;
        _start([state](T value) { complete(state, std::move(value)); });
        if (state->done)
            return false; // completed at once
        state->suspended = true;
        if (_group && _failure) {
            state->fail = std::make_shared<std::function<void()>>(
                [weak = std::weak_ptr<State>(state), failure = *_failure] {
                    if (auto s = weak.lock())
                        complete(s, failure);
                });
            _group->add(state->fail);
        }
        return true;
    }
    T await_resume() { return std::move(*_state->value); }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        bool done = false;
        bool suspended = false;
        std::shared_ptr<std::function<void()>> fail;
    };
    // The first completion resumes; a late one of a failed await is dropped.
    static void complete(const std::shared_ptr<State>& state, T value) {
        if (state->done)
            return;
        state->done = true;
        state->value = std::move(value);
        state->fail.reset();
        if (state->suspended)
            state->handle.resume();
    }

    Start _start;
    AwaitGroup* _group = nullptr;
    std::optional<T> _failure;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace zuno
