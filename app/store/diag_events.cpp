/*
 * Counts client events in a queue in preferences and later sends them. record raises the count of
 * the entry with the same event and reason or appends a new one; flush sends a snapshot of the
 * queue, then subtracts what was delivered from the queue as it is by then. An entry has five
 * fields, read by position: event, reason, detail, count, time of the last occurrence.
 */
#include "store/diag_events.h"

#include "core/logging.h"
#include "store/pref_queue.h"

#include <algorithm>
#include <vector>

namespace zuno {

namespace {

struct SentEntry {
    QString event;
    QString reason;
    int count;
};

// An unreadable count, such as the empty one record() pads a short entry with, stands for one
// occurrence.
int countOf(const QString& field) {
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? value : 1;
}

} // namespace

void DiagEvents::record(const QString& event, const QString& reason, const QString& detail) {
    try {
        QStringList entries = prefqueue::read(kKey);
        const QString now = prefqueue::now();
        bool merged = false;
        for (QString& entry : entries) {
            QStringList fields = prefqueue::fields(entry);
            // Two fields are enough to match. A shorter match is padded to five below, so that
            // indexes 3 and 4 exist and flush() does not drop it as malformed.
            if (fields.size() < 2 || fields[0] != event || fields[1] != reason)
                continue;
            while (fields.size() < 5)
                fields.append(QString());
            // Only count and time change: a stored 3 becomes 4, while the detail stays that of the
            // first occurrence.
            fields[3] = QString::number(countOf(fields[3]) + 1);
            fields[4] = now;
            entry = prefqueue::join(fields);
            merged = true;
            break;
        }
        if (!merged)
            entries.append(prefqueue::join({event, reason, detail.left(kMaxDetail), QStringLiteral("1"), now}));
        prefqueue::trim(entries, kMaxEntries);
        if (!prefqueue::write(kKey, entries))
            qCWarning(lcSession).noquote() << "diagnostic event not stored:" << event;
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "diagnostic event lost:" << e.what();
    }
}

QCoro::Task<> DiagEvents::flush(Send send) {
    try {
        const QStringList stored = prefqueue::read(kKey);
        const QString model = deviceModel();
        QStringList dropped;             // malformed or excluded, removed as stored
        std::vector<SentEntry> sent;     // delivered; merged occurrences may have come since
        for (const QString& entry : stored) {
            const QStringList fields = prefqueue::fields(entry);
            // The call engine sends its audio quality events itself; queued ones are stale.
            if (fields.size() < 5 || fields[0] == u"call.qos.audio") {
                dropped.append(entry);
                continue;
            }
            ZunoConnection::DiagEvent item;
            item.event = fields[0];
            item.reason = fields[1];
            item.detail = fields[2];
            item.deviceModel = model;
            // At least one is reported: a stored 0 or negative count would wrap or say nothing as
            // an unsigned number.
            item.count = quint32(std::max(countOf(fields[3]), 1));
            item.lastAt = prefqueue::timeOrEpoch(fields[4]);
            try {
                co_await send(item);
            } catch (...) {
                break;
            }
            // Keeps the count that was sent, since the stored one may grow during the next wait.
            sent.push_back({item.event, item.reason, int(item.count)});
        }
        if (dropped.isEmpty() && sent.empty())
            co_return;

        // Write back the queue as it stands now, so events recorded while we
        // waited for replies survive; only what was delivered is taken away.
        QStringList current = prefqueue::read(kKey);
        for (const QString& entry : dropped)
            current.removeOne(entry);
        for (const auto& done : sent) {
            for (qsizetype i = 0; i < current.size(); ++i) {
                QStringList fields = prefqueue::fields(current[i]);
                if (fields.size() < 5 || fields[0] != done.event || fields[1] != done.reason)
                    continue;
                // If 3 were sent and 2 more were merged in during the wait, the stored 5 becomes
                // 2. With nothing new the result is 0 and the entry goes.
                const int remaining = countOf(fields[3]) - done.count;
                if (remaining <= 0) {
                    current.removeAt(i);
                } else {
                    fields[3] = QString::number(remaining);
                    current[i] = prefqueue::join(fields);
                }
                // record() merges equal pairs, so the first match is the one to settle; leaving
                // here also avoids walking on after removeAt has shifted the indexes.
                break;
            }
        }
        prefqueue::write(kKey, current);
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "diagnostic flush stopped:" << e.what();
    }
}

QString DiagEvents::deviceModel() { return prefqueue::operatingSystemName(); }

} // namespace zuno
