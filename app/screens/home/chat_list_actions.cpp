/*
 * Runs the chat list's commands as coroutines: each one waits for a menu, a dialog or a request
 * and then acts on the screen or posts a message. A menu's chosen value goes through _openMenu to
 * onCreateSelected or onMoreSelected, which start the matching dialog or wizard; an invitation
 * ends in guard, a catalog channel in guardChannel. The screen can go away during a wait, so code
 * that resumes touches it only after testing a _life watch or a QPointer. The count in _joins ties
 * overlapping joins to the screen's one busy flag.
 */
#include "screens/home/chat_list_actions.h"

#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/clamped_label.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings_pages.h"
#include "l10n/texts_sign_in.h"
#include "screens/home/chat_list_screen.h"
#include "screens/routes.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/people/person_picker.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <memory>

namespace zuno {

namespace {

// Every entry of the app bar's menus is this wide, hint or not: the widest the
// popup allows, so the Russian labels fit on their line.
constexpr int kMenuEntryWidth = 296;
// Room for a whole invitation link.
constexpr int kInviteFieldWidth = 360;
constexpr int kMenuTileSize = 40;

// One entry of the create and more menus: an icon tile, the label and, when
// given, a hint of at most two lines under it.
kit::PopupMenuEntry menuItem(const QString& icon, const QString& label, const QString& value, bool enabled = true,
                             const std::optional<QString>& hint = std::nullopt) {
    auto* content = new QWidget;
    content->setFixedWidth(kMenuEntryWidth);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(icon, kMenuTileSize), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto* title = new kit::ClampedLabel(label, 2);
    kit::setTextStyle(title, kit::TextStyle::bodyLarge);
    kit::setTextColor(title, kit::ColorRole::onSurface);
    texts->addWidget(title);
    if (hint) {
        auto* below = new kit::ClampedLabel(*hint, 2);
        kit::setTextStyle(below, kit::TextStyle::bodySmall);
        kit::setTextColor(below, kit::ColorRole::onSurfaceVariant);
        texts->addWidget(below);
    }
    // The labels were added while this column had no parent widget; adding the column to the row
    // makes them children of content.
    row->addLayout(texts, 1);
    // The value does two jobs: it is the string that onCreateSelected and onMoreSelected compare,
    // and it ends the object name, so "join" gives "chatsMenu-join". Renaming one means changing
    // the handler too. A label "A" with a hint "B" is read out as "A. B".
    return {.value = value,
            .content = content,
            .enabled = enabled,
            .accessibleName = hint ? label + QStringLiteral(". ") + *hint : label,
            .objectName = QStringLiteral("chatsMenu-") + value};
}

// The server finds or creates the private chat with `username`; it opens
// while the list is still there.
QCoro::Task<> openPrivateChat(ZunoSession& session, QPointer<ChatListScreen> screen,
                              QPointer<kit::SnackBarHost> snacks, QString username) {
    // onPick drops this task, so nobody upstream would see an exception; the failure has to become
    // a message here.
    try {
        auto opening = session.openChatByUsername(std::move(username));
        const qint64 chatId = co_await std::move(opening);
        if (screen)
            screen->openChat(chatId);
    } catch (const std::exception& e) {
        if (snacks)
            snacks->post(friendlyError(e));
    }
}

} // namespace

bool offersAsContact(const v1::Account& peer, std::optional<qint64> me, bool contactsLoaded, bool isContact) {
    if (peer.username().empty() || peer.banned() || peer.type() == v1::ACCOUNT_TYPE_BOT)
        return false;
    // An unknown own id skips this test instead of refusing the offer. With me = 7 a peer with id
    // 7 is refused, while a peer with id 8 goes on to the contact test.
    if (me && *me == peer.id())
        return false;
    // Before the list is known, a contact would be offered again.
    return contactsLoaded && !isContact;
}

// The result is the session's own pointer, not a copy. A caller that keeps the account past the
// current call has to copy it, as openRowMenu does for its menu entry.
const v1::Account* peerToAddToContacts(const ZunoSession& session, qint64 chatId) {
    const v1::Account* peer = session.peerOf(chatId);
    if (!peer)
        return nullptr;
    const auto& account = session.account();
    const std::optional<qint64> me = account ? std::optional<qint64>(account->id()) : std::nullopt;
    return offersAsContact(*peer, me, session.cachedContacts().has_value(), session.isContact(peer->id())) ? peer
                                                                                                           : nullptr;
}

// Blanks go first, so that one before the "@" does not hide it: " @news " becomes "news". One sign
// is removed, so "@@news" becomes "@news". No pick and a blank pick both give an empty name, which
// joinChannelDialog takes as nothing to do.
QString catalogChannelName(const std::optional<QString>& picked) {
    QString name = picked.value_or(QString()).trimmed();
    if (name.startsWith(u'@'))
        name.remove(0, 1);
    return name;
}

ChatListActions::ChatListActions(ChatListScreen& screen) : _screen(screen) {}

ChatListActions::~ChatListActions() = default;

// ---- the row menu -------------------------------------------------------------

QCoro::Task<> ChatListActions::addToContacts(v1::Account peer) {
    // The outcome is told also when the list has gone meanwhile.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(&_screen);
    // All that is needed from _screen is read before the wait. After it the coroutine uses its
    // locals and the weak snacks pointer, which is why it needs no _life watch.
    ZunoSession& session = _screen.session();
    const QString username = QString::fromStdString(peer.username());
    QString text;
    try {
        auto adding = session.addContact(username);
        co_await std::move(adding);
        text = L::chatsNowInContacts(username);
    } catch (const std::exception& e) {
        text = friendlyError(e);
    }
    if (snacks)
        snacks->post(text);
}

QCoro::Task<> ChatListActions::setChatMute(qint64 chatId, bool muted) {
    // Unlike addToContacts, this finds the snack bar through _screen after the wait, so the
    // outcome is dropped when the screen has gone. The request itself is not cancelled by that.
    const auto alive = _life.watch();
    QString text;
    try {
        auto request = _screen.session().setChatMute(chatId, muted);
        co_await std::move(request);
        text = muted ? L::chatsMutedDone() : L::chatsUnmutedDone();
    } catch (const std::exception& e) {
        text = friendlyError(e);
    }
    if (alive)
        kit::SnackBarHost::of(&_screen)->post(text);
}

QCoro::Task<> ChatListActions::confirmHideChat(qint64 chatId, QString title) {
    const auto alive = _life.watch();
    auto asking = showConfirmDialog(&_screen, L::emojiDelete(), L::chatsDeleteForMeTitle(),
                                    {.content = L::chatsDeleteForMeBody(title),
                                     .destructive = true,
                                     .objectName = QStringLiteral("hideChatDialog")});
    const bool confirmed = co_await std::move(asking);
    // The answer alone is not enough: the screen may have gone while the question was open, and
    // the next step reaches the session through _screen.
    if (!confirmed || !alive)
        co_return;
    // This device only: no request, and membership and history stay.
    _screen.session().hideChatLocally(chatId);
}

// ---- the app bar's menus --------------------------------------------------------

std::vector<kit::PopupMenuEntry> ChatListActions::createMenuEntries() const {
    // The busy state is read while the entries are built, that is, each time the menu is opened.
    // During a join the first entry is disabled; the two wizards stay available.
    std::vector<kit::PopupMenuEntry> entries;
    entries.push_back(menuItem(QStringLiteral("person"), L::chatsWriteToPerson(), QStringLiteral("private"),
                               !_screen.busy()));
    entries.push_back(menuItem(QStringLiteral("group"), L::chatsNewGroup(), QStringLiteral("group"), true,
                               L::chatsNewGroupHint()));
    entries.push_back(menuItem(QStringLiteral("campaign"), L::chatsNewChannel(), QStringLiteral("channel"), true,
                               L::chatsNewChannelHint()));
    return entries;
}

std::vector<kit::PopupMenuEntry> ChatListActions::moreMenuEntries() const {
    std::vector<kit::PopupMenuEntry> entries;
    entries.push_back(menuItem(QStringLiteral("link"), L::chatsJoinByLink(),
                               QStringLiteral("join")));
    entries.push_back(menuItem(QStringLiteral("campaign"), L::chatsJoinChannel(), QStringLiteral("join_channel")));
    return entries;
}

QCoro::Task<> ChatListActions::openCreateMenu(QWidget* anchor) {
    return _openMenu(anchor, createMenuEntries(), &ChatListActions::onCreateSelected);
}

QCoro::Task<> ChatListActions::openMoreMenu(QWidget* anchor) {
    return _openMenu(anchor, moreMenuEntries(), &ChatListActions::onMoreSelected);
}

// Waits for the choice and passes it to the given handler. A menu that ends without a value stops
// here, so the handlers always get a string.
QCoro::Task<> ChatListActions::_openMenu(QWidget* anchor, std::vector<kit::PopupMenuEntry> entries,
                                         QCoro::Task<> (ChatListActions::*onSelected)(QString)) {
    const auto alive = _life.watch();
    auto menu = kit::showPopupMenu(anchor, std::move(entries));
    const std::optional<QString> value = co_await std::move(menu);
    // The handler is a member function called on this object, so alive has to be tested before the
    // call and not inside the handler.
    if (!value || !alive)
        co_return;
    auto selected = (this->*onSelected)(*value);
    co_await std::move(selected);
}

QCoro::Task<> ChatListActions::onCreateSelected(QString value) {
    if (value == u"private") {
        auto dialog = openPrivateDialog();
        co_await std::move(dialog);
        co_return;
    }
    // Looked up after the private branch, which needs no routes and so works without them.
    Routes* routes = Routes::of(&_screen);
    if (!routes)
        co_return;
    // Whatever is neither "private" nor "group" opens the channel wizard. A new entry in
    // createMenuEntries needs its own branch before this one.
    if (value == u"group")
        routes->openGroupWizard();
    else
        routes->openChannelWizard();
}

// Unlike onCreateSelected, this ignores a value it does not know.
QCoro::Task<> ChatListActions::onMoreSelected(QString value) {
    if (value == u"join") {
        auto dialog = joinByInviteDialog();
        co_await std::move(dialog);
    } else if (value == u"join_channel") {
        auto dialog = joinChannelDialog();
        co_await std::move(dialog);
    }
}

// ---- writing to a person --------------------------------------------------------

QCoro::Task<> ChatListActions::openPrivateDialog() {
    // A failure is told also when the list has gone meanwhile.
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(&_screen);
    // The callback may run when this object is gone, so it holds the screen and the snack bar
    // weakly and captures no this. The session is captured by reference and has to outlive the
    // pick.
    QPointer<ChatListScreen> screen = &_screen;
    ZunoSession& session = _screen.session();
    // The picked person arrives after the sheet has closed, so the chat opens on its own.
    auto onPick = [&session, screen, snacks](const v1::Account& person) {
        openPrivateChat(session, screen, snacks, QString::fromStdString(person.username()));
    };
    auto picker = showPersonPicker(L::contactsWrite(), &_screen, onPick, &session, L::chatsNewChatTip());
    co_await std::move(picker);
}

// ---- joining ----------------------------------------------------------------------

QCoro::Task<> ChatListActions::joinByInviteDialog() {
    const auto alive = _life.watch();
    auto* field = new kit::TextField;
    field->setObjectName(QStringLiteral("joinByLinkField"));
    field->editor()->setObjectName(QStringLiteral("joinByLinkFieldEditor"));
    field->setLabel(L::chatsJoinByLinkField());
    field->setMinimumWidth(kInviteFieldWidth);
    // The join button answers with what the field holds when it is pressed.
    auto typed = std::make_shared<QString>();
    // The text is copied at each change into storage that this coroutine shares, so the answer can
    // be read after the dialog and its field are gone. A field nobody typed in leaves the string
    // empty.
    QObject::connect(field, &kit::TextField::textChanged, field, [typed](const QString& text) { *typed = text; });
    // Enter closes the dialog with the text itself, a QString, while the join button closes it
    // with true. The type of the answer tells the two apart below.
    QObject::connect(field, &kit::TextField::submitted, field, [field] {
        if (auto* overlay = kit::ModalOverlay::of(field))
            overlay->close(field->text());
    });
    kit::DialogSpec spec;
    spec.title = L::chatsJoinByLink();
    spec.body = field;
    spec.objectName = QStringLiteral("joinByLinkDialog");
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("joinByLinkCancel")});
    spec.actions.push_back({.label = L::chatsJoinAction(),
                            .objectName = QStringLiteral("joinByLinkJoin"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    auto dialog = kit::openDialog(&_screen, std::move(spec));
    field->editor()->setFocus(Qt::OtherFocusReason); // the dialog is up: typing goes to the field
    const std::any answer = co_await std::move(dialog);
    // Three cases follow. A QString is the text sent by Enter; any other value is the join button,
    // so the copy in typed is used; an empty answer leaves text unset and ends the command without
    // a join.
    std::optional<QString> text;
    if (const auto* submitted = std::any_cast<QString>(&answer))
        text = *submitted;
    else if (answer.has_value())
        text = *typed;
    if (!text || !alive)
        co_return;
    // A whole link or a bare token, as typed; only the blanks around it go.
    const QString token = text->trimmed();
    if (token.isEmpty())
        co_return;
    // The action captures the session pointer and the token by value, so it depends neither on
    // this object nor on the locals of this coroutine.
    ZunoSession* session = &_screen.session();
    auto joining = guard([session, token]() { return session->joinByInvite(token); });
    co_await std::move(joining);
}

QCoro::Task<> ChatListActions::guard(std::function<QCoro::Task<qint64>()> action) {
    const auto alive = _life.watch();
    // Busy while any join runs; a new one clears the last failure.
    ++_joins;
    _screen.setBusy(true);
    _screen.setError(std::nullopt);
    std::optional<qint64> chatId;
    std::optional<QString> failure;
    // The exception is turned into text instead of leaving the coroutine, so that the count and
    // the busy flag below are put back after a failed join as well.
    try {
        auto running = action();
        chatId = co_await std::move(running);
    } catch (const std::exception& e) {
        failure = friendlyError(e);
    }
    // _joins and _screen belong to an object that may be gone by now, so even the count is left
    // alone in that case.
    if (!alive)
        co_return;
    // With two joins running the count is 2. The first to end makes it 1 and the screen stays
    // busy; the second makes it 0 and clears the flag. A plain setBusy(false) would free the
    // screen too early.
    --_joins;
    _screen.setBusy(_joins > 0);
    // A failure leaves chatId empty, so returning here is what keeps the dereference below valid.
    if (failure) {
        _screen.setError(failure);
        co_return;
    }
    _screen.openChat(*chatId);
}

QCoro::Task<> ChatListActions::joinChannelDialog() {
    const auto alive = _life.watch();
    // Without routes there is no catalog to show, and the command ends before anything is opened.
    Routes* routes = Routes::of(&_screen);
    if (!routes)
        co_return;
    auto catalog = routes->pickCatalogChannel(&_screen);
    const std::optional<QString> picked = co_await std::move(catalog);
    const QString name = catalogChannelName(picked);
    // A catalog closed without a pick arrives here as an empty name, just like a blank one.
    if (name.isEmpty() || !alive)
        co_return;
    // This does not go through guard: the preview hands back no chat id to open, so neither the
    // busy flag nor the error line takes part.
    auto preview = guardChannel(name);
    co_await std::move(preview);
}

QCoro::Task<> ChatListActions::guardChannel(QString username) {
    Routes* routes = Routes::of(&_screen);
    if (!routes)
        co_return;
    // The preview tells its own failures; nothing here is busy meanwhile.
    try {
        // The menu task that leads here is dropped by the screen, so an exception let through
        // would reach nobody. It is logged and goes no further.
        auto preview = routes->openChannelPreview(&_screen, std::move(username));
        co_await std::move(preview);
    } catch (const std::exception& e) {
        qCWarning(lcScreens).noquote() << "chat list: the channel preview failed:" << e.what();
    }
}

} // namespace zuno
