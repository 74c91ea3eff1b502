/*
 * Shows the notification settings: a row for each chat category, in-app switches, a note on
 * background delivery and a switch that hides previews. The category marks and the in-app switches
 * mirror the session's preference record, and placeholders stand in for them until that record is
 * loaded. A toggle sends a changed copy to the session, whose change signal brings the page back
 * to _refresh. The preview switch goes another way: it is read and written through platform hooks
 * and does not depend on the session's record.
 */
#include "screens/settings/notifications_page.h"

#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_notifications.h"
#include "screens/settings/notify_category.h"
#include "screens/settings/notify_category_page.h"
#include "screens/settings/notify_platform.h"
#include "screens/settings/settings_rows.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/reported_action.h"
#include "ui/settings_kit.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Title and hint are functions, not strings, so the texts are fetched when the page is built and
// in the language of that moment.
struct CategoryRow {
    NotifyCategory category;
    const char* icon;
    QString (*title)();
    QString (*hint)();
};

// The order matters: the index here is also the index into _cats and _catMarks, and _refresh
// relies on it to match a mark to its category. A new entry needs room in both arrays and a place
// in the settingsRows call below.
const CategoryRow kCategoryRows[] = {
    {NotifyCategory::privateChats, "person_outline", &L::notifyCatPrivate, &L::notifyCatPrivateHint},
    {NotifyCategory::groups, "people_outline", &L::notifyCatGroups, &L::notifyCatGroupsHint},
    {NotifyCategory::channels, "campaign", &L::notifyCatChannels, &L::notifyCatChannelsHint},
};

QWidget* column(const QList<QWidget*>& rows) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return body;
}

QWidget* group(const QString& title, QWidget* body) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SettingsSectionLabel(title));
    layout->addWidget(new SettingsCard(body));
    return box;
}

} // namespace

SettingsNotificationsScreen::SettingsNotificationsScreen(ZunoSession& session, QWidget* parent)
    : kit::Page(L::notifTitle(), parent), _session(session) {
    setObjectName(QStringLiteral("notificationsPage"));
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("notificationsList"));

    // The placeholder must go into the same column as the category rows, because _refresh finds
    // those rows as its siblings.
    _catsPlaceholder = new SettingsItem(QStringLiteral("notifications"), L::notifCatsPlaceholder(),
                                        {.subtitle = L::notifRulesOnConnect(), .trailing = new QWidget});
    _catsPlaceholder->setObjectName(QStringLiteral("notifCatsPlaceholder"));
    QList<QWidget*> catRows{_catsPlaceholder};
    for (size_t i = 0; i < std::size(kCategoryRows); ++i) {
        const CategoryRow& c = kCategoryRows[i];
        auto* mark = new kit::IconView(QStringLiteral("chevron_right"), 24);
        _catMarks[i] = mark;
        const NotifyCategory category = c.category;
        auto* row = new SettingsItem(QString::fromLatin1(c.icon), c.title(),
                                     {.subtitle = c.hint(),
                                      .onTap =
                                          [this, category] {
                                              openNotifyCategoryPage(this, _session, category); // closes by itself
                                          },
                                      .trailing = mark});
        row->setObjectName(QStringLiteral("notifCategory-") + notifycat::key(category));
        _cats[i] = row;
    }
    QList<QWidget*> joined = settingsRows({_cats[0], _cats[1], _cats[2]});
    catRows.append(joined);
    auto* cats = group(L::notifCategories(), column(catRows));
    cats->setObjectName(QStringLiteral("notifCategories"));
    list->addChild(cats);

    _inAppPlaceholder = new SettingsItem(QStringLiteral("settings_applications"), L::notifRulesLoading(),
                                         {.trailing = new QWidget});
    _inAppPlaceholder->setObjectName(QStringLiteral("notifInAppPlaceholder"));
    // The order is fixed here and relied on in _refresh, which addresses these rows as 0 for
    // sound, 1 for text and 2 for the open application.
    const std::array<std::tuple<InApp, QString, QString, QString, std::optional<QString>>, 3> inApp{{
        {InApp::sound, QStringLiteral("sound"), QStringLiteral("volume_up"), L::notifSound(), L::notifSoundSubDesktop()},
        {InApp::showText, QStringLiteral("showText"), QStringLiteral("notes"), L::notifShowText(), std::nullopt},
        {InApp::whenOpen, QStringLiteral("whenOpen"), QStringLiteral("notifications_active"), L::notifWhenOpen(),
         L::notifWhenOpenSub()},
    }};
    for (size_t i = 0; i < inApp.size(); ++i) {
        const auto& [which, key, icon, title, subtitle] = inApp[i];
        // The handler outlives this local array, so it takes the flag by value.
        const InApp flag = which;
        // The switch is built as off; its real value comes from _refresh once the preferences are
        // loaded.
        auto* row = makeSwitchRow(icon, title, false,
                                  [this, flag](bool on) { _toggle(flag, on); });
        row->setSubtitle(subtitle);
        row->setObjectName(QStringLiteral("notifInApp-") + key);
        _inApp[i] = row;
    }
    const QList<QWidget*> inAppRows = settingsRows({_inApp[0], _inApp[1], _inApp[2]});
    // settingsRows may return more widgets than the three switches, as dividers count too. The
    // loop stops at the end of the shorter list, and _refresh skips slots that are null.
    for (int i = 0; i < inAppRows.size() && i < int(_inAppRows.size()); ++i)
        _inAppRows[size_t(i)] = inAppRows[i];
    auto* inAppGroup = group(L::notifInApp(), column(QList<QWidget*>{_inAppPlaceholder} + inAppRows));
    inAppGroup->setObjectName(QStringLiteral("notifInApp"));
    list->addChild(inAppGroup);

    auto* delivery = new SettingsItem(QStringLiteral("notifications_paused"), L::notifBgDelivery(),
                                      {.subtitle = L::notifBgNotRequired(), .trailing = new QWidget});
    delivery->setObjectName(QStringLiteral("notifBgDelivery"));
    list->addChild(new SettingsGroup(L::notifBgDelivery(), {delivery}));

    _hideRow = makeSwitchRow(QStringLiteral("visibility_off"), L::notifHideLockscreen(), false,
                             [this](bool on) { _setHidePreview(on); });
    _hideRow->setSubtitle(L::notifHidePreviewSubDesktop());
    _hideRow->setObjectName(QStringLiteral("notifHidePreview"));
    auto* delayed = new SettingsItem(QStringLiteral("battery_alert"), L::notifDelayedTitle(),
                                     {.subtitle = L::notifDelayedBody(), .trailing = new QWidget});
    delayed->setObjectName(QStringLiteral("notifDelayed"));
    // This row only informs, so it is disabled and has no handler.
    delayed->setEnabled(false);
    list->addChild(new SettingsGroup(L::notifBehavior(), {_hideRow, delayed}));
    setBody(list);

    connect(&_session, &ZunoSession::changed, this, &SettingsNotificationsScreen::_refresh);
    _refresh();
    // Not awaited: the page opens with the preview switch off and corrects it when the stored
    // value arrives.
    _loadHidePreview();
}

// Can run before the preferences exist. It then shows the placeholders, hides the real rows and
// returns before the record is read, since an empty optional must not be dereferenced.
void SettingsNotificationsScreen::_refresh() {
    const auto& prefs = _session.notificationPrefs();
    const bool loaded = prefs.has_value();
    _catsPlaceholder->setVisible(!loaded);
    _inAppPlaceholder->setVisible(!loaded);
    for (QWidget* row : _inAppRows)
        if (row)
            row->setVisible(loaded);
    // The category rows come with their dividers: every widget after the placeholder.
    for (QWidget* row : _catsPlaceholder->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (row != _catsPlaceholder)
            row->setVisible(loaded);
    if (!loaded)
        return;
    for (size_t i = 0; i < _cats.size(); ++i) {
        // A category that is switched off trades its chevron for a crossed bell in the error
        // colour, so its state shows without opening its page.
        const bool enabled = notifycat::read(*prefs, kCategoryRows[i].category).enabled();
        _catMarks[i]->setName(enabled ? QStringLiteral("chevron_right") : QStringLiteral("notifications_off"));
        _catMarks[i]->setColorRole(int(enabled ? kit::ColorRole::onSurfaceVariant : kit::ColorRole::error));
    }
    setSwitchRow(_inApp[0], prefs->inapp_sound());
    setSwitchRow(_inApp[1], prefs->inapp_show_text());
    setSwitchRow(_inApp[2], prefs->inapp_when_open());
}

void SettingsNotificationsScreen::_toggle(InApp which, bool on) {
    const auto& current = _session.notificationPrefs();
    // Without a loaded record there is nothing to copy and change, so nothing is sent.
    if (!current) {
        _refresh();
        return;
    }
    // The session takes a whole record, not a single flag. Starting from the current one keeps all
    // other settings: switching the sound off changes that field and sends the rest as they were.
    v1::NotificationPrefs copy = *current; // a deep copy: the session's record stays as it is
    switch (which) {
    case InApp::sound: copy.set_inapp_sound(on); break;
    case InApp::showText: copy.set_inapp_show_text(on); break;
    case InApp::whenOpen: copy.set_inapp_when_open(on); break;
    }
    // The coroutine below gets the page and the task as parameters, not captures. Parameters live
    // in its frame, while captures would go with the temporary lambda at the end of the statement,
    // before the save has finished.
    auto saving = _session.setNotificationPrefs(std::move(copy));
    // The session shows the copy at once and puts the previous record back on a refusal.
    [](QPointer<SettingsNotificationsScreen> page, QCoro::Task<> saving) -> QCoro::Task<> {
        const bool done = co_await finishedOrReported(page, std::move(saving));
        // The click has already moved the switch, so after a failed save it is set again from the
        // session's record, unless the page has been closed by then.
        if (!done && page)
            page->_refresh();
    }(this, std::move(saving));
}

QCoro::Task<> SettingsNotificationsScreen::_loadHidePreview() {
    // Taken before the await, because the page can be destroyed while the platform is reading.
    QPointer<SettingsNotificationsScreen> self(this);
    bool stored = false;
    // The hook is optional. If it is not set, or if the read throws, the preview counts as not
    // hidden.
    if (const auto& read = NotifyPlatform::I().hidePreview) {
        try {
            stored = co_await read();
        } catch (...) {
            stored = false;
        }
    }
    if (!self || self->_hide)
        co_return; // gone, or the user switched it meanwhile
    self->_hide = stored;
    setSwitchRow(self->_hideRow, stored);
}

// The choice is kept on the page even when the platform offers no setter; then nothing is written.
void SettingsNotificationsScreen::_setHidePreview(bool on) {
    _hide = on;
    if (const auto& write = NotifyPlatform::I().setHidePreview)
        write(on); // not awaited: a refused write leaves the switch as it is for this visit
}

// The page is built at the call itself, and the task returned is the one from pushSettingsPage.
QCoro::Task<> openNotificationsPage(QWidget* context, ZunoSession& session) {
    return pushSettingsPage(context, new SettingsNotificationsScreen(session), "notifications");
}

} // namespace zuno
