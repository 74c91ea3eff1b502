/*
 * Lays out the data and storage page and drives its slow job, finding out how much disk space the
 * app takes. The constructor builds a fixed list, shows a progress ring in the usage slot and
 * starts recalc(), which awaits the cache figures and then the folder sizes, stores them in
 * members and has _rebuildUsage() draw the ring and legend. clearCache() runs the dialog, the
 * purge, a new measurement and a closing message, in that order. The traffic card and the
 * auto-download section refresh themselves and take no part in this.
 */
#include "screens/settings/storage_page.h"

#include "core/logging.h"
#include "core/preferences.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "media/cache.h"
#include "session/friendly_error.h"
#include "screens/settings/storage_page_figures.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/storage_page_parts.h"
#include "ui/bottom_inset.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QLabel* text(const QString& s, TextStyle style, ColorRole color, const QString& name = {}) {
    auto* label = new QLabel(s);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    kit::setTextStyle(label, style);
    kit::setTextColor(label, color);
    return label;
}

QColor themeOutline() { return kit::theme().color(ColorRole::outline); }
QColor themeTertiary() { return kit::theme().color(ColorRole::tertiary); }

QWidget* legendRow(const StorageRingEntry& entry, qint64 whole) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("storageLegendRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    auto* dot = new QLabel;
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(entry.color.name()));
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    auto* label = text(entry.label, TextStyle::bodyLarge, ColorRole::onSurface, QStringLiteral("storageLegendLabel"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    layout->addWidget(text(formatBytes(entry.bytes) + QStringLiteral("  ·  ") + storageShare(entry.bytes, whole),
                           TextStyle::bodyMedium, ColorRole::onSurfaceVariant, QStringLiteral("storageLegendValue")));
    return row;
}

} // namespace

StoragePage::StoragePage(QString appDataFolder, QWidget* parent)
    : kit::Page(L::storage(), parent), _folder(std::move(appDataFolder)) {
    setObjectName(QStringLiteral("storagePage"));
    // If no per-user folder is found either, the name stays empty and the folder measurement
    // counts as 0 bytes.
    if (_folder.isEmpty())
        _folder = core::privateAppDataDir().value_or(QString());
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("storageList"));
    list->column()->setSpacing(8);
    list->addChild(new SettingsSectionLabel(L::memorySection()));
    auto* usage = new QWidget;
    // The usage card gets a column of its own, so that replacing it later keeps its place between
    // the heading and the clear button.
    _usageColumn = new QVBoxLayout(usage);
    _usageColumn->setContentsMargins(0, 0, 0, 0);
    list->addChild(usage);
    auto* clear = new kit::Button(kit::ButtonVariant::tonal, L::clearCache());
    clear->setObjectName(QStringLiteral("storageClearCache"));
    clear->setIconName(QStringLiteral("cleaning_services"));
    connect(clear, &QPushButton::clicked, this, [this] { clearCache(); }); // not awaited: the page shows the outcome
    list->addChild(new SettingsActions({clear}));
    list->addChild(new SettingsNote(L::clearCacheNote()));
    list->addChild(new SettingsSectionLabel(L::trafficSection()));
    _traffic = new TrafficCard;
    list->addChild(new SettingsCard(_traffic));
    list->addChild(new SettingsSectionLabel(L::autoDlSection()));
    list->addChild(new AutoDownloadSection);
    list->addChild(new SettingsNote(L::autoDlNote()));
    setBody(list);
    // Runs while _loading is still true, so it shows the progress ring. recalc() comes last
    // because it ends in _rebuildUsage(), which needs _usageColumn.
    _rebuildUsage();
    recalc(); // not awaited: the page shows what it measures
}

StoragePage::~StoragePage() = default;

QCoro::Task<> StoragePage::recalc() {
    const auto alive = _life.watch();
    CacheStats stats;
    qint64 cacheTotal = 0;
    try {
        MediaCache& cache = MediaCache::I();
        auto reading = cache.stats();
        stats = co_await std::move(reading);
        auto summing = cache.totalBytes();
        cacheTotal = co_await std::move(summing);
    } catch (...) {
        // The cache could not be read: the page keeps waiting.
        qCWarning(lcScreens) << "storage: the media cache could not be measured";
        // _loading and the old figures stay as they are: a failed first measurement leaves the
        // progress ring up, a later one leaves the previous card.
        co_return;
    }
    // The page can be closed during an await, so the token is tested before members such as
    // _folder are used again.
    if (!alive)
        co_return;
    auto measuring = measureStorageFolder(_folder);
    const StorageFolderBytes folder = co_await std::move(measuring);
    if (!alive)
        co_return;
    // The results sit in locals until both sources have answered, so the members change together
    // with no await in between and the getters do not mix old and new figures.
    _stats = std::move(stats);
    _cacheBytes = cacheTotal;
    _databaseBytes = folder.database;
    // What is left of the folder after cache and database: 900 in all, 700 cached and 50 in
    // databases leave 150. A walk that timed out reports 0, and the clamp turns 0 - 700 - 50 into
    // 0 instead of a negative slice.
    _otherBytes = std::max<qint64>(0, folder.all - cacheTotal - folder.database);
    _loading = false;
    _rebuildUsage();
}

void StoragePage::_rebuildUsage() {
    if (_usage) {
        // deleteLater() frees the old card only when the event loop runs again; hiding it first
        // keeps both cards from showing at once.
        _usage->hide();
        _usage->deleteLater();
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_loading) {
        auto* ring = new kit::ProgressRing;
        ring->setObjectName(QStringLiteral("storageMeasuring"));
        column->addSpacing(32);
        column->addWidget(ring, 0, Qt::AlignCenter);
        column->addSpacing(32);
    } else {
        const auto entries = storageRingEntries(_stats, _databaseBytes, _otherBytes, themeOutline(), themeTertiary());
        const qint64 whole = _cacheBytes + _databaseBytes + _otherBytes;
        auto* head = new QWidget;
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(16, 16, 16, 8);
        headRow->setSpacing(20);
        headRow->addWidget(new StorageRing(entries));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addStretch(1);
        texts->addWidget(text(L::appUsage(), TextStyle::bodySmall, ColorRole::onSurfaceVariant));
        auto* total = text(formatBytes(whole), TextStyle::headlineSmall, ColorRole::onSurface,
                           QStringLiteral("storageTotal"));
        setSemiBold(total, int(TextStyle::headlineSmall));
        texts->addWidget(total);
        auto* part = text(L::cachePart(formatBytes(_cacheBytes)), TextStyle::bodySmall, ColorRole::onSurfaceVariant,
                          QStringLiteral("storageCachePart"));
        part->setWordWrap(true);
        texts->addWidget(part);
        texts->addStretch(1);
        headRow->addLayout(texts, 1);
        column->addWidget(head);
        auto legend = entries;
        // Only the legend is sorted, largest first; the ring keeps the fixed kind order. Equal
        // sizes keep that order too: photos 5 MB, videos 20 MB and documents 5 MB list as videos,
        // photos, documents.
        std::stable_sort(legend.begin(), legend.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
        for (const auto& entry : legend)
            column->addWidget(legendRow(entry, whole));
        column->addSpacing(8);
    }
    _usage = new SettingsCard(body);
    _usage->setObjectName(QStringLiteral("storageUsage"));
    _usageColumn->addWidget(_usage);
}

QCoro::Task<> StoragePage::clearCache() {
    const auto alive = _life.watch();
    auto asking = askCacheCleanup(this, _stats);
    const auto kinds = co_await std::move(asking);
    // No kinds means that the dialog was cancelled or nothing was ticked.
    if (!alive || !kinds)
        co_return;
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    std::optional<qint64> freed;
    std::optional<QString> failure;
    try {
        auto purging = MediaCache::I().purge(*kinds);
        freed = co_await std::move(purging);
    } catch (...) {
        failure = friendlyError(std::current_exception());
    }
    co_await recalc();
    // The test is on the optional, not on its value, so a purge that freed 0 bytes still reports
    // success. The host is held weakly because it can be destroyed during the awaits above.
    if (alive && snacks)
        snacks->post(freed ? L::clearCacheDone(formatBytes(*freed)) : *failure);
}

QCoro::Task<> openStoragePage(QWidget* context) {
    kit::Navigator* nav = kit::Navigator::of(context);
    // Checked before the page is created, because its constructor already starts measuring.
    if (!nav) {
        qCWarning(lcScreens) << "storage: no navigator to open the page on";
        co_return;
    }
    co_await nav->pushAny(new StoragePage);
}

} // namespace zuno
