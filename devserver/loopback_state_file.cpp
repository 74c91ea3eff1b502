#include "devserver/loopback_state_file.h"

#include "devserver/loopback_state_json.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

namespace testsupport {

Q_LOGGING_CATEGORY(lcStateFile, "zuno.devserver.state")

LoopbackStateFile::LoopbackStateFile(LoopbackService& service, QString path, QObject* parent)
    : QObject(parent), _service(service), _path(std::move(path)) {
    QObject::connect(&_service, &LoopbackService::stateTouched, this, &LoopbackStateFile::_touched);
}

bool LoopbackStateFile::load() {
    QFile file(_path);
    const bool exists = file.exists();
    if (exists) {
        if (!file.open(QIODevice::ReadOnly))
            throw StateFileError(QStringLiteral("%1: cannot be read: %2").arg(_path, file.errorString()).toStdString());
        try {
            _service.restoreLastingState(file.readAll());
        } catch (const StateFileError& e) {
            throw StateFileError(_path.toStdString() + ": " + e.what());
        }
        // The file holds this state, however it was laid out: nothing to write until it changes.
        _written = _service.lastingState();
    }
    _loaded = true;
    return exists;
}

bool LoopbackStateFile::saveNow() {
    _pending.reset();
    if (!_loaded)
        return false;
    const QByteArray bytes = _service.lastingState();
    if (bytes == _written)
        return true;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStateFile).noquote() << "cannot write" << _path << ':' << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcStateFile).noquote() << "cannot write" << _path << ':' << file.errorString();
        return false;
    }
    _written = bytes;
    qCDebug(lcStateFile).noquote() << "state written to" << _path;
    return true;
}

void LoopbackStateFile::_touched() {
    if (!_loaded || _pending)
        return;
    _pending = core::Clock::I().singleShot(kSaveDelayMs, [this] { saveNow(); });
}

} // namespace testsupport
