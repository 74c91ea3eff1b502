#pragma once

// Keeps what outlives the process of a LoopbackService (loopback_state_json.h)
// in one JSON file and a journal beside it (loopback_state_journal.h): read
// once at start, the journal replayed on top; every change recorded in the
// journal as it is made, before the request that made it is answered; the file
// written whole a moment after the state was touched, and whenever asked (at
// exit), which starts the journal anew. Each write replaces the file whole
// (QSaveFile: a crash mid-write leaves the old one, which names the journals that
// follow it) and is readable by the owner only, as is the journal: they hold
// password and token hashes.
//
//   LoopbackStateFile file(service, path);
//   file.load();      // false: no file yet; StateFileError: unreadable, the file left as it is
//   …                 // every request touches the state: journaled, a write follows kSaveDelayMs later
//   file.saveNow();   // at exit
//
// The delay is app time (core::Clock), counted from the first touch after a
// write, so a steady stream of requests still gets written. A large world's
// document takes seconds to write, so the service's thread only copies the
// state, and that in milliseconds: chat records, messages and update logs are
// shared with the copy (loopback_chats.h, loopback_shared_list.h). The copy is
// turned into JSON, written and synced on a worker thread, one write at a time.
// Touches while a write runs are taken up by one more write after it; a touch
// that changed nothing lasting writes nothing.


#include "devserver/loopback_service.h"
#include "devserver/loopback_state_journal.h"

#include "core/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

namespace testsupport {

class LoopbackStateFile : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSaveDelayMs = 500;

    LoopbackStateFile(LoopbackService& service, QString path, QObject* parent = nullptr);
    ~LoopbackStateFile() override; // waits for a write under way

    const QString& path() const { return _path; }

    // Takes the file's state into the service; writing starts only after this.
    bool load();
    // Writes now, on this thread, after any write under way, when the state differs from
    // what the file holds; false (and a warning) when the write failed, which the next
    // touch tries again. Before load(): nothing, false.
    bool saveNow();
    // A write is waiting for its delay, or under way.
    bool savePending() const { return _pending != nullptr || _running > 0; }

Q_SIGNALS:
    // After each write in the background (also when there was nothing new to write).
    void written(bool ok);

private:
    void _touched();
    LoopbackStateJournal::Outcome _recordChanges();
    std::shared_ptr<const LastingStateCopy> _copyForWrite(); // starts the next journal
    void _startWrite();
    void _writeDone(bool ok);
    bool _write(const QByteArray& bytes); // any thread, one at a time

    LoopbackService& _service;
    QString _path;
    bool _loaded = false;
    int _unsaved = 0; // changes since the last copy for a write was taken (or the file is of an older layout)
    LoopbackStateJournal _journal;
    core::TimerHandle _pending;
    int _running = 0;    // writes started and not yet told done
    bool _again = false; // touched while a write ran
    QThreadPool _writer;
};

} // namespace testsupport
