/*
 * Shows a channel or group before the user joins it, found either by address or by invite token.
 * Loading and joining are coroutines that change a few state fields and then call one refresh
 * method, which rewrites the title, the feed, the error line and the button from those fields. The
 * address path fills the channel preview and the token path the invite preview; the texts are
 * derived from whichever has arrived. Both coroutines can outlive the screen, so they check a
 * guarded pointer after each wait. A successful join is handed to a callback, which closes the
 * page and opens the chat.
 */
#include "screens/community/community_preview_screen.h"

#include "core/logging.h"
#include "kit/buttons.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "kit/surface.h"
#include "kit/theme.h"
#include "l10n/formatted_texts.h"
#include "l10n/texts_accessibility.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_conversation.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "screens/community/channel_post_views.h"
#include "screens/routes.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/emoji_pictures.h"
#include "ui/list_kit.h"
#include "ui/rich_text_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Removes one "@" wherever it stands: "@news" becomes "news", and a string without one comes back
// unchanged.
QString withoutFirstAt(QString address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at >= 0)
        address.remove(at, 1);
    return address;
}

// A centred line of small muted text, with an optional icon before it.
QWidget* pill(const QString& text, const QString& icon) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(6);
    row->addStretch(1);
    if (!icon.isEmpty()) {
        auto* view = new kit::IconView(icon, 14);
        view->setColorRole(int(kit::ColorRole::onSurfaceVariant));
        row->addWidget(view);
    }
    auto* label = kit::makeLabel(text, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

} // namespace

// All the widgets must exist before the first refresh at the end, because it writes to each of
// them.
CommunityPreviewScreen::CommunityPreviewScreen(ZunoSession& session, Source source, OnJoined onJoined,
                                               QWidget* parent)
    : kit::Page({}, parent), _session(session), _pictures(new EmojiPictures(session, this)), _source(std::move(source)), _onJoined(std::move(onJoined)) {
    setObjectName(QStringLiteral("communityPreviewScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _subtitle = kit::makeLabel({}, kit::TextStyle::bodySmall, kit::ColorRole::onSurfaceVariant);
    _subtitle->setObjectName(QStringLiteral("communityPreviewSubtitle"));
    _subtitle->setFixedHeight(22);
    _subtitle->setContentsMargins(16, 0, 16, 0);
    column->addWidget(_subtitle);

    _feedHost = new QWidget;
    _feedHost->setObjectName(QStringLiteral("communityPreviewFeed"));
    _feedLayout = new QVBoxLayout(_feedHost);
    _feedLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_feedHost, 1);

    _joinErrorLabel = kit::makeLabel({}, kit::TextStyle::bodyMedium, kit::ColorRole::error);
    _joinErrorLabel->setObjectName(QStringLiteral("communityPreviewJoinError"));
    _joinErrorLabel->setAlignment(Qt::AlignCenter);
    _joinErrorLabel->setWordWrap(true);
    _joinErrorLabel->setContentsMargins(16, 8, 16, 0);
    column->addWidget(_joinErrorLabel);

    _button = new kit::Button(kit::ButtonVariant::filled, {});
    _button->setObjectName(QStringLiteral("communityPreviewJoin"));
    _button->setMaximumWidth(360);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 12, 16, 16);
    buttonRow->addStretch(1);
    buttonRow->addWidget(_button, 4);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    setBody(body);

    // One button serves two purposes: after a failed load it reads the preview again, otherwise it
    // joins. The refresh method sets its label by the same test.
    connect(_button, &QAbstractButton::clicked, this, [this] {
        if (_loadError)
            loadPreview(); // not awaited: the screen follows its own state
        else
            join();
    });
    _invite.reset();
    _refresh();
    loadPreview(); // not awaited, as above
}

CommunityPreviewScreen::~CommunityPreviewScreen() = default;

QString CommunityPreviewScreen::_bareAddress() const { return withoutFirstAt(_source.address.value_or(QString())); }

// Until the preview arrives, an address counts as a channel and an invite doesn't, and this
// decides the first wording on the button. With an address, only a chat of type group turns the
// answer to no.
bool CommunityPreviewScreen::isChannel() const {
    if (!addressMode())
        return _invite && _invite->type() == v1::CHAT_TYPE_CHANNEL;
    return !(_channel && _channel->chat().type() == v1::CHAT_TYPE_GROUP);
}

// The order matters: a filed request hides every other wording, and a group keeps its own wording
// even if it requires requests. The request wording appears only for channels opened by address.
QString CommunityPreviewScreen::joinLabel() const {
    if (_requested)
        return L::requestSent();
    if (!isChannel())
        return L::joinTheGroup();
    const bool requestsRequired = addressMode() && _channel && _channel->chat().join_requests_required();
    return requestsRequired ? L::requestToJoin() : L::subscribe();
}

// Falls back step by step. A channel with an empty title and the username "news" shows as "@news";
// before any answer, or for an invite without a title, the general invite text is used.
QString CommunityPreviewScreen::title() const {
    if (addressMode() && _channel) {
        const QString t = QString::fromStdString(_channel->chat().title());
        return t.isEmpty() ? QLatin1Char('@') + QString::fromStdString(_channel->chat().username()) : t;
    }
    if (_invite && !_invite->title().empty())
        return QString::fromStdString(_invite->title());
    return L::invite();
}

// The count is left out when it is 0. For an invite it is shown only if the community is public;
// otherwise the general preview text stands here, as it does while loading.
QString CommunityPreviewScreen::subtitle() const {
    if (addressMode() && _channel) {
        QString s = QLatin1Char('@') + QString::fromStdString(_channel->chat().username());
        // The subscriber wording is used for groups too.
        if (const qint64 n = _channel->chat().member_count(); n >= 1)
            s += QStringLiteral(" · ") + L::subscribersCount(n);
        return s;
    }
    if (_invite && _invite->is_public() && _invite->member_count() > 0)
        return L::membersCount(_invite->member_count());
    return L::communityPreview();
}

// Names a message that has no text of its own. Kinds not listed are called an attachment.
QString CommunityPreviewScreen::kindName(v1::MessageKind kind) {
    switch (kind) {
    case v1::MESSAGE_KIND_PHOTO: return L::photo();
    case v1::MESSAGE_KIND_VIDEO: return L::a11yKindVideo();
    case v1::MESSAGE_KIND_VIDEO_NOTE: return L::chatsKindVideoNote();
    case v1::MESSAGE_KIND_AUDIO: return L::chatsKindVoice();
    case v1::MESSAGE_KIND_DOCUMENT: return L::document();
    default: return L::attachment();
    }
}

// Null until the preview has arrived. The pointer leads into the stored preview, so it must not be
// kept once a new one replaces it.
const google::protobuf::RepeatedPtrField<v1::Message>* CommunityPreviewScreen::_recent() const {
    if (addressMode())
        return _channel ? &_channel->recent() : nullptr;
    return _invite ? &_invite->recent() : nullptr;
}

// The loading flag lets only one read run at a time. The old error is cleared before the refresh,
// so a retry shows the spinner instead of the last failure.
QCoro::Task<> CommunityPreviewScreen::loadPreview() {
    if (_loading)
        co_return;
    _loading = true;
    _loadError.reset();
    _refresh();
    // The page can be closed during the request. After the wait, members are reached only through
    // this pointer.
    const QPointer<CommunityPreviewScreen> self(this);
    try {
        if (addressMode()) {
            auto reading = _session.previewChannel(_bareAddress());
            v1::ChannelPreview preview = co_await std::move(reading);
            if (self)
                self->_channel = std::move(preview);
        } else {
            auto reading = _session.getInvitePreview(_source.token.value_or(QString()));
            v1::InvitePreview preview = co_await std::move(reading);
            if (self)
                self->_invite = std::move(preview);
        }
    } catch (...) {
        if (self)
            self->_loadError = friendlyError(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the flag can't stay set and block a retry.
    _loading = false;
    _refresh();
}

// Runs only when nothing else is under way, the preview has loaded and no request has been filed.
// A failure clears the joining flag, so the user can try again; a filed request is final for this
// screen.
QCoro::Task<> CommunityPreviewScreen::join() {
    if (_joining || _requested || _loading || _loadError)
        co_return;
    _joining = true;
    _joinError.reset();
    _refresh();
    const QPointer<CommunityPreviewScreen> self(this);
    try {
        if (addressMode()) {
            auto joining = _session.joinChannel(_bareAddress());
            const ChannelJoin result = co_await std::move(joining);
            if (!self)
                co_return;
            // The address path has three outcomes: joined, requested, or neither. Nothing touches
            // the members after the callback, since it may take this page down.
            if (result.joined) {
                if (_onJoined)
                    _onJoined(this, result.chatId); // the spinner stays until the chat takes this place
                co_return;
            }
            if (!result.requested) {
                // Neither a member nor a filed request: say so rather than claim a request.
                qCWarning(lcScreens) << "community: the join answer is neither joined nor requested";
                _joining = false;
                _joinError = L::errServiceUnavailable();
                _refresh();
                co_return;
            }
            // From here the button is disabled and says that the request was sent.
            _requested = true;
            _joining = false;
            _refresh();
        } else {
            // An invite answers with a chat id alone, so this path knows no filed request. On
            // success the joining flag stays set, and the button stays busy while the callback
            // moves to the chat.
            auto joining = _session.joinByInvite(_source.token.value_or(QString()));
            const qint64 chatId = co_await std::move(joining);
            if (self && _onJoined)
                _onJoined(this, chatId);
        }
    } catch (...) {
        if (!self)
            co_return;
        _joining = false;
        // The preview stays in place; only the line above the button shows the failure.
        _joinError = friendlyError(std::current_exception());
        _refresh();
    }
}

// Called only when there are no messages to show. Loading is tested first, then the error, and
// only then is the feed taken to be empty or hidden.
QWidget* CommunityPreviewScreen::_emptyFeed() {
    if (_loading) {
        auto* spinner = new kit::ProgressRing;
        spinner->setObjectName(QStringLiteral("communityPreviewSpinner"));
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->addWidget(spinner, 0, Qt::AlignCenter);
        return box;
    }
    if (_loadError)
        return new EmptyState(QStringLiteral("link_off"), L::couldNotReadTheInvite(), *_loadError);
    return new EmptyState(QStringLiteral("article"), L::theFeedIsEmptyOrHidden());
}

// System and call messages become a centred line, a message without text the name of its kind with
// a clip icon, and the rest a bubble. A message with both text and an attachment shows only its
// text.
QWidget* CommunityPreviewScreen::_previewRow(const v1::Message& message) {
    const QString text = QString::fromStdString(message.text());
    if (message.kind() == v1::MESSAGE_KIND_SYSTEM || message.kind() == v1::MESSAGE_KIND_CALL)
        return pill(text, {});
    if (text.isEmpty())
        return pill(kindName(message.kind()), QStringLiteral("attach_file"));
    auto* bubble = new kit::Surface(kit::ColorRole::surfaceContainerHigh, 16);
    bubble->setObjectName(QStringLiteral("communityPreviewBubble"));
    bubble->setMaximumWidth(420);
    auto* inner = new QVBoxLayout(bubble);
    inner->setContentsMargins(12, 8, 12, 8);
    // The protobuf list is copied because the text view's builder takes a vector.
    const std::vector<v1::Entity> entities(message.entities().begin(), message.entities().end());
    RichTextView* label = richMessageText(_session, text, entities, _pictures);
    label->setObjectName(QStringLiteral("communityPreviewText"));
    // The same colour role as the bubble, so the text doesn't stand out as a patch.
    label->setBackground(kit::theme().color(kit::ColorRole::surfaceContainerHigh));
    inner->addWidget(label);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(bubble);
    // Takes up the free width, so the bubble keeps to the left.
    rowLayout->addStretch(1);
    return row;
}

// Must follow every change of state, as no other method updates these widgets after construction.
// It rebuilds the feed each time, so the scroll position isn't kept.
void CommunityPreviewScreen::_refresh() {
    appBar()->setTitle(title());
    _subtitle->setText(subtitle());

    // An item taken from the layout belongs to the caller and is deleted at once. Its widget is
    // removed later, from the event loop, so that no widget is destroyed while one of its own
    // events may still be running.
    while (QLayoutItem* item = _feedLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto* recent = _recent();
    // Messages that are already there win over the spinner and the error, which appear only in
    // place of an empty feed.
    if (!recent || recent->empty()) {
        _feedLayout->addWidget(_emptyFeed(), 1);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("communityPreviewList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(16, 8, 16, 8);
        rowsLayout->setSpacing(8);
        for (const v1::Message& message : *recent)
            rowsLayout->addWidget(_previewRow(message));
        // Keeps a short list at the top instead of spreading its rows over the height.
        rowsLayout->addStretch(1);
        scroll->setWidget(rows);
        _feedLayout->addWidget(scroll, 1);
    }

    _joinErrorLabel->setVisible(_joinError.has_value());
    _joinErrorLabel->setText(_joinError.value_or(QString()));
    // A load error doesn't disable the button, because it then serves as the retry.
    _button->setEnabled(!_loading && !_joining && !_requested);
    _button->setBusy(_loading || _joining, 22, 2);
    _button->setLabel(_loadError ? L::retry() : joinLabel());
}

// Ends when the pushed page is closed; the page's result is not used.
QCoro::Task<> pushCommunityPreview(QWidget* context, ZunoSession& session, CommunityPreviewScreen::Source source) {
    kit::Navigator* nav = kit::Navigator::of(context);
    // The root navigator: the preview stands over whatever page asked for it.
    while (nav && nav->parentWidget() && kit::Navigator::of(nav->parentWidget()))
        nav = kit::Navigator::of(nav->parentWidget());
    if (!nav) {
        qCWarning(lcScreens) << "community: no navigator to show the preview on";
        co_return;
    }
    // The callback runs much later, after the join, when the navigator may be gone.
    const QPointer<kit::Navigator> root(nav);
    // The page arrives as an argument because it doesn't exist yet when the callback is made. The
    // preview is popped before the chat opens, so that it doesn't remain beneath the chat. Without
    // routes the page is still closed, but no chat opens.
    auto* page = new CommunityPreviewScreen(session, std::move(source), [root](QWidget* preview, qint64 chatId) {
        if (!root)
            return;
        root->popPage(preview);
        if (Routes* routes = Routes::of(root))
            routes->openChat(chatId);
    });
    auto pushing = nav->pushAny(page);
    co_await std::move(pushing);
}

} // namespace zuno
