#pragma once

#include "screens/channel/community_settings_page.h"

#include "zuno/v1/chat.pb.h"

namespace zuno {

// The settings page of one channel. Everybody sees the profile, the subscribers
// and the way out; administrators also edit the profile, decide requests and
// suggestions, manage members, bans and links and read the moderation log; a
// viewer with only the statistics right sees the statistics. The page keeps
// what it loaded while it is open and changes the channel only through the
// session; the server decides what each viewer may do.
class ChannelSettingsScreen : public CommunitySettingsPage {
    Q_OBJECT
public:
    ChannelSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~ChannelSettingsScreen() override;

    const std::optional<QString>& errorText() const { return _error; }
    const std::optional<std::vector<v1::InviteInfo>>& invites() const { return _invites; }
    const std::optional<v1::ChannelStats>& stats() const { return _stats; }

private:
    // ---- loads, the guard and the layout (channel_settings_screen.cpp) ----
    QCoro::Task<> loadRest(std::optional<std::vector<ChatMemberInfo>> list) override;
    QList<QWidget*> sections() override;
    // Runs the action with the busy flag up; a failure shows in the error line.
    QCoro::Task<> _guard(std::function<QCoro::Task<>()> action, bool clearError = true);
    void _showError(std::exception_ptr error);
    QWidget* _errorLine();

    // ---- profile (channel_profile_card.cpp) ----
    QWidget* _buildProfileCard();
    QCoro::Task<> _editProfile();
    QCoro::Task<> _editWelcome();
    QCoro::Task<> _linkDiscussionDialog();
    QCoro::Task<> _changeAvatar();

    // ---- statistics (channel_stats_card.cpp) ----
    QWidget* _buildStatsCard();
    QCoro::Task<> _exportStats(v1::ChannelStats stats);

    // ---- requests and posts (channel_posts_sections.cpp) ----
    QWidget* _buildRequestsCard();
    QWidget* _buildSuggestedSection();
    QWidget* _buildScheduledSection();
    QCoro::Task<> _decideSuggested(v1::SuggestedPostInfo post);
    QCoro::Task<> _cancelScheduled(v1::ScheduledPostInfo post);

    // ---- members, bans and the log (channel_members_section.cpp) ----
    QWidget* _buildMembersSection();
    QWidget* _buildBansSection();
    QWidget* _buildModerationLogSection();
    QCoro::Task<> _memberActions(ChatMemberInfo member, bool viewerIsOwner);
    QCoro::Task<> _openAddSubscribers();

    // ---- links and the way out (channel_invites_section.cpp) ----
    QWidget* _buildInvitesSection();
    void _showInviteQr(const QString& token);
    QWidget* _buildLifecycleSection();
    QCoro::Task<> _confirmLeave();
    QCoro::Task<> _confirmDeleteAll();

    std::optional<std::vector<v1::InviteInfo>> _invites;
    std::optional<std::vector<v1::JoinRequestInfo>> _requests;
    std::optional<v1::ChannelStats> _stats;
    std::optional<std::vector<v1::ChannelBanInfo>> _bans;
    std::optional<v1::AdminLog> _adminLog;
    std::optional<std::vector<v1::ScheduledPostInfo>> _scheduled;
    std::optional<std::vector<v1::SuggestedPostInfo>> _suggested;
    std::optional<QString> _error;
};

// Pushes the channel settings on the navigator of `context` (the chat menu and
// the chat header lead here).
void openChannelSettings(QWidget* context, ZunoSession& session, qint64 chatId);

} // namespace zuno
