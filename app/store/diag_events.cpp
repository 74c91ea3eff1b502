#include "store/diag_events.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "core/local_iso.h"
#include "core/logging.h"

#include <QSysInfo>

#include <algorithm>
#include <vector>

namespace zuno {

namespace {

const QChar kSep = QChar(u'\0');

struct SentEntry {
    QString event;
    QString reason;
    int count;
};

int countOf(const QString& field) {
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? value : 1;
}

QStringList readQueue() {
    return core::Preferences::I().getStringList(QString::fromLatin1(DiagEvents::kKey)).value_or(QStringList());
}

bool writeQueue(const QStringList& entries) {
    return core::Preferences::I().setStringList(QString::fromLatin1(DiagEvents::kKey), entries);
}

QString joinEntry(const QStringList& fields) { return fields.join(kSep); }

} // namespace

void DiagEvents::record(const QString& event, const QString& reason, const QString& detail) {
    try {
        QStringList entries = readQueue();
        const QString now = localIsoString(core::Clock::I().now());
        bool merged = false;
        for (QString& entry : entries) {
            QStringList fields = entry.split(kSep);
            if (fields.size() < 2 || fields[0] != event || fields[1] != reason)
                continue;
            while (fields.size() < 5)
                fields.append(QString());
            fields[3] = QString::number(countOf(fields[3]) + 1);
            fields[4] = now;
            entry = joinEntry(fields);
            merged = true;
            break;
        }
        if (!merged)
            entries.append(joinEntry({event, reason, detail.left(kMaxDetail), QStringLiteral("1"), now}));
        while (entries.size() > kMaxEntries)
            entries.removeFirst();
        if (!writeQueue(entries))
            qCWarning(lcSession).noquote() << "diagnostic event not stored:" << event;
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "diagnostic event lost:" << e.what();
    }
}

QCoro::Task<> DiagEvents::flush(Send send) {
    try {
        const QStringList stored = readQueue();
        const QString model = deviceModel();
        QStringList dropped;             // malformed or excluded, removed as stored
        std::vector<SentEntry> sent;     // delivered; merged occurrences may have come since
        for (const QString& entry : stored) {
            const QStringList fields = entry.split(kSep);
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
            item.count = quint32(std::max(countOf(fields[3]), 1));
            item.lastAt = parseLocalIso(fields[4]);
            if (!item.lastAt.isValid())
                item.lastAt = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
            try {
                co_await send(item);
            } catch (...) {
                break;
            }
            sent.push_back({item.event, item.reason, int(item.count)});
        }
        if (dropped.isEmpty() && sent.empty())
            co_return;

        // Write back the queue as it stands now, so events recorded while we
        // waited for replies survive; only what was delivered is taken away.
        QStringList current = readQueue();
        for (const QString& entry : dropped)
            current.removeOne(entry);
        for (const auto& done : sent) {
            for (qsizetype i = 0; i < current.size(); ++i) {
                QStringList fields = current[i].split(kSep);
                if (fields.size() < 5 || fields[0] != done.event || fields[1] != done.reason)
                    continue;
                const int remaining = countOf(fields[3]) - done.count;
                if (remaining <= 0) {
                    current.removeAt(i);
                } else {
                    fields[3] = QString::number(remaining);
                    current[i] = joinEntry(fields);
                }
                break;
            }
        }
        writeQueue(current);
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "diagnostic flush stopped:" << e.what();
    }
}

QString DiagEvents::deviceModel() {
    static const QString model = [] {
#if defined(Q_OS_WIN)
        return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
        return QStringLiteral("macos");
#else
        const QString kernel = QSysInfo::kernelType().toLower();
        return kernel.isEmpty() ? QStringLiteral("unknown") : kernel;
#endif
    }();
    return model;
}

} // namespace zuno
