#pragma once

// co_await on a callback-style operation of the WebRTC adapter.

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace zuno {

template <typename T> class CallbackAwait {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit CallbackAwait(Start start) : _start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        auto state = _state;
        state->handle = handle;
        _start([state](T value) {
            state->value = std::move(value);
            if (state->suspended)
                state->handle.resume();
        });
        if (state->value)
            return false; // completed at once
        state->suspended = true;
        return true;
    }
    T await_resume() { return std::move(*_state->value); }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        bool suspended = false;
    };
    Start _start;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace zuno
