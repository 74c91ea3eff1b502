#include "devserver/loopback_state_file.h"

#include "devserver/loopback_state_json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <memory>

namespace testsupport {

Q_LOGGING_CATEGORY(lcStateFile, "zuno.devserver.state")

LoopbackStateFile::LoopbackStateFile(LoopbackService& service, QString path, QObject* parent)
    : QObject(parent), _service(service), _path(std::move(path)), _journal(_path) {
    // One thread: writes reach the file in the order their copies were taken.
    _writer.setMaxThreadCount(1);
    QObject::connect(&_service, &LoopbackService::stateTouched, this, &LoopbackStateFile::_touched);
}

LoopbackStateFile::~LoopbackStateFile() { _writer.waitForDone(); }

bool LoopbackStateFile::load() {
    QFile file(_path);
    const bool exists = file.exists();
    QJsonObject root;
    qint64 generation = 1;
    bool olderLayout = false;
    try {
        if (exists) {
            if (!file.open(QIODevice::ReadOnly))
                throw StateFileError(QStringLiteral("cannot be read: %1").arg(file.errorString()).toStdString());
            root = lastingStateTree(file.readAll());
            const auto named = journalGenerationOf(root);
            generation = named.value_or(1);
            // A file laid out otherwise (an older version) is written anew with the first touch.
            olderLayout = !named;
        } else if (QFile::exists(LoopbackStateJournal::pathOf(_path, 1))) {
            // Killed before its first write: the journal goes on from the state the service starts with.
            root = lastingStateTree(_service.lastingState());
        }
    } catch (const StateFileError& e) {
        throw StateFileError(_path.toStdString() + ": " + e.what());
    }
    const QJsonObject written = root;
    const qint64 replayed = root.isEmpty() ? 0 : _journal.replay(root, generation);
    if (!root.isEmpty()) {
        try {
            _service.restoreLastingState(root);
        } catch (const StateFileError& e) {
            if (replayed == 0)
                throw StateFileError(_path.toStdString() + ": " + e.what());
            qCWarning(lcStateFile).noquote() << "the journal of" << _path << "does not fit the file (" << e.what()
                                             << "); the file alone is read";
            try {
                _service.restoreLastingState(written);
            } catch (const StateFileError& again) {
                throw StateFileError(_path.toStdString() + ": " + again.what());
            }
        }
    }
    if (replayed > 0)
        qCInfo(lcStateFile).noquote() << replayed << "changes replayed from the journal of" << _path;
    if (root.isEmpty()) {
        // Nothing on disk: the journal starts from nothing, so that what the service was given
        // before (a seeded world) is its first record, or a full write when too large for one.
        _journal.start(LoopbackState());
    } else {
        _journal.start(_service.lastingSource());
    }
    _unsaved = !exists || olderLayout || replayed > 0 ? 1 : 0;
    _loaded = true;
    return exists;
}

bool LoopbackStateFile::saveNow() {
    _pending.reset();
    _again = false;
    _writer.waitForDone();
    // A write that has just ended is told first: a failed one leaves its changes unsaved.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!_loaded)
        return false;
    _recordChanges();
    if (_unsaved == 0)
        return true;
    const auto copy = _copyForWrite();
    const bool ok = _write(lastingStateToJson(*copy));
    if (ok)
        LoopbackStateJournal::dropBefore(_path, *copy->journalGeneration);
    else
        _unsaved = 1;
    return ok;
}

void LoopbackStateFile::_touched() {
    if (!_loaded)
        return;
    if (_recordChanges() == LoopbackStateJournal::Outcome::notRecorded) {
        // Only a full write will hold this change: it starts now.
        _startWrite();
        return;
    }
    if (!_pending)
        _pending = core::Clock::I().singleShot(kSaveDelayMs, [this] { _startWrite(); });
}

LoopbackStateJournal::Outcome LoopbackStateFile::_recordChanges() {
    QElapsedTimer recording;
    recording.start();
    const auto outcome = _journal.record(_service.lastingSource());
    if (outcome != LoopbackStateJournal::Outcome::unchanged) {
        ++_unsaved;
        qCDebug(lcStateFile) << "change journaled in" << recording.nsecsElapsed() / 1000 << "us"
                             << (outcome == LoopbackStateJournal::Outcome::recorded ? "" : "(left to a full write)");
    }
    return outcome;
}

std::shared_ptr<const LastingStateCopy> LoopbackStateFile::_copyForWrite() {
    QElapsedTimer copying;
    copying.start();
    auto copy = std::make_shared<LastingStateCopy>(_service.lastingCopy());
    copy->journalGeneration = _journal.rotate();
    _unsaved = 0;
    qCDebug(lcStateFile) << "state copied for writing in" << copying.nsecsElapsed() / 1000 << "us";
    return copy;
}

void LoopbackStateFile::_startWrite() {
    _pending.reset();
    if (_running > 0) {
        _again = true; // one copy waiting is enough: it will hold every change up to then
        return;
    }
    _recordChanges();
    if (_unsaved == 0) {
        // The file, or the write before, holds it all.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT written(true); }, Qt::QueuedConnection);
        return;
    }
    std::shared_ptr<const LastingStateCopy> copy = _copyForWrite();
    ++_running;
    _writer.start([this, copy]() mutable {
        const bool ok = _write(lastingStateToJson(*copy));
        // Removing files takes milliseconds: here rather than on the service's thread.
        if (ok)
            LoopbackStateJournal::dropBefore(_path, *copy->journalGeneration);
        // Freed on the service's thread: a message the service still points at, in a block it
        // has since copied to change, lives on in this copy until then.
        // Dropped with this object if it is gone by then; the destructor waits for this job.
        QMetaObject::invokeMethod(
            this, [this, ok, copy = std::move(copy)] { _writeDone(ok); }, Qt::QueuedConnection);
    });
}

void LoopbackStateFile::_writeDone(bool ok) {
    --_running;
    if (!ok)
        ++_unsaved; // the journals it would have replaced stay, and the next touch tries again
    Q_EMIT written(ok);
    if (_again && _running == 0 && !_pending) {
        _again = false;
        _startWrite();
    }
}

bool LoopbackStateFile::_write(const QByteArray& bytes) {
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
    qCDebug(lcStateFile).noquote() << "state written to" << _path;
    return true;
}

} // namespace testsupport
