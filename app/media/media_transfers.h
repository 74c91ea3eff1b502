#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <optional>

namespace zuno {

enum class TransferPhase { running, done, failed };
QString toString(TransferPhase phase); // "TransferPhase.running", …

// One transfer as it stands; a new one replaces it on every change.
struct TransferProgress {
    qint64 done = 0;
    qint64 total = 0; // below 1: no total was given
    QDateTime started;
    QDateTime updated;
    TransferPhase phase = TransferPhase::running;

    // done / total in 0…1, none without a total.
    std::optional<double> fraction() const;
    bool operator==(const TransferProgress&) const = default;
};

// The process-wide registry of running uploads and downloads by transfer key:
// a download uses the attachment's file id, a pending message's upload "up:"
// plus its client message id. Ended transfers stay 3 s, then leave. Views
// listen to changed(); everything runs on the UI thread.
class MediaTransfers : public QObject {
    Q_OBJECT
public:
    static MediaTransfers& I();

    void begin(const QString& key, qint64 total = 0);
    void update(const QString& key, qint64 done, qint64 total = 0);
    void finish(const QString& key) { _end(key, TransferPhase::done); }
    void fail(const QString& key) { _end(key, TransferPhase::failed); }

    std::optional<TransferProgress> stateOf(const QString& key) const;
    std::optional<std::chrono::milliseconds> etaOf(const QString& key) const;
    std::optional<double> speedOf(const QString& key) const; // bytes per second
    // Cancels every removal and forgets every transfer.
    void dispose();

    static constexpr qint64 kRemoveAfterMs = 3000;

Q_SIGNALS:
    void changed();

private:
    void _end(const QString& key, TransferPhase phase);

    std::map<QString, TransferProgress> _progress;
    std::map<QString, double> _speed;
    std::map<QString, core::TimerHandle> _removal;
};

// "~1 s", "~42 s", "~3 min 5 s", "~1 h 0 min" in the current language.
QString transferEta(std::chrono::milliseconds left);
// "999 B", "0.98 KB", "1.00 MB", "118 MB"; "—" below zero.
QString transferBytes(qint64 bytes);

} // namespace zuno
