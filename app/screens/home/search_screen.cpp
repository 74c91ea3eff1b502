/*
 * Builds the search page and keeps its result list in step with the field, the session and the
 * directory. A change of text or session runs _refresh(), which searches the device, hands the
 * query to the directory and calls _rebuild(); a directory answer calls _rebuild() alone and
 * reuses the last device result in _device. _rebuild() makes the rows anew and passes them to the
 * model, then _syncStatus() places the live status widget over its row. Taps come back through
 * activateRow(), which reads the row's ids, _people and _device, so these must stem from the same
 * rebuild.
 */
#include "screens/home/search_screen.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "models/search_results_model.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/search_results_delegate.h"
#include "screens/routes.h"
#include "session/session.h"
#include "ui/community_row.h"
#include "ui/directory_search.h"
#include "ui/people/person_ranking.h"
#include "ui/settings_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace zuno {

namespace {

using Kind = SearchRow::Kind;
// listChats() puts the latest activity first, so taking the first five gives the most recent
// chats.
constexpr int kRecentChats = 5;
constexpr int kMaxListWidth = 760;

QString text(const std::string& s) { return QString::fromStdString(s); }

SearchRow section(const QString& title, bool accent, bool dividerAbove = false) {
    SearchRow row;
    row.kind = Kind::section;
    row.title = title;
    row.accent = accent;
    row.dividerAbove = dividerAbove;
    return row;
}

// The numbered fallback covers only a title that is absent; an empty one is shown as it is.
QString titleOf(const ZunoSession& session, qint64 chatId) {
    return searchChatTitle(session, chatId).value_or(L::chatsFallbackTitle(chatId));
}

// Serves both the recent chats, with an empty `q` and so nothing to highlight, and the chat hits.
SearchRow chatRow(const ZunoSession& session, qint64 chatId, const QString& q) {
    SearchRow row;
    row.kind = Kind::chat;
    row.chatId = chatId;
    row.highlight = q;
    row.title = titleOf(session, chatId);
    row.avatarName = row.title;
    const v1::ChatType type = session.chatTypeOf(chatId);
    const v1::Chat* chat = session.chatOf(chatId);
    const v1::Account* peer = session.peerOf(chatId);
    // Groups and channels are labelled by their kind. The other types fall to the default branch,
    // where a missing peer leaves the second line empty.
    switch (type) {
    case v1::CHAT_TYPE_CHANNEL:
        row.subtitle = chat && !chat->username().empty() ? L::chatsChannelAddress(text(chat->username()))
                                                         : L::chatsKindChannel();
        row.avatarIcon = QStringLiteral("campaign");
        row.trailing = L::chatsKindChannel();
        break;
    case v1::CHAT_TYPE_GROUP:
        row.subtitle = L::chatsKindGroup();
        row.avatarIcon = QStringLiteral("group");
        row.trailing = L::chatsKindGroup();
        break;
    default:
        if (peer)
            row.subtitle = u'@' + text(peer->username());
        row.trailing = type == v1::CHAT_TYPE_FAVORITES
                           ? L::favorites()
                           : accountKind(peer ? std::optional<v1::Account>(*peer) : std::nullopt);
        // The same mark as in the chat list.
        if (type == v1::CHAT_TYPE_FAVORITES)
            row.avatarIcon = QStringLiteral("bookmark");
    }
    return row;
}

// A chatId of 0 stands for "no private chat yet"; activateRow() tests for it to choose between the
// chat and the profile.
SearchRow personRow(const v1::Account& account, std::optional<qint64> privateChat, const QString& q) {
    SearchRow row;
    row.kind = Kind::person;
    row.accountId = account.id();
    row.chatId = privateChat.value_or(0);
    row.address = text(account.username());
    row.highlight = q;
    const QString name = text(account.display_name());
    // Without a display name the address becomes the title, while avatarName stays empty.
    row.title = name.isEmpty() ? u'@' + row.address : name;
    row.subtitle = u'@' + row.address;
    row.avatarName = name;
    row.trailing = accountKind(account);
    return row;
}

// The highlight is the directory's own query, not the text of the field, so the marks follow the
// query these rows are tied to.
SearchRow communityRow(const v1::Chat& chat, const QString& directoryQuery) {
    SearchRow row;
    row.kind = Kind::community;
    row.chatId = chat.id();
    row.address = text(chat.username());
    row.highlight = directoryQuery;
    row.title = CommunityRow::nameOf(chat);
    row.subtitle = CommunityRow::detailOf(chat);
    row.avatarName = row.title;
    const bool group = CommunityRow::isGroup(chat);
    row.avatarIcon = group ? QStringLiteral("people_outline") : QStringLiteral("campaign");
    row.trailing = group ? L::chatsKindGroup() : L::chatsKindChannel();
    return row;
}

SearchRow messageRow(const ZunoSession& session, const SearchHit& hit, const QString& q) {
    SearchRow row;
    row.kind = Kind::message;
    row.chatId = hit.chatId;
    row.highlight = q;
    row.title = titleOf(session, hit.chatId);
    row.avatarName = row.title;
    // Under a one-to-one chat's title, the user's own words read as theirs, as in the chat list.
    const std::optional<qint64> me = session.myAccountId();
    // Without a known account of the user, no message is marked as their own.
    row.subtitle = me && hit.senderId == *me ? L::chatsYou() + hit.text : hit.text;
    row.trailing = L::chatsListDate(hit.createdAt);
    return row;
}

} // namespace

// Builds the widgets first, connects the signals next and fills the list last, because _refresh()
// uses the field, the directory, the model, the view and the start text.
SearchScreen::SearchScreen(ZunoSession& session, Routes& routes, QWidget* parent)
    : QWidget(parent), _session(session), _routes(routes) {
    setObjectName(QStringLiteral("searchScreen"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar holds the field in place of a title.
    auto* bar = new kit::Surface(kit::ColorRole::surface, 0);
    bar->setObjectName(QStringLiteral("searchAppBar"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->setSpacing(8);
    _back = new kit::IconButton(QStringLiteral("arrow_back"), QString());
    _back->setObjectName(QStringLiteral("searchBack"));
    _back->setColorRole(int(kit::ColorRole::onSurface));
    auto* icon = new kit::IconView(QStringLiteral("search"), 22);
    icon->setColorRole(int(kit::ColorRole::onSurfaceVariant));
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("searchField"));
    _field->setProperty("kitField", true);
    _field->setFont(kit::theme().font(kit::TextStyle::bodyLarge));
    _field->setPlaceholderText(L::chatsSearch());
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets eventFilter() see the field's keys before the field handles them.
    _field->installEventFilter(this);
    _clear = new kit::IconButton(QStringLiteral("close"), L::srchClear());
    _clear->setObjectName(QStringLiteral("searchClear"));
    _clear->hide();
    barRow->addWidget(_back);
    barRow->addWidget(icon);
    barRow->addWidget(_field, 1);
    barRow->addWidget(_clear);
    column->addWidget(bar);

    // The start view's explanation; the recent chats follow in the list.
    _start = new QWidget;
    _start->setObjectName(QStringLiteral("searchStart"));
    auto* startRow = new QHBoxLayout(_start);
    startRow->setContentsMargins(16, 16, 16, 8);
    startRow->setSpacing(14);
    startRow->addWidget(new IconTile(QStringLiteral("manage_search"), 44), 0, Qt::AlignTop);
    auto* startText = new QVBoxLayout;
    startText->setSpacing(4);
    auto* startTitle = kit::makeLabel(L::srchEmptyTitle(), kit::TextStyle::titleMedium, kit::ColorRole::onSurface);
    startTitle->setObjectName(QStringLiteral("searchStartTitle"));
    startTitle->setWordWrap(true);
    auto* startBody = kit::makeLabel(L::srchEmptyBody(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
    startBody->setObjectName(QStringLiteral("searchStartBody"));
    startBody->setWordWrap(true);
    startText->addWidget(startTitle);
    startText->addWidget(startBody);
    startRow->addLayout(startText, 1);

    _model = new SearchResultsModel(this);
    _delegate = new SearchResultsDelegate(this);
    // The delegate asks for this height whenever it measures the status row. It is 0 while no
    // status widget exists. Wrapped text makes the height depend on the width, so the viewport's
    // width is used once there is one; before the first layout the size hint stands in.
    _delegate->setStatusHeight([this] {
        if (!_status)
            return 0;
        const int width = _view->viewport()->width();
        return _status->hasHeightForWidth() && width > 0 ? _status->heightForWidth(width)
                                                         : _status->sizeHint().height();
    });
    _view = new ChatListView;
    _view->setObjectName(QStringLiteral("searchResults"));
    // Headings, messages and the status row differ in height; with uniform sizes the view would
    // apply one row's height to all.
    _view->setUniformItemSizes(false);
    _view->setModel(_model);
    _view->setItemDelegate(_delegate);
    _view->setMaximumWidth(kMaxListWidth);

    // The start text and the list share a column, centred and at most 760 wide.
    auto* body = new QWidget;
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto* bodyColumn = new QVBoxLayout;
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(_start);
    bodyColumn->addWidget(_view, 1);
    _start->setMaximumWidth(kMaxListWidth);
    // The side stretches have a weight of 1 against 100, so a narrow window goes almost wholly to
    // the column. At 1000 pixels the column stops at 760 and the stretches share the other 240,
    // 120 on each side.
    bodyRow->addStretch(1);
    bodyRow->addLayout(bodyColumn, 100);
    bodyRow->addStretch(1);
    column->addWidget(body, 1);

    _directory = new DirectorySearch(session, /*communities=*/true, this);
    // Goes to _rebuild() rather than _refresh(): the query has not changed, so the device need not
    // be searched again.
    connect(_directory, &DirectorySearch::changed, this, &SearchScreen::_rebuild);
    connect(&session, &ZunoSession::changed, this, &SearchScreen::_onSessionChanged);
    connect(_field, &QLineEdit::textChanged, this, &SearchScreen::_refresh);
    connect(_clear, &QAbstractButton::clicked, this, &SearchScreen::_clearQuery);
    connect(_back, &QAbstractButton::clicked, this, [this] {
        if (auto* nav = kit::Navigator::of(this))
            nav->popPage(this);
    });
    connect(_view, &ChatListView::openRequested, this, &SearchScreen::activateRow);
    // The labels are set again by hand. The rows hold translated strings too, and so may the
    // cached titles in _listed, so the cached list is dropped and everything is built anew.
    connect(&localeNotifier(), &LocaleNotifier::changed, this, [this, startTitle, startBody] {
        _field->setPlaceholderText(L::chatsSearch());
        _clear->setToolTip(L::srchClear());
        startTitle->setText(L::srchEmptyTitle());
        startBody->setText(L::srchEmptyBody());
        _onSessionChanged();
    });
    // The first fill. It has to stay last, after all that _refresh() touches exists.
    _onSessionChanged();
}

SearchScreen::~SearchScreen() {
    // Late directory answers must not reach a screen that is going.
    _directory->dispose();
}

QString SearchScreen::query() const { return _field->text().trimmed(); }

DirectoryStatus* SearchScreen::status() const { return _status; }

// Asks whether the start text was hidden explicitly, which holds even before the window is on
// screen; isVisible() would be false until then.
bool SearchScreen::showsStartView() const { return !_start->isHidden(); }

void SearchScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _field->setFocus(Qt::OtherFocusReason);
}

bool SearchScreen::eventFilter(QObject* watched, QEvent* e) {
    // Down from the field goes to the first result.
    if (watched == _field && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down) {
        // Headings and notes are skipped. Returning true keeps the key from the field; when no row
        // can be tapped, the key goes on to the field as usual.
        for (int r = 0; r < _model->rowCount(); ++r) {
            if (_model->rowAt(r).tappable()) {
                _view->setFocus(Qt::TabFocusReason);
                _view->setCurrentIndex(_model->index(r, 0));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Dropping the cached list makes _refresh() read it again; typing alone keeps it, so a keystroke
// does not walk the whole chat list in the session.
void SearchScreen::_onSessionChanged() {
    _listed.reset();
    _refresh();
}

void SearchScreen::_refresh() {
    if (!_listed)
        _listed = listChats(_session);
    // _device is set before the directory hears of the query, so a rebuild that the directory sets
    // off already merges against the new matches.
    _device = searchDevice(_session, *_listed, query());
    _directory->update(query());
    _rebuild();
}

void SearchScreen::_rebuild() {
    const QString q = query();
    // Looks at the raw text, not the trimmed query: a field holding only spaces shows the start
    // view but can still be cleared.
    _clear->setVisible(!_field->text().isEmpty());
    _start->setVisible(q.isEmpty());
    std::vector<SearchRow> rows;
    // Emptied with every rebuild, so it holds just the people of the rows about to be shown.
    _people.clear();
    if (q.isEmpty()) {
        if (!_listed)
            _listed = listChats(_session);
        if (!_listed->empty())
            rows.push_back(section(L::srchRecent(), false));
        for (size_t i = 0; i < _listed->size() && i < size_t(kRecentChats); ++i)
            rows.push_back(chatRow(_session, (*_listed)[i].chatId, QString()));
    } else {
        rows.push_back(section(L::srchChats(), true));
        if (_device.chatHits.empty()) {
            SearchRow nothing;
            nothing.kind = Kind::note;
            nothing.title = L::srchNothing();
            rows.push_back(nothing);
        }
        for (qint64 chatId : _device.chatHits)
            rows.push_back(chatRow(_session, chatId, q));
        // This heading and the status row below it are added for every query, even without a
        // directory hit, so that the status has a row to cover.
        rows.push_back(section(L::srchGlobal(), true, /*dividerAbove=*/true));
        const auto entries = mergeDirectory(_device, _directory->accounts(), _directory->channels(), q);
        for (const DirectoryEntry& entry : entries) {
            if (entry.account) {
                rows.push_back(personRow(*entry.account, entry.privateChat, q));
                _people.emplace(entry.account->id(), *entry.account);
            } else if (entry.community) {
                rows.push_back(communityRow(*entry.community, _directory->query()));
            }
        }
        SearchRow status;
        status.kind = Kind::status;
        // Tells the status widget whether any directory row stands above it; people already shown
        // as chat hits do not count, as mergeDirectory() has left them out.
        status.directoryEmpty = entries.empty();
        rows.push_back(status);
        if (!_device.messageHits.empty()) {
            rows.push_back(section(L::trafficMessages(), true));
            for (const SearchHit& hit : _device.messageHits)
                rows.push_back(messageRow(_session, hit, q));
        }
    }
    // The result tells whether the model was reset, which decides if the status widget can be
    // kept.
    const bool reset = _model->setRows(std::move(rows));
    _syncStatus(reset);
}

// Keeps one DirectoryStatus over the status row. After a reset it makes a new one; otherwise it
// updates the one in place and has the row measured again only if its height changed.
void SearchScreen::_syncStatus(bool rowsReset) {
    const std::optional<int> at = _model->statusRow();
    if (!at) {
        _status = nullptr; // a reset has released it
        return;
    }
    const QModelIndex index = _model->index(*at, 0);
    // Measured before the widget gets its new content, since the delegate asks the live widget.
    // After a reset, -1 stands in and the row is announced in any case.
    const int before = rowsReset ? -1 : _delegate->heightOf(_model->rowAt(*at));
    // A model reset makes the view let go of its index widgets, perhaps deleting them only later,
    // so the pointer may still be set and the flag has to be tested as well.
    if (rowsReset || !_status) {
        _status = new DirectoryStatus(*_directory);
        _status->setObjectName(QStringLiteral("searchDirectoryStatus"));
        // The view takes ownership of the widget, which is why it is created without a parent and
        // held in a QPointer.
        _view->setIndexWidget(index, _status);
    }
    _status->setResultsEmpty(_model->rowAt(*at).directoryEmpty);
    _status->refresh();
    // The view keeps the old row height until it hears this signal, and the messages below would
    // then sit at the wrong place.
    if (rowsReset || _delegate->heightOf(_model->rowAt(*at)) != before)
        Q_EMIT _delegate->sizeHintChanged(index);
}

void SearchScreen::_clearQuery() {
    // Clearing a field that holds text emits textChanged, whose _refresh() hides the clear button;
    // the focus then returns to the field so that typing can go on.
    _field->clear();
    _field->setFocus(Qt::OtherFocusReason);
    _refresh();
}

// Public and also driven by the view, so an index outside the rows is ignored rather than read.
void SearchScreen::activateRow(int r) {
    if (r < 0 || r >= _model->rowCount())
        return;
    const SearchRow& row = _model->rowAt(r);
    switch (row.kind) {
    case Kind::chat:
    case Kind::message: _openChat(row.chatId); break;
    case Kind::person:
        if (row.chatId != 0) {
            // An existing private chat wins over the profile. Without one, the account kept in
            // _people supplies the user name; if it is not there, the tap does nothing.
            _openChat(row.chatId);
        } else if (const auto it = _people.find(row.accountId); it != _people.end()) {
            // Not awaited: the profile tells its own failures.
            _routes.openProfileByUsername(this, QString::fromStdString(it->second.username()));
        }
        break;
    case Kind::community:
        // communityChatIds comes from the user's own chat list, so a community found there opens
        // as a chat and any other as a preview by its address.
        if (_device.communityChatIds.count(row.chatId)) {
            _openChat(row.chatId);
        } else {
            _routes.openChannelPreview(this, row.address); // not awaited: the preview reports its own outcome
        }
        break;
    // Headings, notes and the status row do nothing when tapped.
    default: break;
    }
}

void SearchScreen::_openChat(qint64 chatId) {
    _routes.openChat(chatId);
}

} // namespace zuno
