#pragma once

// Takes the connections of a listening QTcpServer so that a process out of
// descriptors pauses accepting a moment instead of spinning: Qt's own accept
// takes EMFILE for a passing error and tries again at once, for ever, serving
// nobody meanwhile. Ours on Linux; elsewhere Qt's, paused on its acceptError.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace testsupport {

class PausingAccept {
public:
    // `adopt` takes each new connection; `makeRoom` may end one when descriptors ran out.
    PausingAccept(QTcpServer* server, std::function<void(QTcpSocket*)> adopt, std::function<void()> makeRoom);
    ~PausingAccept();
    PausingAccept(const PausingAccept&) = delete;
    PausingAccept& operator=(const PausingAccept&) = delete;

    // After every listen() of the server; stop() before it closes.
    void start();
    void stop();

    static constexpr int kRetryMs = 250; // real time, as the sockets' own timeouts

private:
    void _acceptPending();
    void _outOfDescriptors();

    QTcpServer* _server;
    std::function<void(QTcpSocket*)> _adopt;
    std::function<void()> _makeRoom;
    std::unique_ptr<QObject> _life; // the context of the signals and the retry
    std::unique_ptr<QSocketNotifier> _notifier;
    bool _paused = false;
};

} // namespace testsupport
