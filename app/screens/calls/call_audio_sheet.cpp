/*
 * Fills a bottom sheet with the call's audio outputs and switches the call to the one that is
 * tapped. showAudioOutputSheet runs in a fixed order: Bluetooth access, device refresh, sheet,
 * switch. The call id is read before the first wait and compared after the waits, so a sheet asked
 * for in one call does not act on the next. A row closes the sheet with its device id, and that id
 * is the only thing that travels back.
 */
#include "screens/calls/call_audio_sheet.h"

#include "calls/call_service.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/sheets.h"
#include "l10n/texts_call_sheets.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_home.h"
#include "screens/calls/call_menu_sheet.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

namespace zuno {

namespace {

void buildRows(CallService& calls, bool access, call_sheets::CallSheetBody& body, QVBoxLayout& column) {
    column.addWidget(call_sheets::sheetTitle(L::callAudioOutput(), &body));
    // Refused access only adds a hint on top; the outputs that are known are still listed below
    // it.
    if (!access)
        column.addWidget(call_sheets::sheetRow(QStringLiteral("callAudioBluetoothHint"),
                                               QStringLiteral("bluetooth_disabled"), L::callBluetoothPermissionHint(),
                                               std::nullopt, {}, &body));
    const QList<rtc::AudioDevice> outputs = calls.devices().audioOutputs();
    // With no outputs the sheet holds a single row that names the system audio and carries the
    // refresh button.
    if (outputs.isEmpty()) {
        auto* refresh = new kit::IconButton(QStringLiteral("refresh"), L::retry(), &body);
        refresh->setObjectName(QStringLiteral("callAudioRefresh"));
        QObject::connect(refresh, &QAbstractButton::clicked, &calls, [&calls] {
            calls.devices().refreshAudioOutputs(); // the sheet follows the engine's notification
        });
        SettingsItem::Options options{.subtitle = L::callSystemAudio(), .onTap = {}, .trailing = refresh};
        auto* none = new SettingsItem(QStringLiteral("speaker"), L::callNoAudioOutputs(), options, &body);
        none->setObjectName(QStringLiteral("callAudioNone"));
        column.addWidget(none);
        return;
    }
    // Every output here is a headset route: the list's order and the devices' own labels.
    const std::optional<QString> selected = calls.devices().selectedAudioOutput();
    // When nothing is selected, the empty optional equals no device id and no row gets the check.
    for (int i = 0; i < outputs.size(); ++i) {
        const rtc::AudioDevice& device = outputs.at(i);
        const QString label = device.label.isEmpty() ? L::headset() : device.label;
        // A choice, not a way further: the selected row is checked, the others carry no chevron.
        auto* check = new kit::IconView(device.id == selected ? QStringLiteral("check") : QString(), 24, &body);
        check->setColorRole(int(kit::ColorRole::primary));
        if (device.id == selected)
            check->setObjectName(QStringLiteral("callAudioSelected"));
        // The tap handler outlives the local list that device points into, so it keeps its own
        // copy of the id.
        const QString id = device.id;
        SettingsItem::Options options{.subtitle = std::nullopt,
                                      .onTap = [&body, id] { kit::closeModal(&body, id); },
                                      .trailing = check};
        auto* row = new SettingsItem(QStringLiteral("headset"), label, options, &body);
        row->setObjectName(QStringLiteral("callAudioOutput%1").arg(i));
        column.addWidget(row);
    }
}

} // namespace

QCoro::Task<> showAudioOutputSheet(QPointer<QWidget> screen, CallService& calls) {
    const std::optional<qint64> callId = calls.reads().callId();
    auto asking = calls.devices().ensureBluetoothPickerAccess();
    const bool access = co_await std::move(asking);
    if (!call_sheets::stillOn(screen, calls, callId))
        co_return;
    auto refreshing = calls.devices().refreshAudioOutputs();
    co_await std::move(refreshing);
    if (!call_sheets::stillOn(screen, calls, callId))
        co_return;
    // The builder takes access by value, so it does not depend on this coroutine's locals when it
    // is run.
    auto build = [&calls, access](call_sheets::CallSheetBody& body, QVBoxLayout& column) {
        buildRows(calls, access, body, column);
    };
    auto* body = new call_sheets::CallSheetBody(calls, build, true, QStringLiteral("callAudioSheet"));
    auto showing = kit::openBottomSheet(screen, body, {.objectName = QStringLiteral("callAudioOutputs")});
    const std::any chosen = co_await std::move(showing);
    // The cast gives null when the sheet was dismissed without a value, and nothing is switched
    // then.
    const QString* id = std::any_cast<QString>(&chosen);
    if (!id || !call_sheets::stillOn(screen, calls, callId))
        co_return;
    auto selecting = calls.devices().selectAudioOutput(*id);
    const bool switched = co_await std::move(selecting);
    // Success is silent; a failure is reported only while the same call is still on this screen.
    if (!switched && call_sheets::stillOn(screen, calls, callId))
        call_sheets::report(screen, L::callOutputFailed());
}

} // namespace zuno
