#pragma once

#include "domain/link_types.h"
#include "session/chat_entry.h"

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace zuno {

class ZunoSession;

// How links leave the app: the system's URL opener and the clipboard. Tests
// put a recorder in their place.
class SystemLinks {
public:
    virtual ~SystemLinks() = default;
    // False when the system could not open it.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void copyText(const QString& text) = 0;

    static SystemLinks& I();
    // nullptr puts the desktop's back.
    static void setForTesting(SystemLinks* links);
};

// What the link menu offers to open a link of this kind: icon name and label.
struct TextLinkOpenItem {
    QString icon;
    QString label;
};
TextLinkOpenItem textLinkOpenItem(TextLinkKind kind);
// The link as the menu's header names it: "@name" for a profile, else its address.
QString textLinkTitle(const TextLink& link);
// Only web and mail addresses go to the system; anything else never leaves the app.
bool isExternalLinkAllowed(const QUrl& url);
// Where a web address with a user name ("https://bank.example@evil.example/")
// really goes: its host and port, in ASCII; none without a user name.
std::optional<QString> userInfoLinkHost(const QUrl& url);

// Every operation here takes the view that asked and ends quietly once that
// view is gone; failures end as a snack bar, never as an exception.

// A link's primary action, by its kind: a profile, an invite, a call, an emoji
// set, a web or mail address, the chat a message was forwarded from.
QCoro::Task<> openTextLink(QWidget* context, TextLink link, ZunoSession& session);
// The link's menu (open and copy), a popup at `position` or, without one, a
// bottom sheet. A forward source has none.
QCoro::Task<> showTextLinkMenu(QWidget* context, TextLink link, std::optional<QPoint> position,
                               ZunoSession& session);
// A web or mail address, opened by the system; one with a user name only once
// the user has seen its real host and said yes.
QCoro::Task<> openExternalLink(QWidget* context, QString address);
// The chat a forward-source link names: the first chat of the list with that
// title, else the public channel by the source's user name.
QCoro::Task<> openForwardSource(QWidget* context, TextLink link, ZunoSession& session);
// Asks whether to install the emoji set of a link, and installs it.
QCoro::Task<> offerEmojiSetInstall(QWidget* context, ZunoSession& session, QString token);
// A community by invite token: its preview, joining and its chat.
QCoro::Task<> openInvitePreview(QWidget* context, ZunoSession& session, QString token);
// A community by its public address.
QCoro::Task<> openChannelPreview(QWidget* context, QString address, ZunoSession& session);
// The profile of a message's author; nothing for an author without a user name.
QCoro::Task<> openMessageAuthorProfile(QWidget* context, ZunoSession& session, ChatMemberInfo member);

} // namespace zuno
