/*
 * Holds the working parts of the storage page: the painted ring, the dialog that picks cache kinds
 * to clear, the traffic table and the auto-download rules. The last two follow one pattern: a
 * process-wide object holds the data, its changed signal calls _rebuild(), and that builds a whole
 * new content widget and swaps it in through replaceContent(). Since a rebuild discards the
 * controls, one that starts from a chip or a rule change is queued until the control's signal has
 * been handled. reset() and pickMaxSize() wait for the user, so they keep a QPointer to their
 * widget and test it before acting on the answer.
 */
#include "screens/settings/storage_page_parts.h"

#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/overlay.h"
#include "kit/result_as.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "screens/settings/settings_dialogs.h"
#include "store/auto_download_policy.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <numbers>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QLabel* plainLabel(const QString& text, TextStyle style, ColorRole color, const QString& name = {}) {
    auto* label = new QLabel(text);
    // Forced because QLabel otherwise guesses the format and would render markup found in the
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    kit::setTextStyle(label, style);
    kit::setTextColor(label, color);
    return label;
}

// A dense row: label at the start, value at the end.
QWidget* valueRow(const QString& label, const QString& value, const QString& name) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    auto* title = plainLabel(label, TextStyle::bodyLarge, ColorRole::onSurface);
    title->setWordWrap(true);
    layout->addWidget(title, 1);
    layout->addWidget(plainLabel(value, TextStyle::bodyMedium, ColorRole::onSurfaceVariant, name + QStringLiteral("Value")));
    return row;
}

void replaceContent(QVBoxLayout* column, QWidget*& content, QWidget* fresh) {
    // The old content is hidden at once because deleteLater() waits for the event loop, which also
    // lets a signal from one of its controls finish. content is a reference to the caller's
    // pointer, so the member moves on to the new widget.
    if (content) {
        content->hide();
        content->deleteLater();
    }
    content = fresh;
    column->addWidget(fresh);
}

QString trafficLabel(TrafficCategory category) {
    switch (category) {
    case TrafficCategory::messages: return L::trafficMessages();
    case TrafficCategory::photo: return L::catPhotos();
    case TrafficCategory::video: return L::catVideos();
    case TrafficCategory::files: return L::catDocuments();
    case TrafficCategory::stickers: return L::stickers();
    case TrafficCategory::voice: return L::catVoice();
    case TrafficCategory::calls: return L::trafficCalls();
    case TrafficCategory::other: break;
    }
    return L::trafficOtherData();
}

// A switch at the end of a settings row; the row's tap flips it too.
QWidget* switchRow(const QString& title, std::optional<QString> subtitle, bool on, const QString& name,
                   std::function<void(bool)> set, bool bold = false) {
    auto* toggle = new kit::Switch;
    toggle->setObjectName(name + QStringLiteral("Switch"));
    toggle->setCheckable(true);
    // Set before toggled is connected below, so building a row does not call set, which would
    // write the policy and ask for another rebuild.
    toggle->setChecked(on);
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, subtitle ? 10 : 6, 16, subtitle ? 10 : 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = plainLabel(title, TextStyle::bodyLarge, ColorRole::onSurface);
    if (bold)
        setSemiBold(label, int(TextStyle::bodyLarge));
    texts->addWidget(label);
    if (subtitle)
        texts->addWidget(plainLabel(*subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    layout->addLayout(texts, 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    QObject::connect(toggle, &QAbstractButton::toggled, row, std::move(set));
    return row;
}

QString sizeLimitText(qint64 bytes) {
    // 0 or less means no limit. The division drops the remainder, so 5,242,880 bytes show as 5 and
    // 1,572,864 as 1.
    return bytes <= 0 ? L::autoDlUnlimited() : QString::number(bytes / (1024 * 1024)) + L::mb();
}

} // namespace

// ---- ring ----

StorageRing::StorageRing(std::vector<StorageRingEntry> entries, QWidget* parent)
    : QWidget(parent), _entries(std::move(entries)) {
    setObjectName(QStringLiteral("storageRing"));
    setFixedSize(132, 132);
}

void StorageRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 14-pixel pen is centred on the path and reaches 7 pixels outwards, so an inset of 8
    // keeps the stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    qint64 total = 0;
    for (const auto& e : _entries)
        total += e.bytes;
    // With nothing to show, a full grey ring is drawn; returning here also avoids a division by
    // zero below.
    if (total < 1) {
        p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 14, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(box);
        return;
    }
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
    double start = 90.0;
    for (const auto& e : _entries) {
        // A slice of 25 in 100 bytes sweeps 90 degrees: the first one is drawn with start 1440 and
        // span -1440, negative being clockwise, and the next starts at 0, three o'clock. start
        // keeps the unrounded angle, so rounding to sixteenths does not build up along the ring.
        const double sweep = 360.0 * double(e.bytes) / double(total);
        p.setPen(QPen(e.color, 14, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(box, int(std::lround(start * 16)), -int(std::lround(sweep * 16)));
        start -= sweep;
    }
}

// ---- cleanup ----

QCoro::Task<std::optional<QSet<MediaKind>>> askCacheCleanup(QWidget* context, CacheStats stats) {
    // The set of ticked kinds is shared by this coroutine and the handlers of the rows, so it
    // lives until the last of them is gone.
    auto chosen = std::make_shared<QSet<MediaKind>>();
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("storageCleanupKinds"));
    body->setFixedWidth(360 - 48);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<kit::CheckRow*> rows;
    for (MediaKind kind : storageKindOrder()) {
        const auto it = stats.find(kind);
        if (it == stats.end() || it->second.bytes <= 0)
            continue;
        auto* row = new kit::CheckRow(storageKindLabel(kind), formatBytes(it->second.bytes));
        row->setObjectName(QStringLiteral("storageCleanupKind-%1").arg(int(kind)));
        row->setCheckable(true);
        // Each listed kind starts ticked. toggled is connected only afterwards, so the kind has to
        // be put into the set by hand.
        row->setChecked(true);
        chosen->insert(kind);
        column->addWidget(row);
        rows.push_back(row);
        QObject::connect(row, &QAbstractButton::toggled, row, [chosen, kind](bool on) {
            if (on)
                chosen->insert(kind);
            else
                chosen->remove(kind);
        });
    }
    column->addSpacing(8);
    auto* note = plainLabel(L::clearCacheNoteDialog(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    note->setWordWrap(true);
    column->addWidget(note);

    kit::DialogSpec spec{.title = L::clearCache(), .body = body, .objectName = QStringLiteral("storageCleanupDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("storageCleanupCancel"), .value = false});
    spec.actions.push_back({.label = L::clearCacheConfirm(),
                            .objectName = QStringLiteral("storageCleanupConfirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    // The dialog is started here but awaited only at the end, which leaves room to reach its
    // confirm button in between.
    auto asking = kit::openDialog(context, std::move(spec));
    // The confirm button exists once the dialog is built: it follows the ticks.
    QPointer<QWidget> dialogBody = body;
    auto follow = [dialogBody, chosen] {
        if (!dialogBody)
            return;
        // Climbs from the body through its parents until one of them has the confirm button among
        // its descendants, since the button is not part of the body built here.
        for (QWidget* w = dialogBody; w; w = w->parentWidget())
            if (auto* confirm = w->findChild<QAbstractButton*>(QStringLiteral("storageCleanupConfirm"))) {
                confirm->setEnabled(!chosen->isEmpty());
                return;
            }
    };
    // Called once by hand: with an empty cache there are no rows to toggle, and the confirm button
    // has to start disabled.
    follow();
    // Connected after the handlers that edit the set. Qt calls slots in the order of connection,
    // so follow sees the set already updated.
    for (kit::CheckRow* row : rows)
        QObject::connect(row, &QAbstractButton::toggled, row, follow);
    const std::any answer = co_await std::move(asking);
    // A dialog closed without a bool answer counts as cancelled. An empty set also gives nullopt,
    // so a returned set holds at least one kind.
    if (!kit::resultAs<bool>(answer).value_or(false) || chosen->isEmpty())
        co_return std::nullopt;
    co_return *chosen;
}

// ---- traffic ----

TrafficCard::TrafficCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storageTraffic"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The card is the context object, so the connection to the process-wide meter ends with it.
    connect(&TrafficMeter::I(), &TrafficMeter::changed, this, [this] { _rebuild(); });
    _rebuild();
}

void TrafficCard::setSlice(TrafficSlice slice) {
    // The choice lives in the card and not in the chips, so it survives the rebuilds that new
    // traffic causes.
    _slice = slice;
    _rebuild();
}

void TrafficCard::_rebuild() {
    const TrafficMeter& meter = TrafficMeter::I();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(0);

    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(16, 4, 16, 8);
    chips->setSpacing(8);
    const std::pair<TrafficSlice, QString> slices[] = {
        {TrafficSlice::total, L::trafficTotal()}, {TrafficSlice::wifi, L::trafficWifi()},
        {TrafficSlice::mobile, L::trafficMobile()}};
    for (const auto& [slice, label] : slices) {
        auto* chip = new kit::Chip(label);
        chip->setObjectName(QStringLiteral("storageTrafficSlice-") + trafficSliceKey(slice));
        chip->setCheckable(true);
        chip->setChecked(slice == _slice);
        // clicked, unlike toggled, is not emitted by setChecked() above. Clicking the chip already
        // chosen would untick it, and the rebuild ticks it again.
        connect(chip, &QAbstractButton::clicked, this, [this, s = slice] {
            // Later: the chip goes with the rebuild.
            QMetaObject::invokeMethod(this, [this, s] { setSlice(s); }, Qt::QueuedConnection);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // The total of the chosen slice is the base of each percentage: 30 MB of photos in 120 MB show
    // 25 %, whatever the other slices hold.
    const qint64 total = meter.totalOf(_slice);
    QList<QWidget*> rows;
    for (TrafficCategory category : {TrafficCategory::messages, TrafficCategory::photo, TrafficCategory::video,
                                     TrafficCategory::files, TrafficCategory::stickers, TrafficCategory::voice,
                                     TrafficCategory::calls, TrafficCategory::other}) {
        const qint64 bytes = meter.countOf(_slice, category);
        rows << valueRow(trafficLabel(category),
                         formatBytes(bytes) + QStringLiteral("  ·  ") + storageShare(bytes, total),
                         QStringLiteral("storageTraffic-") + trafficCategoryKey(category));
    }
    for (QWidget* row : settingsRows(rows))
        column->addWidget(row);

    auto* last = new QHBoxLayout;
    last->setContentsMargins(16, 8, 8, 4);
    // The start time is optional; without one the label uses a text that has no date. A known time
    // is turned into local time first, so the date is the user's own day.
    const auto since = meter.since();
    auto* sinceLabel = plainLabel(since ? L::trafficSince(since->toLocalTime().date()) : L::trafficSinceStart(),
                                  TextStyle::bodyMedium, ColorRole::onSurfaceVariant,
                                  QStringLiteral("storageTrafficSince"));
    sinceLabel->setWordWrap(true);
    last->addWidget(sinceLabel, 1);
    auto* reset = new kit::Button(kit::ButtonVariant::text, L::trafficReset());
    reset->setObjectName(QStringLiteral("storageTrafficReset"));
    reset->setEnabled(total != 0);
    connect(reset, &QPushButton::clicked, this, [this] { this->reset(); }); // not awaited: the card follows the meter
    last->addWidget(reset, 0, Qt::AlignVCenter);
    column->addLayout(last);
    replaceContent(_column, _content, content);
}

QCoro::Task<> TrafficCard::reset() {
    QPointer<TrafficCard> self = this;
    kit::DialogSpec spec{.title = L::trafficResetConfirm(),
                         .content = L::trafficResetBody(),
                         .objectName = QStringLiteral("storageTrafficResetDialog")};
    spec.actions.push_back(
        {.label = L::cancel(), .objectName = QStringLiteral("storageTrafficResetCancel"), .value = false});
    spec.actions.push_back({.label = L::reset(),
                            .objectName = QStringLiteral("storageTrafficResetConfirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto asking = kit::openDialog(this, std::move(spec));
    const std::any answer = co_await std::move(asking);
    // If the card is gone, even a confirmed reset is dropped; a dialog closed without an answer
    // counts as a no.
    if (!self || !kit::resultAs<bool>(answer).value_or(false))
        co_return;
    co_await TrafficMeter::I().reset();
}

// ---- automatic download ----

AutoDownloadSection::AutoDownloadSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storageAutoDownload"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    connect(&AutoDownloadPolicy::I(), &AutoDownloadPolicy::changed, this, [this] { _rebuild(); });
    _rebuild();
}

// The switches and the size menu write to the policy first and then call this, so that the save
// includes the new value.
void AutoDownloadSection::_changed() {
    AutoDownloadPolicy::I().save(); // not awaited: a failed write keeps the rules in memory
    // Later: the control that changed goes with the rebuild.
    QMetaObject::invokeMethod(this, [this] { _rebuild(); }, Qt::QueuedConnection);
}

void AutoDownloadSection::_rebuild() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    AutoDownloadPolicy& policy = AutoDownloadPolicy::I();
    for (NetworkSlice slice : {NetworkSlice::wifi, NetworkSlice::mobile}) {
        const SliceRules rules = policy.rulesOf(slice);
        const QString key = QStringLiteral("storageAutoDl-") + networkSliceKey(slice);
        QList<QWidget*> rows;
        rows << switchRow(slice == NetworkSlice::wifi ? L::trafficWifi() : L::trafficMobile(),
                          rules.enabled ? L::autoDlOn() : L::autoDlOff(), rules.enabled, key,
                          [this, slice](bool on) {
                              AutoDownloadPolicy::I().rulesOf(slice).enabled = on;
                              _changed();
                          },
                          true);
        // A slice that is off shows one row instead of four. Switching it off leaves its kind
        // settings untouched, so they come back as they were when it is switched on.
        if (rules.enabled) {
            // Pointers to members let one loop build all three switches. The handler copies the
            // pointer as m, because this table is gone by the time a switch is used.
            const std::tuple<QString, QString, bool SliceRules::*> kinds[] = {
                {L::catPhotos(), QStringLiteral("-photos"), &SliceRules::photos},
                {L::catVideos(), QStringLiteral("-videos"), &SliceRules::videos},
                {L::catDocuments(), QStringLiteral("-documents"), &SliceRules::documents}};
            for (const auto& [label, suffix, member] : kinds)
                rows << switchRow(label, std::nullopt, rules.*member, key + suffix, [this, slice, m = member](bool on) {
                    AutoDownloadPolicy::I().rulesOf(slice).*m = on;
                    _changed();
                });
        }
        auto* card = new QWidget;
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(0);
        for (QWidget* row : settingsRows(rows))
            cardColumn->addWidget(row);
        column->addWidget(new SettingsCard(card));
    }
    auto* limit = new kit::Button(kit::ButtonVariant::tonal, sizeLimitText(policy.maxBytes));
    limit->setObjectName(QStringLiteral("storageAutoDlMaxSize"));
    limit->setIconName(QStringLiteral("arrow_drop_down"));
    connect(limit, &QPushButton::clicked, this, [this] { pickMaxSize(); }); // not awaited: the section follows the policy
    auto* item = new SettingsItem(QStringLiteral("inventory_2"), L::autoDlMaxSize(), {.trailing = limit});
    item->setObjectName(QStringLiteral("storageAutoDlMaxSizeRow"));
    column->addWidget(new SettingsCard(item));
    replaceContent(_column, _content, content);
}

QCoro::Task<> AutoDownloadSection::pickMaxSize() {
    QPointer<AutoDownloadSection> self = this;
    // Looked up by name on each call, because a rebuild replaces the button and this code keeps no
    // pointer to it.
    auto* anchor = findChild<QWidget*>(QStringLiteral("storageAutoDlMaxSize"));
    if (!anchor)
        co_return;
    std::vector<kit::PopupMenuEntry> entries;
    for (qint64 mb : {0, 1, 5, 10, 50, 100}) {
        auto* label = plainLabel(sizeLimitText(mb * 1024 * 1024), TextStyle::bodyLarge, ColorRole::onSurface);
        label->setContentsMargins(16, 10, 16, 10);
        // The choice travels as a byte count in text: picking 5 gives 5242880, which is turned
        // back into a number below. 0 stands for no limit.
        entries.push_back({.value = QString::number(mb * 1024 * 1024),
                           .content = label,
                           .objectName = QStringLiteral("storageAutoDlMaxSize-%1").arg(mb)});
    }
    auto picking = kit::showPopupMenu(anchor, std::move(entries));
    const std::optional<QString> chosen = co_await std::move(picking);
    // A menu left without a choice gives no value, and _changed() must not run on a destroyed
    // section; in both cases the policy stays as it is.
    if (!self || !chosen)
        co_return;
    AutoDownloadPolicy::I().maxBytes = chosen->toLongLong();
    _changed();
}

} // namespace zuno
