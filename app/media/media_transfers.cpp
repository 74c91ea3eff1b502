/*
 * Keeps the state, speed and removal timer of each transfer in three maps under the same key, and
 * formats times and sizes for display. Starting or updating a transfer writes a running entry;
 * ending it keeps the counts, sets the final phase and starts a timer that erases the key from all
 * three maps. Speed is learned from successive updates, and the remaining time is worked out from
 * it on request. Listeners get a bare change signal and read the state back by key.
 */
#include "media/media_transfers.h"

#include "l10n/texts_session.h"

#include <cmath>

namespace zuno {

QString toString(TransferPhase phase) {
    switch (phase) {
    case TransferPhase::running: return QStringLiteral("TransferPhase.running");
    case TransferPhase::done: return QStringLiteral("TransferPhase.done");
    case TransferPhase::failed: return QStringLiteral("TransferPhase.failed");
    }
    return {};
}

std::optional<double> TransferProgress::fraction() const {
    if (total < 1)
        return std::nullopt;
    // The sender's count may pass the stated total: 150 of 100 still gives 1.0.
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

MediaTransfers& MediaTransfers::I() {
    // Lives for the whole process: listeners may outlive any owner.
    static auto* instance = new MediaTransfers;
    return *instance;
}

void MediaTransfers::begin(const QString& key, qint64 total) {
    // A transfer restarted under the same key drops the old removal timer, which would otherwise
    // erase the new entry while it runs.
    _removal.erase(key);
    const QDateTime now = core::Clock::I().now();
    _progress[key] = TransferProgress{0, total, now, now, TransferPhase::running};
    _speed.erase(key);
    Q_EMIT changed();
}

void MediaTransfers::update(const QString& key, qint64 done, qint64 total) {
    const QDateTime now = core::Clock::I().now();
    const auto found = _progress.find(key);
    QDateTime started = now;
    qint64 newTotal = total;
    if (found == _progress.end() || found->second.phase != TransferPhase::running) {
        // An update after the end, or before any begin: a fresh running entry.
        if (found != _progress.end())
            started = found->second.started;
        _removal.erase(key);
        _speed.erase(key);
        if (total < 1)
            newTotal = found != _progress.end() ? found->second.total : 0;
    } else {
        const TransferProgress& old = found->second;
        const qint64 elapsed = old.updated.msecsTo(now);
        // The step from 0 gives no sample, so the time before the first bytes does not count as
        // speed. Going from 1000 to 3000 bytes in 500 ms gives 4000 bytes per second; a next
        // sample of 2000 gives 0.7 * 4000 + 0.3 * 2000 = 3400.
        if (elapsed > 0 && done > old.done && old.done > 0) {
            const double sample = double(done - old.done) * 1000.0 / double(elapsed);
            const auto speed = _speed.find(key);
            _speed[key] = speed != _speed.end() ? 0.7 * speed->second + 0.3 * sample : sample;
        }
        // Callers that report only bytes keep the total given at the start.
        if (total < 1)
            newTotal = old.total;
        started = old.started;
    }
    _progress[key] = TransferProgress{done, newTotal, started, now, TransferPhase::running};
    Q_EMIT changed();
}

void MediaTransfers::_end(const QString& key, TransferPhase phase) {
    const auto found = _progress.find(key);
    if (found == _progress.end())
        return;
    TransferProgress& p = found->second;
    p = TransferProgress{p.done, p.total, p.started, core::Clock::I().now(), phase};
    _removal.erase(key);
    _removal[key] = core::Clock::I().singleShot(kRemoveAfterMs, [this, key] {
        _progress.erase(key);
        _speed.erase(key);
        _removal.erase(key); // the clock has moved this callback out already
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

std::optional<TransferProgress> MediaTransfers::stateOf(const QString& key) const {
    const auto found = _progress.find(key);
    if (found == _progress.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> MediaTransfers::speedOf(const QString& key) const {
    const auto found = _speed.find(key);
    if (found == _speed.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::chrono::milliseconds> MediaTransfers::etaOf(const QString& key) const {
    const auto p = _progress.find(key);
    const auto s = _speed.find(key);
    if (p == _progress.end() || s == _speed.end() || s->second <= 0 || p->second.total <= 0 ||
        p->second.phase != TransferPhase::running)
        return std::nullopt;
    // After 6 s without an update the last speed says nothing about the present, so no estimate is
    // given.
    if (p->second.updated.secsTo(core::Clock::I().now()) >= 6)
        return std::nullopt;
    const qint64 remaining = p->second.total - p->second.done;
    if (remaining < 1)
        return std::chrono::milliseconds(0);
    // 3000 bytes left at 1500 bytes per second give 2000 ms.
    return std::chrono::milliseconds(qint64(std::llround(double(remaining) / s->second * 1000.0)));
}

void MediaTransfers::dispose() {
    _removal.clear();
    _progress.clear();
    _speed.clear();
}

QString transferEta(std::chrono::milliseconds left) {
    const qint64 s = left.count() / 1000;
    const qint64 m = s / 60;
    const qint64 h = m / 60;
    if (s < 1)
        return L::x1S();
    if (s < 60)
        return L::sS2(int(s));
    // 3725 s are 62 whole minutes, shown as 1 h 2 min; the 5 s are dropped.
    if (m > 59)
        return L::hHM60Min(int(h), int(m % 60));
    if (s % 60 != 0)
        return L::mMinRemS(int(m), int(s % 60));
    return L::mMin(int(m));
}

QString transferBytes(qint64 n) {
    if (n < 0)
        return QStringLiteral("—");
    if (n < 1000)
        return L::bytesB(n);
    double v = double(n);
    int divisions = 0;
    // The unit changes at 1000 but each step divides by 1024, so the number stays within three
    // digits: 1000 becomes 0.98 and 1500000 becomes 1.43 after two steps. The fourth step is the
    // last, so larger values just grow in that unit.
    while (v >= 1000 && divisions < 4) {
        v /= 1024;
        ++divisions;
    }
    const QString unit = divisions == 1 ? L::kb2() : divisions == 2 ? L::mb2() : divisions == 3 ? L::gb2() : L::tb();
    const int decimals = v < 10 ? 2 : v < 100 ? 1 : 0;
    return QString::number(v, 'f', decimals) + u' ' + unit;
}

} // namespace zuno
