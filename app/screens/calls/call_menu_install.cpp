/*
 * Fills the shared CallUiHooks table with functions that open the call sheets and create the
 * secure toggle, and installs the screen picker; clearCallSheets empties the table again.
 */
#include "screens/calls/call_menu.h"

#include "calls/call_service.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/call_screen_picker.h"
#include "screens/calls/call_security_sheet.h"

namespace zuno {

void installCallSheets(CallService& calls, ZunoSession& session) {
    auto& ui = CallUiHooks::I();
    ui.openCallMenu = [](QWidget* screen, ZunoSession& session, CallService& engine, CallUiHooks::NameOf nameOf) {
        showCallMenu(screen, session, engine, std::move(nameOf)); // runs on its own
    };
    ui.openQualitySheet = [](QWidget* screen, CallService& engine) { showCallQualitySheet(screen, engine); };
    // This hook receives no session, so it keeps a reference to the installing one, which must
    // stay alive until the hooks are cleared or replaced.
    ui.openSecuritySheet = [&session](QWidget* screen, CallService& engine, CallUiHooks::NameOf nameOf) {
        showCallSecuritySheet(screen, session, engine, std::move(nameOf));
    };
    ui.createSecureToggle = [](QWidget* parent, CallService& engine, bool compact) -> QWidget* {
        return new CallSecureToggle(engine, compact, parent);
    };
    // The screen picker before a share.
    installScreenPicker(calls);
}

void clearCallSheets() {
    CallUiHooks::I() = {};
}

} // namespace zuno
