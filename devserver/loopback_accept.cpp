/*
 * Hands each connection waiting on the listening server to the adopt callback, and rests for
 * kRetryMs when descriptors run out. On Linux a read notifier on the listening socket drives an
 * accept4 loop; elsewhere the server's own signals do the work. Both paths meet in one pause
 * routine, which asks for room and sets the timer that resumes accepting.
 */
#include "devserver/loopback_accept.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace testsupport {

Q_DECLARE_LOGGING_CATEGORY(lcLoopback)

PausingAccept::PausingAccept(QTcpServer* server, std::function<void(QTcpSocket*)> adopt,
                             std::function<void()> makeRoom)
    : _server(server), _adopt(std::move(adopt)), _makeRoom(std::move(makeRoom)), _life(std::make_unique<QObject>()) {
#ifndef Q_OS_LINUX
    QObject::connect(_server, &QTcpServer::newConnection, _life.get(), [this] {
        while (QTcpSocket* socket = _server->nextPendingConnection())
            _adopt(socket);
    });
    QObject::connect(_server, &QTcpServer::acceptError, _life.get(), [this] { _outOfDescriptors(); });
#endif
}

PausingAccept::~PausingAccept() { stop(); }

void PausingAccept::start() {
#ifdef Q_OS_LINUX
    _server->pauseAccepting(); // Qt's own accept stays off; the notifier below takes over
    _notifier = std::make_unique<QSocketNotifier>(_server->socketDescriptor(), QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _life.get(), [this] { _acceptPending(); });
    // After a stop() and start() within a pause, the notifier stays off until the pending retry
    // enables it.
    _notifier->setEnabled(!_paused);
#endif
}

void PausingAccept::stop() { _notifier.reset(); }

void PausingAccept::_acceptPending() {
#ifdef Q_OS_LINUX
    // Tested anew each turn: the adopt callback may have called stop(), or the last accept may
    // have begun a pause.
    while (_notifier && !_paused) {
        const int fd = ::accept4(int(_server->socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto* socket = new QTcpSocket(_server);
            if (socket->setSocketDescriptor(fd)) {
                _adopt(socket);
            } else {
                delete socket;
                // The socket may have closed fd already; F_GETFD fails on a closed one, so it is
                // not closed twice.
                if (::fcntl(fd, F_GETFD) != -1)
                    ::close(fd);
            }
            continue;
        }
        // These concern one call or one connection; others may still be queued.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            _outOfDescriptors();
        return; // nothing more waiting (EAGAIN), or paused
    }
#endif
}

void PausingAccept::_outOfDescriptors() {
    // The connection stays queued in the kernel until a descriptor is free.
    if (!_paused)
        qCWarning(lcLoopback) << "out of descriptors; accepting pauses a moment";
    _paused = true;
    // Left enabled, the notifier would fire again at once, as the queued connection keeps the
    // listening socket readable.
    if (_notifier)
        _notifier->setEnabled(false);
    else
        _server->pauseAccepting();
    if (_makeRoom)
        _makeRoom();
    // With _life as context, the retry dies with this object; stop() alone does not cancel it.
    QTimer::singleShot(kRetryMs, _life.get(), [this] {
        _paused = false;
        if (!_server->isListening())
            return;
        if (_notifier) {
            _notifier->setEnabled(true);
            _acceptPending(); // what waited meanwhile, without waiting for a new arrival
        } else {
            _server->resumeAccepting();
        }
    });
}

} // namespace testsupport
