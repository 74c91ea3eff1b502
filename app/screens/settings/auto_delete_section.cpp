/*
 * Keeps one settings row in step with the account's default auto-delete period. The constructor
 * starts a read; a tap repeats a failed read or otherwise opens the period dialog and saves the
 * choice. Both paths run as detached coroutines that write the fields and then rebuild the
 * subtitle from them. The widget can be destroyed while the read is pending, so load asks its life
 * token before it touches a member again.
 */
#include "screens/settings/auto_delete_section.h"

#include "domain/account_rules.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "screens/conversation/chat_menu_rules.h"
#include "screens/settings/choice_dialog.h"
#include "session/session.h"
#include "ui/reported_action.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

namespace zuno {

AutoDeleteSection::AutoDeleteSection(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("autoDeleteSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The row must exist before load() starts, because the read ends by writing to it.
    _row = new SettingsItem(QStringLiteral("auto_delete"), L::privAutoDelete(),
                            {.subtitle = subtitle(), .onTap = [this] { _tap(); }});
    _row->setObjectName(QStringLiteral("autoDeleteRow"));
    column->addWidget(new SettingsCard(_row));
    load(); // not awaited: the subtitle shows what it brings
}

QString AutoDeleteSection::subtitle() const {
    if (!_loaded)
        return L::privAutoReading();
    if (_failed)
        return L::privAutoFailed();
    // No value and 0 both read as off.
    return _value.value_or(0) == 0 ? L::privAutoOff() : chat_menu::autoDeleteLabel(_value);
}

void AutoDeleteSection::_tap() {
    // Not awaited: each ends by updating the subtitle or with a snack bar.
    if (_loaded && _failed)
        load();
    else
        pick();
}

QCoro::Task<> AutoDeleteSection::load() {
    const auto alive = _life.watch();
    try {
        auto reading = _session.accountSettings();
        const AccountSettingsView settings = co_await std::move(reading);
        if (!alive)
            co_return;
        _value = settings.autoDeletePrivateAfter;
        _failed = false;
    } catch (...) {
        if (!alive)
            co_return;
        _failed = true;
    }
    // Set after a failure too: it means the read has ended, not that it worked, and _tap needs
    // both flags to offer a retry.
    _loaded = true;
    _refresh();
}

QCoro::Task<> AutoDeleteSection::pick() {
    const auto alive = _life.watch();
    std::vector<settings_dialogs::Choice> choices;
    for (quint32 seconds : chat_menu::autoDeletePeriods)
        choices.push_back({.value = seconds, .label = chat_menu::autoDeleteLabel(seconds)});
    auto asking = settings_dialogs::askChoice(this, L::privAutoDelete(), std::move(choices),
                                              QStringLiteral("autoDeleteDefaultDialog"));
    const std::optional<qint64> chosen = co_await std::move(asking);
    if (!chosen || !alive)
        co_return;
    // Off is sent as 0: leaving the field out would keep the old period on the server.
    const auto seconds = quint32(*chosen);
    auto saving = finishedOrReported(this, _session.setAutoDeletePrivateAfter(seconds));
    if (!co_await std::move(saving))
        co_return;
    // 0 is folded into an empty value, while 86400 is kept as it is.
    _value = seconds ? std::optional<quint32>(seconds) : std::nullopt;
    _refresh();
}

void AutoDeleteSection::_refresh() { _row->setSubtitle(subtitle()); }

} // namespace zuno
