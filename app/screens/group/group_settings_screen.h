#pragma once

#include "screens/channel/community_settings_page.h"

#include "core/clock.h"

#include "zuno/v1/chat.pb.h"

namespace zuno {

// The settings page of one group. Every member sees an ownership offer made to
// them, the profile, the members and the way out; administrators also edit the
// profile, add people, manage each member and see the links, join requests,
// bans and the action log. The page keeps what it loaded while it is open and
// changes the group only through the session; the server decides who may do what.
class GroupSettingsScreen : public CommunitySettingsPage {
    Q_OBJECT
public:
    GroupSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~GroupSettingsScreen() override;

    const std::optional<std::vector<v1::InviteInfo>>& invites() const { return _invites; }
    const std::optional<v1::AdminLog>& adminLog() const { return _adminLog; }
    const std::optional<std::vector<v1::ChannelBanInfo>>& bans() const { return _bans; }
    const std::optional<std::vector<v1::JoinRequestInfo>>& requests() const { return _requests; }

private:
    // ---- loads, the guard and the layout (group_settings_screen.cpp) ----
    QCoro::Task<> loadRest(std::optional<std::vector<ChatMemberInfo>> list) override;
    QList<QWidget*> sections() override;
    // Runs the action with the busy flag up; a failure becomes a snack bar; the
    // page reloads afterwards. Dropped silently while another action runs.
    QCoro::Task<> _wrap(std::function<QCoro::Task<>()> action);
    QCoro::Task<bool> _confirm(QString question, QString objectName);
    void _offlinePendingNote();
    // Back to the first page when the group is gone from the read model.
    void _closeIfChatGone();
    void _closeToFirst();
    QWidget* _buildProfileCard();
    QWidget* _buildMembersSection();

    // ---- one member (group_member_menu.cpp) ----
    QCoro::Task<> _memberMenu(ChatMemberInfo member);
    QCoro::Task<> _showRightsDialog(ChatMemberInfo member);
    QCoro::Task<> _showOwnershipOfferSheet(ChatMemberInfo member);

    // ---- links (group_invites_section.cpp) ----
    QWidget* _buildInvitesSection();
    QCoro::Task<> _showInviteSheet();
    QCoro::Task<> _revokeInvite(QString token);

    // ---- offers, requests, bans, log, the way out (group_moderation_sections.cpp) ----
    QWidget* _buildOwnershipOfferCard();
    QWidget* _buildRequestsCard();
    QWidget* _buildBansSection();
    QWidget* _buildAdminLogSection();
    QWidget* _buildLifecycleSection();
    QCoro::Task<> _leave();
    QCoro::Task<> _disband();
    QCoro::Task<> _decideAndReload(std::function<QCoro::Task<>()> request);

    // ---- profile and new members (group_profile_editor.cpp) ----
    QCoro::Task<> _editProfile();
    QCoro::Task<> _changeAvatar();
    QCoro::Task<> _openAddMembers();

    std::optional<std::vector<v1::InviteInfo>> _invites;
    std::optional<v1::AdminLog> _adminLog;
    std::optional<std::vector<v1::ChannelBanInfo>> _bans;
    std::optional<std::vector<v1::JoinRequestInfo>> _requests;
    core::TimerHandle _goneCheck;
};

// Pushes the group settings on the navigator of `context` (the chat menu and
// the chat header lead here).
void openGroupSettings(QWidget* context, ZunoSession& session, qint64 chatId);

} // namespace zuno
