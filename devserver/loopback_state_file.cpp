#include "devserver/loopback_state_file.h"

#include "devserver/loopback_state_json.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <memory>

namespace testsupport {

Q_LOGGING_CATEGORY(lcStateFile, "zuno.devserver.state")

namespace {

// Tells documents apart without keeping one: a large world's is hundreds of megabytes.
QByteArray digest(const QByteArray& document) { return QCryptographicHash::hash(document, QCryptographicHash::Sha256); }

} // namespace

LoopbackStateFile::LoopbackStateFile(LoopbackService& service, QString path, QObject* parent)
    : QObject(parent), _service(service), _path(std::move(path)) {
    // One thread: writes reach the file in the order their copies were taken.
    _writer.setMaxThreadCount(1);
    QObject::connect(&_service, &LoopbackService::stateTouched, this, &LoopbackStateFile::_touched);
}

LoopbackStateFile::~LoopbackStateFile() { _writer.waitForDone(); }

bool LoopbackStateFile::load() {
    QFile file(_path);
    const bool exists = file.exists();
    if (exists) {
        if (!file.open(QIODevice::ReadOnly))
            throw StateFileError(QStringLiteral("%1: cannot be read: %2").arg(_path, file.errorString()).toStdString());
        QByteArray bytes = file.readAll();
        // What the file holds: a change is written, a touch that changes nothing is not. A file
        // laid out otherwise (an older version) is written anew with the first touch.
        _written = digest(bytes);
        try {
            _service.restoreLastingState(std::move(bytes));
        } catch (const StateFileError& e) {
            _written.clear();
            throw StateFileError(_path.toStdString() + ": " + e.what());
        }
    }
    _loaded = true;
    return exists;
}

bool LoopbackStateFile::saveNow() {
    _pending.reset();
    _again = false;
    _writer.waitForDone();
    if (!_loaded)
        return false;
    return _write(_service.lastingState());
}

void LoopbackStateFile::_touched() {
    if (!_loaded || _pending)
        return;
    _pending = core::Clock::I().singleShot(kSaveDelayMs, [this] { _startWrite(); });
}

void LoopbackStateFile::_startWrite() {
    _pending.reset();
    if (_running > 0) {
        _again = true; // one copy waiting is enough: it will hold every change up to then
        return;
    }
    QElapsedTimer copying;
    copying.start();
    auto copy = std::make_shared<const LastingStateCopy>(_service.lastingCopy());
    qCDebug(lcStateFile) << "state copied for writing in" << copying.nsecsElapsed() / 1000 << "us";
    ++_running;
    _writer.start([this, copy]() mutable {
        const bool ok = _write(lastingStateToJson(*copy));
        // Freed on the service's thread: a message the service still points at, in a block it
        // has since copied to change, lives on in this copy until then.
        // Dropped with this object if it is gone by then; the destructor waits for this job.
        QMetaObject::invokeMethod(
            this, [this, ok, copy = std::move(copy)] { _writeDone(ok); }, Qt::QueuedConnection);
    });
}

void LoopbackStateFile::_writeDone(bool ok) {
    --_running;
    Q_EMIT written(ok);
    if (_again && _running == 0 && !_pending) {
        _again = false;
        _startWrite();
    }
}

bool LoopbackStateFile::_write(const QByteArray& bytes) {
    const QByteArray written = digest(bytes);
    if (written == _written)
        return true;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStateFile).noquote() << "cannot write" << _path << ':' << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() syncs the new file to disk before it takes the old one's name.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcStateFile).noquote() << "cannot write" << _path << ':' << file.errorString();
        return false;
    }
    _written = written;
    qCDebug(lcStateFile).noquote() << "state written to" << _path;
    return true;
}

} // namespace testsupport
