/*
 * Lists the audio outputs and switches between them by passing each request through one chain of
 * updates. refresh() and selectDevice() both enter _update(), which waits for the update queued
 * before it and then lets _run() read the list and, where needed, move the audio. _run() checks
 * _watching and the generation after each suspension before it touches the shared state. A
 * selection therefore has an effect only after refresh() has set _watching.
 */
#include "calls/call_audio_route.h"

#include "core/logging.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zuno {

CallAudioRoute::CallAudioRoute(rtc::IRtcBackend& backend, std::function<void()> onChanged)
    : _backend(backend), _onChanged(std::move(onChanged)) {}

CallAudioRoute::~CallAudioRoute() { stop(); }

QCoro::Task<bool> CallAudioRoute::refresh() {
    if (!_watching) {
        _watching = true;
        _backend.watchAudioOutputs([this] { refresh(); }); // each change of the list reads it again
    }
    auto updating = _update(std::nullopt);
    co_return co_await std::move(updating);
}

QCoro::Task<bool> CallAudioRoute::selectDevice(QString id) {
    // Raised before the update is queued, so this update captures the new number and older ones
    // fail their next _live() check. refresh() leaves the number alone: a change of the list must
    // not cancel a selection under way.
    ++_generation;
    auto updating = _update(std::move(id));
    co_return co_await std::move(updating);
}

void CallAudioRoute::stop() {
    ++_generation;
    if (_watching)
        _backend.watchAudioOutputs(nullptr);
    _watching = false;
    _chosen.reset();
    _selected.reset();
    _outputs.clear();
}

QCoro::Task<bool> CallAudioRoute::_update(std::optional<QString> id) {
    const int generation = _generation;
    const std::weak_ptr<bool> alive = _alive;
    // A QCoro task runs at once up to its first suspension, so updates take their place here in
    // the order of the calls. With A, B and C queued, B waits for A's completer and C for B's.
    auto previous = std::exchange(_tail, std::make_shared<core::Completer<bool>>());
    const auto mine = _tail;
    if (previous) {
        auto waiting = previous->wait();
        co_await std::move(waiting);
    }
    bool result = false;
    if (alive.lock()) {
        auto running = _run(std::move(id), generation);
        result = co_await std::move(running);
    }
    mine->complete(true); // the next update may run
    co_return result;
}

QCoro::Task<QList<rtc::AudioDevice>> CallAudioRoute::_read() {
    QFuture<QList<rtc::AudioDevice>> listing = QtConcurrent::run(_backend.audioOutputLister());
    QList<rtc::AudioDevice> listed = co_await listing;
    co_return listed;
}

QCoro::Task<bool> CallAudioRoute::_run(std::optional<QString> id, int generation) {
    const std::weak_ptr<bool> alive = _alive;
    const auto live = [this, alive, generation] { return alive.lock() && _live(generation); };
    const auto listed = [this](const QString& wanted) {
        for (const auto& o : _outputs)
            if (o.id == wanted)
                return true;
        return false;
    };
    if (!live())
        co_return false;
    try {
        auto first = _read();
        QList<rtc::AudioDevice> outputs = co_await std::move(first);
        if (!live())
            co_return false;
        _outputs = std::move(outputs);
        if (_selected && !listed(*_selected))
            _selected.reset();
        // Stays empty when the audio need not move. With "b" chosen and only "a" and "c" listed,
        // "a" is taken; with an empty list _chosen is kept, so a later read can still fall back.
        std::optional<QString> take;
        if (id) {
            if (!listed(*id)) {
                _onChanged();
                co_return false;
            }
            take = id;
        } else if (_chosen && !listed(*_chosen) && !_outputs.isEmpty()) {
            take = _outputs.front().id; // the chosen device went away
        }
        if (take) {
            if (!_backend.setAudioOutput(*take))
                throw std::runtime_error("the call's audio could not be moved to the device");
            if (!live())
                co_return false;
            _chosen = take;
            _selected = take;
            auto again = _read();
            QList<rtc::AudioDevice> after = co_await std::move(again);
            if (!live())
                co_return false;
            _outputs = std::move(after);
        }
    } catch (const std::exception& e) {
        // The object may be gone by now, so this test must come before _live(), which reads
        // members.
        if (!alive.lock())
            co_return false;
        qCWarning(lcCalls).noquote() << "audio route:" << e.what();
        if (_live(generation))
            _onChanged();
        co_return false;
    }
    _onChanged();
    co_return true;
}

} // namespace zuno
