/*
 * Shows the session's tab store as a page and turns taps, menu choices and drags into changes of
 * that store. An action asks the store to change, the store's changed signal runs _refresh, and
 * that brings the rows in line, so no handler moves or removes a row itself. A drag travels from
 * DragHandle through the row's signals to the screen, which keeps the target in _dropAt until the
 * drag ends. Placement, notice, move and delete requests run through quietly, so their failures
 * end in the log.
 */
#include "screens/home/chat_tabs_screen.h"

#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/toggles.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "screens/home/chat_tab_editor.h"
#include "screens/home/chat_tabs_rules.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/chat_tab_layout.h"
#include "ui/confirm_dialog.h"
#include "ui/list_kit.h"
#include "ui/settings_kit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr int kRowHeight = 56;

// Changes of the tabs that fail are not shown here (the store keeps its own
// error); they are only logged.
QCoro::Task<> quietly(QCoro::Task<> change, const char* what) {
    try {
        // The task is held in this coroutine's frame until it ends, so a caller need not keep it.
        // An awaiting caller carries on after a failure just as after a success. `what` is kept as
        // a pointer across the wait and so has to be a literal or live as long.
        co_await std::move(change);
    } catch (const std::exception& e) {
        qCInfo(lcScreens).noquote() << "chat tabs:" << what << "failed:" << friendlyError(e);
    }
}

// The handle a tab row is dragged by: pressed, it follows the pointer until
// released (or Escape is pressed).
class DragHandle : public QWidget {
public:
    explicit DragHandle(ChatTabRow* row) : QWidget(row), _row(row) {
        setObjectName(QStringLiteral("chatTabHandle"));
        setFixedSize(40, 40);
        setCursor(Qt::OpenHandCursor);
        setToolTip(L::tabsMove());
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* icon = new kit::IconView(QStringLiteral("drag_handle"), 24);
        icon->setColorRole(int(ColorRole::onSurfaceVariant));
        // Presses on the icon have to reach the handle itself, which does the dragging.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        _dragging = true;
        setCursor(Qt::ClosedHandCursor);
        // The focus may be on another widget during a drag, so Escape reaches the handle only
        // through this grab. _end gives the keyboard back.
        grabKeyboard();
        // The press already reports a position, so the screen has a target even when the pointer
        // never moves. Releasing in place then drops the tab where it stood.
        Q_EMIT _row->dragMoved(int(e->globalPosition().y()));
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Qt keeps sending moves here while the button is down, even outside the handle. After
        // Escape the button may still be held, and the flag stops those moves from bringing the
        // drop mark back.
        if (_dragging)
            Q_EMIT _row->dragMoved(int(e->globalPosition().y()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            _end(true);
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (_dragging && e->key() == Qt::Key_Escape) {
            _end(false);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    void _end(bool dropped) {
        // A drag ends once: after Escape the release of the button still arrives and would
        // otherwise emit dragEnded a second time.
        if (!_dragging)
            return;
        // The flag, the keyboard and the cursor are put back before the signal, so whatever it
        // starts finds the drag over.
        _dragging = false;
        releaseKeyboard();
        setCursor(Qt::OpenHandCursor);
        Q_EMIT _row->dragEnded(dropped);
    }

    // Also the parent widget, so it is there for as long as the handle can receive events.
    ChatTabRow* _row;
    bool _dragging = false;
};

// A row of the header: an icon, a text that wraps, and what follows it.
QWidget* headerRow(const QString& icon, kit::ClampedLabel* text, QWidget* trailing, const QString& objectName) {
    // The row has no parent yet; the layout it is added to gives it one. `trailing` may be null,
    // and the text then takes the rest of the width.
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 8, 4);
    layout->setSpacing(12);
    auto* view = new kit::IconView(icon, 20);
    view->setColorRole(int(ColorRole::onSurfaceVariant));
    layout->addWidget(view, 0, Qt::AlignVCenter);
    kit::setTextStyle(text, TextStyle::bodyMedium);
    kit::setTextColor(text, ColorRole::onSurfaceVariant);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    row->setMinimumHeight(48);
    return row;
}

} // namespace

// ---- a row --------------------------------------------------------------------

ChatTabRow::ChatTabRow(const ChatTabItem& tab, QWidget* parent) : kit::TapRow(parent), _id(tab.id) {
    setObjectName(QStringLiteral("chatTabRow-") + tab.id);
    setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 4, 0);
    layout->setSpacing(16);
    _icon = new kit::IconView(chatTabIcon(tab.icon), 24);
    _icon->setColorRole(int(ColorRole::onSurfaceVariant));
    // The icon and the name leave presses to the row, whose tap opens the editor; the menu button
    // and the handle keep their own.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(_icon, 0, Qt::AlignVCenter);
    _name = new kit::ClampedLabel(tab.name, 1);
    kit::setTextStyle(_name, TextStyle::bodyLarge);
    kit::setTextColor(_name, ColorRole::onSurface);
    _name->setObjectName(QStringLiteral("chatTabRowName"));
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the width ignored, a long name does not widen the row but makes do with the space the
    // stretch leaves it.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_name, 1, Qt::AlignVCenter);
    _menu = new kit::IconButton(QStringLiteral("more_vert"), L::callMore());
    _menu->setObjectName(QStringLiteral("chatTabRowMenu"));
    layout->addWidget(_menu, 0, Qt::AlignVCenter);
    _handle = new DragHandle(this);
    layout->addWidget(_handle, 0, Qt::AlignVCenter);
    connect(_menu, &QAbstractButton::clicked, this, &ChatTabRow::menuRequested);
    setAccessibleName(tab.name);
}

// Meant for a newer state of the same tab: _id and the object name stay as the constructor set
// them.
void ChatTabRow::setTab(const ChatTabItem& tab) {
    _icon->setName(chatTabIcon(tab.icon));
    _name->setText(tab.name);
    setAccessibleName(tab.name);
}

QString ChatTabRow::name() const { return _name->text(); }

void ChatTabRow::retranslate() {
    _menu->setToolTip(L::callMore());
    _handle->setToolTip(L::tabsMove());
}

// ---- the screen ---------------------------------------------------------------

ChatTabsScreen::ChatTabsScreen(ZunoSession& session, QWidget* parent)
    : kit::Page(QString(), parent), _session(session) {
    setObjectName(QStringLiteral("chatTabsScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The texts here start empty; _applyTexts fills them at the end of the constructor and again
    // after a change of language.
    _placementHeading = kit::makeLabel(QString(), TextStyle::titleSmall, ColorRole::onSurface);
    _placementHeading->setContentsMargins(16, 8, 16, 8);
    column->addWidget(_placementHeading);
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(16, 0, 16, 12);
    chipRow->setSpacing(8);
    for (const ChatTabPlacement placement :
         {ChatTabPlacement::top, ChatTabPlacement::bottom, ChatTabPlacement::left, ChatTabPlacement::right}) {
        auto* chip = new kit::Chip(QString());
        chip->setObjectName(QStringLiteral("chatTabsPlacement-") + chatTabPlacementName(placement));
        chipRow->addWidget(chip);
        _chips.emplace_back(placement, chip);
        connect(chip, &QAbstractButton::clicked, this, [this, placement] {
            if (_store)
                quietly(_store->setPlacement(placement), "placement"); // not awaited: the strip follows the store
            // A click can toggle a checkable button by itself, for instance the chip that is
            // already chosen. Reading the placement back from the store makes the chips agree with
            // it again.
            _refresh();
        });
    }
    chipRow->addStretch(1);
    column->addWidget(chips);
    column->addWidget(new RowDivider(0));

    _noticeText = new kit::ClampedLabel(QString(), 3);
    _noticeClose = new kit::IconButton(QStringLiteral("close"), QString());
    _noticeClose->setObjectName(QStringLiteral("chatTabsNoticeClose"));
    _notice = headerRow(QStringLiteral("info_outline"), _noticeText, _noticeClose, QStringLiteral("chatTabsNotice"));
    column->addWidget(_notice);
    connect(_noticeClose, &QAbstractButton::clicked, this, [this] {
        // _store is a QPointer and turns null when the store is destroyed, so the handlers test it
        // before each use.
        if (_store)
            quietly(_store->dismissMembershipNotice(), "dismissing the notice"); // not awaited
    });

    _syncText = new kit::ClampedLabel(QString(), 2);
    _retry = new kit::Button(kit::ButtonVariant::text, QString());
    _retry->setObjectName(QStringLiteral("chatTabsRetry"));
    _sync = headerRow(QStringLiteral("cloud_sync"), _syncText, _retry, QStringLiteral("chatTabsSync"));
    column->addWidget(_sync);
    connect(_retry, &QPushButton::clicked, this, [this] {
        if (_store)
            _store->sync(true); // not awaited: it never fails, and the store notifies
    });

    // Not awaited: the editor reports back itself.
    _create = makeCreateTabRow(QStringLiteral("chatTabsCreate"), _createLabel, [this] { createTab(); });
    column->addWidget(_create);

    _list = new QWidget;
    _list->setObjectName(QStringLiteral("chatTabsList"));
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(_list);
    // A child of the list but not in its layout: it can lie over the rows, _dragMoved places it by
    // hand, and rows(), which walks the layout, does not meet it.
    _dropMark = new QWidget(_list);
    _dropMark->setObjectName(QStringLiteral("chatTabsDropMark"));
    _dropMark->setAutoFillBackground(true);
    _dropMark->hide();

    auto* view = new SettingsListView({content}, QMargins(0, 8, 0, 24));
    view->setObjectName(QStringLiteral("chatTabsBody"));
    setBody(view);

    // The signal does not say what changed, so _attachStore finds out by comparing the stores.
    connect(&_session, &ZunoSession::changed, this, &ChatTabsScreen::_attachStore);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ChatTabsScreen::_applyTexts);
    // A colour put into a palette does not follow the theme, so this runs once now and again on
    // each theme change.
    auto paintMark = [this] {
        QPalette palette = _dropMark->palette();
        palette.setColor(QPalette::Window, kit::theme().color(ColorRole::primary));
        _dropMark->setPalette(palette);
    };
    connect(&kit::ThemeNotifier::I(), &kit::ThemeNotifier::changed, this, paintMark);
    paintMark();
    // At this point there is no store, so the _refresh inside returns at once; _attachStore then
    // brings the first one that fills the page.
    _applyTexts();
    _attachStore();
}

ChatTabsScreen::~ChatTabsScreen() = default;

void ChatTabsScreen::_applyTexts() {
    appBar()->setTitle(L::chatTabs());
    _placementHeading->setText(L::tabsPlacement());
    for (const auto& [placement, chip] : _chips) {
        switch (placement) {
        case ChatTabPlacement::top: chip->setText(L::tabsTop()); break;
        case ChatTabPlacement::bottom: chip->setText(L::tabsBottom()); break;
        case ChatTabPlacement::left: chip->setText(L::tabsLeft()); break;
        case ChatTabPlacement::right: chip->setText(L::tabsRight()); break;
        }
        // The new text may need another width, so the layout has to ask the chip for its size
        // again.
        chip->updateGeometry();
    }
    _noticeText->setText(L::tabsUnavailable());
    _noticeClose->setToolTip(L::done());
    _retry->setLabel(L::retry());
    _createLabel->setText(L::tabsNew());
    for (const auto& [id, row] : _rowById)
        row->retranslate();
    // The synchronisation text depends on the store's state as well as the language, so it is
    // chosen there.
    _refresh();
}

void ChatTabsScreen::_attachStore() {
    // A new account or server brings its own store.
    ChatTabs* current = &_session.chatTabs();
    if (_store == current)
        return;
    // The old store may live on, and its changes must no longer refresh this page. On the first
    // call the connection is still empty and this does nothing.
    disconnect(_storeChanged);
    _store = current;
    _storeChanged = connect(current, &ChatTabs::changed, this, &ChatTabsScreen::_refresh);
    _refresh();
}

// Reads the state anew from the store, so it may run at any time and more than once with the same
// result.
void ChatTabsScreen::_refresh() {
    if (!_store)
        return;
    const ChatTabPlacement placement = _store->placement();
    for (const auto& [value, chip] : _chips)
        chip->setChecked(value == placement);
    _notice->setVisible(_store->membershipNotice());
    // An error wins over waiting changes: with both, the row shows the error text and the retry
    // button. Waiting changes alone show their text without the button, and with neither the row
    // is hidden.
    const bool failed = bool(_store->error());
    _sync->setVisible(failed || _store->pending());
    _syncText->setText(failed ? L::tabsSyncError() : L::tabsPending());
    _retry->setVisible(failed);
    _refreshRows();
}

void ChatTabsScreen::_refreshRows() {
    // Where the keyboard is now, not the last row of here that had it.
    QWidget* focused = QApplication::focusWidget();
    // Rows are matched to tabs by id and move from _rowById to `kept`, so what is left behind
    // belongs to tabs that are gone. With rows A, B, C and tabs C, A, D, the rows of C and A are
    // used again, D gets a new one and B is left over.
    std::map<QString, ChatTabRow*> kept;
    const QList<ChatTabItem>& tabs = _store->tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        const ChatTabItem& tab = tabs[i];
        ChatTabRow* row = nullptr;
        if (auto it = _rowById.find(tab.id); it != _rowById.end()) {
            row = it->second;
            _rowById.erase(it);
            row->setTab(tab);
        } else {
            row = new ChatTabRow(tab);
            const QString id = tab.id;
            // Not awaited: each reports back itself, and the store's change rebuilds the rows.
            row->setOnTap([this, id] { editTab(id); });
            connect(row, &ChatTabRow::menuRequested, this, [this, id] { openRowMenu(id); });
            // The row is the sender of the signal, so the captured pointer is valid whenever this
            // runs.
            connect(row, &ChatTabRow::dragMoved, this, [this, row](int y) { _dragMoved(row, y); });
            connect(row, &ChatTabRow::dragEnded, this, [this, row](bool dropped) { _dragEnded(row, dropped); });
        }
        kept[tab.id] = row;
        // A new row has the index -1 and is therefore inserted. The places before `i` are settled,
        // and inserting at `i` does not shift them.
        if (_rows->indexOf(row) != i) {
            _rows->removeWidget(row);
            _rows->insertWidget(i, row);
        }
    }
    for (const auto& [id, gone] : _rowById) {
        _rows->removeWidget(gone);
        // Out of the layout the row would otherwise stay visible until it is deleted; being hidden
        // also makes the focus check below pass it over.
        gone->hide();
        // Code of this very row may still be running further up the call stack, so the deletion
        // waits for the event loop.
        gone->deleteLater();
    }
    _rowById = std::move(kept);
    // A row that moved keeps the focus it had.
    if (focused && isAncestorOf(focused) && focused->isVisible())
        focused->setFocus();
}

std::vector<ChatTabRow*> ChatTabsScreen::rows() const {
    // The layout holds the order on screen, while _rowById is sorted by id.
    std::vector<ChatTabRow*> out;
    for (int i = 0; i < _rows->count(); ++i)
        if (auto* row = qobject_cast<ChatTabRow*>(_rows->itemAt(i)->widget()))
            out.push_back(row);
    return out;
}

ChatTabRow* ChatTabsScreen::row(const QString& tabId) const {
    const auto it = _rowById.find(tabId);
    return it == _rowById.end() ? nullptr : it->second;
}

QCoro::Task<> ChatTabsScreen::moveTab(QString tabId, int to) {
    if (!_store || !_store->find(tabId))
        co_return;
    // The position becomes the id of a neighbour here, against the tabs as they are at this
    // moment.
    const std::optional<QString> before = chatTabMoveAnchor(_store->tabs(), tabId, to);
    co_await quietly(_store->move(tabId, before), "moving");
}

QCoro::Task<> ChatTabsScreen::openRowMenu(QString tabId) {
    const auto alive = _life.watch();
    ChatTabRow* target = row(tabId);
    if (!_store || !target)
        co_return;
    const QList<ChatTabItem>& tabs = _store->tabs();
    const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const ChatTabItem& t) { return t.id == tabId; });
    const QStringList values = chatTabMenuValues(int(at - tabs.begin()), int(tabs.size()));
    std::vector<kit::MenuAction> entries;
    for (const QString& value : values) {
        // The choice may be called after the screen is gone, so it holds a guarded pointer, and
        // the tab's id instead of the row.
        QPointer<ChatTabsScreen> self(this);
        // Not awaited: the choice acts on its own once the menu has closed.
        auto choose = [self, tabId, value] {
            if (self)
                self->onMenuChoice(tabId, value);
        };
        if (value == u"up")
            entries.push_back({QStringLiteral("arrow_upward"), L::tabsMoveUp(), false, choose});
        else if (value == u"down")
            entries.push_back({QStringLiteral("arrow_downward"), L::tabsMoveDown(), false, choose});
        else
            entries.push_back({QStringLiteral("delete_outline"), L::emojiDelete(), true, choose});
    }
    QWidget* anchor = target->menuButton();
    auto menu = kit::showActionMenu(this, std::move(entries), anchor->mapToGlobal(anchor->rect().bottomLeft()));
    co_await std::move(menu);
}

QCoro::Task<> ChatTabsScreen::onMenuChoice(QString tabId, QString value) {
    if (!_store)
        co_return;
    // The tab's place now: the list may have changed while the menu was open.
    const QList<ChatTabItem>& tabs = _store->tabs();
    const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const ChatTabItem& t) { return t.id == tabId; });
    if (at == tabs.end())
        co_return;
    const int position = int(at - tabs.begin());
    if (value == u"delete") {
        // The tab is copied into the parameter, so its id and name hold while the question is
        // open, whatever happens to the list.
        co_await deleteTab(*at);
    } else if (value == u"up" && position > 0) {
        // With tabs A, B, C, "up" on C gives 1. Without C the list is A, B, so C lands before B.
        co_await moveTab(tabId, position - 1);
    } else if (value == u"down" && position + 1 < tabs.size()) {
        // "down" on A gives 1: without A the list is B, C, so A lands before C. "down" on B gives
        // 2, which is past the end of A, C, so B goes last.
        co_await moveTab(tabId, position + 1);
    }
}

QCoro::Task<> ChatTabsScreen::deleteTab(ChatTabItem tab) {
    const auto alive = _life.watch();
    // The store the question is about. If the account changes while the dialog is open, _store
    // points to another one, and the removal must not go there.
    QPointer<ChatTabs> store = _store;
    auto asking = showConfirmDialog(this, L::emojiDelete(), L::tabsRemove(tab.name),
                                    {.content = L::tabsRemoveHint(),
                                     .destructive = true,
                                     .objectName = QStringLiteral("chatTabDeleteDialog")});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive || !store)
        co_return;
    co_await quietly(store->remove(tab.id), "deleting");
}

QCoro::Task<> ChatTabsScreen::createTab() {
    if (!_store)
        co_return;
    auto editing = editChatTab(this, _session, *_store);
    co_await std::move(editing);
}

QCoro::Task<> ChatTabsScreen::editTab(QString tabId) {
    if (!_store)
        co_return;
    // A menu or a tap carries only the id, so the tab is looked up now and its current state goes
    // to the editor.
    const std::optional<ChatTabItem> tab = _store->find(tabId);
    if (!tab)
        co_return;
    auto editing = editChatTab(this, _session, *_store, tab);
    co_await std::move(editing);
}

int ChatTabsScreen::dropPosition(const QString& tabId, int y) const {
    // Counts the other rows whose middle lies above `y`. With rows 56 high and tabs A, B, C, the
    // middles of B and C are at 83 and 139; dragging A to 100 passes only B and gives 1, between B
    // and C.
    int to = 0;
    for (ChatTabRow* other : rows())
        if (other->tabId() != tabId && other->geometry().center().y() < y)
            ++to;
    return to;
}

void ChatTabsScreen::_dragMoved(ChatTabRow* row, int globalY) {
    // dropPosition compares with row geometry, which is relative to the list, so the global
    // position is mapped first.
    const int y = _list->mapFromGlobal(QPoint(0, globalY)).y();
    const int to = dropPosition(row->tabId(), y);
    _dropAt = to;
    std::vector<ChatTabRow*> others;
    for (ChatTabRow* other : rows())
        if (other != row)
            others.push_back(other);
    // `to` counts without the dragged row, so it indexes `others` directly: the mark goes to the
    // top of the row the tab would stand before. At the end it goes under the last row, with 1
    // added because QRect's bottom is the last line inside.
    const int markY = to < int(others.size()) ? others[to]->geometry().top()
                                              : (others.empty() ? 0 : others.back()->geometry().bottom() + 1);
    // The mark is 2 high and straddles the border between two rows; at the very top it is held
    // inside the list.
    _dropMark->setGeometry(16, std::max(0, markY - 1), _list->width() - 32, 2);
    _dropMark->show();
    // Rows created after the mark would otherwise be painted over it.
    _dropMark->raise();
}

void ChatTabsScreen::_dragEnded(ChatTabRow* row, bool dropped) {
    _dropMark->hide();
    // The target is cleared however the drag ends, so one given up with Escape cannot be used by a
    // later drag.
    const std::optional<int> to = std::exchange(_dropAt, std::nullopt);
    if (dropped && to)
        moveTab(row->tabId(), *to); // not awaited: the store's change moves the row
}

QCoro::Task<> openChatTabs(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "chat tabs: no navigator to open the screen on";
        co_return;
    }
    // The screen keeps a reference to `session`, which therefore has to outlive it.
    co_await nav->pushAny(new ChatTabsScreen(session));
}

} // namespace zuno
