/*
 * Edits one tab's name, icon and chats on a page of its own. Input handlers change _icon,
 * _selected or _filter and then run _refresh, which redraws the dependent widgets from those
 * fields; the name alone lives in its text field. Session changes take the same path, and a change
 * of locale reaches it through _applyTexts. save hands the finished item to the store and pops the
 * page with the tab's id, which editChatTab passes on to whoever awaits it.
 */
#include "screens/home/chat_tab_editor.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/icons.h"
#include "kit/snack_bar.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_home.h"
#include "screens/home/chat_tabs_rules.h"
#include "session/session.h"
#include "ui/chat_pick_list.h"
#include "ui/chat_tab_layout.h"
#include "ui/list_kit.h"
#include "ui/reported_action.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QUuid>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// Keeps a name within its limit of user-perceived characters (an emoji of
// several code points is one), cutting what is typed or pasted beyond it.
class GraphemeLimit : public QValidator {
public:
    GraphemeLimit(qsizetype limit, QObject* parent) : QValidator(parent), _limit(limit) {}
    // Cuts the text in place and accepts it. Answering Invalid would make the line edit refuse the
    // whole change, so a long paste would be lost instead of shortened. With a limit of 3, "abcde"
    // and the cursor at 5 become "abc" and 3.
    State validate(QString& input, int& pos) const override {
        if (graphemeCount(input) > _limit) {
            input = firstGraphemes(input, _limit);
            pos = std::min<int>(pos, int(input.size()));
        }
        return Acceptable;
    }

private:
    qsizetype _limit;
};

// An icon choice: the chosen one sits on a secondary-container circle.
class IconChoice : public kit::IconButton {
public:
    // Checkable, so that the chosen state lives in the button and paintEvent can read it.
    IconChoice(const QString& icon, const QString& tooltip) : kit::IconButton(icon, tooltip) { setCheckable(true); }

protected:
    void paintEvent(QPaintEvent* e) override {
        if (isChecked()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::theme().color(ColorRole::secondaryContainer));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // The base class paints last, so the icon lies on top of the circle.
        kit::IconButton::paintEvent(e);
    }
};

} // namespace

// No tab means a new one. The session is kept as a plain reference and must outlive the page,
// while the store is held weakly and checked again in save.
ChatTabEditor::ChatTabEditor(ZunoSession& session, ChatTabs& store, std::optional<ChatTabItem> tab,
                             std::optional<qint64> initialChat, QWidget* parent)
    : kit::Page(QString(), parent), _session(session), _store(&store), _tab(std::move(tab)) {
    setObjectName(QStringLiteral("chatTabEditor"));
    _icon = _tab ? _tab->icon : QStringLiteral("folder");
    if (_tab)
        _selected = _tab->chatIds;
    // A chat is listed once: with chats 5 and 9, an initial chat 9 changes nothing, and an initial
    // chat 7 gives 5, 9, 7.
    if (initialChat && !_selected.contains(*initialChat))
        _selected.append(*initialChat);

    _save = new kit::Button(kit::ButtonVariant::text, QString());
    _save->setObjectName(QStringLiteral("chatTabEditorSave"));
    appBar()->addAction(_save);
    connect(_save, &QPushButton::clicked, this, [this] {
        save(); // not awaited: the page closes itself or tells why not
    });

    auto* column = new kit::CenteredColumn(720, {16, 16, 16, 24});
    column->setObjectName(QStringLiteral("chatTabEditorBody"));
    column->column()->setSpacing(8);

    _name = new kit::TextField;
    _name->setObjectName(QStringLiteral("chatTabEditorName"));
    _name->editor()->setObjectName(QStringLiteral("chatTabEditorNameEditor"));
    _name->setText(_tab ? _tab->name : QString());
    // The limit comes from the stored name, not from the typed one, here as in canSave and in the
    // counter, so it stays the same while the user types.
    _name->editor()->setValidator(
        new GraphemeLimit(chatTabNameLimit(_tab ? std::optional(_tab->name) : std::nullopt), _name));
    column->addWidget(_name);
    _counter = kit::makeLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _counter->setObjectName(QStringLiteral("chatTabEditorCounter"));
    _counter->setAlignment(Qt::AlignRight);
    _counter->setContentsMargins(0, 0, 16, 0);
    column->addWidget(_counter);
    // Connected only after the first setText, because _refresh uses widgets that are created
    // further down.
    connect(_name, &kit::TextField::textChanged, this, &ChatTabEditor::_refresh);
    connect(_name, &kit::TextField::submitted, this, [this] {
        // Enter does not pass through the button, so its disabled state cannot stop it. save
        // itself does not check the name, hence the test here.
        if (canSave())
            save(); // not awaited, as from the button
    });

    _iconHeading = kit::makeLabel(QString(), TextStyle::titleSmall, ColorRole::onSurface);
    column->addWidget(_iconHeading);
    auto* icons = new QWidget;
    auto* iconRow = new QHBoxLayout(icons);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(4);
    for (const auto& [key, iconName] : chatTabIcons()) {
        auto* button = new IconChoice(iconName, L::tabsIconName(key));
        button->setObjectName(QStringLiteral("chatTabIcon-") + key);
        iconRow->addWidget(button);
        _icons.emplace_back(key, button);
        // The handler keeps its own copy of the key, which outlives the loop variable.
        connect(button, &QAbstractButton::clicked, this, [this, k = key] { _chooseIcon(k); });
    }
    iconRow->addStretch(1);
    column->addWidget(icons);
    column->addWidget(new RowDivider(0));

    _search = new kit::TextField;
    _search->setObjectName(QStringLiteral("chatTabEditorSearch"));
    _search->editor()->setObjectName(QStringLiteral("chatTabEditorSearchEditor"));
    _search->setPrefixIcon(QStringLiteral("search"));
    connect(_search, &kit::TextField::textChanged, this, [this](const QString& text) {
        // The filter is worked out once per edit and kept, since _refreshRows also runs on session
        // changes and ticks.
        _filter = chatTabSearchFilter(text);
        _refresh();
    });
    column->addWidget(_search);

    _selectedLabel = kit::makeLabel(QString(), TextStyle::labelLarge, ColorRole::onSurfaceVariant);
    _selectedLabel->setObjectName(QStringLiteral("chatTabEditorSelected"));
    column->addWidget(_selectedLabel);
    _emptyLabel = kit::makeLabel(QString(), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    _emptyLabel->setObjectName(QStringLiteral("chatTabEditorEmpty"));
    _emptyLabel->setContentsMargins(0, 8, 0, 8);
    column->addWidget(_emptyLabel);

    _model = new ChatPickModel(this);
    _list = new ChatPickList(_model, false);
    _list->setObjectName(QStringLiteral("chatTabEditorChats"));
    // The page scrolls; the list is as tall as its rows and paints only those in view.
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(_list, &ChatPickList::toggleRequested, this,
            [this](qint64 id) { _toggle(id, !_selected.contains(id)); });
    column->addWidget(_list);
    setBody(column);

    connect(&_session, &ZunoSession::changed, this, &ChatTabEditor::_refresh);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ChatTabEditor::_applyTexts);
    // Comes last: it fills in all texts and runs the first _refresh, which needs every widget
    // above to exist.
    _applyTexts();
}

ChatTabEditor::~ChatTabEditor() = default;

void ChatTabEditor::_applyTexts() {
    appBar()->setTitle(_tab ? L::tabsEdit() : L::tabsNew());
    _save->setLabel(L::save());
    _name->setLabel(L::tabsName());
    _iconHeading->setText(L::tabsIcon());
    for (const auto& [key, button] : _icons)
        button->setToolTip(L::tabsIconName(key));
    _search->setLabel(L::tabsSearch());
    // The count of selected chats and the empty message are translated too, but they depend on
    // state, so _refresh sets them.
    _refresh();
}

// False during a save as well, which is how _refresh greys the button while the store works.
bool ChatTabEditor::canSave() const {
    return !_saving && validChatTabName(_name->text(), _tab ? std::optional(_tab->name) : std::nullopt);
}

QList<qint64> ChatTabEditor::shownChats() const { return _shown; }

void ChatTabEditor::_chooseIcon(const QString& key) {
    _icon = key;
    // A click on the icon already chosen makes Qt uncheck its button; _refresh checks it again
    // because its key still equals _icon.
    _refresh();
}

// Keeps _selected free of duplicates and in the order of choosing. Taking 9 out of 5, 9, 7 and
// adding it again gives 5, 7, 9, and that order is what gets saved.
void ChatTabEditor::_toggle(qint64 chatId, bool on) {
    if (on && !_selected.contains(chatId))
        _selected.append(chatId);
    else if (!on)
        _selected.removeAll(chatId);
    _refresh();
}

void ChatTabEditor::_refresh() {
    _save->setEnabled(canSave());
    const auto limit = chatTabNameLimit(_tab ? std::optional(_tab->name) : std::nullopt);
    _counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(_name->text())).arg(limit));
    for (const auto& [key, button] : _icons)
        button->setChecked(key == _icon);
    _selectedLabel->setText(L::tabsSelected(_selected.size()));
    // Must run before the empty label is set, because it fills _shown.
    _refreshRows();
    _emptyLabel->setVisible(_shown.isEmpty());
    // Without a filter an empty list means there are no chats to offer; with one, that none
    // matched.
    _emptyLabel->setText(_filter.isEmpty() ? L::chatsEmptyTitle() : L::tabsNoMatches());
}

// Rebuilds the rows for the current filter in the session's order. A selected chat that the search
// hides stays in _selected, so it is still counted and saved.
void ChatTabEditor::_refreshRows() {
    std::vector<ChatPickItem> items;
    QList<qint64> shown;
    for (const ChatListRow& row : _session.chatsList()) {
        if (!chatTabChatMatches(_session, row, _filter))
            continue;
        shown.append(row.chatId);
        items.push_back({row.chatId, chatTabChatTitle(_session, row), std::nullopt});
    }
    // Unchanged rows stay as they are, so the current row survives a tick.
    const auto& old = _model->items();
    // Both ends are given, so a different number of rows counts as a change too. Ticks are not
    // compared, as they are set separately below.
    const bool same = std::equal(items.begin(), items.end(), old.begin(), old.end(),
                                 [](const ChatPickItem& a, const ChatPickItem& b) {
                                     return a.chatId == b.chatId && a.title == b.title;
                                 });
    if (!same) {
        // Read before the items are replaced. Without a current row the index is invalid and this
        // gives 0, which is why 0 is skipped below.
        const qint64 current = _list->currentIndex().data(ChatPickModel::ChatIdRole).toLongLong();
        _model->setItems(std::move(items));
        // The current row is found again by chat, not by number: if a search moves the chat from
        // row 2 to row 0, row 0 becomes current.
        if (const int row = _model->rowOf(current); current != 0 && row >= 0)
            _list->setCurrentIndex(_model->index(row));
    }
    _model->setTicked(_selected);
    // Measured after the rows are in place. The list does not scroll itself, so a stale height
    // would cut off rows or leave a gap.
    _list->setFixedHeight(_list->contentHeight());
    _list->setVisible(!shown.isEmpty());
    _shown = shown;
}

QRect ChatTabEditor::rowRect(qint64 chatId) const { return _list->chatRect(chatId); }

// Leaves the page open with its input intact when the tab is gone or the store fails, and closes
// it only after a successful save.
QCoro::Task<> ChatTabEditor::save() {
    if (_saving)
        co_return;
    // Only an existing tab is looked up; a new one is not in the store yet. The lookup catches a
    // tab deleted while the editor was open.
    if (!_store || (_tab && !_store->find(_tab->id))) {
        if (auto* snacks = kit::SnackBarHost::of(this))
            snacks->post(L::tabsDeleted());
        co_return;
    }
    QPointer<ChatTabEditor> self(this);
    // Set before the first wait, so a second click or Enter during the save returns at the top.
    _saving = true;
    _refresh();
    // A new tab gets its id here, and a retry after a failed save makes another one.
    const QString id = _tab ? _tab->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    ChatTabItem item{id, _name->text(), _icon, _selected};
    // _tab is not changed after the constructor, so the store gets the state the editor started
    // from next to the new one.
    auto saving = finishedOrReported(this, _store->saveTab(std::move(item), _tab));
    const bool saved = co_await std::move(saving);
    // The page may have been destroyed during the wait; from here on members may be touched only
    // if it still exists.
    if (!self)
        co_return;
    if (!saved) {
        // Allows another try. After a success the flag stays set, so the closing page starts no
        // second save.
        _saving = false;
        _refresh();
        co_return;
    }
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this, id);
}

// The session and the store are references that the open editor goes on using, so both must stay
// alive until it closes. A missing navigator gives the caller the same empty result as going back.
QCoro::Task<std::optional<QString>> editChatTab(QWidget* context, ZunoSession& session, ChatTabs& store,
                                                std::optional<ChatTabItem> tab, std::optional<qint64> initialChat) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "chat tabs: no navigator to open the editor on";
        co_return std::nullopt;
    }
    auto* editor = new ChatTabEditor(session, store, std::move(tab), initialChat);
    co_return co_await nav->push<QString>(editor);
}

kit::TapRow* makeCreateTabRow(const QString& objectName, QLabel*& label, std::function<void()> onTap) {
    auto* row = new kit::TapRow;
    row->setObjectName(objectName);
    row->setFixedHeight(56);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(16);
    auto* plus = new kit::IconView(QStringLiteral("add"), 24);
    plus->setColorRole(int(ColorRole::primary));
    // Lets a press on the icon go straight to the row, which handles the tap; the label below does
    // the same.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(plus, 0, Qt::AlignVCenter);
    // Hands the label back through the reference with no text, so the caller must set it, and
    // again when the locale changes.
    label = kit::makeLabel(QString(), TextStyle::bodyLarge, ColorRole::primary);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    row->setOnTap(std::move(onTap));
    return row;
}

} // namespace zuno
