#pragma once

#include "zuno/v1/call_links.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zuno {

class ChatAudioPlayer;

// What a scanned code asked for, as the scanner reports it.
struct ScannedCode {
    enum class Kind { profile, invite, signIn };
    Kind kind = Kind::profile;
    QString value; // the user name, the invite token or the sign-in token
};

// Every route takes the widget that asked (`from`): what opens is placed over
// its page and ends quietly once that widget is gone.

// The conversation and the pages about one chat.
class ChatRoutes {
public:
    virtual ~ChatRoutes() = default;
    // The chat on the root navigator, over everything else.
    virtual void openChat(qint64 chatId) = 0;
    // The same; completes once the chat's page is closed.
    virtual QCoro::Task<> openChatUntilClosed(qint64 chatId) = 0;
    // The full-screen search, over everything; what it finds opens above it.
    virtual void openSearch() = 0;
    virtual void openChatTabs(QWidget* from) = 0;
    virtual void chooseChatTabs(QWidget* from, qint64 chatId) = 0;
    // The creation wizards; the new chat opens in their place.
    virtual void openGroupWizard() = 0;
    virtual void openChannelWizard() = 0;
    virtual void showChatAppearance(QWidget* from, qint64 chatId) = 0;
    virtual void openChannelSettings(QWidget* from, qint64 chatId) = 0;
    virtual void openGroupSettings(QWidget* from, qint64 chatId) = 0;
    // The post editor of a channel: a suggestion, or a new post to publish.
    virtual void suggestPost(QWidget* from, qint64 chatId) = 0;
    virtual void publishPost(QWidget* from, qint64 chatId) = 0;
    // The chat's audio playlist for the player, on the root navigator; completes
    // once it is closed.
    virtual QCoro::Task<> openAudioPlaylist(ChatAudioPlayer& player, qint64 chatId) = 0;
};

// Public communities: the catalog and a community's preview.
class CommunityRoutes {
public:
    virtual ~CommunityRoutes() = default;
    // The catalog's chosen channel's user name, or nothing.
    virtual QCoro::Task<std::optional<QString>> pickCatalogChannel(QWidget* from) = 0;
    // A community's preview by its address or an invite token; joining there
    // opens the chat. Each completes when the preview is done.
    virtual QCoro::Task<> openChannelPreview(QWidget* from, QString username) = 0;
    virtual QCoro::Task<> openInvitePreview(QWidget* from, QString token) = 0;
};

// People and what links and codes about them lead to.
class PeopleRoutes {
public:
    virtual ~PeopleRoutes() = default;
    // `reload` is the asking list's, so that a removal made in the profile shows at once.
    using Reload = std::function<QCoro::Task<>()>;
    virtual void openUserProfile(QWidget* from, v1::Account account, Reload reload) = 0;
    // Looks the user name up first; tells its own failures.
    virtual QCoro::Task<> openProfileByUsername(QWidget* from, QString username) = 0;
    virtual QCoro::Task<std::optional<ScannedCode>> scanQrCode(QWidget* from) = 0;
    // True once the other device was confirmed.
    virtual QCoro::Task<bool> confirmQrLogin(QWidget* from, QString token) = 0;
    virtual QCoro::Task<> offerEmojiSetInstall(QWidget* from, QString token) = 0;
};

// Starting and joining calls, and the running call's sheets.
class CallRoutes {
public:
    virtual ~CallRoutes() = default;
    // Account id → the name the call screen shows for that participant.
    using NameOf = std::function<QString(qint64 accountId)>;
    // Fails with what stopped the call.
    virtual QCoro::Task<> launchAudioCall(QWidget* from, qint64 chatId, bool fromGroupHistory) = 0;
    // A running group call's preview, which lets the user join; completes when it is done.
    virtual QCoro::Task<> openConferencePreview(QWidget* from, v1::ConferencePreview preview) = 0;
    // The same by its conference link's token; shows its own failures.
    virtual QCoro::Task<> openConferenceLink(QWidget* from, QString token) = 0;
    // Over the call screen: the call menu (invites, audio output, quality,
    // conference link, removing a participant), the quality and the security sheet.
    virtual void openCallMenu(QWidget* from, NameOf nameOf) = 0;
    virtual void openCallQuality(QWidget* from) = 0;
    virtual void openCallSecurity(QWidget* from, NameOf nameOf) = 0;
};

// Playing media and handing files on.
class MediaRoutes {
public:
    virtual ~MediaRoutes() = default;
    // The video player for a local file, over the page that asked; completes
    // once it is closed.
    virtual QCoro::Task<> playVideo(QWidget* from, QString localFile) = 0;
    // The system's default application for a local file; true when it opened.
    virtual QCoro::Task<bool> openWithSystem(QWidget* from, QString localFile) = 0;
};

// Every destination a screen may open. The app shell implements them; a test
// hands in a recorder. A screen finds them above itself, like its navigator.
class Routes : public ChatRoutes, public CommunityRoutes, public PeopleRoutes, public CallRoutes, public MediaRoutes {
public:
    Routes() = default;
    Routes(const Routes&) = delete;
    Routes& operator=(const Routes&) = delete;
    ~Routes() override;

    // The routes of the nearest widget, from `w` up, that has some; none
    // outside the app's window.
    static Routes* of(const QWidget* w);
    // Makes these the routes of `host` and of everything inside it, until
    // either goes.
    void attachTo(QWidget* host);

private:
    std::vector<QPointer<QWidget>> _hosts;
};

} // namespace zuno
