#include "screens/group/group_settings_screen.h"

#include "screens/channel/channel_settings_parts.h"
#include "screens/group/group_admin_labels.h"

#include "core/logging.h"
#include "domain/member_rights.h"
#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatar.h"
#include "ui/bottom_inset.h"
#include "ui/connection_banner.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {
constexpr qint64 kGoneCheckMs = 600;
} // namespace

GroupSettingsScreen::GroupSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : kit::Page(pick(u"Настройки группы", u"Group settings"), parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("groupSettingsScreen"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("groupSettingsBody"));
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _banner = new ConnectionBanner(session);
    _banner->setObjectName(QStringLiteral("groupSettingsBanner"));
    _column->addWidget(_banner);
    setBody(body);
    // The read model (title, avatar, the offer) and the lists both feed the page.
    connect(&_session, &ZunoSession::changed, this, [this] { _refresh(); });
    connect(&LocaleNotifier::instance(), &LocaleNotifier::changed, this, [this] {
        appBar()->setTitle(pick(u"Настройки группы", u"Group settings"));
        _refresh();
    });
    _refresh();
    reload(); // not awaited: the sections appear when the lists have arrived
}

GroupSettingsScreen::~GroupSettingsScreen() = default;

const ChatMemberInfo* GroupSettingsScreen::_me() const {
    const std::optional<qint64> me = _session.myAccountId();
    if (!_members || !me)
        return nullptr;
    for (const ChatMemberInfo& m : *_members)
        if (m.accountId == *me)
            return &m;
    return nullptr;
}

bool GroupSettingsScreen::_isAdmin() const {
    const ChatMemberInfo* me = _me();
    return me && me->isAdmin;
}

bool GroupSettingsScreen::_isOwner() const {
    const ChatMemberInfo* me = _me();
    return me && isOwner(me->rights);
}

// One administrator list; a failure leaves it unset and the next load still runs.
#define ZUNO_GROUP_LOAD(call, store)                                                                                   \
    try {                                                                                                             \
        auto loading = call;                                                                                          \
        auto value = co_await std::move(loading);                                                                     \
        store;                                                                                                        \
    } catch (...) {                                                                                                   \
    }                                                                                                                 \
    if (!alive)                                                                                                       \
        co_return;

QCoro::Task<> GroupSettingsScreen::reload() {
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
    bool admin = false;
    if (list)
        if (const std::optional<qint64> me = _session.myAccountId())
            for (const ChatMemberInfo& m : *list)
                if (m.accountId == *me) {
                    admin = m.isAdmin;
                    break;
                }
    std::optional<std::vector<v1::InviteInfo>> invites;
    std::optional<v1::AdminLog> log;
    std::optional<std::vector<v1::ChannelBanInfo>> bans;
    std::optional<std::vector<v1::JoinRequestInfo>> requests;
    if (admin) {
        ZUNO_GROUP_LOAD(_session.listInvites(_chatId),
                        invites = std::vector<v1::InviteInfo>(value.invites().begin(), value.invites().end()))
        ZUNO_GROUP_LOAD(_session.adminLog(_chatId), log = std::move(value))
        ZUNO_GROUP_LOAD(_session.listGroupBans(_chatId), bans = std::move(value))
        ZUNO_GROUP_LOAD(_session.listJoinRequests(_chatId), requests = std::move(value))
    }
    // Everything lands in one change, so lost rights take the admin sections away with the new list.
    if (list) {
        _members = std::move(list);
        _loadFailed = false;
    } else {
        _loadFailed = true;
    }
    _invites = std::move(invites);
    _adminLog = std::move(log);
    _bans = std::move(bans);
    _requests = std::move(requests);
    --_loads;
    _refresh();
}

#undef ZUNO_GROUP_LOAD

QCoro::Task<> GroupSettingsScreen::_wrap(std::function<QCoro::Task<>()> action) {
    if (_busy)
        co_return;
    const auto alive = _life.watch();
    _busy = true;
    _refresh();
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        if (alive) {
            qCInfo(lcScreens) << "group settings: an action failed";
            _snack(friendlyError(std::current_exception()));
        }
    }
    if (!alive)
        co_return;
    _busy = false;
    _refresh();
    co_await reload();
}

QCoro::Task<bool> GroupSettingsScreen::_confirm(QString question, QString objectName) {
    auto asking = channelparts::ask(this, std::move(question), std::nullopt, L::yes(), false, std::move(objectName));
    co_return co_await std::move(asking);
}

void GroupSettingsScreen::_offlinePendingNote() {
    _snack(L::notCompletedNoConnectionToThe());
}

void GroupSettingsScreen::_closeIfChatGone() {
    _goneCheck = core::Clock::I().singleShot(kGoneCheckMs, [this, alive = _life.watch()] {
        if (alive && !_session.chatOf(_chatId))
            _closeToFirst();
    });
}

void GroupSettingsScreen::_closeToFirst() {
    // The page and whatever lies between it and the first page (the group's chat) close together.
    if (kit::Navigator* nav = kit::Navigator::of(this))
        nav->popToFirst();
}

void GroupSettingsScreen::_snack(const QString& text) {
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(text);
}

void GroupSettingsScreen::_requestControl(QWidget* control) {
    control->setEnabled(!_busy);
    _requestControls << control;
}

void GroupSettingsScreen::_refresh() {
    // The page is rebuilt from its state; the scroll position survives it.
    int scroll = 0;
    if (auto* old = qobject_cast<SettingsListView*>(_content))
        scroll = old->verticalScrollBar()->value();
    if (_content) {
        _column->removeWidget(_content);
        _content->hide(); // gone at once; deleted once the event that rebuilt the page is over
        _content->deleteLater();
    }
    _requestControls.clear();
    QWidget* shown;
    if (!_members && _loadFailed) {
        shown = new QWidget;
        shown->setObjectName(QStringLiteral("groupSettingsLoadFailed"));
        auto* centre = new QVBoxLayout(shown);
        centre->addStretch(1);
        auto* text = new QLabel(L::couldNotLoadTheMembersNCheck());
        text->setObjectName(QStringLiteral("groupSettingsLoadFailedText"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        kit::setTextStyle(text, TextStyle::bodyLarge);
        kit::setTextColor(text, ColorRole::onSurface);
        centre->addWidget(text);
        auto* retry = new kit::Button(kit::ButtonVariant::outlined, L::retry());
        retry->setObjectName(QStringLiteral("groupSettingsRetry"));
        retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); }); // not awaited: the page shows the outcome
        centre->addSpacing(12);
        centre->addWidget(retry, 0, Qt::AlignHCenter);
        centre->addStretch(1);
    } else if (!_members) {
        shown = new QWidget;
        shown->setObjectName(QStringLiteral("groupSettingsProgress"));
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
        list->verticalScrollBar()->setValue(scroll);
    }
}

QWidget* GroupSettingsScreen::_buildList() {
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("groupSettingsList"));
    list->column()->setSpacing(12);
    const QList<QWidget*> sections = {_buildOwnershipOfferCard(), _buildProfileCard(),  _buildMembersSection(),
                                      _buildInvitesSection(),     _buildRequestsCard(), _buildBansSection(),
                                      _buildAdminLogSection(),    _buildLifecycleSection()};
    for (QWidget* section : sections)
        if (section)
            list->addChild(section);
    return list;
}

QWidget* GroupSettingsScreen::_buildProfileCard() {
    const v1::Chat* chat = _session.chatOf(_chatId);
    const QString title = chat ? QString::fromStdString(chat->title()) : QStringLiteral("…");
    const QString description = chat ? QString::fromStdString(chat->description()) : QString();
    const QString avatarId = chat ? QString::fromStdString(chat->avatar_file_id()) : QString();

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("groupProfile"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(6);
    auto* avatar = new ZunoAvatar({.name = title,
                                   .radius = 48,
                                   .session = &_session,
                                   .avatarFileId = avatarId.isEmpty() ? std::nullopt : std::optional<QString>(avatarId)});
    avatar->setObjectName(QStringLiteral("groupAvatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* name = new kit::ClampedLabel(title, 2);
    name->setObjectName(QStringLiteral("groupTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    // Its own weight: the style sheet's text style would set one.
    QFont bold = kit::theme().font(TextStyle::titleMedium);
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    kit::setTextColor(name, ColorRole::onSurface);
    column->addWidget(name);
    auto* about = new kit::ClampedLabel(description.isEmpty() ? L::noDescription() : description, 3);
    about->setObjectName(QStringLiteral("groupDescription"));
    about->setTextFormat(Qt::PlainText);
    about->setAlignment(Qt::AlignHCenter);
    kit::setTextStyle(about, TextStyle::bodyMedium);
    kit::setTextColor(about, ColorRole::onSurfaceVariant);
    column->addWidget(about);
    outer->addWidget(new SettingsCard(card));
    if (_isAdmin()) {
        auto* edit = new kit::Button(kit::ButtonVariant::outlined, L::editProfile());
        edit->setObjectName(QStringLiteral("groupEditProfile"));
        edit->setIconName(QStringLiteral("edit"));
        connect(edit, &QPushButton::clicked, this, [this] { _editProfile(); }); // not awaited: ends in a snack bar
        _requestControl(edit);
        auto* change = new kit::Button(kit::ButtonVariant::outlined,
                                       avatarId.isEmpty() ? L::setAvatar() : L::profileChangeAvatar());
        change->setObjectName(QStringLiteral("groupChangeAvatar"));
        change->setIconName(QStringLiteral("photo"));
        connect(change, &QPushButton::clicked, this, [this] { _changeAvatar(); }); // not awaited, as above
        _requestControl(change);
        outer->addWidget(new SettingsActions({edit, change}));
    }
    return box;
}

QWidget* GroupSettingsScreen::_buildMembersSection() {
    const bool admin = _isAdmin();
    const std::optional<qint64> me = _session.myAccountId();
    QList<QWidget*> rows;
    for (const ChatMemberInfo& member : *_members) {
        const QString name = member.displayName.isEmpty() ? member.username : member.displayName;
        const bool menu = admin && !(me && member.accountId == *me);
        QList<QWidget*> trailing;
        std::function<void()> onTap;
        if (menu) {
            auto* more = new kit::IconView(QStringLiteral("more_vert"), 24);
            more->setObjectName(QStringLiteral("groupMemberMore"));
            more->setColorRole(int(ColorRole::onSurfaceVariant));
            trailing << more;
            // The rows stay tappable while the page is busy; the chosen action waits for the guard.
            onTap = [this, member] { _memberMenu(member); };
        }
        QWidget* row = channelparts::row(channelparts::personAvatar(_session, name, member.avatarFileId, 22), name, 1,
                                         QStringLiteral("@") + member.username + QStringLiteral(" · ")
                                             + groupRoleLabel(member.rights),
                                         1, trailing, onTap);
        row->setObjectName(QStringLiteral("groupMember-%1").arg(member.accountId));
        rows << row;
    }
    QWidget* box = channelparts::section(L::membersMembersLength(qint64(_members->size())), rows, nullptr,
                                         QStringLiteral("groupMembers"));
    if (admin) {
        // Not gated by the busy flag: the picker adds people on its own.
        auto* add = new kit::Button(kit::ButtonVariant::tonal, L::addMembers());
        add->setObjectName(QStringLiteral("addMembersButton"));
        add->setIconName(QStringLiteral("person_add"));
        connect(add, &QPushButton::clicked, this, [this] { _openAddMembers(); }); // not awaited: refreshes itself
        auto* layout = static_cast<QVBoxLayout*>(box->layout());
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(16, 0, 16, 8);
        line->addWidget(add);
        line->addStretch(1);
        layout->insertWidget(1, holder);
    }
    return box;
}

void openGroupSettings(QWidget* context, ZunoSession& session, qint64 chatId) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "group settings: no navigator to open the page on";
        return;
    }
    nav->pushAny(new GroupSettingsScreen(session, chatId)); // not awaited: the page lives on its own
}

} // namespace zuno
