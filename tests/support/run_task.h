#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "core/errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

namespace testsupport {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("task did not finish in time") {}
};

namespace detail {
template <typename T>
struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <>
struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}
} // namespace detail

// Runs the event loop until the task finishes (its result or its exception comes
// back here) or the bound passes (TaskTimedOut). Real time, for real sockets.
// The bound is generous: a sanitized build on a loaded machine is slow, and
// only a test that hangs ever waits it out.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive(std::move(task), state);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!state->done) {
        if (elapsed.elapsed() > bound.count())
            throw TaskTimedOut();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The text of the failure the task ends with, or "<no failure>".
template <typename T>
QString failureText(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::Error& e) {
        return e.text();
    }
    return QStringLiteral("<no failure>");
}

// Processes events until the predicate holds or the bound passes; returns whether it held.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > bound.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Polls without running a single event of this thread: what comes true
// meanwhile was done on another thread.
template <typename Pred>
bool waitWithoutEvents(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > bound.count())
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs what is queued already (posted events, deferred deletes, socket data that has
// arrived) and returns at once: no time passes and nothing new is waited for. For
// checking that something did not happen once its cause has been ruled out.
inline void processQueuedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// How many signals `spy` has caught once it has `atLeast` (waited for) and what
// was queued meanwhile has run: for a notification told once per turn, after it.
template <typename Spy>
int settledCount(Spy& spy, int atLeast) {
    if (atLeast > 0)
        waitUntil([&] { return int(spy.count()) >= atLeast; });
    processQueuedEvents();
    return int(spy.count());
}

// Runs queued events until none is left, so a chain of deferred steps (each queuing
// the next: layout passes, a page settling) runs to its end. Nothing new is waited
// for and no time passes; the bound only stops a step that queues itself forever.
inline void drainQueuedEvents(int maxPasses = 1000) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < maxPasses; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

// Waits for the jobs on the worker pool (decodes, hashing) to end and drains what
// they queued back here, until neither is left. For letting a job that may have
// started finish before checking what it did or did not change.
inline void finishWorkerJobs(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        QThreadPool::globalInstance()->waitForDone(int(qMax<qint64>(1, bound.count() - elapsed.elapsed())));
        drainQueuedEvents();
    } while (QThreadPool::globalInstance()->activeThreadCount() > 0 && elapsed.elapsed() < bound.count());
}

} // namespace testsupport
