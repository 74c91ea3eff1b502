/*
 * Loads the data of the channel settings page, runs its actions and sets the order of its
 * sections. Once the member list is in, the viewer's own entry decides which further lists are
 * fetched, and these arrive one after another, with a refresh after each success. Actions run
 * through a guard that holds the busy flag and turns an exception into the error line. Both paths
 * can resume after the page is gone, so they test a life token after each wait before they touch a
 * member.
 */
#include "screens/channel/channel_settings_screen.h"

#include "core/logging.h"
#include "domain/member_rights.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_conversation.h"
#include "session/friendly_error.h"
#include "session/session.h"

#include <QLabel>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

ChannelSettingsScreen::ChannelSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : CommunitySettingsPage(session, chatId,
                            {.name = "channel",
                             .title = &L::channelSettings,
                             .loadFailedText = &L::couldNotLoadTheSubscribersNCheck},
                            parent) {
    // Called here and not from the base constructor, because virtual calls reach this class's
    // overrides only once its own constructor body runs.
    start();
}

ChannelSettingsScreen::~ChannelSettingsScreen() = default;

// Each list lands in its own state change as it arrives; a failed load keeps
// what was there and the next one still runs. After the page has gone, stop.
#define ZUNO_CHANNEL_LOAD(call, store)                                                                              \
    try {                                                                                                          \
        auto loading = call;                                                                                       \
        auto value = co_await std::move(loading);                                                                  \
        if (!alive)                                                                                                \
            co_return;                                                                                             \
        store;                                                                                                     \
        refresh();                                                                                                 \
    } catch (...) {                                                                                                \
        if (!alive)                                                                                                \
            co_return;                                                                                             \
    }

// Lands the members first, since the rights that steer the other loads are read from them. Without
// a list there is no entry for the viewer, so nothing further is fetched and the earlier values
// stay.
QCoro::Task<> ChannelSettingsScreen::loadRest(std::optional<std::vector<ChatMemberInfo>> list) {
    const auto alive = _life.watch();
    const bool loaded = list.has_value();
    landMembers(std::move(list));
    refresh();
    // The entry is a pointer, so what is needed from it is copied into the two flags before the
    // first co_await; later code must not go back to it.
    const ChatMemberInfo* mine = loaded ? me() : nullptr;
    const bool admin = mine && mine->isAdmin;
    // A viewer with only the statistics right loads the statistics and nothing
    // else: the other lists (invite tokens among them) are not for it.
    const bool statsRight = mine && (mine->rights & rights::adminLists) != 0;
    if (admin) {
        ZUNO_CHANNEL_LOAD(_session.listInvites(_chatId),
                          _invites = std::vector<v1::InviteInfo>(value.invites().begin(), value.invites().end()))
        ZUNO_CHANNEL_LOAD(_session.listJoinRequests(_chatId), _requests = std::move(value))
    }
    // Stands apart from the administrator blocks so that the statistics right alone is enough; an
    // administrator gets the statistics between the join requests and the bans.
    if (admin || statsRight) {
        ZUNO_CHANNEL_LOAD(_session.channelStats(_chatId), _stats = std::move(value))
    }
    if (admin) {
        ZUNO_CHANNEL_LOAD(_session.listChannelBans(_chatId), _bans = std::move(value))
        ZUNO_CHANNEL_LOAD(_session.adminLog(_chatId), _adminLog = std::move(value))
        ZUNO_CHANNEL_LOAD(_session.listScheduledPosts(_chatId), _scheduled = std::move(value))
        ZUNO_CHANNEL_LOAD(_session.listSuggestedPosts(_chatId), _suggested = std::move(value))
    }
}

#undef ZUNO_CHANNEL_LOAD

// The action comes by value and lives in this coroutine's frame, so the captures of a lambda stay
// valid until its task has ended. With clearError false, an earlier message stays visible during
// the action and after it succeeds.
QCoro::Task<> ChannelSettingsScreen::_guard(std::function<QCoro::Task<>()> action, bool clearError) {
    const auto alive = _life.watch();
    setBusy(true);
    if (clearError)
        _error.reset();
    refresh();
    try {
        // The call itself is inside the try, so an exception thrown before a task is returned is
        // handled like one from the task.
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        if (alive)
            _showError(std::current_exception());
    }
    // Reached after success and failure alike, so an exception cannot leave the page busy. If the
    // page has gone, nothing may be touched.
    if (alive) {
        setBusy(false);
        refresh();
    }
}

// The viewer sees the friendly text, while the log gets a fixed line without the error's details.
void ChannelSettingsScreen::_showError(std::exception_ptr error) {
    _error = friendlyError(error);
    qCInfo(lcScreens) << "channel settings: an action failed";
    refresh();
}

QWidget* ChannelSettingsScreen::_errorLine() {
    if (!_error)
        return nullptr;
    auto* line = new QLabel(*_error);
    line->setObjectName(QStringLiteral("channelSettingsError"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setContentsMargins(16, 4, 16, 4);
    kit::setTextStyle(line, TextStyle::bodyMedium);
    kit::setTextColor(line, ColorRole::error);
    return line;
}

// The order here is the order of the sections. The error line is null without an error and the
// statistics card is null before its data arrives, so whoever uses the list must accept null
// entries.
QList<QWidget*> ChannelSettingsScreen::sections() {
    return {_buildProfileCard(),          _errorLine(),           _buildStatsCard(),
            _buildRequestsCard(),         _buildSuggestedSection(), _buildScheduledSection(),
            _buildMembersSection(),       _buildBansSection(),    _buildModerationLogSection(),
            _buildInvitesSection(),       _buildLifecycleSection()};
}

void openChannelSettings(QWidget* context, ZunoSession& session, qint64 chatId) {
    // The lambda holds the session by reference, so the session must still exist when the page is
    // created.
    pushSettingsPage(context, "channel", [&session, chatId] { return new ChannelSettingsScreen(session, chatId); });
}

} // namespace zuno
