/*
 * Writes the difference between two looks at a LoopbackState as one checked line of JSON, and
 * applies such lines to a state document's tree at start. The calls have an order: replay()
 * settles which generation goes on, start() takes the state as the baseline and opens that
 * journal, and record() compares against the baseline, appends the difference and moves the
 * baseline on. rotate() and a change that could not be recorded both end in _openNext(), whose
 * header line tells a later replay whether the journal before it leads up to it. Entries have the
 * shapes loopback_state_json.cpp writes, so replay can put them straight into the document.
 */
#include "devserver/loopback_state_journal.h"

#include "devserver/loopback_state.h"
#include "devserver/loopback_state_json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <vector>

namespace testsupport {

Q_DECLARE_LOGGING_CATEGORY(lcStateFile)

namespace {

// Carried by the first line of each journal; replay() drops a journal whose first line has another
// value, and those after it.
const QString kFormat = QStringLiteral("zuno-devserver-journal");

// Sixteen hex digits are the first 8 of SHA-1's 20 bytes, enough to notice damage. unframed()
// counts on exactly this width when it looks for the second space.
QByteArray checkOf(const QByteArray& json) {
    return QCryptographicHash::hash(json, QCryptographicHash::Sha1).toHex().left(16);
}

// The JSON must be compact: a newline inside a string is escaped there, so '\n' can only end a
// record, and replay() splits on it. The record {} becomes "2", a space, 16 hex digits, a space,
// "{}" and the newline.
QByteArray framed(const QByteArray& json) {
    return QByteArray::number(json.size()) + ' ' + checkOf(json) + ' ' + json + '\n';
}

// The record of one line, or nullopt when the line is torn or does not check.
std::optional<QJsonObject> unframed(QByteArrayView line) {
    // For a record of 2 bytes the first space is at 1, the check fills 2 to 17, the second space
    // is at 18 (space + 17) and the JSON starts at 19 (space + 18).
    const qsizetype space = line.indexOf(' ');
    // The size is tested before the index, so a short line is refused rather than read past its
    // end. An empty line has no space (-1) and ends here too.
    if (space <= 0 || line.size() < space + 18 || line[space + 17] != ' ')
        return std::nullopt;
    bool ok = false;
    const qsizetype length = line.first(space).toLongLong(&ok);
    const QByteArray json = line.sliced(space + 18).toByteArray();
    if (!ok || length != json.size() || checkOf(json) != line.sliced(space + 1, 16))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Equal bytes of one message type mean equal content. Should equal content ever serialize
// differently, the cost is one needless entry in the journal, not a lost change.
bool sameRecord(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return a.SerializeAsString() == b.SerializeAsString();
}

// Both maps are sorted by key, so one parallel walk is enough; with both ends given, std::equal
// also reports maps of different sizes as different.
template <typename Key, typename Value>
bool sameRecords(const std::map<Key, Value>& a, const std::map<Key, Value>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && sameRecord(x.second, y.second);
    });
}

// Leaves the messages out: record() compares those by shared block with changedIn().
bool sameCore(const LoopbackChats::ChatRecord& a, const LoopbackChats::ChatRecord& b) {
    return sameRecord(a.chat, b.chat) && sameRecords(a.members, b.members) && sameRecords(a.readStates, b.readStates)
           && sameRecords(a.reactions, b.reactions);
}

// The positions in `now` whose element may differ from `before`'s; nullopt when `now` is shorter.
template <typename T>
std::optional<std::vector<size_t>> changedIn(const SharedList<T>& before, const SharedList<T>& now) {
    // upsert() can only overwrite or append, so a list that shrank cannot be told as changes;
    // record() then writes it whole.
    if (now.size() < before.size())
        return std::nullopt;
    std::vector<size_t> out;
    for (size_t block = 0; block < now.blockCount(); ++block) {
        if (now.sharesBlock(before, block))
            continue;
        // The last block may be part full, hence the min: with blocks of 64, block 1 of a list of
        // 100 would cover 64 to 99.
        const size_t end = std::min(now.size(), (block + 1) * SharedList<T>::kBlock);
        // The bounds test comes first, so `before` is not read past its end. If it had 10 elements
        // and `now` has 12 with number 3 edited, the result is 3, 10, 11; the rising order
        // matters, since upsert() refuses 11 before 10.
        for (size_t i = block * SharedList<T>::kBlock; i < end; ++i)
            if (i >= before.size() || !sameRecord(before[i], now[i]))
                out.push_back(i);
    }
    return out;
}

template <typename T>
QJsonArray entriesAt(const SharedList<T>& list, const std::vector<size_t>& at) {
    QJsonArray out;
    for (size_t i : at)
        out.append(recordToJson(list[i]));
    return out;
}

template <typename T>
std::vector<size_t> everything(const SharedList<T>& list) {
    std::vector<size_t> out(list.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i;
    return out;
}

// Takes ids as text, which is how protobuf JSON writes 64-bit integers, as well as plain numbers.
// A missing or unreadable value gives 0, which upsert() turns into -1 and refuses.
qint64 numberOf(const QJsonValue& value) { return value.toVariant().toLongLong(); }

// Puts each entry at the position its number (seq, updateId) gives, counting from 1: over
// the one there or just after the last. False when one would leave a gap.
bool upsert(QJsonArray& list, const QJsonArray& entries, const QString& numberKey) {
    // With 3 entries in the list, number 2 replaces index 1, number 4 is appended, and number 6
    // then fails because index 5 lies beyond the 4 now there. On false the entries before the bad
    // one have already been put in, so callers pass a copy they can drop.
    for (const QJsonValue& entry : entries) {
        const qint64 at = numberOf(entry.toObject().value(numberKey)) - 1;
        if (at < 0 || at > list.size())
            return false;
        if (at == list.size())
            list.append(entry);
        else
            list[at] = entry;
    }
    return true;
}

// A replay's working copy of the document's bulk: chats by id, update logs by account.
class Replay {
public:
    // Keyed by id, a chat is found without searching the array for each change. From here until
    // the destructor runs, the root's own chats and logs are out of date.
    explicit Replay(QJsonObject& root) : _root(root) {
        const QJsonArray chats = root.value(QStringLiteral("chats")).toArray();
        for (const QJsonValue& chat : chats)
            _chats[numberOf(chat.toObject().value(QStringLiteral("chat")).toObject().value(QStringLiteral("id")))] =
                chat.toObject();
        _logs = root.value(QStringLiteral("updateLogs")).toObject();
    }
    // Puts the working copy back into the tree, chats in rising id order. The root must outlive
    // this object and be read only after it is gone; in LoopbackStateJournal::replay() that is on
    // return.
    ~Replay() {
        QJsonArray chats;
        for (auto& [id, chat] : _chats)
            chats.append(chat);
        _root.insert(QStringLiteral("chats"), chats);
        _root.insert(QStringLiteral("updateLogs"), _logs);
    }

    bool apply(const QJsonObject& record) {
        const QJsonObject sections = record.value(QStringLiteral("sections")).toObject();
        // Null marks a section that has disappeared; any other value replaces the section whole,
        // without merging.
        for (auto it = sections.begin(); it != sections.end(); ++it) {
            if (it.value().isNull())
                _root.remove(it.key());
            else
                _root.insert(it.key(), it.value());
        }
        for (const QJsonValue& gone : record.value(QStringLiteral("gone")).toArray())
            _chats.erase(numberOf(gone));
        for (const QJsonValue& value : record.value(QStringLiteral("chats")).toArray()) {
            const QJsonObject change = value.toObject();
            const qint64 id = numberOf(change.value(QStringLiteral("id")));
            auto found = _chats.find(id);
            const bool whole = change.value(QStringLiteral("whole")).toBool();
            // A partial change builds on messages and fields already there; only a whole one may
            // bring a chat into being.
            if (found == _chats.end() && !whole)
                return false;
            QJsonObject chat = found == _chats.end() ? QJsonObject() : found->second;
            if (const QJsonValue core = change.value(QStringLiteral("core")); core.isObject()) {
                const QJsonObject fields = core.toObject();
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    chat.insert(it.key(), it.value());
            }
            // A whole chat starts from an empty list, so that messages it no longer has do not
            // linger: 10 messages rewritten as 4 end up as 4.
            QJsonArray messages = whole ? QJsonArray() : chat.value(QStringLiteral("messages")).toArray();
            if (!upsert(messages, change.value(QStringLiteral("messages")).toArray(), QStringLiteral("seq")))
                return false;
            // Stored even when empty, because readChat() refuses a chat without a message list.
            chat.insert(QStringLiteral("messages"), messages);
            _chats[id] = chat;
        }
        const QJsonObject logs = record.value(QStringLiteral("updates")).toObject();
        const QJsonArray wholeLogs = record.value(QStringLiteral("wholeLogs")).toArray();
        for (auto it = logs.begin(); it != logs.end(); ++it) {
            QJsonArray log = wholeLogs.contains(it.key()) ? QJsonArray() : _logs.value(it.key()).toArray();
            if (!upsert(log, it.value().toArray(), QStringLiteral("updateId")))
                return false;
            _logs.insert(it.key(), log);
        }
        return true;
    }

private:
    QJsonObject& _root;
    std::map<qint64, QJsonObject> _chats;
    QJsonObject _logs;
};

} // namespace

// Closes the descriptor when its last holder lets go. A queued sync is one of the holders, so
// switching journals cannot close the descriptor, or have its number reused, under a running
// fdatasync.
struct LoopbackStateJournal::File {
    explicit File(int descriptor) : fd(descriptor) {}
    ~File() { ::close(fd); }
    const int fd;
};

LoopbackStateJournal::LoopbackStateJournal(QString statePath)
    : _statePath(std::move(statePath)), _syncQueued(std::make_shared<std::atomic<bool>>(false)) {
    _syncer.setMaxThreadCount(1);
}

LoopbackStateJournal::~LoopbackStateJournal() { _syncer.waitForDone(); }

QString LoopbackStateJournal::pathOf(const QString& statePath, qint64 generation) {
    return statePath + QStringLiteral(".journal-") + QString::number(generation);
}

qint64 LoopbackStateJournal::replay(QJsonObject& root, qint64 from) {
    // Clears what a crash leaves behind when it comes after the state file was replaced but before
    // its older journals were removed.
    dropBefore(_statePath, from);
    _generation = from;
    qint64 applied = 0;
    // Made at the first record after a header, so journals with headers alone leave the tree as it
    // is.
    std::optional<Replay> replay;
    for (qint64 generation = from;; ++generation) {
        const QString path = pathOf(_statePath, generation);
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return applied;
        const QByteArray bytes = file.readAll();
        qsizetype at = 0;
        int index = 0;
        QString problem;
        while (at < bytes.size()) {
            const qsizetype end = bytes.indexOf('\n', at);
            // Without a newline the last write was cut short; the empty view passed instead is
            // refused by unframed().
            const auto record = unframed(end < 0 ? QByteArrayView() : QByteArrayView(bytes).sliced(at, end - at));
            if (!record) {
                problem = end < 0 ? QStringLiteral("torn") : QStringLiteral("unreadable");
                break;
            }
            if (index == 0) {
                // The generation inside must agree with the one in the file name, so a journal
                // that was renamed or copied is not applied.
                if (record->value(QStringLiteral("format")).toString() != kFormat
                    || numberOf(record->value(QStringLiteral("generation"))) != generation) {
                    problem = QStringLiteral("not this journal");
                    break;
                }
                // A journal after a change no journal holds follows only the file that names it.
                if (generation > from && !record->value(QStringLiteral("continuesPrevious")).toBool()) {
                    problem = QStringLiteral("after a change only a full write held");
                    break;
                }
            } else {
                if (!replay)
                    replay.emplace(root);
                if (!replay->apply(*record)) {
                    problem = QStringLiteral("not fitting the state");
                    break;
                }
                ++applied;
            }
            // Moves on only once the line is accepted, so after a problem `at` is the length of
            // the good part: a 100-byte header and a 200-byte record before a bad line give 300,
            // which the resize below keeps.
            at = end + 1;
            ++index;
        }
        if (problem.isEmpty()) {
            // An empty journal reaches this too and counts as kept; start() then finds size 0 and
            // writes the header.
            _generation = generation;
            continue;
        }
        qCWarning(lcStateFile).noquote() << "journal" << path << "record" << index << "is" << problem
                                         << "- it and what follows are dropped;" << applied << "records before it kept";
        file.close();
        // With an unusable header nothing in the file can be kept, and _generation stays at the
        // journal before it, or at `from`. Otherwise the tail is cut off, since start() appends
        // and new records would come after the bad line.
        if (index == 0) {
            QFile::remove(path);
        } else {
            QFile::resize(path, at);
            _generation = generation;
        }
        // Later journals describe changes made on top of the ones just dropped.
        for (qint64 later = generation + 1; QFile::exists(pathOf(_statePath, later)); ++later)
            QFile::remove(pathOf(_statePath, later));
        return applied;
    }
}

// Run after replay(), with the state loaded from the replayed tree; a baseline from any other
// moment would leave out the changes between it and the journal.
void LoopbackStateJournal::start(const LoopbackState& state) {
    _sections = lastingSectionsToJson(state);
    _chats = state.chats.records();
    _logs = state.chats.logs();
    if (!_file) {
        const QString path = pathOf(_statePath, _generation);
        const bool fresh = !QFile::exists(path) || QFileInfo(path).size() == 0;
        // Opened without O_TRUNC, unlike in _openNext(): the records just replayed are still
        // needed until a full write holds them, and O_APPEND puts new ones after them.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // Not fatal: without a file _append() returns false, and record() answers notRecorded,
        // which leaves the change to the next full write.
        if (fd < 0) {
            qCWarning(lcStateFile).noquote() << "cannot write the journal" << path << ':' << qt_error_string(errno);
            return;
        }
        _file = std::make_shared<File>(fd);
        if (fresh)
            _append(QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                              {QStringLiteral("generation"), QString::number(_generation)},
                                              {QStringLiteral("continuesPrevious"), false}})
                        .toJson(QJsonDocument::Compact));
    }
}

// Compares sections, chats and update logs in turn, puts what differs into one line, then moves
// the baseline to `state`. It moves even when the line was not written, as the journal opened next
// starts from this state.
LoopbackStateJournal::Outcome LoopbackStateJournal::record(const LoopbackState& state) {
    QJsonObject record;
    int count = 0;

    QJsonObject sections = lastingSectionsToJson(state);
    QJsonObject changedSections;
    for (auto it = sections.begin(); it != sections.end(); ++it)
        if (_sections.value(it.key()) != it.value())
            changedSections.insert(it.key(), it.value());
    // Of the sections writeSections() makes only "media" is optional, so it is the one that can
    // disappear between two looks.
    for (auto it = _sections.begin(); it != _sections.end(); ++it)
        if (!sections.contains(it.key()))
            changedSections.insert(it.key(), QJsonValue::Null);
    if (!changedSections.isEmpty())
        record.insert(QStringLiteral("sections"), changedSections);

    // Both maps by chat id: one walk finds the chats gone, new and copied to change.
    const LoopbackChats::Records& chats = state.chats.records();
    QJsonArray changedChats, gone;
    LoopbackChats::Records changed; // copied to change, whether or not anything lasting differs
    auto before = _chats.begin();
    auto now = chats.begin();
    // A merge of two lists sorted by id. With 1, 2, 4 before and 2, 3, 4 now: 1 is gone, 2 is
    // compared, 3 is fresh and 4 is compared.
    while (before != _chats.end() || now != chats.end()) {
        if (now == chats.end() || (before != _chats.end() && before->first < now->first)) {
            gone.append(QString::number(before->first));
            ++before;
            continue;
        }
        const bool fresh = before == _chats.end() || now->first < before->first;
        // The same pointer means the chat was not copied to change, and its content is not looked
        // at. This rests on changes being made to a copy; one made in place to a shared record
        // would go unnoticed.
        if (!fresh && before->second == now->second) {
            ++before, ++now;
            continue;
        }
        changed.push_back(*now);
        const auto& chat = *now->second;
        std::optional<std::vector<size_t>> messages;
        if (!fresh)
            messages = changedIn(before->second->messages, chat.messages);
        const bool whole = !messages;
        if (whole)
            messages = everything(chat.messages);
        // `whole` is tested first because for a fresh chat `before` may be the end or stand at
        // another chat.
        const bool coreChanged = whole || !sameCore(*before->second, chat);
        if (coreChanged || !messages->empty()) {
            // The chat counts as one beside its messages, so a new chat with 4096 messages gives
            // 4097 and is over the limit. Leaving the walk half done is fine then: nothing
            // collected gets written and the baseline is replaced outright.
            count += int(messages->size()) + 1;
            if (count > kMaxRecords)
                break;
            QJsonObject change{{QStringLiteral("id"), QString::number(now->first)}};
            if (coreChanged)
                change.insert(QStringLiteral("core"), chatCoreToJson(chat));
            if (whole)
                change.insert(QStringLiteral("whole"), true);
            if (!messages->empty())
                change.insert(QStringLiteral("messages"), entriesAt(chat.messages, *messages));
            changedChats.append(change);
        }
        if (!fresh)
            ++before;
        ++now;
    }
    if (!changedChats.isEmpty())
        record.insert(QStringLiteral("chats"), changedChats);
    if (!gone.isEmpty())
        record.insert(QStringLiteral("gone"), gone);

    QJsonObject updates;
    QJsonArray wholeLogs;
    for (const auto& [accountId, log] : state.chats.logs()) {
        if (count > kMaxRecords)
            break;
        const auto found = _logs.find(accountId);
        std::optional<std::vector<size_t>> entries;
        if (found != _logs.end())
            entries = changedIn(found->second, log);
        // A new account's log, or one that got shorter, has nothing to build on and goes in from
        // its first entry.
        if (!entries) {
            entries = everything(log);
            wholeLogs.append(QString::number(accountId));
        }
        if (entries->empty())
            continue;
        count += int(entries->size());
        if (count <= kMaxRecords)
            updates.insert(QString::number(accountId), entriesAt(log, *entries));
    }
    if (!updates.isEmpty())
        record.insert(QStringLiteral("updates"), updates);
    if (!wholeLogs.isEmpty())
        record.insert(QStringLiteral("wholeLogs"), wholeLogs);

    if (record.isEmpty())
        return Outcome::unchanged;
    const bool tooLarge = count > kMaxRecords;
    const bool written = !tooLarge && _append(QJsonDocument(record).toJson(QJsonDocument::Compact));
    _sections = std::move(sections);
    if (tooLarge) {
        _chats = chats;
        _logs = state.chats.logs();
    } else {
        for (const QJsonValue& id : gone)
            if (auto at = LoopbackChats::position(_chats, numberOf(id)); at != _chats.end())
                _chats.erase(at);
        // Replaces the record or inserts it at its sorted place; the merge walk above needs _chats
        // in id order.
        for (const auto& entry : changed) {
            auto at = LoopbackChats::position(_chats, entry.first);
            if (at != _chats.end() && at->first == entry.first)
                at->second = entry.second;
            else
                _chats.insert(at, entry);
        }
        for (auto it = updates.begin(); it != updates.end(); ++it) {
            const qint64 accountId = it.key().toLongLong();
            _logs.insert_or_assign(accountId, state.chats.logs().at(accountId));
        }
    }
    if (written)
        return Outcome::recorded;
    // What follows cannot be replayed after what this journal holds.
    _openNext(false);
    return Outcome::notRecorded;
}

qint64 LoopbackStateJournal::rotate() {
    _openNext(true);
    return _generation;
}

// Counts down and ends at the first missing name, as generations are handed out one after another:
// for 3 it removes 2, then 1.
void LoopbackStateJournal::dropBefore(const QString& statePath, qint64 generation) {
    for (qint64 older = generation - 1; older > 0 && QFile::exists(pathOf(statePath, older)); --older)
        QFile::remove(pathOf(statePath, older));
}

// The generation goes up even if the file cannot be opened. A state file then names a journal that
// is not there, and replaying that applies nothing.
void LoopbackStateJournal::_openNext(bool continuesPrevious) {
    ++_generation;
    // Let go before the new one is opened, so that after a failure records are refused rather than
    // added to the journal already closed off.
    _file.reset();
    const QString path = pathOf(_statePath, _generation);
    // O_TRUNC empties a leftover of the same name, whose records would belong to another course of
    // events.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcStateFile).noquote() << "cannot write the journal" << path << ':' << qt_error_string(errno);
        return;
    }
    _file = std::make_shared<File>(fd);
    _append(QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                      {QStringLiteral("generation"), QString::number(_generation)},
                                      {QStringLiteral("continuesPrevious"), continuesPrevious}})
                .toJson(QJsonDocument::Compact));
}

bool LoopbackStateJournal::_append(const QByteArray& json) {
    if (!_file)
        return false;
    const QByteArray line = framed(json);
    qsizetype done = 0;
    // A write may take only part: of 100 bytes with 60 taken, the next round offers the last 40.
    // Zero counts as a failure, or the loop could spin forever.
    while (done < line.size()) {
        const ssize_t n = ::write(_file->fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            qCWarning(lcStateFile).noquote() << "cannot write the journal" << pathOf(_statePath, _generation) << ':'
                                             << qt_error_string(errno);
            // Half a line may be in the file now. A further record would be joined to it and be
            // unreadable, so nothing more goes to this journal.
            _file.reset();
            return false;
        }
        done += n;
    }
    _sync();
    return true;
}

void LoopbackStateJournal::_sync() {
    if (_syncQueued->exchange(true))
        return; // the sync queued will take this record too
    _syncer.start([file = _file, queued = _syncQueued] {
        // Cleared before the sync, so a record written while it runs queues another. Cleared after
        // it, such a record would find the flag set and might stay unsynced.
        queued->store(false);
        ::fdatasync(file->fd);
    });
}

} // namespace testsupport
