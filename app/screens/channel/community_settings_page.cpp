/*
 * Rebuilds a chat settings page from its state when the session or the locale changes and when a
 * load ends. reload() fetches the member list and passes it to the derived page's loadRest(),
 * which lands it through landMembers(); refresh() then swaps the content widget for a failure
 * text, a spinner or the list of the derived sections(). The rights checks, and through them the
 * request and ban sections, read the viewer's entry in that member list, so they answer no until
 * it has landed.
 */
#include "screens/channel/community_settings_page.h"

#include "screens/account/account_platform.h"
#include "screens/channel/channel_admin_rules.h"
#include "screens/channel/channel_settings_parts.h"

#include "core/errors.h"
#include "core/logging.h"
#include "domain/member_rights.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_channel_admin.h"
#include "l10n/texts_group_admin.h"
#include "l10n/texts_home.h"
#include "l10n/texts_shell.h"
#include "l10n/texts_sign_in.h"
#include "session/direct_requests.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/connection_banner.h"
#include "ui/people/person_picker.h"
#include "ui/people/person_ranking.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

// Builds the frame and the connections but no content: _content stays null until the first
// refresh(). loadRest() and sections() are pure virtual here, so the first load has to wait for
// start().
CommunitySettingsPage::CommunitySettingsPage(ZunoSession& session, qint64 chatId, Kind kind, QWidget* parent)
    : kit::Page(kind.title(), parent), _session(session), _chatId(chatId), _kind(kind) {
    setObjectName(objectNameFor("SettingsScreen"));
    auto* body = new QWidget;
    body->setObjectName(objectNameFor("SettingsBody"));
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _banner = new ConnectionBanner(session);
    _banner->setObjectName(objectNameFor("SettingsBanner"));
    _column->addWidget(_banner);
    setBody(body);
    // The read model (title, avatar, offers) and the lists both feed the page.
    connect(&_session, &ZunoSession::changed, this, [this] { refresh(); });
    // The title is set here because refresh() replaces just the content below the banner; the
    // texts in there are looked up again as the widgets are rebuilt.
    connect(&LocaleNotifier::instance(), &LocaleNotifier::changed, this, [this] {
        appBar()->setTitle(_kind.title());
        refresh();
    });
}

CommunitySettingsPage::~CommunitySettingsPage() = default;

// The derived object must be ready by now: reload() begins to run at once and may reach the
// virtual loadRest() before it returns.
void CommunitySettingsPage::start() {
    refresh();
    reload(); // not awaited: the sections appear as their lists arrive
}

// Joins the kind's name and the suffix: "channel" and "SettingsList" give "channelSettingsList". A
// "%1" in the suffix passes through for the caller's arg(), so "Member-%1" with id 42 ends as
// "channelMember-42".
QString CommunitySettingsPage::objectNameFor(const char* suffix) const {
    return QLatin1String(_kind.name) + QLatin1String(suffix);
}

// Loads may overlap, for instance after two clicks on retry, so they are counted: with two running
// _loads is 2, and loading() stays true until the second one has brought it back to 0.
QCoro::Task<> CommunitySettingsPage::reload() {
    // Taken before the first await, since the page can be destroyed during either one; after each,
    // no member may be touched until this has been checked.
    const auto alive = _life.watch();
    ++_loads;
    std::optional<std::vector<ChatMemberInfo>> list;
    try {
        auto loading = _session.loadMembers(_chatId, true);
        list = co_await std::move(loading);
    } catch (...) {
        list.reset(); // any failure counts as no list
    }
    if (!alive)
        co_return;
    // A failed load is passed on as an empty optional, so loadRest() is where the failure gets
    // landed too. It is awaited outside the try above and has to deal with failures of its own.
    auto rest = loadRest(std::move(list));
    co_await std::move(rest);
    if (!alive)
        co_return;
    // Lowered before the rebuild, so that whatever refresh() builds no longer counts this load as
    // running.
    --_loads;
    refresh();
}

// After a failed reload the old list and _loadFailed stand side by side; refresh() looks at the
// list first and goes on showing it. Nothing is redrawn here: the caller's next refresh() does
// that.
void CommunitySettingsPage::landMembers(std::optional<std::vector<ChatMemberInfo>> list) {
    const bool loaded = list.has_value();
    if (loaded)
        _members = std::move(list);
    _loadFailed = !loaded;
}

// Null while no list has landed, when no account id is known, or when the viewer is not in the
// list. The pointer leads into _members, so it must not be kept past landMembers() or
// replaceMembers(), nor across an await that may run them.
const ChatMemberInfo* CommunitySettingsPage::me() const {
    const std::optional<qint64> mine = _session.myAccountId();
    if (!_members || !mine)
        return nullptr;
    for (const ChatMemberInfo& m : *_members)
        if (m.accountId == *mine)
            return &m;
    return nullptr;
}

bool CommunitySettingsPage::isAdmin() const {
    const ChatMemberInfo* mine = me();
    return mine && mine->isAdmin;
}

bool CommunitySettingsPage::viewerIsOwner() const {
    const ChatMemberInfo* mine = me();
    return mine && isOwner(mine->rights);
}

void CommunitySettingsPage::snack(const QString& text) {
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(text);
}

// Reads the busy flag once, as the control is built. setBusy() by itself changes no button; the
// next refresh() builds the buttons anew with the new flag.
void CommunitySettingsPage::requestControl(QWidget* control) {
    control->setEnabled(!_busy);
    _requestControls << control;
}

QWidget* CommunitySettingsPage::_buildLoadFailed() {
    auto* shown = new QWidget;
    shown->setObjectName(objectNameFor("SettingsLoadFailed"));
    auto* centre = new QVBoxLayout(shown);
    centre->addStretch(1);
    auto* text = new QLabel(_kind.loadFailedText());
    text->setObjectName(objectNameFor("SettingsLoadFailedText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    kit::setTextStyle(text, TextStyle::bodyLarge);
    kit::setTextColor(text, ColorRole::onSurface);
    centre->addWidget(text);
    auto* retry = new kit::Button(kit::ButtonVariant::outlined, L::retry());
    retry->setObjectName(objectNameFor("SettingsRetry"));
    retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The failure page stays up while the retry runs, because reload() leaves _loadFailed alone
    // until a new result is landed.
    connect(retry, &QPushButton::clicked, this, [this] { reload(); }); // not awaited: the page shows the outcome
    centre->addSpacing(12);
    centre->addWidget(retry, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    return shown;
}

void CommunitySettingsPage::refresh() {
    int scroll = 0;
    // The cast gives null on the first call and for the spinner or failure widget, so the scroll
    // position is then 0.
    if (auto* old = qobject_cast<SettingsListView*>(_content))
        scroll = old->verticalScrollBar()->value();
    if (_content) {
        _column->removeWidget(_content);
        _content->hide(); // gone at once; deleted once the event that rebuilt the page is over
        _content->deleteLater();
    }
    // Emptied before the build below, which fills it again through requestControl(); clearing it
    // later would drop the new controls.
    _requestControls.clear();
    QWidget* shown;
    // A list on hand wins over a failure: with _members set, the third branch runs even if the
    // latest reload failed. The failure page needs both no list and a failed load, and the spinner
    // stands for no result yet.
    if (!_members && _loadFailed) {
        shown = _buildLoadFailed();
    } else if (!_members) {
        shown = new QWidget;
        shown->setObjectName(objectNameFor("SettingsProgress"));
        auto* centre = new QVBoxLayout(shown);
        centre->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    } else {
        shown = _buildList();
    }
    _content = shown;
    _column->addWidget(shown, 1);
    shown->show(); // at once, not when the layout gets round to it
    if (auto* list = qobject_cast<SettingsListView*>(shown)) {
        // Laid out once first, so that the old position is reachable again.
        list->widget()->adjustSize();
        // The scroll bar limits the value to its range: a saved 900 on a rebuilt list whose
        // maximum is 400 lands at 400.
        list->verticalScrollBar()->setValue(scroll);
    }
}

QWidget* CommunitySettingsPage::_buildList() {
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(objectNameFor("SettingsList"));
    list->column()->setSpacing(12);
    for (QWidget* section : sections())
        if (section)
            list->addChild(section);
    return list;
}

// The display name, or the user name when that is empty, goes to the avatar; the title is the
// caller's own. For the user name "ana" and the role "admin" the second line reads "@ana · admin".
QWidget* CommunitySettingsPage::memberRow(const ChatMemberInfo& member, const QString& title, const QString& role,
                                          std::function<void()> onTap, const QString& moreObjectName) {
    const QString name = member.displayName.isEmpty() ? member.username : member.displayName;
    QList<QWidget*> trailing;
    // Tested while onTap still holds its function; it is moved into the row further down.
    if (onTap) {
        auto* more = new kit::IconView(QStringLiteral("more_vert"), 24);
        if (!moreObjectName.isEmpty())
            more->setObjectName(moreObjectName);
        more->setColorRole(int(ColorRole::onSurfaceVariant));
        trailing << more;
    }
    QWidget* row = channelparts::row(channelparts::personAvatar(_session, name, member.avatarFileId, 22), title, 1,
                                     QStringLiteral("@") + member.username + QStringLiteral(" · ") + role, 1,
                                     trailing, std::move(onTap));
    row->setObjectName(objectNameFor("Member-%1").arg(member.accountId));
    return row;
}

// Returns null when the viewer is no administrator, when the requests have not been loaded and
// when there are none; _buildList() skips a null section.
QWidget* CommunitySettingsPage::joinRequestsSection(const std::optional<std::vector<v1::JoinRequestInfo>>& requests,
                                                    bool photos, const QString& approveName,
                                                    const QString& declineName,
                                                    std::function<void(qint64 accountId, bool approve)> decide) {
    if (!isAdmin() || !requests || requests->empty())
        return nullptr;
    QList<QWidget*> rows;
    for (const v1::JoinRequestInfo& request : *requests) {
        const v1::Account& account = request.account();
        // The buttons capture the id by value, because the request belongs to the caller's list,
        // which may be replaced before a click arrives.
        const qint64 id = account.id();
        auto* approve = channelparts::iconButton(QStringLiteral("check"), L::approve(),
                                                 approveName.arg(id), [decide, id] { decide(id, true); });
        approve->setColorRole(int(ColorRole::primary));
        auto* decline = channelparts::iconButton(QStringLiteral("close"), L::toastDecline(),
                                                 declineName.arg(id), [decide, id] { decide(id, false); });
        decline->setColorRole(int(ColorRole::error));
        requestControl(approve);
        requestControl(decline);
        const QString photo = photos ? QString::fromStdString(account.avatar_file_id()) : QString();
        QWidget* row = channelparts::row(channelparts::personAvatar(_session, personName(account), photo, 18),
                                         personTitle(account), 1,
                                         QStringLiteral("@") + QString::fromStdString(account.username()), 1,
                                         {approve, decline});
        row->setObjectName(objectNameFor("Request-%1").arg(id));
        rows << row;
    }
    return channelparts::section(L::joinRequestsRequestsLength(qint64(requests->size())), rows, nullptr,
                                 objectNameFor("Requests"));
}

QWidget* CommunitySettingsPage::bansSection(const std::optional<std::vector<v1::ChannelBanInfo>>& bans,
                                            const QString& note, bool photos,
                                            std::function<void(qint64 accountId)> unban) {
    if (!isAdmin() || !bans || bans->empty())
        return nullptr;
    QList<QWidget*> rows;
    // The note takes the first row, so three bans make four rows; the heading therefore counts the
    // bans and not the rows.
    rows << new SettingsNote(note, {16, 10, 16, 6});
    for (const v1::ChannelBanInfo& ban : *bans) {
        const v1::Account& account = ban.account();
        const qint64 id = account.id();
        auto* button = new kit::Button(kit::ButtonVariant::text, L::unban());
        button->setObjectName(objectNameFor("Unban-%1").arg(id));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [unban, id] { unban(id); });
        requestControl(button);
        const QString photo = photos ? QString::fromStdString(account.avatar_file_id()) : QString();
        QWidget* row = channelparts::row(channelparts::personAvatar(_session, personName(account), photo, 18),
                                         personTitle(account), 1, banSubtitle(ban), 2, {button});
        row->setObjectName(objectNameFor("Ban-%1").arg(id));
        rows << row;
    }
    return channelparts::section(L::blockedBansLength(qint64(bans->size())), rows, nullptr, objectNameFor("Bans"));
}

// The section must have a QVBoxLayout, as the cast is unchecked, and its heading must be item 0,
// since the button goes in at index 1. The stretch after the button keeps it at the leading edge.
void CommunitySettingsPage::insertAddButton(QWidget* section, QWidget* button) {
    auto* layout = static_cast<QVBoxLayout*>(section->layout());
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(16, 0, 16, 8);
    line->addWidget(button);
    line->addStretch(1);
    layout->insertWidget(1, holder);
}

QWidget* CommunitySettingsPage::profileTitle(const QString& title, const QString& objectName) {
    auto* name = new kit::ClampedLabel(title, 2);
    name->setObjectName(objectName);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    // Its own weight: the style sheet's text style would set one.
    QFont bold = kit::theme().font(TextStyle::titleMedium);
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    kit::setTextColor(name, ColorRole::onSurface);
    return name;
}

// hasAvatar chooses just the label of the second button; onAvatar runs in both cases and has to
// tell them apart itself if it needs to.
QWidget* CommunitySettingsPage::profileActions(bool hasAvatar, std::function<void()> onEdit,
                                               std::function<void()> onAvatar) {
    auto* edit = new kit::Button(kit::ButtonVariant::outlined, L::editProfile());
    edit->setObjectName(objectNameFor("EditProfile"));
    edit->setIconName(QStringLiteral("edit"));
    connect(edit, &QPushButton::clicked, this, std::move(onEdit));
    requestControl(edit);
    auto* change = new kit::Button(kit::ButtonVariant::outlined, hasAvatar ? L::profileChangeAvatar() : L::setAvatar());
    change->setObjectName(objectNameFor("ChangeAvatar"));
    change->setIconName(QStringLiteral("photo"));
    connect(change, &QPushButton::clicked, this, std::move(onAvatar));
    requestControl(change);
    return new SettingsActions({edit, change});
}

// Both variants are marked destructive; filled changes the button's variant and nothing else.
QWidget* CommunitySettingsPage::wayOut(bool filled, const QString& label, const QString& icon,
                                       const QString& objectName, std::function<void()> onClick) {
    auto* button = new kit::Button(filled ? kit::ButtonVariant::filled : kit::ButtonVariant::outlined, label);
    button->setObjectName(objectName);
    button->setIconName(icon);
    button->setDestructive(true);
    connect(button, &QPushButton::clicked, this, std::move(onClick));
    requestControl(button);
    return new SettingsActions({button});
}

// An exception, no choice and an empty array all come back as none, so a returned picture has at
// least one byte. No member is used after the await, which is why the page's life is not checked
// here.
QCoro::Task<std::optional<QByteArray>> CommunitySettingsPage::pickAvatar() {
    std::optional<QByteArray> picked;
    try {
        auto picking = AccountPlatform::I().pickImage(this);
        picked = co_await std::move(picking);
    } catch (...) {
        co_return std::nullopt; // the picker failed: nothing was chosen
    }
    if (!picked || picked->isEmpty())
        co_return std::nullopt;
    co_return picked;
}

// Without a loaded member list the exclusion set is empty, and the picker is told to leave out
// nobody.
QCoro::Task<QStringList> CommunitySettingsPage::pickPeopleToAdd(AddPerson add, QString title) {
    QSet<qint64> exclude;
    if (_members)
        for (const ChatMemberInfo& m : *_members)
            exclude.insert(m.accountId);
    // The adding function captures the session and not the page, so adding a person does not
    // depend on the page; the session has to outlive the picker.
    ZunoSession* session = &_session;
    // One request per person, nothing reloaded: the picker reports each refusal itself.
    PersonPickerSheet::AddFunction adding = [session, add = std::move(add)](v1::Account account) -> QCoro::Task<bool> {
        // A refusal arrives as an exception and passes through to the picker; true is reached when
        // the request went through. The member info it returns is not used.
        auto one = add(*session, QString::fromStdString(account.username()));
        co_await std::move(one);
        co_return true;
    };
    auto picking = showMultiPersonPicker(this, exclude, adding, &_session, title);
    co_return co_await std::move(picking);
}

// make() is called after a navigator has been found, so no page is built that nobody would take
// over.
void pushSettingsPage(QWidget* context, const char* kind, const std::function<CommunitySettingsPage*()>& make) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens, "%s settings: no navigator to open the page on", kind);
        return;
    }
    nav->pushAny(make()); // not awaited: the page lives on its own
}

} // namespace zuno
