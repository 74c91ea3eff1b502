/*
 * Takes a link found in message text from a tap to its result. showTextLinkMenu() offers opening
 * and copying; opening goes through openTextLink(), which picks one operation by the link's kind.
 * Web and mail addresses go on to openExternalLink(), where the address is checked, confirmed if
 * it carries a user name, and handed to the object SystemLinks::I() returns. The operations are
 * coroutines, so those that still need the page after a wait hold it in a QPointer and test it
 * before going on.
 */
#include "screens/conversation/text_link_actions.h"

#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_content.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "screens/account/user_profile_screen.h"
#include "screens/community/community_preview_screen.h"
#include "screens/routes.h"
#include "session/emoji_sets.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/confirm_dialog.h"
#include "ui/bubbles/message_body_layout.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace zuno {

namespace {

class DesktopLinks : public SystemLinks {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    void copyText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

// Borrowed, not owned: whoever sets it keeps the object alive and puts nullptr back before
// destroying it.
SystemLinks* g_testLinks = nullptr;

// Replaces whatever message is showing: a later action's outcome matters more.
void snack(const QPointer<QWidget>& context, const QString& text) {
    // Outcomes often arrive after a wait, when the page may already be closed. The pointer is null
    // then and the message is dropped.
    if (!context)
        return;
    if (auto* host = kit::SnackBarHost::of(context)) {
        host->hideCurrent();
        host->post(text);
    }
}

// Built without a parent and handed over through the menu's options. The link colour is read from
// the theme once, so a header already built keeps it.
QWidget* linkHeader(const TextLink& link, const QString& icon) {
    const QColor color = zunoLinkColor(kit::theme().isDark());
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("textLinkMenuHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 6);
    row->setSpacing(10);
    auto* iconView = new kit::IconView(icon, 20, header);
    iconView->setColor(color);
    row->addWidget(iconView, 0, Qt::AlignTop);
    // At most three lines: longer addresses end in an ellipsis.
    auto* text = new kit::ClampedLabel(textLinkTitle(link), 3, header);
    text->setObjectName(QStringLiteral("textLinkMenuTitle"));
    // The text comes from a message, so characters such as "<" and "&" have to show as they are
    // and not be read as markup.
    text->setTextFormat(Qt::PlainText);
    kit::setTextStyle(text, kit::TextStyle::bodyMedium);
    text->setMaximumWidth(280);
    text->setMinimumWidth(160);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    row->addWidget(text, 1);
    return header;
}

// Nothing is awaited here, so the copy and its snack are done before the call returns, and a
// caller may drop the task.
QCoro::Task<> copyLink(QPointer<QWidget> context, TextLink link) {
    SystemLinks::I().copyText(link.address());
    snack(context, link.kind() == TextLinkKind::email ? L::addressCopied() : L::linkCopied());
    co_return;
}

// Without Routes for the context nothing happens, and no message is shown.
QCoro::Task<> openConferenceLink(QPointer<QWidget> context, QString token) {
    if (Routes* routes = Routes::of(context)) {
        auto previewing = routes->openConferenceLink(context, std::move(token));
        co_await std::move(previewing);
    }
}

} // namespace

SystemLinks& SystemLinks::I() {
    // The replacement is looked up at each call, so setForTesting() takes effect from the next
    // one.
    static DesktopLinks desktop;
    return g_testLinks ? *g_testLinks : desktop;
}

void SystemLinks::setForTesting(SystemLinks* links) { g_testLinks = links; }

TextLinkOpenItem textLinkOpenItem(TextLinkKind kind) {
    // There is no default case, so a compiler can warn when a new kind is left out. A forward
    // source leaves the switch and gets an empty item; showTextLinkMenu() turns that kind away
    // before asking.
    switch (kind) {
    case TextLinkKind::mention:
    case TextLinkKind::profile: return {QStringLiteral("person_outline"), L::contactsOpenProfile()};
    case TextLinkKind::conference: return {QStringLiteral("call"), L::permOpen()};
    case TextLinkKind::invite: return {QStringLiteral("groups"), L::permOpen()};
    case TextLinkKind::emojiSet: return {QStringLiteral("emoji_emotions"), L::emojiInstallByLink()};
    case TextLinkKind::url: return {QStringLiteral("open_in_browser"), L::linkOpenInBrowser()};
    case TextLinkKind::email: return {QStringLiteral("mail"), L::linkWriteEmail()};
    case TextLinkKind::forwardSource: break;
    }
    return {};
}

// For display only: a profile with the value "anna" is titled "@anna", while copying takes
// link.address().
QString textLinkTitle(const TextLink& link) {
    if (link.kind() == TextLinkKind::mention || link.kind() == TextLinkKind::profile)
        return u'@' + link.value();
    return link.address();
}

bool isExternalLinkAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

std::optional<QString> userInfoLinkHost(const QUrl& url) {
    if (url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    // The second test catches an authority that contains "@" although its user info is empty.
    if (url.userInfo().isEmpty() && !url.authority().contains(u'@'))
        return std::nullopt;
    // Punycode, not the look-alike letters a host may be written in.
    return url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
}

// The link is taken by value because the coroutine can outlive the caller's copy. The session is a
// reference and has to stay alive until the task ends.
QCoro::Task<> openTextLink(QWidget* context, TextLink link, ZunoSession& session) {
    switch (link.kind()) {
    case TextLinkKind::mention:
    case TextLinkKind::profile: {
        auto opening = openProfileByUsername(context, session, link.value());
        co_await std::move(opening);
        break;
    }
    case TextLinkKind::invite: {
        auto opening = openInvitePreview(context, session, link.value());
        co_await std::move(opening);
        break;
    }
    case TextLinkKind::conference: {
        auto opening = openConferenceLink(QPointer(context), link.value());
        co_await std::move(opening);
        break;
    }
    case TextLinkKind::emojiSet: {
        auto offering = offerEmojiSetInstall(context, session, link.value());
        co_await std::move(offering);
        break;
    }
    // Both kinds share one path: openExternalLink() tells web from mail by the scheme of the
    // address.
    case TextLinkKind::url:
    case TextLinkKind::email: {
        auto opening = openExternalLink(context, link.address());
        co_await std::move(opening);
        break;
    }
    case TextLinkKind::forwardSource: {
        auto opening = openForwardSource(context, link, session);
        co_await std::move(opening);
        break;
    }
    }
}

QCoro::Task<> showTextLinkMenu(QWidget* context, TextLink link, std::optional<QPoint> position,
                               ZunoSession& session) {
    if (link.kind() == TextLinkKind::forwardSource || !context)
        co_return;
    const TextLinkOpenItem open = textLinkOpenItem(link.kind());
    QPointer<QWidget> page(context);
    ZunoSession* s = &session;
    std::vector<kit::MenuAction> items;
    // The action may run after the page has closed, hence the QPointer and the test. The session
    // goes in as a plain pointer, so it has to outlive the menu. Dropping the returned QCoro task
    // does not cancel it.
    items.push_back({open.icon, open.label, false, [page, link, s] {
                         if (page)
                             openTextLink(page, link, *s); // not awaited: it reports its own outcome
                     }});
    items.push_back({QStringLiteral("content_copy"),
                     link.kind() == TextLinkKind::email ? L::linkCopyAddress() : L::linkCopy(), false,
                     [page, link] { copyLink(page, link); }}); // not awaited, as above
    kit::ActionMenuOptions options;
    options.header = linkHeader(link, open.icon);
    auto menu = kit::showActionMenu(context, std::move(items), position, std::move(options));
    co_await std::move(menu);
}

QCoro::Task<> openExternalLink(QWidget* context, QString address) {
    QPointer<QWidget> page(context);
    // Strict parsing leaves a malformed address invalid, which the check below refuses. The
    // tolerant mode would try to repair it, and the URL opened could differ from the text shown.
    const QUrl url(address, QUrl::StrictMode);
    if (!isExternalLinkAllowed(url)) {
        // Only the scheme is logged, cut to 16 characters, so the address itself stays out of the
        // log.
        qCInfo(lcScreens) << "links: refused an address of scheme" << url.scheme().left(16);
        snack(page, L::linkCouldNotOpen());
        co_return;
    }
    if (const std::optional<QString> host = userInfoLinkHost(url)) {
        // What stands before "@" reads like the site but is only a sign-in name.
        ConfirmDialogOptions options;
        options.objectName = QStringLiteral("linkUserInfoDialog");
        options.content = L::thisLinkGoesTo1()
                              .arg(*host);
        auto asking = showConfirmDialog(page, L::permOpen(), L::openThisLink(),
                                        options);
        const bool open = co_await std::move(asking);
        // The dialog can outlive the page. A yes given after the page has gone opens nothing.
        if (!open || !page)
            co_return;
    }
    bool opened = false;
    // An exception counts as a plain refusal, so both ways of failing end in the same snack.
    try {
        opened = SystemLinks::I().openUrl(url);
    } catch (...) {
        opened = false;
    }
    if (!opened)
        snack(page, L::linkCouldNotOpen());
}

QCoro::Task<> openForwardSource(QWidget* context, TextLink link, ZunoSession& session) {
    QPointer<QWidget> page(context);
    for (const ChatListRow& row : session.chatsList()) {
        // The match is exact and by title, and titles can repeat: of two chats named "News" the
        // first row wins.
        if (session.chatTitle(row.chatId).value_or(QString()) != link.value())
            continue;
        if (Routes* routes = Routes::of(page))
            routes->openChat(row.chatId);
        // A match ends the search even when there were no Routes to open the chat with, so the
        // preview below is not tried.
        co_return;
    }
    // No chat matched. The label, if there is one, serves as the public address for a preview;
    // only an empty label leads to the message below.
    if (!link.label().isEmpty()) {
        auto preview = openChannelPreview(page, link.label(), session);
        co_await std::move(preview);
        co_return;
    }
    snack(page, L::linkForwardSourceUnavailable());
}

QCoro::Task<> offerEmojiSetInstall(QWidget* context, ZunoSession& session, QString token) {
    if (token.isEmpty())
        co_return;
    QPointer<QWidget> page(context);
    QString name;
    try {
        // The token is passed without being moved, because the install request further down needs
        // it again.
        auto reading = session.getEmojiSet(token);
        const v1::EmojiSet set = co_await std::move(reading);
        name = QString::fromStdString(set.name());
    } catch (...) {
        // Offline or unknown: the offer goes on without the set's name.
    }
    // The page is tested after the fetch and again after the dialog, as it may close during either
    // wait.
    if (!page)
        co_return;
    ConfirmDialogOptions options;
    options.objectName = QStringLiteral("emojiSetInstallDialog");
    options.content = name.isEmpty() ? L::emojiInstallAskByLink() : L::emojiInstallAsk(name);
    auto asking = showConfirmDialog(page, L::emojiInstall(), L::emojiInstallByLink(), options);
    const bool install = co_await std::move(asking);
    if (!install || !page)
        co_return;
    // From here the install runs on even if the page closes; only the snack is lost then. Unlike a
    // failed name lookup, a failure here is shown.
    try {
        InstallEmojiSetOptions request;
        request.installToken = token;
        auto installing = session.installEmojiSet(std::move(request));
        co_await std::move(installing);
        snack(page, L::emojiInstalled());
    } catch (...) {
        // std::current_exception() holds the error only inside the handler, so the text is made
        // here.
        snack(page, friendlyError(std::current_exception()));
    }
}

QCoro::Task<> openInvitePreview(QWidget* context, ZunoSession& session, QString token) {
    // Sets only the token; openChannelPreview() sets only the address and reaches the same
    // preview.
    auto previewing = pushCommunityPreview(context, session, {.token = std::move(token)});
    co_await std::move(previewing);
}

QCoro::Task<> openChannelPreview(QWidget* context, QString address, ZunoSession& session) {
    auto previewing = pushCommunityPreview(context, session, {.address = std::move(address)});
    co_await std::move(previewing);
}

QCoro::Task<> openMessageAuthorProfile(QWidget* context, ZunoSession& session, ChatMemberInfo member) {
    if (member.username.isEmpty())
        co_return;
    auto opening = openProfileByUsername(context, session, member.username);
    co_await std::move(opening);
}

} // namespace zuno
