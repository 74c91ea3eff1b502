/*
 * Shows the card for a newer version and starts its install. _sync takes the version from
 * LatestUpdate, _resolve asks for a matching target, and _refresh shows the card once both are
 * held; a click then runs _apply. State lives in the manifest, target, busy, failed, message and
 * progress fields, and _refresh copies it to the widgets, so a change to a field needs a _refresh
 * after it. The two coroutines can outlive the card and check a QPointer after their await.
 */
#include "ui/self_update/update_settings_card.h"

#include "calls/call_service.h"
#include "core/logging.h"
#include "core/version.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_shell.h"
#include "session/self_update/update_installer.h"
#include "session/self_update/update_service.h"
#include "ui/self_update/update_progress_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kIconDisc = 40;

// The system-update glyph on a round tile.
class RoundIcon : public QWidget {
public:
    explicit RoundIcon(QWidget* parent) : QWidget(parent) { setFixedSize(kIconDisc, kIconDisc); }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& theme = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.color(kit::ColorRole::primary));
        p.drawEllipse(rect());
        const int glyph = 22;
        const QPixmap pm = kit::iconPixmap(QStringLiteral("system_update"), theme.color(kit::ColorRole::onPrimary),
                                           glyph, devicePixelRatioF());
        if (!pm.isNull())
            p.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), pm);
    }
};

QLabel* line(const QString& objectName, kit::TextStyle style, kit::ColorRole role, QWidget* parent) {
    auto* label = kit::makeLabel(QString(), style, role, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString updateChannelText(UpdateSource source) {
    switch (source) {
    case UpdateSource::play: return L::updateViaPlay();
    case UpdateSource::appStore: return L::updateViaAppStore();
    case UpdateSource::apk:
    case UpdateSource::appImage:
    case UpdateSource::windowsZip: return L::updateViaDownload();
    case UpdateSource::web: return L::updateViaWeb();
    }
    return L::updateViaDownload();
}

// The lambda keeps a reference, so the CallService must outlive the card; it is asked at the
// click, not now.
UpdateSettingsCard::UpdateSettingsCard(const CallService& calls, QWidget* parent)
    : UpdateSettingsCard([&calls] { return calls.reads().inCall(); }, parent) {}

UpdateSettingsCard::UpdateSettingsCard(std::function<bool()> inCall, QWidget* parent)
    : QWidget(parent), _inCall(std::move(inCall)) {
    setObjectName(QStringLiteral("updateSettingsCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _box = new kit::Surface(kit::ColorRole::primaryContainer, kit::theme().metrics.cardRadius, this);
    _box->setObjectName(QStringLiteral("updateCardBox"));
    outer->addWidget(_box);

    auto* row = new QHBoxLayout(_box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(new RoundIcon(_box), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    _title = line(QStringLiteral("updateCardTitle"), kit::TextStyle::titleMedium, kit::ColorRole::onPrimaryContainer, _box);
    _sub = line(QStringLiteral("updateCardSub"), kit::TextStyle::bodySmall, kit::ColorRole::onPrimaryContainer, _box);
    _messageLabel = line(QStringLiteral("updateCardMessage"), kit::TextStyle::bodySmall,
                         kit::ColorRole::onPrimaryContainer, _box);
    _failedLabel = line(QStringLiteral("updateCardFailed"), kit::TextStyle::bodySmall, kit::ColorRole::error, _box);
    _failedLabel->setText(L::updateOpenFailed());
    _progressLine = line(QStringLiteral("updateCardProgressLine"), kit::TextStyle::bodySmall,
                         kit::ColorRole::onPrimaryContainer, _box);
    _bar = new UpdateProgressBar(3, _box);
    _bar->setObjectName(QStringLiteral("updateCardProgress"));
    for (QWidget* w : std::initializer_list<QWidget*>{_title, _sub, _messageLabel, _failedLabel, _progressLine, _bar})
        texts->addWidget(w);
    row->addLayout(texts, 1);

    _spinner = new kit::ProgressRing(24, 2.5, _box);
    _spinner->setObjectName(QStringLiteral("updateCardSpinner"));
    _button = new kit::Button(kit::ButtonVariant::filled, L::updateButton(), _box);
    _button->setObjectName(QStringLiteral("updateCardButton"));
    _button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
    row->addWidget(_button, 0, Qt::AlignVCenter);
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without it.
    connect(_button, &QPushButton::clicked, this, [this] { _apply(); });

    connect(&LatestUpdate::I(), &LatestUpdate::changed, this, &UpdateSettingsCard::_sync);
    // Hides the card first, because _sync leaves the widgets alone when no newer version is known.
    // The _sync call then picks up a version found before the connect, for which no signal would
    // come.
    _refresh();
    _sync();
}

// Brings the card in line with the known version: a newer one replaces the held manifest and is
// resolved again, and none, or one not newer than the running client, clears the card.
void UpdateSettingsCard::_sync() {
    const QString running = QString::fromLatin1(core::kClientVersion);
    const std::optional<UpdateManifest>& latest = LatestUpdate::I().value();
    if (latest && latest->isNewerThan(running)) {
        if (_busy)
            return; // taken once the install has ended
        // A missing target also counts as a change, so a version whose lookup failed is looked up
        // again at the next signal.
        if (!_manifest || _manifest->version != latest->version || !_target) {
            // The fields are set before _resolve, which compares its answer with _manifest;
            // dropping the target hides the card until the new one arrives.
            _manifest = latest;
            _target.reset();
            _message.reset();
            _failed = false;
            _refresh();
            _resolve(*latest);
        }
        return;
    }
    if (_manifest) {
        _manifest.reset();
        _target.reset();
        _message.reset();
        _failed = false;
        _refresh();
    }
}

// Taken by value, so the manifest lives in the coroutine's frame across the await, where a
// reference could dangle.
QCoro::Task<> UpdateSettingsCard::_resolve(UpdateManifest manifest) {
    QPointer<UpdateSettingsCard> self(this);
    // Copied before the move below, which may empty the manifest.
    const QString version = manifest.version;
    std::optional<UpdateTarget> target;
    try {
        target = co_await UpdateService::resolveTarget(std::move(manifest));
    } catch (const std::exception& e) {
        qCInfo(lcShell) << "update target not resolved:" << e.what(); // counts as none
    }
    // The card may be gone or follow another version by now: if 1.4 was asked for and 1.5 came
    // meanwhile, the answer for 1.4 is dropped. self is tested first, as _manifest belongs to the
    // card.
    if (!self || !_manifest || _manifest->version != version)
        co_return;
    _target = std::move(target);
    _refresh();
}

// Runs one install: the busy flag blocks a second start, and the result becomes either a message
// or the failed flag.
QCoro::Task<> UpdateSettingsCard::_apply() {
    if (!_manifest || !_target || _busy)
        co_return;
    // An empty function would throw when called, so it counts as not in a call.
    if (_inCall && _inCall()) {
        kit::SnackBarHost::of(this)->post(L::updateInCall());
        co_return;
    }
    // Set before the await, so the button gives way to the spinner and no second click gets
    // through.
    _busy = true;
    _failed = false;
    _message.reset();
    _progress.reset();
    _refresh();
    QPointer<UpdateSettingsCard> self(this);
    UpdateProgress progress = updateProgressInto(this, &_progress, [this] { _refresh(); });
    // Copies, because _sync can clear the members while the install is awaited.
    const UpdateTarget target = *_target;
    const QString version = _manifest->version;
    const UpdateInstallResult result = co_await UpdateInstaller::I().performUpdate(target, std::move(progress), version);
    if (!self)
        co_return;
    // A failure has no message of its own; its flag shows the fixed failed label.
    switch (result.status) {
    case UpdateInstallStatus::ok: _message = L::updateInstallerOpened(); break;
    case UpdateInstallStatus::needPermission: _message = L::updateNeedPermission(); break;
    case UpdateInstallStatus::openedStore: _message = L::updateStoreOpened(); break;
    case UpdateInstallStatus::restarted: _message = L::updateRestarting(); break;
    case UpdateInstallStatus::savedToDownloads: _message = L::updateSavedTo(result.detail.value_or(QString())); break;
    case UpdateInstallStatus::failed: _failed = true; break;
    }
    _busy = false;
    _refresh();
}

// Visibility depends on having a parent, so it is worked out again when the card is placed or
// taken out.
void UpdateSettingsCard::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange)
        _refresh();
}

void UpdateSettingsCard::_refresh() {
    const bool shown = _manifest && _target;
    // Never a window of its own: without a parent it waits until it is placed.
    setVisible(shown && parentWidget());
    if (!shown)
        return;
    _title->setText(L::updateCardTitle(_manifest->version));
    _sub->setText(L::updateCardSub(updateChannelText(_target->source)));
    _messageLabel->setVisible(_message.has_value());
    _messageLabel->setText(_message.value_or(QString()));
    _failedLabel->setVisible(_failed);
    showUpdateProgress(_progressLine, _bar, _busy, _progress);
    _spinner->setVisible(_busy);
    _button->setVisible(!_busy);
}

} // namespace zuno
