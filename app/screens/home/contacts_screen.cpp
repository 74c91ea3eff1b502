/*
 * Runs the contacts tab: it brings together the contact list, the directory search and the
 * requests under way, and shows them through _refresh. Loading, typing and adding store their
 * outcome in members and then call _refresh, which builds _listing anew and hands its rows to both
 * models. The views report row numbers, which are looked up in _listing, so the models and
 * _listing have to change together. The actions are coroutines: after a wait they check the life
 * token before they touch the screen, and failures go to a snack bar or, for loading, to the error
 * row.
 */
#include "screens/home/contacts_screen.h"

#include "kit/action_menu.h"
#include "kit/app_bar.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/linear_progress.h"
#include "kit/result_as.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "l10n/texts_settings_pages.h"
#include "l10n/texts_sign_in.h"
#include "models/person_rows_model.h"
#include "screens/home/home_shell.h"
#include "screens/routes.h"
#include "screens/home/people_list.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/confirm_dialog.h"
#include "ui/directory_search.h"
#include "ui/list_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kMaxWidth = 760;

QString text(const std::string& s) { return QString::fromStdString(s); }

QLabel* plainLabel(const QString& s, kit::TextStyle style, kit::ColorRole role) {
    QLabel* label = kit::makeLabel(s, style, role);
    // By default QLabel guesses whether a text is rich text. The error label shows messages that
    // are not fixed here, and markup characters in them should appear as they are.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A popup menu entry: the label alone.
kit::PopupMenuEntry menuEntry(const QString& value, const QString& label) {
    auto* content = plainLabel(label, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface);
    content->setContentsMargins(16, 12, 24, 12);
    return {.value = value, .content = content, .accessibleName = label,
            .objectName = QStringLiteral("contactMenu-") + value};
}

QString normalisedName(QString name) {
    // " @anna " becomes "anna", and "@" alone becomes empty, which addFromSheet ignores. Only one
    // "@" is dropped and the case is kept.
    name = name.trimmed();
    if (name.startsWith(u'@'))
        name.remove(0, 1);
    return name;
}

// The add sheet's content: the heading, the user name field and the button.
class AddContactSheet : public QWidget {
public:
    AddContactSheet(ContactsScreen& screen) {
        setObjectName(QStringLiteral("addContactSheetContent"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, bottomInset(this, 20));
        column->setSpacing(12);
        column->addWidget(plainLabel(L::newContact(), kit::TextStyle::titleLarge, kit::ColorRole::onSurface));
        field = new kit::TextField;
        field->setObjectName(QStringLiteral("addContactField"));
        field->setLabel(QStringLiteral("@username"));
        column->addWidget(field);
        auto* button = new kit::Button(kit::ButtonVariant::filled, L::contactsAdd());
        button->setObjectName(QStringLiteral("addContactSubmit"));
        column->addWidget(button);
        // The sheet may still be open when the screen is gone, and a submit then does nothing.
        QPointer<ContactsScreen> owner(&screen);
        auto submit = [this, owner] {
            if (owner)
                owner->addFromSheet(this, field->text());
        };
        // The field's own submit and the button take the same path; addFromSheet turns away the
        // second while the first is running.
        connect(field, &kit::TextField::submitted, this, submit);
        connect(button, &QAbstractButton::clicked, this, submit);
    }
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        field->editor()->setFocus();
    }
    kit::TextField* field;
};

// Takes a guarded pointer because the profile page may call back after the contacts screen is
// gone; the task then completes at once.
QCoro::Task<> reloadIfShown(QPointer<ContactsScreen> screen) {
    if (!screen)
        co_return;
    auto reloading = screen->reload();
    co_await std::move(reloading);
}

} // namespace

ContactsScreen::ContactsScreen(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("contactsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new kit::AppBar(L::navContacts());
    bar->setObjectName(QStringLiteral("contactsAppBar"));
    bar->setBackVisible(false);
    _add = new kit::IconButton(QStringLiteral("person_add"), L::contactsAddByUsername());
    _add->setObjectName(QStringLiteral("contactsAdd"));
    _scan = new kit::IconButton(QStringLiteral("qr_code_scanner"), L::contactsScanQr());
    _scan->setObjectName(QStringLiteral("contactsScanQr"));
    bar->addAction(_add);
    bar->addAction(_scan);
    column->addWidget(bar);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contactsContent"));
    content->setMaximumWidth(kMaxWidth);
    auto* items = new QVBoxLayout(content);
    items->setContentsMargins(0, 8, 0, 0);
    items->setSpacing(0);

    _field = new kit::TextField;
    _field->setObjectName(QStringLiteral("contactsSearch"));
    _field->setPrefixIcon(QStringLiteral("search"));
    _field->setLabel(L::contactsSearchHint());
    auto* fieldBox = new QWidget;
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(16, 0, 16, 4);
    fieldRow->addWidget(_field);
    items->addWidget(fieldBox);

    _myContacts = new SectionLabel(L::srchMyContacts(), true);
    items->addWidget(_myContacts);
    _progress = new kit::LinearProgress(2);
    _progress->setObjectName(QStringLiteral("contactsLoading"));
    items->addWidget(_progress);

    _errorRow = new QWidget;
    _errorRow->setObjectName(QStringLiteral("contactsErrorRow"));
    auto* errorLine = new QHBoxLayout(_errorRow);
    errorLine->setContentsMargins(16, 4, 8, 4);
    _errorLabel = plainLabel({}, kit::TextStyle::bodyMedium, kit::ColorRole::error);
    _errorLabel->setObjectName(QStringLiteral("contactsError"));
    _errorLabel->setWordWrap(true);
    auto* retry = new kit::IconButton(QStringLiteral("refresh"), L::retry());
    retry->setObjectName(QStringLiteral("contactsRetry"));
    errorLine->addWidget(_errorLabel, 1);
    errorLine->addWidget(retry);
    items->addWidget(_errorRow);

    _empty = new EmptyState(QStringLiteral("person_outline"), L::contactsEmptyTitle(), L::contactsEmptyHint());
    _empty->setObjectName(QStringLiteral("contactsEmpty"));
    _empty->setMinimumHeight(280);
    items->addWidget(_empty);

    _nothing = plainLabel(L::srchNothing(), kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant);
    _nothing->setObjectName(QStringLiteral("contactsNothing"));
    _nothing->setContentsMargins(16, 12, 16, 12);
    items->addWidget(_nothing);

    _contactsModel = new PersonRowsModel(this);
    _contactsView = new PeopleListView(22, true);
    _contactsView->setObjectName(QStringLiteral("contactsList"));
    _contactsView->setModel(_contactsModel);
    items->addWidget(_contactsView);

    _globalDivider = new RowDivider(0);
    items->addWidget(_globalDivider);
    _global = new SectionLabel(L::srchGlobal(), true);
    items->addWidget(_global);
    _directoryModel = new PersonRowsModel(this);
    _directoryView = new PeopleListView(22, true);
    _directoryView->setObjectName(QStringLiteral("contactsDirectoryList"));
    _directoryView->setModel(_directoryModel);
    items->addWidget(_directoryView);

    // Made before the status row, which takes a reference to it. The screen is its parent, but the
    // destructor still disposes of it first.
    _directory = new DirectorySearch(session, false, this);
    _status = new DirectoryStatus(*_directory);
    _status->setObjectName(QStringLiteral("contactsDirectoryStatus"));
    items->addWidget(_status);
    items->addSpacing(bottomInset(this, 96));
    items->addStretch(1);

    auto* centred = new QWidget;
    centred->setObjectName(QStringLiteral("contactsScrollContent"));
    auto* centreRow = new QHBoxLayout(centred);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addStretch(1);
    // With 100 against 1 on either side, the content takes nearly the whole width until it reaches
    // its maximum of 760. Beyond that the two side stretches share the rest and keep it centred.
    centreRow->addWidget(content, 100);
    centreRow->addStretch(1);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("contactsScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(centred);
    _scroll->viewport()->setAutoFillBackground(false);
    centred->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    // The desktop's pull to refresh.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work while the focus is on this screen or inside it, and leave the same keys
        // free for other parts of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { reload(); });
    }
    connect(_add, &QAbstractButton::clicked, this, [this] { showAddSheet(); });
    connect(_scan, &QAbstractButton::clicked, this, [this] { openScanner(); });
    connect(retry, &QAbstractButton::clicked, this, [this] { reload(); });
    connect(_field, &kit::TextField::textChanged, this, &ContactsScreen::setQuery);
    connect(_directory, &DirectorySearch::changed, this, &ContactsScreen::_refresh);

    // Reads _listing when a row is pressed, not when the signals are connected, so it sees the
    // rows as last built. A heading or a number out of range gives nothing, and the press then has
    // no effect.
    auto rowAccount = [this](PeopleListView* view, int row) -> std::optional<v1::Account> {
        if (view == _contactsView)
            return row >= 0 && row < int(_listing.contactAccounts.size()) ? _listing.contactAccounts[size_t(row)]
                                                                          : std::nullopt;
        if (row >= 0 && row < int(_listing.directoryAccounts.size()))
            return _listing.directoryAccounts[size_t(row)];
        return std::nullopt;
    };
    for (PeopleListView* view : {_contactsView, _directoryView}) {
        connect(view, &ChatListView::openRequested, this, [this, view, rowAccount](int row) {
            if (const auto account = rowAccount(view, row))
                openProfile(*account);
        });
        // The menu key opens what the row's button opens.
        connect(view, &ChatListView::menuRequested, view, [view](int row, QPoint) { view->pressTrailing(row); });
    }
    // Opening a row works alike in both lists, but the button at its end does not: for a contact
    // it opens the menu, for a directory result it adds the person.
    connect(_contactsView, &PeopleListView::trailingRequested, this,
            [this](int row, QRect at) { _openMenu(row, at); });
    connect(_directoryView, &PeopleListView::trailingRequested, this, [this, rowAccount](int row, QRect) {
        if (const auto account = rowAccount(_directoryView, row))
            addResult(*account);
    });

    // Recorded before the signal is connected; otherwise the first change while online could pass
    // for coming online and load the list again.
    _online = session.state() == SessionState::online;
    _contacts = session.cachedContacts();
    connect(&session, &ZunoSession::changed, this, &ContactsScreen::_onSessionChanged);
    // The cached contacts, if there are any, are shown before the load has an answer.
    _refresh();
    reload();
}

// Child objects are deleted by the base class, when this class's members are already gone. The
// search is disposed of here, while the screen is still whole.
ContactsScreen::~ContactsScreen() { _directory->dispose(); }

void ContactsScreen::setQuery(const QString& text) {
    _query = text;
    _refresh();
    _directory->update(text);
}

void ContactsScreen::_onSessionChanged() {
    _directory->update(_query);
    const bool online = _session.state() == SessionState::online;
    // Only the step from another state to online counts; later changes while online do not load
    // the list again.
    const bool cameOnline = !_online && online;
    _online = online;
    if (cameOnline && !_loading) {
        // Set before the load starts, so another change of state in the meantime starts no second
        // one, and the _refresh below can show the progress bar if no contact is known.
        _loading = true;
        reload();
        _refresh();
        // The version is left for a later change to compare, since the load just started brings
        // the list by itself.
        return;
    }
    // The session signals other changes too; comparing the version keeps those from rebuilding the
    // rows.
    if (_session.contactsVersion() != _seenVersion) {
        _seenVersion = _session.contactsVersion();
        // Without a cached list the one on screen stays. A new list also makes the message of an
        // earlier failed load out of date.
        if (const auto& cached = _session.cachedContacts()) {
            _contacts = *cached;
            _errorText.reset();
            _refresh();
        }
    }
}

QCoro::Task<> ContactsScreen::reload() {
    // Watches the screen's life across the wait. Once it is over, neither branch below may touch a
    // member, not even to note the error.
    const auto alive = _life.watch();
    try {
        auto loading = _session.contacts(true);
        QList<v1::Account> fresh = co_await std::move(loading);
        if (!alive)
            co_return;
        _contacts = std::move(fresh);
        _loading = false;
        _errorText.reset();
    } catch (const std::exception& e) {
        if (!alive)
            co_return;
        // Done before the test below, which asks whether any list is known: a cached one is enough
        // to keep an offline failure quiet.
        if (const auto& cached = _session.cachedContacts())
            _contacts = *cached;
        // A known list is shown quietly while offline.
        if (!_contacts || _session.state() == SessionState::online)
            _errorText = friendlyError(e);
        else
            _errorText.reset();
        _loading = false;
    }
    // Success and failure meet here; both have cleared _loading and settled _errorText, which
    // decide what is visible.
    _refresh();
}

void ContactsScreen::_refresh() {
    // Taken from the typed text and not from the search's query, so "@" alone counts as searching
    // although nothing is left of it after normalising.
    const bool searching = !_query.trimmed().isEmpty();
    // A list that is not known yet looks like an empty one from here on; _loading and _errorText
    // tell the two apart below.
    const QList<v1::Account> contacts = _contacts.value_or(QList<v1::Account>());
    // _adding goes in as well, so the button of a person being added is disabled by the same
    // rebuild as everything else.
    _listing = ContactListing::build(contacts, searching, _directory->query(), _directory->accounts(), _adding);

    _myContacts->setVisible(searching);
    _progress->setVisible(_loading && contacts.isEmpty());
    _errorRow->setVisible(_errorText.has_value());
    if (_errorText)
        _errorLabel->setText(L::contactsLoadFailed(*_errorText));
    // Waits until loading has ended without an error, so that an unknown list is not presented as
    // an empty one.
    _empty->setVisible(!_errorText && !searching && !_loading && contacts.isEmpty());
    // Speaks for the contacts alone: people found in the directory do not hide it, as they have a
    // list and a status row of their own.
    _nothing->setVisible(searching && _listing.matchingContacts == 0 && !_loading && !_errorText);

    _contactsModel->setRows(_listing.contactRows);
    _contactsView->setVisible(!_listing.contactRows.empty());
    _contactsView->contentsChanged();
    _globalDivider->setVisible(searching);
    _global->setVisible(searching);
    _directoryModel->setRows(_listing.directoryRows);
    _directoryView->setVisible(searching && !_listing.directoryRows.empty());
    _directoryView->contentsChanged();
    _status->setVisible(searching);
    _status->setResultsEmpty(_listing.directoryRows.empty());
}

// ---- actions --------------------------------------------------------------------

void ContactsScreen::openProfile(const v1::Account& account) {
    // Without routes above this widget the press does nothing.
    if (Routes* routes = Routes::of(this)) {
        QPointer<ContactsScreen> self(this);
        routes->openUserProfile(this, account, [self] { return reloadIfShown(self); });
    }
}

QStringList ContactsScreen::menuValues(const v1::Account& account) {
    QStringList values{QStringLiteral("chat")};
    // Bots get no call entry. The null string further on is no action: _openMenu turns it into the
    // divider before "remove" and "block".
    if (account.type() != v1::ACCOUNT_TYPE_BOT)
        values << QStringLiteral("call");
    values << QStringLiteral("profile") << QString() << QStringLiteral("remove") << QStringLiteral("block");
    return values;
}

QCoro::Task<> ContactsScreen::_openMenu(int row, QRect globalRect) {
    // A heading has no account and a row number may be out of range; both have to stop here,
    // before the account is read.
    if (row < 0 || row >= int(_listing.contactAccounts.size()) || !_listing.contactAccounts[size_t(row)])
        co_return;
    // A copy, because _refresh can replace _listing while the menu is open, and the choice must
    // still concern the person it was opened for.
    const v1::Account account = *_listing.contactAccounts[size_t(row)];
    std::vector<kit::PopupMenuEntry> entries;
    for (const QString& value : menuValues(account)) {
        if (value.isEmpty()) {
            auto* line = new RowDivider(0);
            entries.push_back({.value = {}, .content = line, .enabled = false,
                               .objectName = QStringLiteral("contactMenuDivider")});
            continue;
        }
        // Whatever is not named here is labelled as blocking, so a new value in menuValues needs a
        // case of its own here and in runAction.
        const QString label = value == u"chat"      ? L::contactsWrite()
                              : value == u"call"    ? L::contactsAudioCall()
                              : value == u"profile" ? L::contactsOpenProfile()
                              : value == u"remove"  ? L::contactsRemove()
                                                    : L::contactsBlock();
        entries.push_back(menuEntry(value, label));
    }
    // The popup hangs under the row's button.
    auto* anchor = new QWidget(_contactsView->viewport());
    // The button's rectangle arrives in global coordinates, while the anchor is placed within the
    // viewport.
    anchor->setGeometry(QRect(_contactsView->viewport()->mapFromGlobal(globalRect.topLeft()), globalRect.size()));
    // As a child of the viewport the anchor is deleted along with the screen, and the guard then
    // turns null.
    QPointer<QWidget> anchorGuard(anchor);
    const auto alive = _life.watch();
    auto menu = kit::showPopupMenu(anchor, std::move(entries));
    const std::optional<QString> chosen = co_await std::move(menu);
    // Removed whether or not something was chosen; otherwise each opened menu would leave an
    // anchor in the viewport.
    if (anchorGuard)
        anchorGuard->deleteLater();
    // Closing the menu without a choice gives no value, and the divider's value is empty; neither
    // may start an action.
    if (alive && chosen && !chosen->isEmpty())
        runAction(*chosen, account);
}

// Both parameters are copies held in the coroutine, so they last through the action's waits. A
// value not listed here does nothing.
QCoro::Task<> ContactsScreen::runAction(QString value, v1::Account account) {
    if (value == u"chat")
        {
        auto step = _openChat(account);
        co_await std::move(step);
    }
    else if (value == u"call")
        {
        auto step = _call(account);
        co_await std::move(step);
    }
    else if (value == u"profile")
        openProfile(account);
    else if (value == u"remove")
        {
        auto step = _remove(account);
        co_await std::move(step);
    }
    else if (value == u"block")
        {
        auto step = _block(account);
        co_await std::move(step);
    }
}

QCoro::Task<> ContactsScreen::_openChat(v1::Account account) {
    const auto alive = _life.watch();
    // Found before the wait and guarded, as the host may be gone by the time there is something to
    // post.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    try {
        auto opening = _session.openChatByUsername(text(account.username()));
        const qint64 chatId = co_await std::move(opening);
        if (!alive)
            co_return;
        // Looked up only after the wait, so no plain pointer has to stay valid across it.
        if (Routes* routes = Routes::of(this))
            routes->openChat(chatId);
    } catch (const std::exception& e) {
        if (alive && snacks)
            snacks->post(friendlyError(e));
    }
}

QCoro::Task<> ContactsScreen::_call(v1::Account account) {
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    try {
        // A call needs a chat just as writing does, so the chat is opened first and its id goes to
        // the call.
        auto opening = _session.openChatByUsername(text(account.username()));
        const qint64 chatId = co_await std::move(opening);
        if (!alive)
            co_return;
        if (Routes* routes = Routes::of(this)) {
            auto call = routes->launchAudioCall(this, chatId, false);
            // Awaited inside the try, so a call that fails to start ends in the same snack bar as
            // a chat that fails to open.
            co_await std::move(call);
        }
    } catch (const std::exception& e) {
        if (alive && snacks)
            snacks->post(friendlyError(e));
    }
}

QCoro::Task<> ContactsScreen::_remove(v1::Account account) {
    const auto alive = _life.watch();
    auto asking = showConfirmDialog(this, L::emojiDelete(),
                                    L::removeAUsernameFromContacts(text(account.username())),
                                    {.destructive = true, .objectName = QStringLiteral("contactsRemoveDialog")});
    const bool confirmed = co_await std::move(asking);
    // Declining leaves everything as it was. The screen may also have closed while the question
    // was open.
    if (!confirmed || !alive)
        co_return;
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    try {
        auto removing = _session.removeContact(account.id());
        co_await std::move(removing);
    } catch (const std::exception& e) {
        if (alive && snacks)
            snacks->post(friendlyError(e));
        // After a failure the list is not loaded again; the contact is still in it.
        co_return;
    }
    if (!alive)
        co_return;
    // The row is not taken out by hand: the list is fetched again and _refresh at the end of
    // reload drops the contact.
    auto reloading = reload();
    co_await std::move(reloading);
}

QCoro::Task<> ContactsScreen::_block(v1::Account account) {
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const QString username = text(account.username());
    // Holds the outcome, good or bad, so that both are posted at one place after the try.
    QString note;
    try {
        auto blocking = _session.block(username);
        co_await std::move(blocking);
        note = L::accountUsernameHasBeenBlocked(username);
    } catch (const std::exception& e) {
        note = friendlyError(e);
    }
    if (alive && snacks)
        snacks->post(note);
}

QCoro::Task<> ContactsScreen::addResult(v1::Account account) {
    // A second press while the first is on its way sends nothing.
    if (!_adding.insert(account.id()).second)
        co_return;
    // The id is in _adding now, so this rebuild disables the person's button while the request
    // runs.
    _refresh();
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    try {
        auto adding = _session.addContact(text(account.username()));
        const v1::Account added = co_await std::move(adding);
        if (alive) {
            QList<v1::Account> list = _contacts.value_or(QList<v1::Account>());
            // While the request ran, a change of the session may have put the new contact into
            // _contacts already; comparing ids keeps it from being listed twice.
            const bool known = std::any_of(list.begin(), list.end(),
                                           [&](const v1::Account& a) { return a.id() == added.id(); });
            if (!known)
                list.push_back(added);
            // The new contact stands at the end, where ContactListing::build looks for the
            // recently added. Being known now, the person also leaves the directory rows at the
            // next _refresh.
            _contacts = std::move(list);
        }
    } catch (const std::exception& e) {
        if (alive && snacks)
            snacks->post(friendlyError(e));
    }
    if (!alive)
        co_return;
    // Done after success and failure alike. After a failure this enables the button again, so the
    // person can be tried once more.
    _adding.erase(account.id());
    _refresh();
}

QCoro::Task<> ContactsScreen::showAddSheet() {
    const auto alive = _life.watch();
    auto opening = showAppBottomSheetAny(
        this, [this] { return new AddContactSheet(*this); },
        {.isScrollControlled = true, .objectName = QStringLiteral("addContactSheet")});
    co_await std::move(opening);
}

QCoro::Task<> ContactsScreen::addFromSheet(QPointer<QWidget> sheet, QString typed) {
    // One request at a time: a second submit while the first is under way is dropped, even with
    // another name in the field.
    if (_sheetBusy)
        co_return;
    const QString name = normalisedName(typed);
    if (name.isEmpty())
        co_return;
    // Guarded because the host is used after the sheet has been closed and perhaps after the
    // screen is gone.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(sheet ? sheet.data() : this);
    const auto alive = _life.watch();
    _sheetBusy = true;
    try {
        auto adding = _session.addContact(name);
        const v1::Account added = co_await std::move(adding);
        // Closed only on success, so after a failure the sheet stays with the typed name. The user
        // may also have closed it during the wait.
        if (sheet)
            kit::closeModal(sheet);
        if (alive) {
            // reload handles its own failures, so a list that cannot be loaded does not replace
            // the message that the contact was added.
            auto reloading = reload();
            co_await std::move(reloading);
        }
        // Depends on the host alone, not on the screen: the addition has happened and is reported
        // even if the screen is gone.
        if (snacks)
            snacks->post(L::accUsernameAddedToContacts(text(added.username())));
    } catch (const std::exception& e) {
        if (snacks)
            snacks->post(friendlyError(e));
    }
    // Reached after success and failure. After a success it comes behind the reload, so until then
    // a new submit is still turned away.
    if (alive)
        _sheetBusy = false;
}

QCoro::Task<> ContactsScreen::openScanner() {
    Routes* routes = Routes::of(this);
    if (!routes)
        co_return;
    const auto alive = _life.watch();
    auto scanning = routes->scanQrCode(this);
    const std::optional<ScannedCode> code = co_await std::move(scanning);
    // No code, as when scanning was given up, ends here without a message.
    if (!code || !alive)
        co_return;
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    if (code->kind == ScannedCode::Kind::invite) {
        kit::DialogSpec spec{.title = L::communityInvite(),
                             .content = L::joinTheCommunityViaTheScanned(),
                             .objectName = QStringLiteral("contactsJoinDialog")};
        spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("contactsJoinCancel"),
                                .value = false});
        spec.actions.push_back({.label = L::join(), .objectName = QStringLiteral("contactsJoinConfirm"),
                                .variant = kit::ButtonVariant::filled, .value = true});
        auto asking = kit::openDialog(this, std::move(spec));
        const std::any answer = co_await std::move(asking);
        // The dialog's answer is a std::any, and one that holds no bool counts as a cancel, so
        // joining needs the explicit button.
        if (!alive || !kit::resultAs<bool>(answer).value_or(false))
            co_return;
        try {
            auto joining = _session.joinByInvite(code->value);
            const qint64 chatId = co_await std::move(joining);
            if (!alive)
                co_return;
            if (Routes* routes = Routes::of(this))
                routes->openChat(chatId);
        } catch (const std::exception& e) {
            if (alive && snacks)
                snacks->post(friendlyError(e));
        }
    } else if (code->kind == ScannedCode::Kind::profile) {
        try {
            // Unlike an invite this asks nothing first, since it only looks the profile up and
            // opens it.
            auto looking = _session.lookupProfile(code->value);
            const v1::Account account = co_await std::move(looking);
            if (alive)
                openProfile(account);
        } catch (const std::exception& e) {
            // The scanned value goes into the message, so the user can see which code did not lead
            // to a profile.
            if (alive && snacks)
                snacks->post(L::qrProfileOpenFailed(code->value, friendlyError(e)));
        }
    } else if (code->kind == ScannedCode::Kind::signIn) {
        // Confirmed where every sign-in link is, with the same dialog and outcome.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            // Stops at the nearest shell above this screen; outside a shell the sign-in code has
            // no effect.
            if (auto* shell = qobject_cast<HomeShell*>(w)) {
                auto confirming = shell->confirmQrLogin(code->value);
                co_await std::move(confirming);
                break;
            }
        }
    }
}

} // namespace zuno
