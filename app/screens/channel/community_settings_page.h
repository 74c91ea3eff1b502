#pragma once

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

// What the channel and group settings pages share: the member list that the
// page waits for (a spinner, then the sections, or the failure with a retry),
// the viewer's own rights in it, the controls the busy flag holds back, and the
// rows and pickers both pages show. Each kind loads its own administrator lists
// and builds its own sections; the server decides what each viewer may do.
class CommunitySettingsPage : public kit::Page {
    Q_OBJECT
public:
    ~CommunitySettingsPage() override;

    qint64 chatId() const { return _chatId; }
    const std::optional<std::vector<ChatMemberInfo>>& members() const { return _members; }
    bool loadFailed() const { return _loadFailed; }
    bool busy() const { return _busy; }
    // True while a reload runs.
    bool loading() const { return _loads > 0; }

    // The member list first, then the kind's own lists.
    QCoro::Task<> reload();

protected:
    struct Kind {
        const char* name; // "channel" or "group": the start of the object names and log lines
        QString (*title)();
        QString (*loadFailedText)();
    };
    // Adds one person by user name: one request, nothing reloaded.
    using AddPerson = std::function<QCoro::Task<v1::MemberInfo>(ZunoSession& session, QString username)>;

    CommunitySettingsPage(ZunoSession& session, qint64 chatId, Kind kind, QWidget* parent);
    // Shows the spinner and starts the first load; the kind's constructor calls it last.
    void start();

    // Takes the member list that was just loaded (none: the load failed) and
    // loads the rest; it lands the members itself, when it sees fit.
    virtual QCoro::Task<> loadRest(std::optional<std::vector<ChatMemberInfo>> list) = 0;
    // The sections in page order; a null one is left out.
    virtual QList<QWidget*> sections() = 0;

    // Keeps a loaded list; none marks the load failed and keeps the old one.
    void landMembers(std::optional<std::vector<ChatMemberInfo>> list);
    // A newer list in place of the shown one.
    void replaceMembers(std::vector<ChatMemberInfo> list) { _members = std::move(list); }
    void setBusy(bool busy) { _busy = busy; }
    const ChatMemberInfo* me() const;
    bool isAdmin() const;
    bool viewerIsOwner() const;
    void snack(const QString& text);
    // A control that starts a request: disabled while the page is busy.
    void requestControl(QWidget* control);
    // Rebuilds the page from its state; the scroll position survives it.
    void refresh();

    // A member's row: the avatar, the title, "@user · role", and a menu mark
    // when onTap is given.
    QWidget* memberRow(const ChatMemberInfo& member, const QString& title, const QString& role,
                       std::function<void()> onTap, const QString& moreObjectName = {});
    // The join requests when the viewer administers and there are any: each
    // person with approve and decline buttons (named from the two patterns,
    // gated by the busy flag) that run decide with the choice.
    QWidget* joinRequestsSection(const std::optional<std::vector<v1::JoinRequestInfo>>& requests, bool photos,
                                 const QString& approveName, const QString& declineName,
                                 std::function<void(qint64 accountId, bool approve)> decide);
    // The bans when the viewer administers and there are any: the note, then
    // each person, who banned them, and the unban button (gated by the busy flag).
    QWidget* bansSection(const std::optional<std::vector<v1::ChannelBanInfo>>& bans, const QString& note, bool photos,
                         std::function<void(qint64 accountId)> unban);
    // The add button under the heading of a member section.
    static void insertAddButton(QWidget* section, QWidget* button);
    // The bold title of the profile card.
    static QWidget* profileTitle(const QString& title, const QString& objectName);
    // The profile's edit and avatar buttons, gated by the busy flag.
    QWidget* profileActions(bool hasAvatar, std::function<void()> onEdit, std::function<void()> onAvatar);
    // The way-out button: filled for the owner, outlined for everybody else.
    QWidget* wayOut(bool filled, const QString& label, const QString& icon, const QString& objectName,
                    std::function<void()> onClick);
    // A picture from the picker; none when nothing was chosen or the picker failed.
    QCoro::Task<std::optional<QByteArray>> pickAvatar();
    // The multi-person picker over everyone not in the list yet; the names it added.
    QCoro::Task<QStringList> pickPeopleToAdd(AddPerson add, QString title);

    QString objectNameFor(const char* suffix) const;

    ZunoSession& _session;
    const qint64 _chatId;
    core::LifeToken _life;

private:
    QWidget* _buildList();
    QWidget* _buildLoadFailed();

    Kind _kind;
    std::optional<std::vector<ChatMemberInfo>> _members;
    bool _loadFailed = false;
    bool _busy = false;
    int _loads = 0;

    QVBoxLayout* _column = nullptr;
    ConnectionBanner* _banner = nullptr;
    QWidget* _content = nullptr;
    QList<QPointer<QWidget>> _requestControls;
};

// Pushes the page on the navigator of `context`; `kind` names it in the log.
void pushSettingsPage(QWidget* context, const char* kind, const std::function<CommunitySettingsPage*()>& make);

} // namespace zuno
