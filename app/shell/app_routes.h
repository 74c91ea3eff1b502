/*
 * Forwards each navigation request to the screen function or page that serves it, supplying the
 * session and call service that the caller does not have to know. Most routes take the widget that
 * asked, so the page is placed relative to it, while chats, search, the creation wizards and the
 * audio playlist go to the app's root navigator. Routes returning a task can be awaited for their
 * end or result; the void ones leave the page to run by itself.
 */
#pragma once

#include "screens/routes.h"

namespace zuno {

class CallService;
class ZunoApp;
class ZunoSession;

// Where the app's screens lead: each route opens the page that other screens
// build, on the root navigator or over the page that asked.
class AppRoutes final : public Routes {
public:
    // Stores the three references without taking ownership. Callbacks given to the wizards and the
    // video page capture this object, so it must outlive those pages too.
    AppRoutes(ZunoApp& app, ZunoSession& session, CallService& calls);

    void openChat(qint64 chatId) override;
    QCoro::Task<> openChatUntilClosed(qint64 chatId) override;
    void openSearch() override;
    void openChatTabs(QWidget* from) override;
    void chooseChatTabs(QWidget* from, qint64 chatId) override;
    void openGroupWizard() override;
    void openChannelWizard() override;
    void showChatAppearance(QWidget* from, qint64 chatId) override;
    void openChannelSettings(QWidget* from, qint64 chatId) override;
    void openGroupSettings(QWidget* from, qint64 chatId) override;
    void suggestPost(QWidget* from, qint64 chatId) override;
    void publishPost(QWidget* from, qint64 chatId) override;
    QCoro::Task<> openAudioPlaylist(ChatAudioPlayer& player, qint64 chatId) override;

    // Gives none when `from` has no navigator above it; playVideo returns without showing anything
    // in that case.
    QCoro::Task<std::optional<QString>> pickCatalogChannel(QWidget* from) override;
    QCoro::Task<> openChannelPreview(QWidget* from, QString username) override;
    QCoro::Task<> openInvitePreview(QWidget* from, QString token) override;

    void openUserProfile(QWidget* from, v1::Account account, Reload reload) override;
    QCoro::Task<> openProfileByUsername(QWidget* from, QString username) override;
    QCoro::Task<std::optional<ScannedCode>> scanQrCode(QWidget* from) override;
    QCoro::Task<bool> confirmQrLogin(QWidget* from, QString token) override;
    QCoro::Task<> offerEmojiSetInstall(QWidget* from, QString token) override;

    QCoro::Task<> launchAudioCall(QWidget* from, qint64 chatId, bool fromGroupHistory) override;
    QCoro::Task<> openConferencePreview(QWidget* from, v1::ConferencePreview preview) override;
    QCoro::Task<> openConferenceLink(QWidget* from, QString token) override;
    void openCallMenu(QWidget* from, NameOf nameOf) override;
    void openCallQuality(QWidget* from) override;
    void openCallSecurity(QWidget* from, NameOf nameOf) override;

    QCoro::Task<> playVideo(QWidget* from, QString localFile) override;
    QCoro::Task<bool> openWithSystem(QWidget* from, QString localFile) override;

private:
    ZunoApp& _app;
    ZunoSession& _session;
    CallService& _calls;
};

} // namespace zuno
