/*
 * Shows the chat list and routes what the user does with it, in three layers. ChatListView turns
 * mouse, keyboard and accessibility input into signals with a row number; ChatListPage translates
 * the row into a chat id; ChatListScreen passes the id to Routes or ChatListActions. Changes of
 * the session, the language or the error text all run _refresh, which brings the banner, the error
 * line and the tab strip up to date. The strip gets its pages from _buildPage, and the screen
 * keeps their scroll values in _scroll, so a page built again returns to its place.
 */
#include "screens/home/chat_list_screen.h"

#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "l10n/texts_sign_in.h"
#include "models/chat_list_model.h"
#include "screens/calls/call_launch.h"
#include "screens/home/chat_list_accessible.h"
#include "screens/home/chat_list_actions.h"
#include "screens/front_page.h"
#include "screens/routes.h"
#include "session/session.h"
#include "store/chat_tabs.h"
#include "ui/avatars/avatar_pictures.h"
#include "ui/chat_list_delegate.h"
#include "ui/chat_tab_layout.h"
#include "ui/list_kit.h"
#include "ui/painted_list_accessible.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zuno {

namespace {

// The two limits measure different things: kMaxListWidth caps the view, kWideFrom is compared with
// the width of the whole page. A page 740 wide already has wide rows although its list is still
// below the cap.
constexpr int kMaxListWidth = 760;
constexpr int kWideFrom = 720;

} // namespace

// ---- the view -----------------------------------------------------------------

ChatListView::ChatListView(QWidget* parent) : QListView(parent) {
    ChatListAccessible::install();
    setObjectName(QStringLiteral("chatList"));
    // This flag also selects the branch in dataChanged that repaints without a layout, so it may
    // stay on only while all rows have the same height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void ChatListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // QListView lays every row out again for any change: with ten thousand chats
    // each read mark's reply cost a whole layout. Rows of one height (the chat
    // list's) stay where they are whatever they show, so a changed row is only
    // painted again; lists whose rows grow with their content lay out as before.
    if (uniformItemSizes())
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
}

void ChatListView::keyPressEvent(QKeyEvent* e) {
    const QModelIndex current = currentIndex();
    // The modifiers must be exactly Shift: Ctrl+Shift+F10 is not taken as the menu key and goes on
    // to QListView.
    const bool menuKey = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier);
    if (current.isValid() && menuKey) {
        openRowMenu(current.row());
        e->accept();
        return;
    }
    // Holding the key down opens the chat once. The repeats fall through to QListView, which does
    // not emit openRequested.
    if (current.isValid() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        openRow(current.row());
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

// Both Enter and a screen reader's press come through here, so a row that is missing or disabled
// is dropped in one place for both.
void ChatListView::openRow(int row) {
    const QModelIndex at = model() ? model()->index(row, 0) : QModelIndex();
    if (at.isValid() && at.flags() & Qt::ItemIsEnabled)
        Q_EMIT openRequested(row);
}

void ChatListView::openRowMenu(int row) {
    const QModelIndex at = model() ? model()->index(row, 0) : QModelIndex();
    if (!at.isValid())
        return;
    // The order matters: the row is scrolled into view before its rectangle is read, otherwise the
    // menu could be placed at a spot outside the list. Clipping to the viewport keeps the centre
    // on the visible part when the row is taller than the view.
    setCurrentIndex(at);
    scrollTo(at);
    Q_EMIT menuRequested(row, viewport()->mapToGlobal(visualRect(at).intersected(viewport()->rect()).center()));
}

// The announced key is the row in decimal, the same form that ChatListAccessible::rowKeys gives,
// so the two have to change together. Without the focus the current row moves silently.
void ChatListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The row itself, so a reader follows the arrows.
    if (current.isValid() && hasFocus())
        announceRowFocus(this, QString::number(current.row()));
}

void ChatListView::mousePressEvent(QMouseEvent* e) {
    // A persistent index follows its item when rows move. If the pressed chat jumps from row 3 to
    // row 0 before the button is released, the index under the pointer is another chat and the
    // release opens nothing.
    _pressed = e->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(e->position().toPoint()))
                                             : QPersistentModelIndex();
    QListView::mousePressEvent(e);
}

void ChatListView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex at = indexAt(e->position().toPoint());
    QListView::mouseReleaseEvent(e);
    // The validity test is needed besides the comparison: a press and a release on the empty area
    // give two invalid indexes, and these compare equal.
    if (e->button() == Qt::LeftButton && at.isValid() && at == _pressed)
        Q_EMIT openRequested(at.row());
    _pressed = QPersistentModelIndex();
}

void ChatListView::contextMenuEvent(QContextMenuEvent* e) {
    // The mouse asks for the row under the pointer, the keyboard for the current row. A click
    // below the last row finds no index and opens no menu.
    QModelIndex at = e->reason() == QContextMenuEvent::Mouse ? indexAt(e->pos()) : currentIndex();
    if (!at.isValid())
        return;
    setCurrentIndex(at);
    // A keyboard request has no useful pointer position, so the menu is placed at the centre of
    // the current row.
    const QPoint global = e->reason() == QContextMenuEvent::Mouse
                              ? e->globalPos()
                              : viewport()->mapToGlobal(visualRect(at).center());
    Q_EMIT menuRequested(at.row(), global);
    e->accept();
}

void ChatListView::focusInEvent(QFocusEvent* e) {
    // Arrows start from the first row when the list gets the focus.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    QListView::focusInEvent(e);
}

// ---- a page -------------------------------------------------------------------

ChatListPage::ChatListPage(ZunoSession& session, const std::optional<ChatTabItem>& tab, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatListPage"));
    _model = new ChatListModel(session, this);
    // The ids are copied into the model once, and the page does not look at the tab again. A tab
    // without chats still sets a filter, an empty set, while a page without a tab sets none.
    if (tab)
        _model->setFilter(std::set<qint64>(tab->chatIds.begin(), tab->chatIds.end()));
    _delegate = new ChatListDelegate(this);
    _view = new ChatListView;
    _view->setModel(_model);
    _view->setItemDelegate(_delegate);
    _pictures = new AvatarPictures(session, this);
    _delegate->setPictures(_pictures);
    // A picture that becomes ready repaints the whole viewport instead of looking for its row. It
    // is a repaint only; no layout is requested.
    connect(_pictures, &AvatarPictures::pictureReady, _view->viewport(), qOverload<>(&QWidget::update));

    // The list is centred and at most 760 wide.
    _listColumn = new QWidget;
    // The view gets nearly all the width until it reaches its cap. In a page 1020 wide the shares
    // would be 10, 1000 and 10, but the view stops at 760 and the other 260 are split into 130 on
    // each side.
    auto* row = new QHBoxLayout(_listColumn);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(_view, 100);
    row->addStretch(1);
    _view->setMaximumWidth(kMaxListWidth);

    if (tab)
        _empty = new EmptyState(chatTabIcon(tab->icon), L::tabsEmpty(), L::tabsSelectHint());
    else
        _empty = new EmptyState(QStringLiteral("forum"), L::chatsEmptyTitle(), L::chatsEmptyHint());
    _empty->setObjectName(QStringLiteral("chatListEmpty"));

    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_listColumn);
    _stack->addWidget(_empty);

    // These three signals cover the ways the number of rows can change. Moves and data changes
    // leave the count as it is and need no check.
    connect(_model, &QAbstractItemModel::rowsInserted, this, &ChatListPage::_refreshEmpty);
    connect(_model, &QAbstractItemModel::rowsRemoved, this, &ChatListPage::_refreshEmpty);
    connect(_model, &QAbstractItemModel::modelReset, this, &ChatListPage::_refreshEmpty);
    // Rows become chat ids at the moment of the signal. A row number would go stale as soon as the
    // list is reordered, for instance while the row menu is open.
    connect(_view, &ChatListView::openRequested, this,
            [this](int r) { Q_EMIT openRequested(_model->chatIdAt(r)); });
    connect(_view, &ChatListView::menuRequested, this,
            [this](int r, QPoint at) { Q_EMIT menuRequested(_model->chatIdAt(r), at); });
    // The model existed before the connections above, so its starting count has to be read once by
    // hand.
    _refreshEmpty();
}

bool ChatListPage::showsEmptyState() const { return _stack->currentWidget() == _empty; }

void ChatListPage::_refreshEmpty() {
    const bool empty = _model->rowCount() == 0;
    // Read before the switch, because hiding the list takes its focus away. The focus is given
    // back only to a list that had it, so new rows do not pull it from another widget.
    const bool hadFocus = _view->hasFocus();
    _stack->setCurrentWidget(empty ? _empty : _listColumn);
    if (!empty && hadFocus)
        _view->setFocus();
}

void ChatListPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _applyWidth();
}

void ChatListPage::_applyWidth() {
    const bool wide = width() >= kWideFrom;
    // Most resizes end here. Going from 700 to 730 crosses the limit of 720 and continues; going
    // from 730 to 900 does not.
    if (wide == _delegate->wide())
        return;
    _delegate->setWide(wide);
    // Item views answer this signal of their delegate with a new layout. Without it the rows would
    // keep the heights measured for the previous width mode.
    Q_EMIT _delegate->sizeHintChanged(QModelIndex());
    _view->viewport()->update();
}

// ---- the screen ---------------------------------------------------------------

ChatListScreen::ChatListScreen(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("chatListScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new kit::AppBar(QStringLiteral("Zuno"));
    bar->setObjectName(QStringLiteral("chatListAppBar"));
    bar->setBackVisible(false);
    _search = new kit::IconButton(QStringLiteral("search"), L::chatsSearch());
    _search->setObjectName(QStringLiteral("chatsSearch"));
    _create = new kit::IconButton(QStringLiteral("add_comment"), L::createBotAction());
    _create->setObjectName(QStringLiteral("chatsCreateMenu"));
    _more = new kit::IconButton(QStringLiteral("more_vert"), L::callMore());
    _more->setObjectName(QStringLiteral("chatsMoreMenu"));
    for (QWidget* action : {static_cast<QWidget*>(_search), static_cast<QWidget*>(_create), static_cast<QWidget*>(_more)})
        bar->addAction(action);
    column->addWidget(bar);

    _banner = new QWidget;
    _banner->setObjectName(QStringLiteral("chatListBanner"));
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(16, 6, 16, 6);
    bannerRow->setSpacing(8);
    _bannerIcon = new kit::IconView(QStringLiteral("cloud_off"), 16);
    _bannerIcon->setColorRole(int(kit::ColorRole::onSurfaceVariant));
    _bannerLabel = new kit::ClampedLabel({}, 1);
    kit::setTextStyle(_bannerLabel, kit::TextStyle::bodySmall);
    kit::setTextColor(_bannerLabel, kit::ColorRole::onSurfaceVariant);
    bannerRow->addWidget(_bannerIcon, 0, Qt::AlignVCenter);
    bannerRow->addWidget(_bannerLabel, 1);
    column->addWidget(_banner);

    _error = kit::makeLabel({}, kit::TextStyle::bodySmall, kit::ColorRole::error);
    _error->setObjectName(QStringLiteral("chatListError"));
    _error->setWordWrap(true);
    _error->setContentsMargins(16, 4, 16, 4);
    column->addWidget(_error);

    _body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_body, 1);

    connect(_search, &QAbstractButton::clicked, this, [this] {
        if (Routes* routes = Routes::of(this))
            routes->openSearch();
    });
    _actions = std::make_unique<ChatListActions>(*this);
    // Nobody waits for the menus: what they lead to reports back itself.
    connect(_create, &QAbstractButton::clicked, this, [this] { _actions->openCreateMenu(_create); });
    connect(_more, &QAbstractButton::clicked, this, [this] { _actions->openMoreMenu(_more); });
    // Any session change may alter the banner or replace the tab store, and it may also be the
    // moment the session comes online, when the contacts can be asked for.
    connect(&session, &ZunoSession::changed, this, [this] {
        _refresh();
        _loadContactsWhenOnline();
    });
    // The buttons hold the text they were given, so it is set again. The banner needs no line of
    // its own here, since _refresh asks for its text anew.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this] {
        _search->setToolTip(L::chatsSearch());
        _create->setToolTip(L::createBotAction());
        _more->setToolTip(L::callMore());
        _refresh();
    });
    // The signals report later changes only, so the present state is applied once here; this call
    // also builds the first tab strip.
    _refresh();
    _loadContactsWhenOnline();
}

ChatListScreen::~ChatListScreen() = default;

// Null until the strip exists, and also when its content is not a ChatListPage.
ChatListPage* ChatListScreen::page() const {
    return _tabs ? qobject_cast<ChatListPage*>(_tabs->content()) : nullptr;
}

QString ChatListScreen::bannerText() const {
    switch (_session.state()) {
    case SessionState::offline: return L::chatsOffline();
    case SessionState::connecting: return L::chatsConnecting();
    // An empty text is what makes _refresh hide the banner. States not named in this switch count
    // as needing a sign-in.
    case SessionState::online: return {};
    default: return L::chatsAuthRequired();
    }
}

// Has to tell the states apart in the same way as bannerText: _refresh decides by the text alone
// and then shows whatever icon this gives.
QString ChatListScreen::bannerIcon() const {
    switch (_session.state()) {
    case SessionState::offline: return QStringLiteral("cloud_off");
    case SessionState::connecting: return QStringLiteral("sync");
    case SessionState::online: return {};
    default: return QStringLiteral("lock");
    }
}

// isHidden looks at the banner's own flag, so the answer is right even before the window is shown,
// when isVisible would be false.
bool ChatListScreen::bannerShown() const { return !_banner->isHidden(); }

void ChatListScreen::setError(std::optional<QString> error) {
    _errorText = std::move(error);
    _refresh();
}

void ChatListScreen::_refresh() {
    const QString text = bannerText();
    _banner->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        _bannerLabel->setText(text);
        _bannerIcon->setName(bannerIcon());
    }
    _error->setVisible(_errorText.has_value());
    _error->setText(_errorText.value_or(QString()));
    _rebuildTabs();
}

void ChatListScreen::_rebuildTabs() {
    // A new store (another account or server) gives a fresh strip with nothing selected.
    ChatTabs* store = &_session.chatTabs();
    // _refresh comes here on every session change. Keeping the strip while the store is the same
    // one preserves its selection and its page; building it anew each time would lose both.
    if (_tabs && _tabsStore == store)
        return;
    // Deletion is put off until control returns to the event loop, so a call that started in one
    // of the old strip's handlers can still finish.
    if (_tabs)
        _tabs->deleteLater();
    _tabsStore = store;
    _tabs = new ChatTabLayout(
        store,
        [this] {
            if (Routes* routes = Routes::of(this))
                routes->openChatTabs(this);
        },
        [this](const std::optional<ChatTabItem>& tab) { return _buildPage(tab); });
    _body->layout()->addWidget(_tabs);
}

// The line break keeps the two parts apart: scope "ab" with tab "c" and scope "a" with tab "bc"
// would otherwise share a key. Without a tab the key is the scope and the line break alone.
QString ChatListScreen::_scrollKey(const std::optional<ChatTabItem>& tab) const {
    return (_tabsStore ? _tabsStore->scope() : QString()) + QChar(u'\n') + (tab ? tab->id : QString());
}

QWidget* ChatListScreen::_buildPage(const std::optional<ChatTabItem>& tab) {
    auto* page = new ChatListPage(_session, tab);
    const QString key = _scrollKey(tab);
    if (const auto it = _scroll.find(key); it != _scroll.end()) {
        // Copied now, because the entry can be overwritten by the slot below before the queued
        // call runs. Since page is the context of that call, it is dropped if the page is deleted
        // first.
        const int value = it->second;
        // After the first layout, when the range is known.
        QMetaObject::invokeMethod(
            page, [page, value] { page->view()->verticalScrollBar()->setValue(value); }, Qt::QueuedConnection);
    }
    // The key is captured as it was when the page was built. A page of the former store that still
    // scrolls after a change therefore writes under its own scope, not under the new one.
    connect(page->view()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, key](int value) { _scroll[key] = value; });
    connect(page, &ChatListPage::openRequested, this, &ChatListScreen::openChat);
    connect(page, &ChatListPage::menuRequested, this,
            [this](qint64 chatId, QPoint at) { openRowMenu(chatId, at); });
    return page;
}

void ChatListScreen::openChat(qint64 chatId) {
    if (Routes* routes = Routes::of(this))
        routes->openChat(chatId);
}

void ChatListScreen::openRowMenu(qint64 chatId, std::optional<QPoint> globalPos) {
    const v1::Chat* chat = _session.chatOf(chatId);
    // A chat the session does not know gets no menu, so the entries below can rely on a type and a
    // title.
    if (!chat)
        return;
    const v1::ChatType type = chat->type();
    // The favourites chat takes its localized name. Other chats use the session's title, or a text
    // made from the id when there is none; the title goes on to the delete question.
    const QString title = type == v1::CHAT_TYPE_FAVORITES
                              ? L::favorites()
                              : _session.chatTitle(chatId).value_or(L::chatsFallbackTitle(chatId));
    QPointer<ChatListScreen> self(this);
    // Wraps an action so that it runs only while the screen exists and gets it as a reference. The
    // entries capture no this, so an entry that fires late does nothing.
    auto guarded = [self](auto action) {
        return [self, action] {
            if (self)
                action(*self);
        };
    };
    const kit::MenuAction chooseTabs{
        QStringLiteral("tab"), L::tabsChoose(), false,
        guarded([chatId](ChatListScreen& s) {
            if (Routes* routes = Routes::of(&s))
                routes->chooseChatTabs(&s, chatId);
        })};
    const kit::MenuAction hide{QStringLiteral("delete_outline"), L::chatsDeleteForMe(), true,
                               guarded([chatId, title](ChatListScreen& s) {
                                   s.actions().confirmHideChat(chatId, title);
                               })};
    std::vector<kit::MenuAction> entries;
    // Favourites can only be sorted into tabs; groups and channels can also be hidden. Other chats
    // add the mute entry, and the contact entry when the peer qualifies, which makes four entries
    // for a private chat with someone not yet a contact.
    if (type == v1::CHAT_TYPE_FAVORITES) {
        entries = {chooseTabs};
    } else if (type == v1::CHAT_TYPE_GROUP || type == v1::CHAT_TYPE_CHANNEL) {
        entries = {chooseTabs, hide};
    } else {
        if (const v1::Account* peer = peerToAddToContacts(_session, chatId)) {
            // The pointer belongs to the session and may not stay valid while the menu is open, so
            // the entry carries its own copy of the account.
            const v1::Account copy = *peer;
            entries.push_back({QStringLiteral("person_add"), L::chatsAddToContacts(), false,
                               guarded([copy](ChatListScreen& s) { s.actions().addToContacts(copy); })});
        }
        // The mute state as it was when the menu opened.
        const bool muted = _session.isChatMuted(chatId);
        // Icon, label and action all follow the same flag: a muted chat shows the unmute entry and
        // sends muted = false.
        entries.push_back({muted ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off"),
                           muted ? L::chatsUnmute() : L::chatsMute(), false,
                           guarded([chatId, muted](ChatListScreen& s) {
                               s.actions().setChatMute(chatId, !muted);
                           })});
        entries.push_back(chooseTabs);
        entries.push_back(hide);
    }
    // Nobody waits for the menu: its entries act on their own, and report back themselves.
    showActionMenu(this, std::move(entries), globalPos);
}

// Also while another tab or a chat is in front: the preview goes over that page.
QCoro::Task<> ChatListScreen::handleInviteToken(QString token) {
    // With the window hidden the token is dropped, not kept for later.
    if (token.isEmpty() || !window()->isVisible())
        co_return;
    if (Routes* routes = Routes::of(this)) {
        auto preview = routes->openInvitePreview(frontPage(this), std::move(token));
        co_await std::move(preview);
    }
}

// Follows the same steps as handleInviteToken, but receives a whole link and passes on just the
// token taken from it.
QCoro::Task<> ChatListScreen::openConference(QString link) {
    if (link.isEmpty() || !window()->isVisible())
        co_return;
    if (Routes* routes = Routes::of(this)) {
        auto preview = routes->openConferenceLink(frontPage(this), conferenceTokenOf(link));
        co_await std::move(preview);
    }
}

// Runs on every session change and asks only while online with no list cached. Until the list is
// there, offersAsContact refuses every peer, so the row menu has no entry for adding a contact.
void ChatListScreen::_loadContactsWhenOnline() {
    if (_session.state() == SessionState::online && !_session.cachedContacts())
        _session.ensureContactsLoaded(); // never fails; the session limits retries itself
}

} // namespace zuno
