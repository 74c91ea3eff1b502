/*
 * Builds the menu's rows from the rules in call_menu, waits for the bottom sheet to deliver a Row,
 * then starts that row's own sheet or conference action. The call id read before the sheet opens
 * serves the row checks, the check after closing and the conference actions, so they all concern
 * one call. Session and calls are held by reference across the waits and must outlive them.
 */
#include "screens/calls/call_menu.h"

#include "calls/call_service.h"
#include "kit/sheets.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_home.h"
#include "screens/calls/call_audio_sheet.h"
#include "screens/calls/call_invite_sheet.h"
#include "screens/calls/call_menu_rules.h"
#include "screens/calls/call_menu_sheet.h"
#include "screens/calls/call_quality_sheet.h"
#include "screens/calls/conference_manage.h"
#include "session/session.h"
#include "ui/settings_kit.h"

#include <QVBoxLayout>

#include <optional>

namespace zuno {

namespace {

using call_menu::Row;

struct RowLook {
    const char* objectName;
    const char* icon;
    QString label;
};

RowLook lookOf(Row row) {
    switch (row) {
    case Row::invite: return {"callMenuInvite", "person_add", L::callInvite()};
    case Row::audioOutput: return {"callMenuAudioOutput", "volume_up", L::callAudioOutput()};
    case Row::quality: return {"callMenuQuality", "network_check", L::callQuality()};
    case Row::createLink: return {"callMenuCreateLink", "add_link", L::callCreateLink()};
    case Row::revokeLink: return {"callMenuRevokeLink", "link_off", L::callRevokeLink()};
    case Row::remove: return {"callMenuRemove", "person_remove", L::callRemoveMember()};
    }
    return {"", "", {}};
}

QCoro::Task<> runRow(Row row, QPointer<QWidget> screen, ZunoSession& session, CallService& calls,
                     CallRoutes::NameOf nameOf, qint64 callId) {
    // Captures by reference are fine here, as the lambda is only called within this coroutine's
    // own frame.
    const auto conference = [&](ConferenceAction action) {
        return manageConference(screen, session, calls, nameOf, callId, action);
    };
    // The switch fills in one task at most, and the single co_await below waits for whichever it
    // was.
    std::optional<QCoro::Task<>> running;
    switch (row) {
    case Row::invite: running.emplace(showCallInviteSheet(screen, session, calls)); break;
    case Row::audioOutput: running.emplace(showAudioOutputSheet(screen, calls)); break;
    case Row::quality: running.emplace(showCallQualitySheet(screen, calls)); break;
    case Row::createLink: running.emplace(conference(ConferenceAction::create)); break;
    case Row::revokeLink: running.emplace(conference(ConferenceAction::revoke)); break;
    case Row::remove: running.emplace(conference(ConferenceAction::remove)); break;
    }
    if (running)
        co_await std::move(*running);
}

} // namespace

QCoro::Task<> showCallMenu(QWidget* screenWidget, ZunoSession& session, CallService& calls, CallRoutes::NameOf nameOf) {
    // The screen can be destroyed while the sheet is awaited; the QPointer then turns null instead
    // of dangling.
    QPointer<QWidget> screen(screenWidget);
    const std::optional<qint64> menuCall = calls.reads().callId();
    // Facts are read anew on each run of build, but menuCall is a captured copy. If another call
    // has taken over by then, reasonFor sees differing ids and gives a reason for every row.
    auto build = [&session, &calls, menuCall](call_sheets::CallSheetBody& body, QVBoxLayout& column) {
        column.addWidget(call_sheets::sheetTitle(L::callMore(), &body));
        const auto facts =
            call_menu::factsOf(calls, call_sheets::myIdOf(session), call_sheets::conferenceAdmission(session));
        for (Row row : call_menu::rows) {
            const RowLook look = lookOf(row);
            QWidget* item = call_sheets::sheetRow(
                QString::fromLatin1(look.objectName), QString::fromLatin1(look.icon), look.label,
                call_menu::reasonFor(row, facts, menuCall), [&body, row] { kit::closeModal(&body, row); }, &body);
            column.addWidget(item);
        }
    };
    auto* body = new call_sheets::CallSheetBody(calls, build, true, QStringLiteral("callMenu"));
    auto showing = kit::openBottomSheet(screen, body, {.objectName = QStringLiteral("callMenuSheet")});
    const std::any chosen = co_await std::move(showing);
    // The pointer form of any_cast gives null, not an exception, when the sheet closed without a
    // Row.
    const Row* row = std::any_cast<Row>(&chosen);
    if (!row || !menuCall || !call_sheets::stillOn(screen, calls, menuCall))
        co_return;
    auto running = runRow(*row, screen, session, calls, std::move(nameOf), *menuCall);
    co_await std::move(running);
}

} // namespace zuno
