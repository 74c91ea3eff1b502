/*
 * Shows an administrator the channel's invite links with their buttons, and gives the viewer a way
 * out: deletion for the owner, unsubscribing for anyone else. The builders turn what the page
 * already holds into widgets, while the buttons start coroutines that outlive the click. A
 * coroutine that changes something hands its request to _guard and works through _session and
 * _chatId. The page can be closed while a coroutine waits, so each takes a watch from _life first
 * and tests it before touching the page again. Creating or revoking a link ends in a reload;
 * leaving or deleting ends by popping the page.
 */
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_parts.h"
#include "screens/channel/channel_settings_screen.h"

#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_home.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/qr_code.h"
#include "ui/settings_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QString str(const std::string& s) {
    return QString::fromStdString(s);
}

// The link as a QR code (error correction M), or the error icon when it cannot be encoded.
QWidget* inviteQrView(const QString& link) {
    // A trial encoding whose result is used just for the yes or no; the view below is given the
    // link itself, not this result.
    if (!encodeQr(link, false)) {
        auto* broken = new kit::IconView(QStringLiteral("error_outline"), 64);
        broken->setObjectName(QStringLiteral("channelInviteQrError"));
        broken->setColorRole(int(ColorRole::error));
        return broken;
    }
    auto* code = new ZunoQrCode(link, 220);
    code->setObjectName(QStringLiteral("channelInviteQrCode"));
    return code;
}

} // namespace

// Returns null for a viewer who is not an administrator and while no invite list is held. A list
// that is held but empty still gives a section, with a note in place of rows, so the create button
// stays within reach.
QWidget* ChannelSettingsScreen::_buildInvitesSection() {
    if (!isAdmin() || !_invites)
        return nullptr;
    auto* create = channelparts::iconButton(QStringLiteral("add_link"), L::createALink(),
                                            QStringLiteral("channelCreateInvite"), [this] {
                                                auto work = _guard([this]() -> QCoro::Task<> {
                                                    // The watch has to be taken before the first wait:
                                                    // afterwards the page may be gone, and reading _life
                                                    // or calling reload() through this would touch a
                                                    // destroyed object.
                                                    const auto alive = _life.watch();
                                                    auto creating = _session.createInvite(_chatId);
                                                    co_await std::move(creating);
                                                    if (alive)
                                                        co_await reload();
                                                });
                                                Q_UNUSED(work); // runs on its own; the page shows the outcome
                                            });
    requestControl(create);
    QList<QWidget*> rows;
    if (_invites->empty()) {
        auto* note = new SettingsNote(L::noLinksYet(), {16, 14, 16, 14});
        note->setObjectName(QStringLiteral("channelNoInvites"));
        rows << note;
    }
    for (const v1::InviteInfo& invite : *_invites) {
        const QString token = str(invite.token());
        const QString link = inviteLink(token);
        IconTile* tile;
        QList<QWidget*> trailing;
        // A revoked link keeps its row but gets the grey tile and no buttons, since trailing stays
        // empty. There is nothing left to share or to revoke.
        if (invite.revoked()) {
            tile = new IconTile(QStringLiteral("link_off"), 40, kit::theme().color(ColorRole::outline),
                                kit::theme().color(ColorRole::surfaceContainerHighest));
        } else {
            tile = new IconTile(QStringLiteral("link"), 40);
            // The handlers below capture the token or the link by value, because the loop's locals
            // are gone by the time a button is clicked.
            auto* qr = channelparts::iconButton(QStringLiteral("qr_code"), L::linkQRCode(),
                                                QStringLiteral("channelInviteQr"), [this, token] { _showInviteQr(token); });
            auto* copy = channelparts::iconButton(QStringLiteral("content_copy"), L::copy(),
                                                  QStringLiteral("channelInviteCopy"), [this, link] {
                                                      // Qt may have no clipboard object to give, hence the
                                                      // test before the text is set.
                                                      if (QClipboard* clipboard = QGuiApplication::clipboard())
                                                          clipboard->setText(link);
                                                      snack(L::linkCopied());
                                                  });
            auto* revoke = channelparts::iconButton(
                QStringLiteral("link_off"), L::revoke2(), QStringLiteral("channelInviteRevoke"), [this, token] {
                    // The coroutine captures nothing and takes the page and the token as
                    // parameters. Parameters are copied into the coroutine's own frame, whereas
                    // captures would stay in this local lambda, which is destroyed when the click
                    // handler returns and the dialog is still open.
                    auto asking = [](ChannelSettingsScreen* page, QString token) -> QCoro::Task<> {
                        const auto alive = page->_life.watch();
                        auto confirming = showConfirmDialog(page, L::revoke2(), L::revokeTheLink(),
                                                            {.content = L::theLinkWillStopWorkingFor(),
                                                             .destructive = true,
                                                             .objectName = QStringLiteral("channelRevokeDialog")});
                        const bool yes = co_await std::move(confirming);
                        // Both tests are needed: the dialog may be answered with no, and the page
                        // may have gone away while it was open.
                        if (!yes || !alive)
                            co_return;
                        auto work = page->_guard([page, token]() -> QCoro::Task<> {
                            // A second watch, held by the request itself. The outer coroutine does
                            // not wait for this one, so its own watch is gone before the request
                            // comes back.
                            const auto alive = page->_life.watch();
                            auto revoking = page->_session.revokeInvite(page->_chatId, token);
                            co_await std::move(revoking);
                            if (alive)
                                co_await page->reload();
                        });
                        Q_UNUSED(work); // the button's own action ends once the request is under way
                    };
                    auto running = asking(this, token);
                    Q_UNUSED(running);
                });
            revoke->setColorRole(int(ColorRole::error));
            // Creating and revoking are registered as request controls because they send
            // something. Showing the code and copying work on the link already at hand, so those
            // two buttons are left out.
            requestControl(revoke);
            trailing = {qr, copy, revoke};
        }
        QWidget* row = channelparts::row(tile, link, 1, inviteSubtitle(invite), 1, trailing);
        // The token makes the row's name unique within the list; the buttons inside carry the same
        // names in each row and have to be looked up through it.
        row->setObjectName(QStringLiteral("channelInvite-") + token);
        rows << row;
    }
    // The count in the heading includes revoked links: two working ones and one revoked give 3,
    // matching the number of rows.
    return channelparts::section(L::inviteLinksInvitesLength(qint64(_invites->size())), rows, create,
                                 QStringLiteral("channelInvites"));
}

// Sends no request: the link is rebuilt from the token, so the dialog shows the same text as the
// row and the copy button.
void ChannelSettingsScreen::_showInviteQr(const QString& token) {
    const QString link = inviteLink(token);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("channelInviteQrBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(inviteQrView(link), 0, Qt::AlignHCenter);
    auto* text = new QLabel(link);
    text->setObjectName(QStringLiteral("channelInviteQrLink"));
    // Plain text keeps Qt from guessing that the string is rich text and rendering it as markup.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    QFont small = text->font();
    small.setPixelSize(12);
    text->setFont(small);
    kit::setTextColor(text, ColorRole::onSurface);
    column->addWidget(text);
    kit::DialogSpec spec{.title = L::inviteLinkQR(), .body = body, .objectName = QStringLiteral("channelInviteQrDialog")};
    // The value of the single action is of no interest, because the dialog has nothing to decide
    // and its result is dropped below.
    spec.actions.push_back({.label = L::callClose(),
                            .objectName = QStringLiteral("channelInviteQrDialogClose"),
                            .value = true});
    auto showing = kit::openDialog(this, std::move(spec));
    Q_UNUSED(showing); // not waited for
}

// Unlike the invites section this one has no administrator test. The owner is offered deletion and
// no unsubscribe button; administrators who are not the owner get the same button as plain
// subscribers.
QWidget* ChannelSettingsScreen::_buildLifecycleSection() {
    // Not awaited: each ends by closing the page.
    if (viewerIsOwner())
        return wayOut(true, L::deleteTheChannelForEveryone(), QStringLiteral("delete_forever"),
                      QStringLiteral("channelDeleteForEveryone"), [this] { _confirmDeleteAll(); });
    return wayOut(false, L::unsubscribeFromTheChannel(), QStringLiteral("logout"), QStringLiteral("channelUnsubscribe"),
                  [this] { _confirmLeave(); });
}

// Asks once, then leaves. The page is popped inside the guarded request and after its wait, so an
// exception from the request skips the pop and the page stays open.
QCoro::Task<> ChannelSettingsScreen::_confirmLeave() {
    const auto alive = _life.watch();
    auto asking = channelparts::ask(this, L::unsubscribeFromTheChannel2(), L::theChannelWillDisappearFromYour(),
                                    L::unsubscribe(), true, QStringLiteral("channelLeaveDialog"));
    const bool yes = co_await std::move(asking);
    if (!yes || !alive)
        co_return;
    auto work = _guard([this]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        auto leaving = _session.leaveGroup(_chatId);
        co_await std::move(leaving);
        // The page must still exist before it is used to look up its navigator, and the lookup may
        // yield null, so both are tested before the pop.
        if (alive)
            if (kit::Navigator* nav = kit::Navigator::of(this))
                nav->popPage(this);
    });
    co_await std::move(work);
}

// Deletion takes two dialogs in a row, and saying no to either ends it before anything is sent.
QCoro::Task<> ChannelSettingsScreen::_confirmDeleteAll() {
    const auto alive = _life.watch();
    auto first = channelparts::ask(this, L::deleteTheChannelForEveryone2(), L::theChannelItsPostsAndThe(),
                                   L::actionContinue(), true, QStringLiteral("channelDeleteDialog"));
    // The order of the operands matters: the wait comes first, so alive is read after the dialog
    // has closed. The second dialog needs the page as its parent and must not be opened once the
    // page is gone.
    if (!co_await std::move(first) || !alive)
        co_return;
    auto second = channelparts::ask(this, L::reallyDelete(), L::thisActionIsIrreversibleConfirmThe(),
                                    L::deleteForEveryone(), true, QStringLiteral("channelDeleteAgainDialog"));
    if (!co_await std::move(second) || !alive)
        co_return;
    auto work = _guard([this]() -> QCoro::Task<> {
        const auto alive = _life.watch();
        auto deleting = _session.deleteGroup(_chatId);
        co_await std::move(deleting);
        // As with leaving, the page closes after the deletion has gone through, and just if the
        // user has not closed it in the meantime.
        if (alive)
            if (kit::Navigator* nav = kit::Navigator::of(this))
                nav->popPage(this);
    });
    co_await std::move(work);
}

} // namespace zuno
