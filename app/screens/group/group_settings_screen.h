#pragma once

#include "core/clock.h"
#include "core/life_token.h"
#include "kit/app_bar.h"
#include "session/chat_entry.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace zuno {

class ConnectionBanner;
class ZunoSession;

// The settings page of one group. Every member sees an ownership offer made to
// them, the profile, the members and the way out; administrators also edit the
// profile, add people, manage each member and see the links, join requests,
// bans and the action log. The page keeps what it loaded while it is open and
// changes the group only through the session; the server decides who may do what.
class GroupSettingsScreen : public kit::Page {
    Q_OBJECT
public:
    GroupSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent = nullptr);
    ~GroupSettingsScreen() override;

    qint64 chatId() const { return _chatId; }
    const std::optional<std::vector<ChatMemberInfo>>& members() const { return _members; }
    bool loadFailed() const { return _loadFailed; }
    bool busy() const { return _busy; }
    const std::optional<std::vector<v1::InviteInfo>>& invites() const { return _invites; }
    const std::optional<v1::AdminLog>& adminLog() const { return _adminLog; }
    const std::optional<std::vector<v1::ChannelBanInfo>>& bans() const { return _bans; }
    const std::optional<std::vector<v1::JoinRequestInfo>>& requests() const { return _requests; }
    // True while a reload runs.
    bool loading() const { return _loads > 0; }

    QCoro::Task<> reload();

private:
    // ---- state, guard and layout (group_settings_screen.cpp) ----
    const ChatMemberInfo* _me() const;
    bool _isAdmin() const;
    bool _isOwner() const;
    // Runs the action with the busy flag up; a failure becomes a snack bar; the
    // page reloads afterwards. Dropped silently while another action runs.
    QCoro::Task<> _wrap(std::function<QCoro::Task<>()> action);
    QCoro::Task<bool> _confirm(QString question, QString objectName);
    void _offlinePendingNote();
    // Back to the first page when the group is gone from the read model.
    void _closeIfChatGone();
    void _closeToFirst();
    void _snack(const QString& text);
    // A control that starts a request: disabled while the page is busy.
    void _requestControl(QWidget* control);
    void _refresh();
    QWidget* _buildList();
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

    ZunoSession& _session;
    qint64 _chatId;

    std::optional<std::vector<ChatMemberInfo>> _members;
    bool _loadFailed = false;
    std::optional<std::vector<v1::InviteInfo>> _invites;
    std::optional<v1::AdminLog> _adminLog;
    std::optional<std::vector<v1::ChannelBanInfo>> _bans;
    std::optional<std::vector<v1::JoinRequestInfo>> _requests;
    bool _busy = false;
    int _loads = 0;

    QVBoxLayout* _column = nullptr;
    ConnectionBanner* _banner = nullptr;
    QWidget* _content = nullptr;
    QList<QPointer<QWidget>> _requestControls;
    core::TimerHandle _goneCheck;
    core::LifeToken _life;
};

// Pushes the group settings on the navigator of `context` (the chat menu and
// the chat header lead here).
void openGroupSettings(QWidget* context, ZunoSession& session, qint64 chatId);

} // namespace zuno
