#include "screens/conversation/chat_screen.h"

#include "calls/call_service.h"
#include "core/clock.h"
#include "core/logging.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_conversation.h"
#include "screens/conversation/bot_keys_presses.h"
#include "screens/conversation/chat_banners.h"
#include "screens/conversation/chat_header.h"
#include "screens/conversation/chat_header_rules.h"
#include "screens/conversation/chat_history_rules.h"
#include "screens/conversation/chat_menu.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/recording_controls.h"
#include "screens/conversation/conference_banner.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/link_card_actions.h"
#include "screens/conversation/text_link_actions.h"
#include "screens/conversation/message_feed.h"
#include "session/session.h"
#include "ui/connection_banner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace zuno {

ChatScreen::ChatScreen(ZunoSession& session, qint64 chatId, QWidget* parent)
    : QWidget(parent), _session(&session), _chatId(chatId) {
    setObjectName(QStringLiteral("chatScreen"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    // Alt+Left only: the platform's Back also means Backspace on some systems.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &ChatScreen::_goBack);
    connect(&localeNotifier(), &LocaleNotifier::changed, this, &ChatScreen::refresh);

    // An answer that came before this page opened was somebody else's to show.
    _handledCallbackAnswer = session.callbackAnswerCount();
    _bindSession();
    _makeChatParts();
    _startChatLoads();
    refresh();
}

ChatScreen::~ChatScreen() {
    // Only when this chat is still the open one: a chat shown above may have taken over.
    if (_session->openChatId() == _chatId)
        _session->markChatOpen(std::nullopt);
}

void ChatScreen::setChat(ZunoSession& session, qint64 chatId) {
    if (&session == _session && chatId == _chatId)
        return;
    disconnect(_session, nullptr, this, nullptr);
    _session = &session;
    _chatId = chatId;
    ++_chatGeneration;
    _handledCallbackAnswer = session.callbackAnswerCount();
    _members.reset();
    _loadingOlder = false;
    _initialHistoryDone = false;
    _membersCheckedAtMs.reset();
    _bindSession();
    _makeChatParts();
    _startChatLoads();
    refresh();
}

void ChatScreen::setCallService(CallService* calls) {
    _calls = calls;
    if (_conference)
        _conference->setCallService(calls);
    if (_composer)
        _composer->recording()->setCallService(calls);
}

void ChatScreen::_bindSession() { connect(_session, &ZunoSession::changed, this, &ChatScreen::refresh); }

void ChatScreen::_makeChatParts() {
    // The presses of the chat before are over for this page: their answers are not shown here.
    delete std::exchange(_botKeys, nullptr);
    delete _menu; // its buttons go with the old header
    _menu = nullptr;
    for (QWidget* old : std::initializer_list<QWidget*>{_header, _connection, _pinned, _conference, _feed, _composer})
        if (old) {
            _column->removeWidget(old);
            disconnect(old, nullptr, this, nullptr);
            old->hide();
            old->deleteLater();
        }
    ZunoSession& session = *_session;

    _header = new ChatHeader(session, this);
    connect(_header, &ChatHeader::backRequested, this, &ChatScreen::_goBack);
    _column->addWidget(_header);

    ConnectionBanner::Look look;
    look.offlineText = [] { return L::theServiceIsTemporarilyUnavailableMessages(); };
    look.maxLines = 2;
    look.centred = true;
    _connection = new ConnectionBanner(session, std::move(look), this);
    _column->addWidget(_connection);

    _pinned = new PinnedBanner(session, _chatId, this);
    connect(_pinned, &PinnedBanner::openRequested, this, &ChatScreen::_openPinned);
    _column->addWidget(_pinned);
    _conference = new ConferenceBanner(session, _chatId, _calls, this);
    _column->addWidget(_conference);

    _feed = new MessageFeed(session, _chatId, this);
    _column->addWidget(_feed, 1);
    _composer = new ComposerArea(session, _chatId, this);
    _composer->recording()->setCallService(_calls);
    _column->addWidget(_composer);

    QPointer<ComposerArea> composer(_composer);
    _menu = new ChatMenu(this, *_header, session, _chatId, [composer](const QString& error) {
        if (composer)
            composer->showError(error);
    });

    connect(_feed, &MessageFeed::replyRequested, _composer, &ComposerArea::startReply);
    connect(_feed, &MessageFeed::editRequested, _composer, &ComposerArea::startEdit);
    connect(_feed, &MessageFeed::actionFailed, _composer, &ComposerArea::showError);
    connect(_composer, &ComposerArea::sent, _feed, &MessageFeed::scrollDown);
    connect(_feed->list(), &FeedView::focusLeaveRequested, _composer, &ComposerArea::focusInput);
    connect(_feed, &MessageFeed::reachedTop, this, [this] {
        loadOlderPage(); // not awaited: it clears its own busy flag
    });
    // Not awaited: each reports its own outcome and checks that the page is still there.
    connect(_feed, &MessageFeed::inviteOpenRequested, this,
            [this](const QString& token) { openInvitePreview(this, *_session, token); });
    connect(_feed, &MessageFeed::emojiSetOpenRequested, this,
            [this](const QString& token) { link_cards::offerEmojiSet(this, *_session, token); });
    _wireBotKeys();
}

void ChatScreen::_wireBotKeys() {
    _botKeys = new BotKeyPresses(*_session, this);
    FeedView* list = _feed->list();
    // The list may outlive the presses by a moment when the page switches chats.
    list->setPendingKeys([keys = QPointer(_botKeys)](const QString& key) { return keys && keys->isPending(key); });
    connect(_botKeys, &BotKeyPresses::changed, list, [this, list] { list->pendingKeysChanged(_botKeys->anyPending()); });
    connect(_botKeys, &BotKeyPresses::failed, _composer, &ComposerArea::showError);
    connect(list, &FeedView::inlineKeyPressed, _botKeys, [keys = _botKeys](qint64 chatId, qint64 seq, QString data) {
        keys->press(chatId, seq, std::move(data)); // not awaited: a failure reaches the error line by itself
    });
}

void ChatScreen::_startChatLoads() {
    _session->markChatOpen(_chatId);
    if (const auto* cached = _session->cachedMembers(_chatId))
        _members = *cached;
    // Groups and channels always fetch a fresh list; a private chat only when nothing is cached.
    _loadMembers(chat_header::isCommunity(*_session, _chatId)); // not awaited: it refreshes when done
    if (_session->chatTypeOf(_chatId) == v1::CHAT_TYPE_PRIVATE)
        _session->_refreshPresenceOnce(); // not awaited: presence arrives as a session change
    _loadInitialHistory();                // not awaited: failures leave what the session holds
}

void ChatScreen::refresh() {
    _refreshHeader();
    // Answers free their buttons even while a page above hides this one.
    _handleCallbackAnswer();
    if (!isVisible())
        return;
    _session->markChatOpen(_chatId);
}

void ChatScreen::_refreshHeader() {
    const auto look = chat_header::avatar(*_session, _chatId);
    _header->setAvatar(look.name, look.fileId, look.icon);
    _header->setTitle(chat_header::title(*_session, _chatId));
    _refreshMembersIfStale();
    _header->setStatus(chat_header::statusLine(*_session, _chatId, _members));
    _menu->refresh();
}

void ChatScreen::_refreshMembersIfStale() {
    if (!chat_header::isCommunity(*_session, _chatId))
        return;
    if (_session->cachedMembers(_chatId) || _session->state() != SessionState::online)
        return;
    const qint64 now = core::Clock::I().monotonicMs();
    if (_membersCheckedAtMs && now - *_membersCheckedAtMs < membersRefreshIntervalMs)
        return;
    _membersCheckedAtMs = now;
    // After the current refresh, never inside the session's notification.
    const quint64 generation = _chatGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == _chatGeneration)
                _loadMembers(true); // not awaited, as on opening
        },
        Qt::QueuedConnection);
}

void ChatScreen::_handleCallbackAnswer() {
    const auto& answer = _session->callbackAnswer();
    const quint64 count = _session->callbackAnswerCount();
    if (!answer || count == _handledCallbackAnswer)
        return;
    _handledCallbackAnswer = count;
    // Only the answer to a press made here: one for another chat, another
    // device or a press of an earlier page is not this page's to show.
    if (!_botKeys->takeAnswer(*answer) || answer->alert_text().empty() || !isVisible())
        return;
    if (auto* snacks = kit::SnackBarHost::of(this)) {
        snacks->hideCurrent();
        snacks->post(QString::fromStdString(answer->alert_text()));
    }
}

void ChatScreen::_openPinned(qint64 seq) {
    // Only a loaded message can be shown; the banner then names its number.
    if (chat_banners::pinnedIndex(*_session, _chatId, seq))
        _feed->scrollToSeq(seq);
}

void ChatScreen::_goBack() {
    auto* navigator = kit::Navigator::of(this);
    QWidget* top = navigator ? navigator->top() : nullptr;
    if (top && (top == this || top->isAncestorOf(this)))
        navigator->pop();
}

void ChatScreen::keyPressEvent(QKeyEvent* event) {
    // Esc reaches the page only when nothing inside it (a reply, an edit) took it;
    // Alt+Left comes here when the shortcut is not in reach of the focus.
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool altLeft = event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier;
    if (escape || altLeft) {
        _goBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page takes the keys (Esc goes back) and hands them to the input when
    // there is one; the back button does not start out focused.
    if (QWidget* focused = QApplication::focusWidget(); !focused || !isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
        _composer->focusInput();
    }
    // Back on top after a page above closed: this chat is the open one again.
    refresh();
}

QCoro::Task<> ChatScreen::_loadMembers(bool force) {
    // A forced load is a fresh look: the empty-cache rule waits its interval after it.
    if (force)
        _membersCheckedAtMs = core::Clock::I().monotonicMs();
    const auto alive = _life.watch();
    const quint64 generation = _chatGeneration;
    auto load = _session->loadMembers(_chatId, force);
    auto members = co_await std::move(load);
    if (!alive || generation != _chatGeneration || !members)
        co_return;
    _members = std::move(*members);
    refresh();
}

QCoro::Task<> ChatScreen::_loadInitialHistory() {
    const auto alive = _life.watch();
    const quint64 generation = _chatGeneration;
    ZunoSession& session = *_session;
    const qint64 chatId = _chatId;
    const bool channel = session.chatTypeOf(chatId) == v1::CHAT_TYPE_CHANNEL;
    try {
        if (const auto before = chat_history::initialBefore(session, chatId)) {
            auto page = session.loadHistory(chatId, *before);
            co_await std::move(page);
            if (!alive || generation != _chatGeneration)
                co_return;
            _feed->jumpToEnd();
        }
        if (channel) {
            auto meta = session.refreshCachedPostMeta(chatId);
            co_await std::move(meta);
        }
    } catch (const std::exception& e) {
        qCDebug(lcScreens) << "initial history of a chat not loaded:" << e.what();
    } catch (...) {
        qCDebug(lcScreens) << "initial history of a chat not loaded";
    }
    if (alive && generation == _chatGeneration)
        _initialHistoryDone = true;
}

QCoro::Task<> ChatScreen::loadOlderPage() {
    if (_loadingOlder)
        co_return;
    const auto before = chat_history::olderBefore(_session->messagesOf(_chatId));
    if (!before)
        co_return;
    const auto alive = _life.watch();
    const quint64 generation = _chatGeneration;
    _loadingOlder = true;
    try {
        auto page = _session->loadHistory(_chatId, *before);
        co_await std::move(page);
    } catch (const std::exception& e) {
        qCDebug(lcScreens) << "older history page not loaded:" << e.what();
    } catch (...) {
        qCDebug(lcScreens) << "older history page not loaded";
    }
    // The new messages reach the feed through the session's notification.
    if (alive && generation == _chatGeneration)
        _loadingOlder = false;
}

} // namespace zuno
