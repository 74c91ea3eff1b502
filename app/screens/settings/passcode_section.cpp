/*
 * Shows the passcode settings as rows drawn from the lock's current state and runs the dialogs
 * that change it. A tap starts a coroutine that asks for a code or a choice, has the lock verify
 * the current code where one is needed, and passes the write through _stored, which turns an
 * exception into a snack bar and false. The lock's changed signal leads back to _rebuild, which
 * replaces the whole group. The section can be destroyed while a flow waits, so the life watch is
 * read after an await before the section is used again.
 */
#include "screens/settings/passcode_section.h"

#include "core/logging.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_settings.h"
#include "screens/settings/choice_dialog.h"
#include "screens/settings/passcode_dialogs.h"
#include "session/friendly_error.h"
#include "store/pin_lock.h"
#include "ui/settings_kit.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using passcode_dialogs::kMinDigits;

namespace {

// A row that does not react looks it: faded as the design system fades disabled controls.
void setActive(SettingsItem* row, bool active) {
    // Disabling the row disables its child widgets too, such as the trailing switch. An effect is
    // not taken off again, so this suits freshly made rows, as _rebuild passes them: a faded row
    // set active would stay at half opacity.
    row->setEnabled(active);
    if (!active) {
        auto* fade = new QGraphicsOpacityEffect(row);
        fade->setOpacity(0.5);
        row->setGraphicsEffect(fade);
    }
}

} // namespace

QString PinSection::intervalLabel(int minutes) {
    return minutes == 0 ? L::privIntervalNow() : L::privIntervalAfter(minutes);
}

PinSection::PinSection(PinLock& lock, QWidget* parent) : QWidget(parent), _lock(lock) {
    setObjectName(QStringLiteral("pinSection"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    connect(&_lock, &PinLock::changed, this, &PinSection::_rebuild);
    _rebuild();
}

void PinSection::_rebuild() {
    const bool set = _lock.on();
    const bool biometry = _lock.biometryAvailable();
    // The lock notifies for attempts and unlocks too; the rows are made again only when they change.
    const auto shown = std::make_tuple(set, biometry, _lock.biometryEnabled(), _lock.intervalMinutes());
    // _shown is empty on the first call, so the comparison fails and the group is built. Later, an
    // interval that moves from 5 to 15 gives a different tuple and new rows, while a notification
    // that leaves all four values alone returns here.
    if (_shown == shown)
        return;
    _shown = shown;
    QList<QWidget*> rows;

    auto* change = new SettingsItem(QStringLiteral("password"), set ? L::privPinChange() : L::privPinSet(),
                                    {.onTap = [this] { setPin(); }}); // not awaited: the flow ends with a snack bar
    change->setObjectName(QStringLiteral("pinSetOrChange"));
    rows << change;

    auto* toggle = new kit::Switch;
    toggle->setObjectName(QStringLiteral("pinBiometrySwitch"));
    toggle->setChecked(_lock.biometryEnabled() && biometry);
    toggle->setEnabled(set && biometry);
    connect(toggle, &QAbstractButton::clicked, this, [this](bool on) {
        _stored(_lock.setBiometryEnabled(on)); // not awaited: the lock notifies and the section follows
    });
    // A tap on the row clicks the switch, so both ways run the one clicked handler above. Without
    // a passcode or biometry the row gets an empty function.
    auto* biometric = new SettingsItem(QStringLiteral("fingerprint"), L::privBiometry(),
                                       {.subtitle = biometry ? L::privBiometrySystem() : L::privBiometryNone(),
                                        .onTap = set && biometry ? std::function<void()>([toggle] { toggle->click(); })
                                                                 : std::function<void()>(),
                                        .trailing = toggle});
    biometric->setObjectName(QStringLiteral("pinBiometry"));
    setActive(biometric, set && biometry);
    rows << biometric;

    auto* interval = new SettingsItem(QStringLiteral("timer"), L::privLockAfter(),
                                      {.subtitle = intervalLabel(_lock.intervalMinutes()),
                                       .onTap = [this] { pickInterval(); }}); // not awaited, as above
    interval->setObjectName(QStringLiteral("pinInterval"));
    setActive(interval, set);
    rows << interval;

    auto* lockNow = new SettingsItem(QStringLiteral("lock"), L::privLockNow(),
                                     {.onTap = [this] { _lock.lockNow(); }, .trailing = new QWidget});
    lockNow->setObjectName(QStringLiteral("pinLockNow"));
    setActive(lockNow, set);
    rows << lockNow;

    if (set) {
        auto* off = new SettingsItem(QStringLiteral("lock_open"), L::privPinDisable(),
                                     {.onTap = [this] { disablePin(); }, .trailing = new QWidget}); // not awaited
        off->setObjectName(QStringLiteral("pinDisable"));
        kit::setTextColor(off->titleLabel(), ColorRole::error);
        if (auto* icon = off->findChild<SettingsIcon*>())
            icon->setDefaultRoles(ColorRole::error, ColorRole::surfaceContainerHighest, 1.0);
        rows << off;
    }

    auto* group = new SettingsGroup(L::privPinTitle(), rows);
    group->setObjectName(QStringLiteral("pinGroup"));
    if (_group) {
        _column->removeWidget(_group);
        _group->hide(); // a tap on one of its rows may still be on the stack
        _group->deleteLater();
    }
    _group = group;
    _column->addWidget(group);
    group->show(); // at once, not with the layout's next turn: the rows follow the lock

}

// With no passcode the new code is asked once. Otherwise the order is current code, verification,
// new code, length, repeat, comparison, store. A cancel, a wrong code or a mismatch ends the flow
// before setPin is called; there is no way back to an earlier dialog, so the user starts over.
QCoro::Task<> PinSection::setPin() {
    const auto alive = _life.watch();
    if (!_lock.on()) {
        auto asking = passcode_dialogs::askPasscode(this, L::privNewCode());
        const std::optional<QString> code = co_await std::move(asking);
        if (!code || !alive)
            co_return;
        // The dialog caps the length at eight but sets no minimum: 123 has size 3, below 4, and is
        // refused here before the lock sees it.
        if (code->size() < kMinDigits) {
            _tell(L::privCodeTooShort());
            co_return;
        }
        auto storing = _stored(_lock.setPin(*code));
        // The await on the left finishes first and alive is read after it, so the check holds for
        // the moment of the message. On false, _stored has already reported the error.
        if (co_await std::move(storing) && alive)
            _tell(L::privPinInstalled());
        co_return;
    }

    auto askingCurrent = passcode_dialogs::askPasscode(this, L::privConfirmCurrent());
    const std::optional<QString> current = co_await std::move(askingCurrent);
    if (!current || !alive)
        co_return;
    // A wrong code counts as a failed attempt; during a lock-out even the right one is refused.
    auto verifying = _lock.verifyPin(*current);
    const bool right = co_await std::move(verifying);
    if (!alive)
        co_return;
    if (!right) {
        _tell(L::privWrongCurrent());
        co_return;
    }
    auto askingNew = passcode_dialogs::askPasscode(this, L::privNewCode());
    const std::optional<QString> fresh = co_await std::move(askingNew);
    if (!fresh || !alive)
        co_return;
    if (fresh->size() < kMinDigits) {
        _tell(L::privCodeTooShort());
        co_return;
    }
    auto askingRepeat = passcode_dialogs::askPasscode(this, L::privRepeatCode());
    const std::optional<QString> repeat = co_await std::move(askingRepeat);
    if (!repeat || !alive)
        co_return;
    if (*repeat != *fresh) {
        _tell(L::privCodesDiffer());
        co_return;
    }
    auto storing = _stored(_lock.setPin(*fresh));
    if (co_await std::move(storing) && alive)
        _tell(L::privPinChanged());
}

QCoro::Task<> PinSection::disablePin() {
    const auto alive = _life.watch();
    passcode_dialogs::CodeDialog dialog{.title = L::privDisableTitle(),
                                        .fieldLabel = L::privCurrentCodeField(),
                                        .confirmLabel = L::privDisableAction(),
                                        .objectName = QStringLiteral("pinDisableDialog")};
    auto asking = passcode_dialogs::askCode(this, std::move(dialog));
    const std::optional<QString> code = co_await std::move(asking);
    if (!code || !alive)
        co_return;
    // No length check comes first: a short or even empty entry goes to verifyPin as typed.
    // removePin runs only after the lock has accepted the code.
    auto verifying = _lock.verifyPin(*code);
    const bool right = co_await std::move(verifying);
    if (!alive)
        co_return;
    if (!right) {
        _tell(L::privWrongCode());
        co_return;
    }
    auto removing = _stored(_lock.removePin());
    if (co_await std::move(removing) && alive)
        _tell(L::privPinDisabled());
}

QCoro::Task<> PinSection::pickInterval() {
    const auto alive = _life.watch();
    // Each choice carries the minutes as its value, so the answer is the interval itself and not a
    // position: the fourth entry gives 15, not 3.
    std::vector<settings_dialogs::Choice> choices;
    for (int minutes : intervals)
        choices.push_back({.value = minutes, .label = intervalLabel(minutes)});
    auto asking = settings_dialogs::askChoice(this, L::privLockAfter(),
                                              std::move(choices), QStringLiteral("pinIntervalDialog"));
    const std::optional<qint64> minutes = co_await std::move(asking);
    if (!minutes || !alive)
        co_return;
    // The offered values end at 60, so narrowing from qint64 to int loses nothing. The result goes
    // unused: _stored reports a failure, and the row's subtitle shows the new interval once the
    // lock notifies.
    auto storing = _stored(_lock.setIntervalMinutes(int(*minutes)));
    co_await std::move(storing);
}

QCoro::Task<bool> PinSection::_stored(QCoro::Task<> operation) {
    const auto alive = _life.watch();
    try {
        co_await std::move(operation);
        co_return true;
    } catch (...) {
        // A passcode that was not stored must not read as set.
        qCWarning(lcScreens) << "privacy: a passcode setting was not stored";
        // If the failed write left the lock's values as they were, _shown still equals them and
        // _rebuild would return early with the switch still flipped. Clearing _shown first forces
        // new rows.
        if (alive) {
            _tell(friendlyError(std::current_exception()));
            // A switch flipped by the tap goes back to what the lock holds.
            _shown.reset();
            _rebuild();
        }
        co_return false;
    }
}

// With no snack bar host the text is dropped and the flow goes on.
void PinSection::_tell(const QString& text) {
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(text);
}

} // namespace zuno
