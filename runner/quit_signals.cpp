/*
 * Turns termination signals into a call on the event loop: the handler writes to a pipe, and a
 * notifier on the other end drains it and runs the callback. A signal handler gets no object, so
 * the pipe is global and only one QuitSignals may exist at a time.
 */
#include "runner/quit_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zuno::runner {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending quit.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit, QObject* parent)
    : QObject(parent), _onQuit(std::move(onQuit)) {
    // Without a pipe no handler is installed, and the signals keep their previous action.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    _notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Signals that arrived together are drained as one quit; the non-blocking end makes the
        // last read fail instead of hang.
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        if (_onQuit)
            _onQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // The handlers go first, since a signal after the close would write to a dead descriptor.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::signal(sig, SIG_DFL);
    delete _notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace zuno::runner
