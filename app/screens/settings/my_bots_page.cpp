/*
 * Lists the user's bots and runs the flows that create one, replace its token or open its chat.
 * Reloading fills the list or the error text, and a refresh then rebuilds the body from that
 * state. Each flow is a coroutine that may outlive the page, so it takes a life watch and a
 * guarded pointer to the snack bar host before it first suspends. Creating and replacing a token
 * both end in the same dialog, which shows the new token. After a creation the list is loaded
 * again once that dialog has closed.
 */
#include "screens/settings/my_bots_page.h"

#include "core/errors.h"
#include "core/logging.h"
#include "kit/action_menu.h"
#include "kit/buttons.h"
#include "kit/dialog.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/result_as.h"
#include "kit/secret_clipboard.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_settings.h"
#include "l10n/texts_settings_pages.h"
#include "l10n/texts_sign_in.h"
#include "screens/routes.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_extra_texts.h"
#include "session/direct_requests.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/avatars/avatar.h"
#include "ui/bottom_inset.h"
#include "ui/list_kit.h"
#include "ui/loading_stack.h"
#include "ui/settings_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The display name is optional: a bot without one is shown by its username, without the "@" that
// the subtitle adds.
QString shownName(const v1::Account& bot) {
    const QString name = text(bot.display_name());
    return name.isEmpty() ? text(bot.username()) : name;
}

// The host is held by a QPointer, which turns null when the host is destroyed, so a flow that ends
// late simply drops its message.
void showFailure(QPointer<kit::SnackBarHost> snacks, std::exception_ptr error) {
    if (!snacks)
        return;
    snacks->hideCurrent();
    snacks->post(friendlyError(error));
}

} // namespace

MyBotsPage::MyBotsPage(ZunoSession& session, QWidget* parent) : kit::Page(L::myBots(), parent), _session(session) {
    setObjectName(QStringLiteral("myBotsPage"));
    auto* add = new kit::IconButton(QStringLiteral("add"), L::createBot());
    add->setObjectName(QStringLiteral("myBotsAdd"));
    connect(add, &QAbstractButton::clicked, this, [this] { createBot(); }); // not awaited: the flow reports itself
    appBar()->addAction(add);

    _stack = new LoadingStack;
    _stack->setObjectName(QStringLiteral("myBotsBody"));
    setBody(_stack);

    // The button is a direct child of the page, outside its body, so no layout places it.
    // _placeFab does that by hand and raises it above the content.
    _fab = new kit::Button(kit::ButtonVariant::filled, L::createBot(), this);
    _fab->setObjectName(QStringLiteral("myBotsFab"));
    _fab->setIconName(QStringLiteral("smart_toy"));
    _fab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(_fab, &QPushButton::clicked, this, [this] { createBot(); }); // not awaited, as above
    _fab->raise();
    // _loading starts out true, so this first pass shows progress and returns before any list is
    // built.
    _refresh();
    reload(); // not awaited: the page shows what it brings
}

MyBotsPage::~MyBotsPage() = default;

void MyBotsPage::keyPressEvent(QKeyEvent* e) {
    // The desktop's pull-to-refresh.
    if (e->matches(QKeySequence::Refresh)) {
        reload();
        return;
    }
    kit::Page::keyPressEvent(e);
}

void MyBotsPage::resizeEvent(QResizeEvent* e) {
    kit::Page::resizeEvent(e);
    _placeFab();
}

// Pins the button 16 pixels from the right and bottom edges, at least 56 high. On a page of 400 by
// 700, a hint of 150 by 40 becomes 150 by 56 and lands at (234, 628). It runs on each resize and
// after new content is shown, since that content could otherwise cover the button.
void MyBotsPage::_placeFab() {
    const QSize hint = _fab->sizeHint().expandedTo(QSize(0, 56));
    _fab->resize(hint);
    _fab->move(width() - hint.width() - 16, height() - hint.height() - 16);
    _fab->raise();
}

// The old error is cleared before the request, so a retry starts from the progress view. A failed
// load leaves _bots as it was, but the error is what the page shows.
QCoro::Task<> MyBotsPage::reload() {
    const auto alive = _life.watch();
    _loading = true;
    _error.reset();
    _refresh();
    try {
        auto listing = directRequests(_session).myBots();
        const v1::MyBotsResult result = co_await std::move(listing);
        // The page may have been closed during the request: no member may be touched before this
        // check.
        if (!alive)
            co_return;
        _bots.assign(result.bots().begin(), result.bots().end());
    } catch (...) {
        if (!alive)
            co_return;
        _error = friendlyError(std::current_exception());
    }
    _loading = false;
    _refresh();
}

// The state is tested in a fixed order: loading hides an error, and an error hides the list. While
// loading nothing is built, since the method returns before choosing a content widget.
void MyBotsPage::_refresh() {
    if (_loading) {
        _stack->showProgress();
        return;
    }
    QWidget* shown;
    if (_error) {
        auto* retry = new kit::Button(kit::ButtonVariant::outlined, L::retry());
        retry->setObjectName(QStringLiteral("myBotsRetry"));
        retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(retry, &QPushButton::clicked, this, [this] { reload(); }); // not awaited, as above
        shown = new EmptyState(QStringLiteral("cloud_off"), *_error, {}, retry);
        shown->setObjectName(QStringLiteral("myBotsError"));
    } else if (_bots.empty()) {
        shown = new EmptyState(QStringLiteral("smart_toy"), L::noBots());
        shown->setObjectName(QStringLiteral("myBotsEmpty"));
    } else {
        shown = _buildList();
    }
    _stack->showContent(shown);
    _placeFab();
}

QWidget* MyBotsPage::_buildList() {
    // The bottom margin of 96 lets the last row scroll clear of the floating button, which takes
    // at least 56 + 16 = 72 from the bottom.
    auto* list = new SettingsListView({}, QMargins(0, 8, 0, bottomInset(this, 96)));
    list->setObjectName(QStringLiteral("myBotsList"));
    QList<QWidget*> rows;
    for (const v1::Account& bot : _bots) {
        const QString id = QString::number(bot.id());
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("myBot-") + id);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 10, 8, 10);
        layout->setSpacing(16);
        layout->addWidget(new ZunoAvatar({.name = shownName(bot), .radius = 20}), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(shownName(bot));
        title->setObjectName(QStringLiteral("myBotTitle"));
        // Names are data from the server: as plain text, a name such as "<b>x</b>" is shown
        // literally and not read as markup.
        title->setTextFormat(Qt::PlainText);
        kit::setTextStyle(title, TextStyle::bodyLarge);
        kit::setTextColor(title, ColorRole::onSurface);
        auto* subtitle = new QLabel(QStringLiteral("@") + text(bot.username()));
        subtitle->setObjectName(QStringLiteral("myBotSubtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        kit::setTextStyle(subtitle, TextStyle::bodyMedium);
        kit::setTextColor(subtitle, ColorRole::onSurfaceVariant);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        auto* more = new kit::IconButton(QStringLiteral("more_vert"), {});
        more->setObjectName(QStringLiteral("myBotMenu-") + id);
        // The handler holds its own copy of the account. A reference into _bots would dangle once
        // a reload assigns the vector anew.
        connect(more, &QAbstractButton::clicked, this, [this, more, bot] {
            std::vector<kit::MenuAction> entries{
                {.icon = QStringLiteral("chat"), .label = L::writeToBot(), .onTap = [this, bot] { messageBot(bot); }},
                {.icon = QStringLiteral("key"), .label = L::revokeBotToken(), .onTap = [this, bot] { rotateToken(bot); }},
            };
            kit::showActionMenu(more, std::move(entries), more->mapToGlobal(QPoint(0, more->height())));
        });
        layout->addWidget(more, 0, Qt::AlignVCenter);
        rows << row;
    }
    list->addChild(new SettingsCard(new SettingsRowsColumn(settingsRows(rows))));
    list->addChild(new SettingsNote(L::botsHint()));
    return list;
}

// Only one creation runs at a time: _creating is set before the dialog opens and cleared on each
// way out that still has a page, so a second click on either button returns at once.
QCoro::Task<> MyBotsPage::createBot() {
    if (_creating)
        co_return;
    _creating = true;
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* username = new kit::TextField;
    username->setObjectName(QStringLiteral("myBotsUsername"));
    username->setLabel(L::fieldUsername());
    username->setHelperText(L::botUsernameHint(), 2);
    username->editor()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    auto* name = new kit::TextField;
    name->setObjectName(QStringLiteral("myBotsName"));
    name->setLabel(L::fieldDisplayName());
    column->addWidget(username);
    column->addWidget(name);
    kit::DialogSpec spec{.title = L::createBot(), .body = body, .objectName = QStringLiteral("myBotsCreateDialog")};
    spec.actions.push_back({.label = L::cancel(), .objectName = QStringLiteral("myBotsCreateCancel"), .value = false});
    spec.actions.push_back({.label = L::createBotAction(),
                            .objectName = QStringLiteral("myBotsCreateConfirm"),
                            .variant = kit::ButtonVariant::filled,
                            .value = true});
    // The dialog's task is awaited only further down, so the focus and the two text handlers are
    // in place before this coroutine suspends.
    auto asking = kit::openDialog(this, std::move(spec));
    username->editor()->setFocus();
    // The texts are read before the dialog's widgets go.
    auto entered = std::make_shared<std::pair<QString, QString>>();
    QObject::connect(username, &kit::TextField::textChanged, username, [entered](const QString& t) { entered->first = t; });
    QObject::connect(name, &kit::TextField::textChanged, name, [entered](const QString& t) { entered->second = t; });
    const std::any answer = co_await std::move(asking);
    if (!alive)
        co_return;
    // An answer without a bool in it counts as a cancel.
    if (!kit::resultAs<bool>(answer).value_or(false)) {
        _creating = false;
        co_return;
    }
    try {
        // Spaces around the entries are dropped: " helper_bot " is sent as "helper_bot".
        auto creating = directRequests(_session).createBot(entered->first.trimmed(), entered->second.trimmed());
        const v1::CreateBotResult result = co_await std::move(creating);
        if (alive) {
            // The username comes from the server's result, not from the field. Awaiting the dialog
            // here puts off the reload until the user has finished with the token.
            co_await _showTokenOnce(text(result.bot().username()), text(result.token()), L::botCreated());
            if (alive)
                reload(); // not awaited: the list shows what it brings
        }
    } catch (...) {
        // No life check here: the host was looked up before the first await, so the failure can
        // still be shown after the page has closed, as long as the host exists.
        showFailure(snacks, std::current_exception());
    }
    if (alive)
        _creating = false;
}

// The account is taken by value: the coroutine's frame then owns it across the awaits, whatever
// happens to _bots meanwhile. The list is not reloaded afterwards, since its rows show nothing of
// the token.
QCoro::Task<> MyBotsPage::rotateToken(v1::Account bot) {
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    const QString username = text(bot.username());
    auto asking = askToConfirm(this, {.title = L::revokeBotToken(),
                                      .body = L::revokeBotTokenConfirm(username),
                                      .confirm = L::revoke(),
                                      .objectName = QStringLiteral("myBotsRotateDialog")});
    const bool confirmed = co_await std::move(asking);
    // The check comes before the request: if the page closed during the question, the current
    // token is not revoked.
    if (!confirmed || !alive)
        co_return;
    try {
        auto rotating = directRequests(_session).revokeBotToken(bot.id());
        const v1::RevokeBotTokenResult result = co_await std::move(rotating);
        if (alive)
            co_await _showTokenOnce(username, text(result.token()), L::botTokenRotated());
    } catch (...) {
        if (alive)
            showFailure(snacks, std::current_exception());
    }
}

// Shared last step of creating a bot and replacing a token. The strings are parameters by value,
// so they live in the coroutine's frame until the dialog closes.
QCoro::Task<> MyBotsPage::_showTokenOnce(QString username, QString token, QString title) {
    const auto alive = _life.watch();
    // Copied before the dialog is built, because its last line tells the user that the token has
    // been copied.
    kit::copySecret(token);
    if (!alive)
        co_return;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* once = new QLabel(L::botTokenOnce(username));
    once->setTextFormat(Qt::PlainText);
    once->setWordWrap(true);
    kit::setTextStyle(once, TextStyle::bodyMedium);
    kit::setTextColor(once, ColorRole::onSurfaceVariant);
    column->addWidget(once);
    column->addSpacing(12);
    column->addWidget(monospaceSelectable(token, QStringLiteral("myBotsToken")));
    column->addSpacing(8);
    auto* copied = new QLabel(L::botTokenCopied());
    copied->setTextFormat(Qt::PlainText);
    kit::setTextStyle(copied, TextStyle::bodySmall);
    kit::setTextColor(copied, ColorRole::onSurfaceVariant);
    column->addWidget(copied);
    // Only the buttons close it: "Copy" copies again and keeps it open.
    auto* copy = new kit::Button(kit::ButtonVariant::text, settings_texts::botTokenCopy());
    copy->setObjectName(QStringLiteral("myBotsTokenCopy"));
    // The handler keeps its own copy of the token, which goes when the button is destroyed.
    connect(copy, &QPushButton::clicked, copy, [token] { kit::copySecret(token); });
    auto showing = showDialogUntilDone(this, {.title = title,
                                              .body = body,
                                              .extraButton = copy,
                                              .done = L::done(),
                                              .objectName = QStringLiteral("myBotsTokenDialog")});
    co_await std::move(showing);
}

QCoro::Task<> MyBotsPage::messageBot(v1::Account bot) {
    const auto alive = _life.watch();
    QPointer<kit::SnackBarHost> snacks = kit::SnackBarHost::of(this);
    try {
        // The chat is found by the bot's username, not its account id; the call yields the id of
        // the chat to open.
        auto opening = _session.openChatByUsername(text(bot.username()));
        const qint64 chatId = co_await std::move(opening);
        if (Routes* routes = Routes::of(this); alive && routes)
            routes->openChat(chatId);
    } catch (...) {
        if (alive)
            showFailure(snacks, std::current_exception());
    }
}

QCoro::Task<> openMyBotsPage(QWidget* context, ZunoSession& session) {
    kit::Navigator* nav = kit::Navigator::of(context);
    // The page is created only once a navigator is found. Without one the task completes at once,
    // which a caller cannot tell from a page that was opened and closed.
    if (!nav) {
        qCWarning(lcScreens) << "my bots: no navigator to open the page on";
        co_return;
    }
    co_await nav->pushAny(new MyBotsPage(session));
}

} // namespace zuno
