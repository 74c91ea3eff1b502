#pragma once

#include "media/cache_backend.h"
#include "screens/settings/storage_page_figures.h"
#include "store/traffic_meter.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace zuno {

// The usage ring: arcs 14 wide, clockwise from the top, in entry order; a full
// grey circle while there is nothing to show.
class StorageRing : public QWidget {
    Q_OBJECT
public:
    explicit StorageRing(std::vector<StorageRingEntry> entries, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {132, 132}; }
    const std::vector<StorageRingEntry>& entries() const { return _entries; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<StorageRingEntry> _entries;
};

// The kinds to clear, asked in a dialog with every kind that holds bytes
// ticked; nothing when cancelled.
QCoro::Task<std::optional<QSet<MediaKind>>> askCacheCleanup(QWidget* context, CacheStats stats);

// The traffic card: the slice selector, a row per category with its bytes and
// share, the counting-since line and the reset button. Built anew on every change.
class TrafficCard : public QWidget {
    Q_OBJECT
public:
    explicit TrafficCard(QWidget* parent = nullptr);
    TrafficSlice slice() const { return _slice; }
    void setSlice(TrafficSlice slice);
    // Asks first; resets every slice of the meter.
    QCoro::Task<> reset();

private:
    void _rebuild();
    TrafficSlice _slice = TrafficSlice::total;
    QWidget* _content = nullptr;
    QVBoxLayout* _column;
};

// The automatic download rules for Wi-Fi and mobile networks and the size
// limit; every change is written to the policy and saved at once.
class AutoDownloadSection : public QWidget {
    Q_OBJECT
public:
    explicit AutoDownloadSection(QWidget* parent = nullptr);
    QCoro::Task<> pickMaxSize();

private:
    void _rebuild();
    void _changed();
    QWidget* _content = nullptr;
    QVBoxLayout* _column;
};

} // namespace zuno
