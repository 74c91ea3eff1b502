#include "shell/app_routes.h"

#include "kit/navigator.h"
#include "screens/account/qr_login_confirm.h"
#include "screens/account/qr_scanner_screen.h"
#include "screens/account/user_profile_screen.h"
#include "screens/calls/call_launch.h"
#include "screens/calls/call_menu.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/call_security_sheet.h"
#include "screens/channel/channel_settings_screen.h"
#include "screens/community/channel_catalog_screen.h"
#include "screens/community/channel_post_views.h"
#include "screens/community/community_preview_screen.h"
#include "screens/conversation/text_link_actions.h"
#include "screens/create/channel_create_wizard.h"
#include "screens/create/group_create_wizard.h"
#include "screens/group/group_settings_screen.h"
#include "screens/home/chat_tabs_chooser.h"
#include "screens/home/chat_tabs_screen.h"
#include "screens/home/search_screen.h"
#include "screens/media/audio_playlist_screen.h"
#include "screens/settings/chat_appearance_sheet.h"
#include "shell/zuno_app.h"
#include "ui/media/document_open.h"
#include "ui/media/video_player_view.h"

namespace zuno {

AppRoutes::AppRoutes(ZunoApp& app, ZunoSession& session, CallService& calls)
    : _app(app), _session(session), _calls(calls) {}

// A chat opens on the root navigator, like one from outside.
void AppRoutes::openChat(qint64 chatId) { _app.openChat(chatId); }

QCoro::Task<> AppRoutes::openChatUntilClosed(qint64 chatId) { return _app.openChatUntilClosed(chatId); }

// Search opens over everything, like a chat; what it finds opens above it.
void AppRoutes::openSearch() { _app.navigator().pushDetached(new SearchScreen(_session, *this)); }

// Not awaited: the tab pages close themselves and report back on their own.
void AppRoutes::openChatTabs(QWidget* from) { zuno::openChatTabs(from, _session); }

void AppRoutes::chooseChatTabs(QWidget* from, qint64 chatId) { zuno::chooseChatTabs(from, _session, chatId); }

// The creation wizards cover the whole window; the new chat opens in their place.
void AppRoutes::openGroupWizard() {
    openGroupCreateWizard(&_app.navigator(), _session, [this](qint64 chatId) { _app.openChat(chatId); });
}

void AppRoutes::openChannelWizard() {
    openChannelCreateWizard(&_app.navigator(), _session, [this](qint64 chatId) { _app.openChat(chatId); });
}

void AppRoutes::showChatAppearance(QWidget* from, qint64 chatId) {
    showChatAppearanceSheet(from, chatId); // not awaited: the sheet applies its changes itself
}

void AppRoutes::openChannelSettings(QWidget* from, qint64 chatId) { zuno::openChannelSettings(from, _session, chatId); }

void AppRoutes::openGroupSettings(QWidget* from, qint64 chatId) { zuno::openGroupSettings(from, _session, chatId); }

void AppRoutes::suggestPost(QWidget* from, qint64 chatId) { openPostEditor(from, _session, chatId, std::nullopt, true); }

void AppRoutes::publishPost(QWidget* from, qint64 chatId) { openPostEditor(from, _session, chatId, std::nullopt, false); }

QCoro::Task<> AppRoutes::openAudioPlaylist(ChatAudioPlayer& player, qint64 chatId) {
    auto showing = _app.navigator().pushAny(new AudioPlaylistScreen(_session, player, chatId));
    co_await std::move(showing);
}

QCoro::Task<std::optional<QString>> AppRoutes::pickCatalogChannel(QWidget* from) {
    kit::Navigator* nav = kit::Navigator::of(from);
    if (!nav)
        co_return std::nullopt;
    auto choosing = nav->push<QString>(new ChannelCatalogScreen(_session));
    co_return co_await std::move(choosing);
}

QCoro::Task<> AppRoutes::openChannelPreview(QWidget* from, QString username) {
    return pushCommunityPreview(from, _session, {.address = std::move(username)});
}

QCoro::Task<> AppRoutes::openInvitePreview(QWidget* from, QString token) {
    return pushCommunityPreview(from, _session, {.token = std::move(token)});
}

// Profiles open over the page they were asked from; not awaited: each route closes by itself.
void AppRoutes::openUserProfile(QWidget* from, v1::Account account, Reload reload) {
    zuno::openUserProfile(from, _session, std::move(account), std::move(reload));
}

QCoro::Task<> AppRoutes::openProfileByUsername(QWidget* from, QString username) {
    return zuno::openProfileByUsername(from, _session, std::move(username));
}

QCoro::Task<std::optional<ScannedCode>> AppRoutes::scanQrCode(QWidget* from) { return QrScannerScreen::scan(from); }

// Every sign-in code, scanned or arriving as a link, is confirmed in one dialog.
QCoro::Task<bool> AppRoutes::confirmQrLogin(QWidget* from, QString token) {
    return zuno::confirmQrLogin(from, _session, std::move(token));
}

QCoro::Task<> AppRoutes::offerEmojiSetInstall(QWidget* from, QString token) {
    return zuno::offerEmojiSetInstall(from, _session, std::move(token));
}

QCoro::Task<> AppRoutes::launchAudioCall(QWidget* from, qint64 chatId, bool fromGroupHistory) {
    return zuno::launchAudioCall(from, _session, _calls, chatId, fromGroupHistory);
}

QCoro::Task<> AppRoutes::openConferencePreview(QWidget* from, v1::ConferencePreview preview) {
    return zuno::openConferencePreview(from, _session, _calls, std::move(preview));
}

QCoro::Task<> AppRoutes::openConferenceLink(QWidget* from, QString token) {
    return zuno::openConferencePreview(from, _session, _calls, std::nullopt, std::move(token));
}

// The call sheets open over the call screen and run on their own.
void AppRoutes::openCallMenu(QWidget* from, NameOf nameOf) { showCallMenu(from, _session, _calls, std::move(nameOf)); }

void AppRoutes::openCallQuality(QWidget* from) { showCallQualitySheet(from, _calls); }

void AppRoutes::openCallSecurity(QWidget* from, NameOf nameOf) {
    showCallSecuritySheet(from, _session, _calls, std::move(nameOf));
}

// The player page, whose "Open with the system" goes where the viewer's does.
QCoro::Task<> AppRoutes::playVideo(QWidget* from, QString localFile) {
    kit::Navigator* nav = kit::Navigator::of(from);
    if (!nav)
        co_return;
    auto* page = new VideoPlayerView(localFile, [this](QWidget* context, const QString& file) {
        openWithSystem(context, file); // not awaited: the system application runs apart
    });
    auto showing = nav->pushAny(page);
    co_await std::move(showing);
}

QCoro::Task<bool> AppRoutes::openWithSystem(QWidget* from, QString localFile) {
    return openLocalFileWithSystem(from, std::move(localFile));
}

} // namespace zuno
