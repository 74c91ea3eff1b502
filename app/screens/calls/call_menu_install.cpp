#include "screens/calls/call_menu.h"

#include "calls/call_service.h"
#include "screens/calls/call_launch.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/call_screen_picker.h"
#include "screens/calls/call_security_sheet.h"
#include "screens/conversation/chat_menu_hooks.h"
#include "screens/conversation/text_link_actions.h"
#include "screens/home/chat_list_screen.h"
#include "screens/home/people_hooks.h"

namespace zuno {

void installCallSheets(CallService& calls, ZunoSession& session) {
    auto& ui = CallUiHooks::I();
    ui.openCallMenu = [](QWidget* screen, ZunoSession& session, CallService& engine, CallUiHooks::NameOf nameOf) {
        showCallMenu(screen, session, engine, std::move(nameOf)); // runs on its own
    };
    ui.openQualitySheet = [](QWidget* screen, CallService& engine) { showCallQualitySheet(screen, engine); };
    ui.openSecuritySheet = [&session](QWidget* screen, CallService& engine, CallUiHooks::NameOf nameOf) {
        showCallSecuritySheet(screen, session, engine, std::move(nameOf));
    };
    ui.createSecureToggle = [](QWidget* parent, CallService& engine, bool compact) -> QWidget* {
        return new CallSecureToggle(engine, compact, parent);
    };
    // The screen picker before a share.
    installScreenPicker(calls);
    PeopleHooks::I().launchAudioCall = [&calls](QWidget* context, ZunoSession& session, qint64 chatId,
                                                bool fromGroupHistory) {
        return launchAudioCall(context, session, calls, chatId, fromGroupHistory);
    };
    ChatMenuHooks::I().openConferencePreview = [&calls](QWidget* context, ZunoSession& session,
                                                        v1::ConferencePreview preview) {
        return openConferencePreview(context, session, calls, std::move(preview));
    };
    TextLinkHooks::I().openConferenceLink = [&calls](QWidget* context, ZunoSession& session, QString token) {
        return openConferencePreview(context, session, calls, std::nullopt, std::move(token));
    };
    ChatListHooks::I().openConferencePreview = [&calls](ChatListScreen& list, QString link) {
        return openConferencePreview(&list, list.session(), calls, std::nullopt, conferenceTokenOf(link));
    };
}

void clearCallSheets() {
    CallUiHooks::I() = {};
    PeopleHooks::I().launchAudioCall = nullptr;
    ChatMenuHooks::I().openConferencePreview = nullptr;
    TextLinkHooks::I().openConferenceLink = nullptr;
    ChatListHooks::I().openConferencePreview = nullptr;
}

} // namespace zuno
