/*
 * Starts a call from a chat, or joins a conference through a preview dialog. launchAudioCall makes
 * sure the chat is loaded, then looks for a conference already running there and shows its
 * preview; only if there is none does it settle whom to ring and start a call.
 * openConferencePreview takes a ready preview or a link token, and its dialog closes with the
 * preview to enter. The page that began all this may close during any wait, so it is held by a
 * QPointer and tested again before it is used.
 */
#include "screens/calls/call_launch.h"

#include "calls/conference_errors.h"

#include "calls/call_service.h"
#include "core/errors.h"
#include "domain/conference_rules.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/linear_progress.h"
#include "kit/navigator.h"
#include "kit/sheets.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_calls.h"
#include "l10n/texts_home.h"
#include "screens/calls/call_menu_sheet.h"
#include "session/chat_entry.h"
#include "session/direct_requests.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/people/person_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace zuno {

namespace {

// Fewer than this many others are rung without asking. From 8 on the user chooses, and since at
// most 7 can be chosen, at least one is left out.
constexpr int chooseFrom = 8;  // candidates from which the user picks whom to ring
constexpr int mostChosen = 7;

// Does nothing once the page has gone, so callers may use it after a wait without a test of their
// own.
void snack(const QPointer<QWidget>& context, const QString& text) {
    if (context)
        kit::SnackBarHost::of(context)->post(text);
}

// The launching page is still the top-most one of its navigator.
bool routeCurrent(const QPointer<QWidget>& context) {
    if (!context)
        return false;
    kit::Navigator* navigator = kit::Navigator::of(context);
    // Outside a navigator there is no stack of pages to ask, so being visible has to do.
    if (!navigator)
        return context->isVisible();
    // The page is the navigator's own child, however deep the widget sits in it
    // (a chat shown inside the home page is several levels down).
    const QWidget* page = context;
    // Climbs until the parent is the navigator. If the navigator is not among the ancestors, the
    // climb ends with null.
    while (page && page->parentWidget() != navigator)
        page = page->parentWidget();
    return navigator->isCurrent(page);
}

// The preview dialog's content: it loads, shows an error with Retry, or the seats with Join.
class PreviewBody : public QWidget {
public:
    PreviewBody(ZunoSession& session, QString token, std::optional<v1::ConferencePreview> given)
        : _session(session), _token(std::move(token)), _given(std::move(given)), _shown(_given),
          _column(new QVBoxLayout(this)) {
        setObjectName(QStringLiteral("conferencePreviewBody"));
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(12);
        _rebuild();
        // A preview handed in is shown as it is; a request is made only when there is none.
        if (!_given)
            load();
    }

    // One loading round: progress first, then either a preview or an error. The busy flag turns
    // away a second call while the first is waiting.
    QCoro::Task<> load() {
        if (_busy)
            co_return;
        // The dialog can be closed while the request is on its way, so no member may be touched
        // after the wait until this pointer has been tested.
        QPointer<PreviewBody> self(this);
        _busy = true;
        _shown.reset();
        _error.reset();
        _rebuild();
        // Without admission, or with neither a token nor a preview to start from, there is nothing
        // to ask and the error is set at once.
        if (!call_sheets::conferenceAdmission(_session) || (_token.isEmpty() && !_given)) {
            _error = L::conferenceUnavailable();
        } else {
            try {
                std::optional<v1::ConferencePreview> answer;
                // The token is preferred, as it names the conference by its link. Without one, the
                // chat of the given preview is asked for whatever is running there now.
                if (!_token.isEmpty()) {
                    auto asking = directRequests(_session).previewConferenceLink(_token);
                    answer = co_await std::move(asking);
                } else {
                    const qint64 chatId = _given ? _given->call().chat_id() : 0;
                    auto asking = directRequests(_session).activeConference(chatId);
                    answer = co_await std::move(asking);
                }
                if (!self)
                    co_return;
                _shown = answer;
                // An answer without a preview is not an exception, but it is shown as an error and
                // so gets a Retry button.
                if (!answer)
                    _error = L::conferenceUnavailable();
            } catch (const std::exception& e) {
                if (!self)
                    co_return;
                // A link to a call that has ended says so; a dead link says it expired.
                _error = conferenceRefusalText(e, !_token.isEmpty()).value_or(friendlyError(e));
            } catch (...) {
                if (!self)
                    co_return;
                _error = friendlyError(std::current_exception());
            }
        }
        // Cleared before the rebuild, which would otherwise draw the progress bar again.
        _busy = false;
        _rebuild();
    }

private:
    // Throws the column away and builds it from _busy, _error and _shown alone, so it has to run
    // after each change to them.
    void _rebuild() {
        call_sheets::clearColumn(*_column);
        const std::optional<conferences::PreviewView> view =
            _shown ? std::optional(conferences::previewView(*_shown)) : std::nullopt;
        // A missing preview or an empty title falls back to the general name of a group call.
        auto* title = kit::makeLabel(view && !view->title.isEmpty() ? view->title : L::callsGroupCall(),
                                     kit::TextStyle::headlineSmall, kit::ColorRole::onSurface, this);
        title->setObjectName(QStringLiteral("conferencePreviewTitle"));
        title->setWordWrap(true);
        _column->addWidget(title);
        if (_busy) {
            auto* progress = new kit::LinearProgress(4, this);
            progress->setObjectName(QStringLiteral("conferencePreviewProgress"));
            _column->addWidget(progress);
        } else {
            // The order decides: an error hides the seats, and a full conference says so instead
            // of giving numbers. With 3 of 8 seats taken the text is made from 3 and 8.
            const QString text = _error ? *_error
                                 : !view ? L::conferenceUnavailable()
                                 : view->full ? L::conferenceFull()
                                              : L::conferenceSeats(view->occupied, view->capacity);
            auto* content = kit::makeLabel(text, kit::TextStyle::bodyMedium, kit::ColorRole::onSurfaceVariant, this);
            content->setObjectName(QStringLiteral("conferencePreviewText"));
            content->setWordWrap(true);
            _column->addWidget(content);
        }
        auto* actions = new QWidget(this);
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 8, 0, 0);
        row->addStretch(1);
        auto* cancel = new kit::Button(kit::ButtonVariant::text, L::cancel(), actions);
        cancel->setObjectName(QStringLiteral("conferencePreviewCancel"));
        // Closing without a value is how the opener knows that the user did not join.
        connect(cancel, &QAbstractButton::clicked, this, [this] { kit::closeModal(this); });
        row->addWidget(cancel);
        const bool full = view && view->full;
        // A full conference can be retried too, since a seat may have become free.
        if (!_busy && (_error || full)) {
            auto* retry = new kit::Button(kit::ButtonVariant::text, L::retry(), actions);
            retry->setObjectName(QStringLiteral("conferencePreviewRetry"));
            connect(retry, &QAbstractButton::clicked, this, [this] { load(); });
            row->addWidget(retry);
        }
        if (!_busy && !_error && _shown && !full) {
            auto* join = new kit::Button(kit::ButtonVariant::filled, L::conferenceJoin(), actions);
            join->setObjectName(QStringLiteral("conferencePreviewJoin"));
            join->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            // The dialog's result is a copy of the preview on show, in the very type that
            // openConferencePreview casts to.
            connect(join, &QAbstractButton::clicked, this, [this] { kit::closeModal(this, *_shown); });
            row->addWidget(join);
        }
        _column->addWidget(actions);
    }

    ZunoSession& _session;
    QString _token;
    // Kept apart from _shown, which load() clears, so that a retry without a token still knows the
    // chat. It must stay declared before _shown, whose initialiser reads it.
    std::optional<v1::ConferencePreview> _given;
    std::optional<v1::ConferencePreview> _shown;
    std::optional<QString> _error;
    bool _busy = false;
    QVBoxLayout* _column;
};

// Decides whom to ring, with three outcomes. stop left true means no call; stop false with no list
// means everyone; stop false with a list means just those. The caller's stop has to live until
// this coroutine ends.
QCoro::Task<std::optional<QList<qint64>>> chooseParticipants(QPointer<QWidget> context, ZunoSession& session,
                                                             qint64 chatId, bool& stop) {
    // True from the start, so that an early exit ends the launch; only the two successful paths
    // clear it.
    stop = true;
    auto loading = session.loadMembers(chatId, true);
    const std::optional<std::vector<ChatMemberInfo>> members = co_await std::move(loading);
    if (!routeCurrent(context))
        co_return std::nullopt;
    const std::optional<qint64> myId = call_sheets::myIdOf(session);
    // The list is accepted only if it contains the user. A failed load, an unknown own id and a
    // list without the user all lead to the same message.
    const bool listed = members && myId &&
                        std::any_of(members->begin(), members->end(),
                                    [&](const ChatMemberInfo& m) { return m.accountId == *myId; });
    if (!listed) {
        snack(context, L::callMembersLoadFailed());
        co_return std::nullopt;
    }
    QList<v1::Account> candidates;
    // Bots, system accounts and the user cannot be rung, and they do not count towards the limit
    // of 8.
    for (const ChatMemberInfo& m : *members)
        if (!m.isBot && !m.isSystem && m.accountId != *myId)
            candidates.append(ZunoSession::peerFromMember(m));
    if (candidates.isEmpty()) {
        snack(context, L::callNoOtherMembers());
        co_return std::nullopt;
    }
    if (candidates.size() < chooseFrom) {
        stop = false;
        co_return std::nullopt; // everyone rings
    }
    auto picking = showLimitedPersonPicker(context, &session, L::callChooseParticipants(), L::callStartSelected(),
                                           mostChosen, candidates);
    std::optional<QList<qint64>> chosen = co_await std::move(picking);
    // A dismissed picker or a closed page leaves stop true, so no call starts.
    if (!chosen || !context)
        co_return std::nullopt;
    stop = false;
    co_return chosen;
}

// The engine words its own refusals ("already in a call"); anything else is
// told as the app tells every failure.
QString joinFailureText(std::exception_ptr error) {
    // Throwing the stored exception again is the way to sort it by type.
    try {
        std::rethrow_exception(error);
    } catch (const StateError& e) {
        return e.text();
    } catch (...) {
        return friendlyError(std::current_exception());
    }
}

} // namespace

// Takes the token out of a pasted link, or accepts a bare token. Text ending in /call/ab%2Fc?x=1
// gives ab/c.
QString conferenceTokenOf(const QString& link) {
    const QString text = link.trimmed();
    const int at = text.lastIndexOf(QStringLiteral("/call/"));
    // Without the marker the text is a token only if it has no slash or space; otherwise the
    // result is empty.
    if (at < 0)
        return text.contains(u'/') || text.contains(u' ') ? QString() : text;
    QString token = text.mid(at + 6);
    // Cuts at the first ?, # or /. If there is none, indexOf gives -1 and left(-1) returns the
    // whole string.
    token = token.left(token.indexOf(QRegularExpression(QStringLiteral("[?#/]"))));
    // Decoding comes after the cut, so an escaped slash inside the token is not mistaken for its
    // end.
    return QUrl::fromPercentEncoding(token.toUtf8());
}

QCoro::Task<> launchAudioCall(QWidget* contextWidget, ZunoSession& session, CallService& calls, qint64 chatId,
                              bool fromGroupHistory) {
    // The raw pointer is wrapped before the first wait; after one it might point to a widget that
    // is gone.
    QPointer<QWidget> context(contextWidget);
    // An entry in the group history can belong to a chat that is not loaded yet. It is fetched and
    // then looked up again, because the later steps need its type and members.
    if (fromGroupHistory && !session.chatOf(chatId)) {
        auto loading = session.loadMissingCallChat(chatId);
        co_await std::move(loading);
        if (!context)
            co_return;
        if (!session.chatOf(chatId)) {
            snack(context, L::callMembersLoadFailed());
            co_return;
        }
    }
    if (call_sheets::conferenceAdmission(session)) {
        auto asking = directRequests(session).activeConference(chatId);
        const std::optional<v1::ConferencePreview> running = co_await std::move(asking);
        if (!routeCurrent(context))
            co_return;
        // A running conference is offered for joining, and no second call is started beside it.
        if (running) {
            co_await openConferencePreview(context, session, calls, running);
            co_return;
        }
    }
    // Stays empty for a chat that is not a group, and for a group small enough to ring as a whole.
    std::optional<QList<qint64>> participants;
    if (session.chatTypeOf(chatId) == v1::CHAT_TYPE_GROUP) {
        bool stop = true;
        auto choosing = chooseParticipants(context, session, chatId, stop);
        participants = co_await std::move(choosing);
        if (stop)
            co_return;
    }
    // Only a StateError becomes a message here; other exceptions leave through the task.
    try {
        auto starting = calls.startCall(chatId, participants);
        co_await std::move(starting);
    } catch (const StateError& e) {
        // The engine's own refusal ("already in a call") says what to do; the
        // app's generic failure text would not.
        snack(context, e.text());
    }
}

QCoro::Task<> openConferencePreview(QWidget* contextWidget, ZunoSession& session, CallService& calls,
                                    std::optional<v1::ConferencePreview> preview, QString token) {
    QPointer<QWidget> context(contextWidget);
    if (!context)
        co_return;
    // With a preview the body shows it straight away; with a token alone it begins by loading.
    auto* body = new PreviewBody(session, token, std::move(preview));
    auto showing = kit::openDialog(context, {.title = {}, .content = std::nullopt, .body = body, .actions = {},
                                             .objectName = QStringLiteral("conferencePreview")});
    const std::any result = co_await std::move(showing);
    const auto* chosen = std::any_cast<v1::ConferencePreview>(&result);
    // Null means that the dialog was closed without Join.
    if (!chosen || !context)
        co_return;
    const v1::ConferencePreview joining = *chosen;
    try {
        // Someone already in this very conference is brought back to it instead of entering twice.
        // Being in a different call does not stop here but goes on to enterConference.
        if (calls.reads().inCall() && calls.reads().callId() == joining.call().id()) {
            calls.restore();
            co_return;
        }
        auto entering = calls.enterConference(joining, token);
        co_await std::move(entering);
    } catch (...) {
        // Everything thrown while entering ends up as a message: a StateError in its own words,
        // the rest in the app's general wording.
        snack(context, joinFailureText(std::current_exception()));
    }
}

} // namespace zuno
