#pragma once

// Keeps what outlives the process of a LoopbackService (loopback_state_json.h)
// in one JSON file: read once at start, written a moment after the state was
// touched and whenever asked (at exit). Each write replaces the file whole
// (QSaveFile: a crash mid-write leaves the old one) and is readable by the
// owner only: it holds password and token hashes.
//
//   LoopbackStateFile file(service, path);
//   file.load();      // false: no file yet; StateFileError: unreadable, the file left as it is
//   …                 // every request touches the state; a write follows kSaveDelayMs later
//   file.saveNow();   // at exit
//
// The delay is app time (core::Clock), counted from the first touch after a
// write, so a steady stream of requests still gets written.

#include "devserver/loopback_service.h"

#include "core/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace testsupport {

class LoopbackStateFile : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSaveDelayMs = 500;

    LoopbackStateFile(LoopbackService& service, QString path, QObject* parent = nullptr);

    const QString& path() const { return _path; }

    // Takes the file's state into the service; writing starts only after this.
    bool load();
    // Writes when the state differs from what the file holds; false (and a warning) when
    // the write failed, which the next touch tries again. Before load(): nothing, false.
    bool saveNow();
    bool savePending() const { return _pending != nullptr; }

private:
    void _touched();

    LoopbackService& _service;
    QString _path;
    bool _loaded = false;
    QByteArray _written; // what the file holds
    core::TimerHandle _pending;
};

} // namespace testsupport
