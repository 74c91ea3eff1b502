/*
 * Shows the chat-level controls in the header and carries out what the user picks from them. A
 * click on the overflow button runs openMenu, whose chosen value goes to select, and from there to
 * a dialog, a session change or a page opened through Routes. What is offered comes from facts
 * read afresh from the session each time, so this object keeps no copy of the chat's state.
 * Coroutines that use the object after a suspension take a watch on `_life` first and test it on
 * resuming.
 */
#include "screens/conversation/chat_menu.h"

#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_sign_in.h"
#include "screens/account/user_profile_screen.h"
#include "screens/conversation/chat_dialogs.h"
#include "screens/conversation/chat_header.h"
#include "screens/home/chat_tabs_chooser.h"
#include "screens/routes.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zuno {

using chat_menu::InfoTarget;

namespace {

// The popup pads each entry by 8 above and below: the rows come out 48 high.
constexpr int kEntryHeight = 32;
constexpr int kEntryMinWidth = 232;

// Builds one popup row around a parentless widget that leaves with the returned entry. The entry's
// value also ends the object name, so "mute" gives "chatMenu-mute".
kit::PopupMenuEntry popupEntry(const chat_menu::MenuEntry& entry) {
    auto* content = new QWidget;
    content->setFixedHeight(kEntryHeight);
    content->setMinimumWidth(kEntryMinWidth);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(16);
    auto* icon = new kit::IconView(entry.icon, 24, content);
    icon->setColorRole(int(kit::ColorRole::onSurfaceVariant));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // Stretch 1 gives the label all the spare width, which keeps the icons of all rows aligned at
    // the left.
    row->addWidget(kit::makeLabel(entry.title, kit::TextStyle::bodyLarge, kit::ColorRole::onSurface, content), 1);
    return {.value = entry.value,
            .content = content,
            .accessibleName = entry.title,
            .objectName = QStringLiteral("chatMenu-") + entry.value};
}

} // namespace

ChatMenu::ChatMenu(QWidget* page, ChatHeader& header, ZunoSession& session, qint64 chatId, ShowError showError)
    : QObject(page), _page(page), _header(header), _session(session), _chatId(chatId),
      _showError(std::move(showError)) {
    _call = new kit::IconButton(QStringLiteral("phone"), QString());
    _call->setObjectName(QStringLiteral("chatCallButton"));
    // Hidden until refresh() finds a tooltip for it, as not every chat can be called.
    _call->hide();
    // With `this` as the receiver the connection ends with the menu. ChatScreen deletes the menu
    // at once but the old header, which holds the buttons, only later.
    connect(_call, &QToolButton::clicked, this, [this] {
        startCall(); // not awaited: it reports its own failure
    });
    header.addAction(_call);
    _more = new kit::IconButton(QStringLiteral("more_vert"), QString());
    _more->setObjectName(QStringLiteral("chatMenuButton"));
    connect(_more, &QToolButton::clicked, this, [this] {
        openMenu(); // not awaited: the chosen action reports its own outcome
    });
    header.addAction(_more);
    // Comes last because refresh() uses both buttons.
    refresh();
}

ChatMenu::~ChatMenu() = default;

// The page calls this on session and language changes, so texts are set again each time, even
// those that do not depend on the chat.
void ChatMenu::refresh() {
    const auto facts = chat_menu::factsOf(_session, _chatId);
    const auto tooltip = chat_menu::callButtonTooltip(facts);
    _call->setVisible(tooltip.has_value());
    _call->setToolTip(tooltip.value_or(QString()));
    _call->setAccessibleName(tooltip.value_or(QString()));
    _more->setToolTip(L::a11yChatMenu());
    _more->setAccessibleName(L::a11yChatMenu());

    const InfoTarget target = chat_menu::infoTarget(facts);
    const bool opens = target != InfoTarget::none;
    // An empty function tells the header that the title opens nothing. The other one holds a bare
    // `this`, so it is valid only while this menu exists.
    _header.setOnInfo(opens ? std::function<void()>([this] { openHeaderInfo(); }) : std::function<void()>());
}

std::vector<chat_menu::MenuEntry> ChatMenu::entries() const {
    const auto facts = chat_menu::factsOf(_session, _chatId);
    return chat_menu::menuEntries(facts);
}

QCoro::Task<> ChatMenu::openMenu() {
    // Taken before the popup opens: a chat switch meanwhile deletes this menu, and `_life` with
    // it.
    const auto alive = _life.watch();
    std::vector<kit::PopupMenuEntry> popup;
    for (const auto& entry : entries())
        popup.push_back(popupEntry(entry));
    auto menu = kit::showPopupMenu(_more, std::move(popup));
    const std::optional<QString> value = co_await std::move(menu);
    // No value means that no entry was chosen. The watch is tested before select, which reads
    // members.
    if (!value || !alive)
        co_return;
    auto selected = select(*value);
    co_await std::move(selected);
}

// The value is taken by copy so that it lives in the coroutine across suspensions. The strings
// must match those made in menuEntries; an unknown one does nothing. No watch is needed here,
// since no branch touches the object after its await.
QCoro::Task<> ChatMenu::select(QString value) {
    // Read again because the chat may have changed while the popup was open.
    const auto facts = chat_menu::factsOf(_session, _chatId);
    if (value == u"invite") {
        auto inviting = showInviteDialog();
        co_await std::move(inviting);
    } else if (value == u"settings") {
        _openSettings(facts.channel);
    } else if (value == u"suggest") {
        if (Routes* routes = Routes::of(_page); routes && facts.channel)
            routes->suggestPost(_page, _chatId);
    } else if (value == u"mute") {
        auto muting = toggleMute();
        co_await std::move(muting);
    } else if (value == u"auto_delete") {
        auto asking = showAutoDeleteDialog();
        co_await std::move(asking);
    } else if (value == u"chat_tabs") {
        auto choosing = chooseChatTabs(_page, _session, _chatId);
        co_await std::move(choosing);
    } else if (value == u"chat_appearance") {
        if (Routes* routes = Routes::of(_page))
            routes->showChatAppearance(_page, _chatId);
    } else if (value == u"block") {
        if (facts.peer) {
            auto blocking = toggleBlock(*facts.peer);
            co_await std::move(blocking);
        }
    }
}

void ChatMenu::openHeaderInfo() {
    const auto facts = chat_menu::factsOf(_session, _chatId);
    switch (chat_menu::infoTarget(facts)) {
    case InfoTarget::none:
        return;
    case InfoTarget::profile:
        // The peer can be dereferenced: infoTarget answers `profile` only when it is set.
        openUserProfile(_page, _session, *facts.peer); // not awaited: the profile closes by itself
        return;
    case InfoTarget::channelSettings:
    case InfoTarget::groupSettings:
        _openSettings(facts.channel);
        return;
    }
}

// Anything that is not a channel goes to the group page, so callers must have ruled out private
// chats.
void ChatMenu::_openSettings(bool channel) {
    Routes* routes = Routes::of(_page);
    if (!routes)
        return;
    if (channel)
        routes->openChannelSettings(_page, _chatId);
    else
        routes->openGroupSettings(_page, _chatId);
}

QCoro::Task<> ChatMenu::startCall() {
    Routes* routes = Routes::of(_page);
    if (!routes)
        co_return;
    // The launch may outlast this menu, and a failure is then dropped without a message.
    const auto alive = _life.watch();
    try {
        auto calling = routes->launchAudioCall(_page, _chatId, false);
        co_await std::move(calling);
    } catch (...) {
        if (alive)
            _snack(friendlyError(std::current_exception()));
    }
}

QCoro::Task<> ChatMenu::toggleMute() {
    const auto alive = _life.watch();
    // Read once, before the change, because the message afterwards depends on the old state: a
    // muted chat is sent `false` and then reports that notifications are on.
    const bool muted = _session.isChatMuted(_chatId);
    try {
        auto changing = _session.setChatMute(_chatId, !muted);
        co_await std::move(changing);
        if (alive)
            _snack(muted ? L::chatNotificationsAreOn() : L::chatNotificationsAreOff());
    } catch (...) {
        if (alive)
            _snack(friendlyError(std::current_exception()));
    }
}

// The account is a copy held by the coroutine, so it stays valid while the dialog is open whatever
// the session does with its own.
QCoro::Task<> ChatMenu::toggleBlock(v1::Account peer) {
    const auto alive = _life.watch();
    const QString name = chat_menu::blockName(peer);
    // Fixed before the question is asked, so the action matches the dialog's words even if the
    // block state changes meanwhile.
    const bool block = !_session.isBlocked(peer.id());
    auto asking = showConfirmDialog(_page, block ? L::contactsBlock() : L::privUnblock(),
                                    block ? L::blockName(name) : L::unblockName(name),
                                    {.content = block ? L::theyWillNotBeAbleTo() : L::youWillBeAbleToMessage(),
                                     .objectName = QStringLiteral("blockDialog")});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive)
        co_return;
    // The block state is looked up by account id, but the change is requested by user name.
    const QString username = QString::fromStdString(peer.username());
    try {
        auto changing = block ? _session.block(username) : _session.unblock(username);
        co_await std::move(changing);
    } catch (...) {
        // `_showError` is tested too, since calling an empty std::function throws.
        if (alive && _showError)
            _showError(friendlyError(std::current_exception()));
    }
}

QCoro::Task<> ChatMenu::showAutoDeleteDialog() {
    const auto alive = _life.watch();
    auto asking = chat_dialogs::askAutoDelete(_page, _session.chatAutoDeleteAfter(_chatId));
    const std::optional<quint32> period = co_await std::move(asking);
    // This tests the optional, not the number: no value ends here, while 0 is a real choice that
    // turns auto-delete off.
    if (!period || !alive)
        co_return;
    try {
        auto changing = _session.setChatAutoDelete(_chatId, *period);
        co_await std::move(changing);
        // Zero takes the "off" message, so only a real period reaches the label: 86400 is
        // announced as one day.
        if (alive)
            _snack(*period ? L::messagesWillBeDeletedAfterAutoDeleteLabel(chat_menu::autoDeleteLabel(*period))
                           : L::autoDeleteIsOff());
    } catch (...) {
        if (alive)
            _snack(friendlyError(std::current_exception()));
    }
}

QCoro::Task<> ChatMenu::showInviteDialog() {
    const auto alive = _life.watch();
    // Declared outside the try block so that the dialog below can use it and its own failures are
    // not reported as a failed invitation.
    QString link;
    try {
        auto creating = _session.createInvite(_chatId);
        link = co_await std::move(creating);
    } catch (...) {
        if (alive && _showError)
            _showError(friendlyError(std::current_exception()));
        // Without this return the dialog would open with an empty link.
        co_return;
    }
    if (!alive)
        co_return;
    auto showing = chat_dialogs::showInviteLink(_page, link);
    co_await std::move(showing);
}

void ChatMenu::_snack(const QString& text) const {
    if (_page)
        kit::SnackBarHost::of(_page)->post(text);
}

} // namespace zuno
