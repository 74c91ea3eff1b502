#pragma once

// What changed in a LoopbackState since its state file was last written, appended
// as it changes to a journal beside the file (loopback_state_file.h), so that a
// process killed outright loses no answered request: the state file's owner records
// a change before the request's answer goes out. The state file is the snapshot;
// loading it replays its journal on top.
//
//   state.json.journal-<generation>   one record a line: "<bytes> <check> <json>\n", the first
//                                     naming the generation; the check is the JSON's SHA-1, cut
//
// A record holds what differs from the state as the previous record left it: the
// document's top-level entries other than chats and update logs (small ones), the
// chats whose record was copied to change (loopback_chats.h) with the messages
// that differ, the chats gone, and the update log entries that differ. Comparing
// mostly compares pointers: the messages and logs are shared with the state in
// blocks, so only changed blocks are looked into.
//
// Generations: taking the copy for a full write starts the next journal, and the
// written file names it ("journalGeneration"); the older journals go once that
// file is on disk. A crash before then leaves the older file, the journal it names
// and the next one, replayed in turn. A change too large to record here (a seeded
// world) starts a journal that only the file naming it may be replayed with: the
// change is in no journal, only in the next full write.
//
// Records reach the file with one write(2) each, in the kernel's hands before the
// answer is sent; fdatasync follows on a thread of the journal's own, once for all
// the records written meanwhile, so a power cut may lose the last moments' changes.

#include "devserver/loopback_chats.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QThreadPool>

#include <map>
#include <memory>

namespace testsupport {

class LoopbackState;

class LoopbackStateJournal {
public:
    // A change with more records than this (messages, log entries, chats) is not journaled.
    static constexpr int kMaxRecords = 4096;

    explicit LoopbackStateJournal(QString statePath);
    ~LoopbackStateJournal(); // waits for a sync under way

    static QString pathOf(const QString& statePath, qint64 generation);

    // Applies the journal `from` and those after it to a state document's tree. A torn or
    // unreadable record ends the replay: it and everything after it are dropped (the journal
    // cut there, the later ones removed) with a warning. Journals before `from` are removed.
    // The number of records applied; records then go on in the last journal kept.
    qint64 replay(QJsonObject& root, qint64 from);

    // From now on records tell what differs from `state` as it is.
    void start(const LoopbackState& state);

    enum class Outcome {
        unchanged, // nothing lasting differs
        recorded,  // in the journal
        notRecorded // too large, or the journal cannot be written: the next full write has it
    };
    Outcome record(const LoopbackState& state);

    // Records go to a new journal from here; its generation, for the full write whose copy of
    // the state is taken now (after record(): the journal so far holds everything up to it).
    qint64 rotate();
    // A file naming `generation` is on disk: the journals before it are not needed any more.
    // Any thread: it touches only those files.
    static void dropBefore(const QString& statePath, qint64 generation);

private:
    struct File;
    bool _append(const QByteArray& json);
    void _openNext(bool continuesPrevious);
    void _sync();

    QString _statePath;
    qint64 _generation = 1;
    std::shared_ptr<File> _file; // the journal records go to; null when it cannot be written
    // The state as the last record left it.
    QJsonObject _sections;
    LoopbackChats::Records _chats;
    std::map<qint64, LoopbackChats::UpdateLog> _logs;
    QThreadPool _syncer;
    std::shared_ptr<std::atomic<bool>> _syncQueued;
};

} // namespace testsupport
