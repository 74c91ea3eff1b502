/*
 * Lets the user tick the tabs that hold one chat. The page keeps two lists of tab ids, the
 * starting state in _initial and the current ticks in _chosen; a tick changes only _chosen, and
 * save gives both to the store. _refresh matches the rows to the store's tabs whenever these
 * change, without losing ticks that are not saved yet. chooseChatTabs waits for the tabs to be
 * ready before it builds the page, because the starting state is read in the constructor.
 */
#include "screens/home/chat_tabs_chooser.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_home.h"
#include "screens/home/chat_tab_editor.h"
#include "screens/home/chat_tabs_rules.h"
#include "session/session.h"
#include "store/chat_tabs.h"
#include "ui/chat_tab_layout.h"
#include "ui/reported_action.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// A tab's line: its icon, then the tick with its name.
QWidget* tabLine(const ChatTabItem& tab, kit::CheckRow* check) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("chatTabsChooserLine"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);
    auto* icon = new kit::IconView(chatTabIcon(tab.icon), 24);
    icon->setObjectName(QStringLiteral("chatTabsChooserIcon"));
    icon->setColorRole(int(ColorRole::onSurfaceVariant));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // The layout makes the line the parent of the tick row. _refresh relies on this when it
    // reaches a line through parentWidget.
    layout->addWidget(check, 1);
    return line;
}

} // namespace

ChatTabsChooser::ChatTabsChooser(ZunoSession& session, ChatTabs& store, qint64 chatId, QWidget* parent)
    : kit::Page(QString(), parent), _session(session), _store(&store), _chatId(chatId) {
    setObjectName(QStringLiteral("chatTabsChooser"));
    _initial = chatTabsHolding(store.tabs(), chatId);
    // Both lists start equal, so saving without a change has no difference to apply.
    _chosen = _initial;

    _save = new kit::Button(kit::ButtonVariant::text, QString());
    _save->setObjectName(QStringLiteral("chatTabsChooserSave"));
    appBar()->addAction(_save);
    connect(_save, &QPushButton::clicked, this, [this] {
        save(); // not awaited: the page closes itself or tells why not
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* rows = new QWidget;
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(rows);

    // Not awaited: the editor reports back itself.
    _create = makeCreateTabRow(QStringLiteral("chatTabsChooserCreate"), _createLabel, [this] { createTab(); });
    column->addWidget(_create);

    auto* view = new SettingsListView({content}, QMargins(0, 8, 0, 24));
    view->setObjectName(QStringLiteral("chatTabsChooserBody"));
    setBody(view);

    connect(&store, &ChatTabs::changed, this, &ChatTabsChooser::_refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ChatTabsChooser::_applyTexts);
    _applyTexts();
}

// Gives null for a tab that has no row.
kit::CheckRow* ChatTabsChooser::row(const QString& tabId) const {
    const auto it = _rowById.find(tabId);
    return it == _rowById.end() ? nullptr : it->second;
}

void ChatTabsChooser::_applyTexts() {
    appBar()->setTitle(L::tabsChoose());
    _save->setLabel(L::save());
    _createLabel->setText(L::tabsNew());
    _refresh();
}

// No _refresh is needed here, unlike in the editor: the tick already shows its new state, and Save
// does not depend on the choice.
void ChatTabsChooser::_toggle(const QString& tabId, bool on) {
    if (on && !_chosen.contains(tabId))
        _chosen.append(tabId);
    else if (!on)
        _chosen.removeAll(tabId);
}

// Moves the row of each tab in the store from _rowById to kept, so what remains in _rowById
// belongs to deleted tabs. With rows a, b, c and a store holding c, a, row c moves to place 0, a
// is then already at 1, and b is left over and removed.
void ChatTabsChooser::_refresh() {
    _save->setEnabled(!_saving);
    if (!_store)
        return;
    // Lines are kept by tab id; a tab whose icon or name changed gets a new one.
    std::map<QString, kit::CheckRow*> kept;
    const QList<ChatTabItem>& tabs = _store->tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        const ChatTabItem& tab = tabs[i];
        // The line break keeps the two parts apart; without it, icon "ab" with name "c" would look
        // the same as icon "a" with name "bc".
        const QString look = tab.icon + u'\n' + tab.name;
        kit::CheckRow* check = nullptr;
        if (auto it = _rowById.find(tab.id); it != _rowById.end()) {
            check = it->second;
            _rowById.erase(it);
            if (_shownAs[tab.id] != look) {
                QWidget* old = check->parentWidget();
                // Taken out of the layout at once, because deleteLater acts only later and the old
                // line would still count in the positions below. The tick row goes with the line,
                // its parent.
                _rows->removeWidget(old);
                old->deleteLater();
                check = nullptr;
            }
        }
        if (!check) {
            check = new kit::CheckRow(tab.name);
            check->setObjectName(QStringLiteral("chatTabsChooserTab-") + tab.id);
            tabLine(tab, check);
            // The handler outlives this pass, so it holds a copy of the id and not a reference
            // into the store's list.
            const QString id = tab.id;
            connect(check, &QAbstractButton::toggled, this, [this, id](bool on) { _toggle(id, on); });
            _shownAs[tab.id] = look;
        }
        kept[tab.id] = check;
        {
            // Keeps a tick set by code from reaching _toggle as if the user had clicked.
            const QSignalBlocker quiet(check);
            check->setChecked(_chosen.contains(tab.id));
        }
        QWidget* line = check->parentWidget();
        // A new line is not in the layout yet and has index -1, so it is inserted here as well.
        if (_rows->indexOf(line) != i) {
            _rows->removeWidget(line);
            _rows->insertWidget(i, line);
        }
    }
    for (const auto& [id, gone] : _rowById) {
        QWidget* line = gone->parentWidget();
        _rows->removeWidget(line);
        line->deleteLater();
        _shownAs.erase(id);
    }
    // Replaces the map only after the leftovers are handled.
    _rowById = std::move(kept);
}

QCoro::Task<> ChatTabsChooser::createTab() {
    if (!_store)
        co_return;
    QPointer<ChatTabsChooser> self(this);
    auto editing = editChatTab(this, _session, *_store, std::nullopt, _chatId);
    const std::optional<QString> made = co_await std::move(editing);
    // The page may have closed while the editor was open, and an empty result means that no tab
    // was saved.
    if (!self || !made)
        co_return;
    // The new tab holds the chat already: nothing to change for it on Save.
    if (!_initial.contains(*made))
        _initial.append(*made);
    if (!_chosen.contains(*made))
        _chosen.append(*made);
    // If the store announced the new tab before its id was in _chosen, its row was made without a
    // tick; this sets it.
    _refresh();
}

// Runs one save at a time. A failure turns the button on again and keeps the ticks; a success
// closes the page.
QCoro::Task<> ChatTabsChooser::save() {
    if (_saving || !_store)
        co_return;
    QPointer<ChatTabsChooser> self(this);
    _saving = true;
    _refresh();
    // With a and b in _initial and b and c in _chosen, the changed ticks are a and c, while b is
    // in both lists.
    auto changing = finishedOrReported(this, _store->setMembership(_chatId, _initial, _chosen));
    const bool saved = co_await std::move(changing);
    if (!self)
        co_return;
    if (!saved) {
        _saving = false;
        _refresh();
        co_return;
    }
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this);
}

// The context and the store are held weakly because either may go away during the wait. The
// session is used again afterwards through its reference, so it must live that long.
QCoro::Task<> chooseChatTabs(QWidget* context, ZunoSession& session, qint64 chatId) {
    QPointer<QWidget> from(context);
    QPointer<ChatTabs> store = &session.chatTabs();
    auto ready = store->ready();
    co_await std::move(ready);
    // The page that asked is gone, or the account changed meanwhile.
    if (!from || !store || &session.chatTabs() != store.data())
        co_return;
    kit::Navigator* nav = kit::Navigator::of(from);
    if (!nav) {
        qCWarning(lcScreens) << "chat tabs: no navigator to open the chooser on";
        co_return;
    }
    // Built only now, since the constructor takes its starting ticks from the store's tabs once.
    co_await nav->pushAny(new ChatTabsChooser(session, *store, chatId));
}

} // namespace zuno
