#include "protocol/ws_channel_io.h"

#include "core/completer.h"
#include "core/errors.h"

#include <QAbstractSocket>
#include <QScopeGuard>

#include <vector>

namespace zuno::ws_channel {

namespace {
// Requests are small and each waits for its answer: Nagle's algorithm would hold a
// frame back until the peer's delayed ACK (tens of ms on every round trip).
// QWebSocket keeps its TCP socket as a child and offers no option of its own.
void sendWithoutDelay(QWebSocket* socket) {
    if (auto* tcp = socket->findChild<QAbstractSocket*>())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}
} // namespace

QCoro::Task<> open(QPointer<QWebSocket> socket, QUrl url, std::chrono::milliseconds limit) {
    core::Completer<bool> ready;
    std::vector<QMetaObject::Connection> watch;
    watch.push_back(QObject::connect(socket, &QWebSocket::connected, socket, [ready, socket]() mutable {
        sendWithoutDelay(socket);
        ready.complete(true);
    }));
    watch.push_back(QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [ready, socket](QAbstractSocket::SocketError error) mutable {
                         ready.fail(std::make_exception_ptr(TransportError(int(error), socket->errorString())));
                     }));
    // The end may come before the error signal: the socket already knows its error then.
    watch.push_back(QObject::connect(socket, &QWebSocket::disconnected, socket, [ready, socket]() mutable {
        if (socket->error() != QAbstractSocket::UnknownSocketError)
            ready.fail(std::make_exception_ptr(TransportError(int(socket->error()), socket->errorString())));
        else
            ready.fail(std::make_exception_ptr(StateError(texts::connectionClosed())));
    }));
    watch.push_back(QObject::connect(socket, &QObject::destroyed, [ready]() mutable {
        ready.fail(std::make_exception_ptr(StateError(texts::connectionClosed())));
    }));
    auto unwatch = qScopeGuard([&watch] {
        for (const auto& c : watch)
            QObject::disconnect(c);
    });
    socket->open(url);
    auto opening = ready.wait(limit, [] { return std::make_exception_ptr(TimeoutError()); });
    co_await std::move(opening);
}

QCoro::Task<> closeAndDelete(QPointer<QWebSocket> socket, std::chrono::milliseconds limit) {
    if (!socket)
        co_return;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        core::Completer<bool> ended;
        QObject::connect(socket, &QWebSocket::disconnected, socket, [ended]() mutable { ended.complete(true); });
        QObject::connect(socket, &QObject::destroyed, [ended]() mutable { ended.complete(true); });
        socket->close();
        try {
            co_await ended.wait(limit);
        } catch (...) {
            // A close that does not finish in time is abandoned; the abort below ends it.
        }
    }
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace zuno::ws_channel
