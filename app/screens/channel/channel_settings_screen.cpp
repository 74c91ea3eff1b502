#include "screens/channel/channel_settings_screen.h"

#include "core/logging.h"
#include "domain/member_rights.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/bottom_inset.h"
#include "ui/connection_banner.h"
#include "ui/settings_kit.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

ChannelSettingsScreen::ChannelSettingsScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : kit::Page(L::channelSettings(), parent), _session(session), _chatId(chatId) {
    setObjectName(QStringLiteral("channelSettingsScreen"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("channelSettingsBody"));
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _banner = new ConnectionBanner(session);
    _banner->setObjectName(QStringLiteral("channelSettingsBanner"));
    _column->addWidget(_banner);
    setBody(body);
    // The read model (title, avatar, address) and the lists both feed the page.
    connect(&_session, &ZunoSession::changed, this, [this] { _refresh(); });
    connect(&LocaleNotifier::instance(), &LocaleNotifier::changed, this, [this] {
        appBar()->setTitle(L::channelSettings());
        _refresh();
    });
    _refresh();
    reload(); // not awaited: the sections appear as their lists arrive
}

ChannelSettingsScreen::~ChannelSettingsScreen() = default;

const ChatMemberInfo* ChannelSettingsScreen::_me() const {
    const std::optional<qint64> me = _session.myAccountId();
    if (!_members || !me)
        return nullptr;
    for (const ChatMemberInfo& m : *_members)
        if (m.accountId == *me)
            return &m;
    return nullptr;
}

bool ChannelSettingsScreen::_isAdmin() const {
    const ChatMemberInfo* me = _me();
    return me && me->isAdmin;
}

bool ChannelSettingsScreen::_isOwner() const {
    const ChatMemberInfo* me = _me();
    return me && isOwner(me->rights);
}

// Each list lands in its own state change as it arrives; a failed load keeps
// what was there and the next one still runs. After the page has gone, stop.
#define ZUNO_CHANNEL_LOAD(call, store)                                                                              \
    try {                                                                                                          \
        auto loading = call;                                                                                       \
        auto value = co_await std::move(loading);                                                                  \
        if (!alive)                                                                                                \
            co_return;                                                                                             \
        store;                                                                                                     \
        _refresh();                                                                                                \
    } catch (...) {                                                                                                \
        if (!alive)                                                                                                \
            co_return;                                                                                             \
    }

QCoro::Task<> ChannelSettingsScreen::reload() {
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
    const bool loaded = list.has_value();
    if (loaded)
        _members = std::move(list);
    _loadFailed = !loaded;
    _refresh();
    const ChatMemberInfo* me = loaded ? _me() : nullptr;
    const bool admin = me && me->isAdmin;
    // A viewer with only the statistics right loads the statistics and nothing
    // else: the other lists (invite tokens among them) are not for it.
    const bool statsRight = me && (me->rights & rights::adminLists) != 0;
    if (admin) {
        ZUNO_CHANNEL_LOAD(_session.listInvites(_chatId),
                          _invites = std::vector<v1::InviteInfo>(value.invites().begin(), value.invites().end()))
        ZUNO_CHANNEL_LOAD(_session.listJoinRequests(_chatId), _requests = std::move(value))
    }
    if (admin || statsRight) {
        ZUNO_CHANNEL_LOAD(_session.channelStats(_chatId), _stats = std::move(value))
    }
    if (admin) {
        ZUNO_CHANNEL_LOAD(_session.listChannelBans(_chatId), _bans = std::move(value))
        ZUNO_CHANNEL_LOAD(_session.adminLog(_chatId), _adminLog = std::move(value))
        ZUNO_CHANNEL_LOAD(_session.listScheduledPosts(_chatId), _scheduled = std::move(value))
        ZUNO_CHANNEL_LOAD(_session.listSuggestedPosts(_chatId), _suggested = std::move(value))
    }
    --_loads;
    _refresh();
}

#undef ZUNO_CHANNEL_LOAD

QCoro::Task<> ChannelSettingsScreen::_guard(std::function<QCoro::Task<>()> action, bool clearError) {
    const auto alive = _life.watch();
    _busy = true;
    if (clearError)
        _error.reset();
    _refresh();
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        if (alive)
            _showError(std::current_exception());
    }
    if (alive) {
        _busy = false;
        _refresh();
    }
}

void ChannelSettingsScreen::_showError(std::exception_ptr error) {
    _error = friendlyError(error);
    qCInfo(lcScreens) << "channel settings: an action failed";
    _refresh();
}

void ChannelSettingsScreen::_snack(const QString& text) {
    if (auto* snacks = kit::SnackBarHost::of(this))
        snacks->post(text);
}

void ChannelSettingsScreen::_requestControl(QWidget* control) {
    control->setEnabled(!_busy);
    _requestControls << control;
}

void ChannelSettingsScreen::_refresh() {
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
        shown->setObjectName(QStringLiteral("channelSettingsLoadFailed"));
        auto* centre = new QVBoxLayout(shown);
        centre->addStretch(1);
        auto* text = new QLabel(L::couldNotLoadTheSubscribersNCheck());
        text->setObjectName(QStringLiteral("channelSettingsLoadFailedText"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        kit::setTextStyle(text, TextStyle::bodyLarge);
        kit::setTextColor(text, ColorRole::onSurface);
        centre->addWidget(text);
        auto* retry = new kit::Button(kit::ButtonVariant::outlined, L::retry());
        retry->setObjectName(QStringLiteral("channelSettingsRetry"));
        retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); }); // not awaited: the page shows the outcome
        centre->addSpacing(12);
        centre->addWidget(retry, 0, Qt::AlignHCenter);
        centre->addStretch(1);
    } else if (!_members) {
        shown = new QWidget;
        shown->setObjectName(QStringLiteral("channelSettingsProgress"));
        auto* centre = new QVBoxLayout(shown);
        centre->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    } else {
        auto* list = static_cast<SettingsListView*>(_buildList());
        list->verticalScrollBar()->setValue(scroll);
        shown = list;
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

QWidget* ChannelSettingsScreen::_buildList() {
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 24)));
    list->setObjectName(QStringLiteral("channelSettingsList"));
    list->column()->setSpacing(12);
    const QList<QWidget*> sections = {_buildProfileCard(),        _errorLine(),
                                      _buildStatsCard(),          _buildRequestsCard(),
                                      _buildSuggestedSection(),   _buildScheduledSection(),
                                      _buildMembersSection(),     _buildBansSection(),
                                      _buildModerationLogSection(), _buildInvitesSection(),
                                      _buildLifecycleSection()};
    for (QWidget* section : sections)
        if (section)
            list->addChild(section);
    return list;
}

void openChannelSettings(QWidget* context, ZunoSession& session, qint64 chatId) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcScreens) << "channel settings: no navigator to open the page on";
        return;
    }
    nav->pushAny(new ChannelSettingsScreen(session, chatId)); // not awaited: the page lives on its own
}

} // namespace zuno
