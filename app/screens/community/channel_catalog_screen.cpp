/*
 * Turns typed text into a delayed server search and shows its outcome as one of four views: an
 * error with a retry button, a spinner, an empty note or the rows found. A text change goes
 * through _scheduleSearch() to search(), which stores _results or _error and then calls
 * _rebuildList() to redraw from those two fields. _lastQuery ties an answer to its question: an
 * answer that comes back after the query has changed is dropped. Choosing a row pops the page.
 */
#include "screens/community/channel_catalog_screen.h"

#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/progress_ring.h"
#include "l10n/texts_community_posts.h"
#include "l10n/texts_home.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "ui/community_row.h"
#include "ui/list_kit.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuno {

ChannelCatalogScreen::ChannelCatalogScreen(ZunoSession& session, QWidget* parent)
    : kit::Page(L::chatsCatalogTitle(), parent), _session(session) {
    setObjectName(QStringLiteral("channelCatalogScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _field = new kit::TextField;
    _field->setObjectName(QStringLiteral("channelCatalogField"));
    _field->setPrefixIcon(QStringLiteral("search"));
    _field->setLabel(L::chatsCatalogHint());
    auto* fieldBox = new QWidget;
    auto* fieldRow = new QVBoxLayout(fieldBox);
    fieldRow->setContentsMargins(16, 4, 16, 4);
    fieldRow->addWidget(_field);
    column->addWidget(fieldBox);

    _listHost = new QWidget;
    _listHost->setObjectName(QStringLiteral("channelCatalogResults"));
    _listLayout = new QVBoxLayout(_listHost);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    column->addWidget(_listHost, 1);
    setBody(body);

    connect(_field, &kit::TextField::textChanged, this, [this] { _scheduleSearch(); });
    // Neither results nor an error exist yet, so this draws the spinner and the page is not blank
    // during the delay and the first request.
    _rebuildList();
    // The first search, with whatever the field holds (empty), waits like any other.
    _scheduleSearch();
}

ChannelCatalogScreen::~ChannelCatalogScreen() = default;

// The "@" is dropped wherever it stands, and no more than one: " @music " gives "music", "a@b@c"
// gives "ab@c", and a lone "@" gives an empty query.
QString ChannelCatalogScreen::queryOf(const QString& typed) {
    QString q = typed.trimmed();
    const qsizetype at = q.indexOf(QLatin1Char('@'));
    if (at >= 0)
        q.remove(at, 1);
    return q;
}

void ChannelCatalogScreen::_scheduleSearch() {
    const QPointer<ChannelCatalogScreen> self(this);
    // The text is read when the timer fires, not here, so the search uses what the field holds
    // after the delay. The callback checks the pointer because the page may be closed before then.
    _debounce = core::Clock::I().singleShot(kDebounceMs, [self] {
        if (self)
            self->search(); // not awaited: the answer rebuilds the list by itself
    });
}

QCoro::Task<> ChannelCatalogScreen::search() {
    const QString q = queryOf(_field->text());
    // Already asked for: its answer stands or is on its way.
    if (q == _lastQuery && _results && !_error)
        co_return;
    // Set before the wait, so that a later call can mark this one as outdated.
    _lastQuery = q;
    const QPointer<ChannelCatalogScreen> self(this);
    try {
        auto searching = _session.searchChannels(q);
        std::vector<v1::Chat> found = co_await std::move(searching);
        // The page may be gone, or a newer search may have started: if "mu" is answered after
        // "music" was asked for, "mu" no longer equals _lastQuery and its rows are thrown away.
        // The pointer must be tested first.
        if (!self || self->_lastQuery != q)
            co_return;
        self->_results = std::move(found);
        self->_error.reset();
    } catch (...) {
        // A late failure is dropped like a late answer, or it would hide the results of a newer
        // query.
        if (!self || self->_lastQuery != q)
            co_return;
        self->_error = friendlyError(std::current_exception());
    }
    self->_rebuildList();
}

void ChannelCatalogScreen::_choose(const v1::Chat& chat) {
    if (auto* nav = kit::Navigator::of(this))
        nav->popPage(this, QString::fromStdString(chat.username()));
}

// The order of the tests matters. A failed search leaves the earlier _results in place, so the
// error has to be looked at first; unset results mean no answer yet, while an empty vector is an
// answer with nothing found.
void ChannelCatalogScreen::_rebuildList() {
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        // Spacers have no widget. Widgets are deleted later rather than at once, since a rebuild
        // may run while one of them, such as the Retry button, is still handling its click.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (_error) {
        auto* retry = new kit::Button(kit::ButtonVariant::outlined, L::retry());
        retry->setObjectName(QStringLiteral("channelCatalogRetry"));
        retry->setIconName(QStringLiteral("refresh"));
        connect(retry, &QAbstractButton::clicked, this, [this] { search(); });
        auto* empty = new EmptyState(QStringLiteral("cloud_off"), *_error, {}, retry);
        empty->setObjectName(QStringLiteral("channelCatalogError"));
        _listLayout->addSpacing(48);
        _listLayout->addWidget(empty, 1);
        return;
    }
    if (!_results) {
        auto* spinner = new kit::ProgressRing;
        spinner->setObjectName(QStringLiteral("channelCatalogSpinner"));
        _listLayout->addWidget(spinner, 1, Qt::AlignCenter);
        return;
    }
    if (_results->empty()) {
        auto* empty = new EmptyState(QStringLiteral("campaign"), L::chatsCatalogEmpty());
        empty->setObjectName(QStringLiteral("channelCatalogEmpty"));
        _listLayout->addWidget(empty, 1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("channelCatalogList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    bool first = true;
    for (const v1::Chat& chat : *_results) {
        // A divider goes before each row but the first, so three rows get two dividers.
        if (!std::exchange(first, false))
            rowsLayout->addWidget(new RowDivider(80));
        // The handler keeps its own copy of the chat, because a later search replaces the vector
        // this loop refers to. _lastQuery is the query these rows answer, as search() rejects
        // other answers.
        rowsLayout->addWidget(new CommunityRow(chat, _session, {.query = _lastQuery, .onTap = [this, chat] { _choose(chat); }}));
    }
    // Takes up the spare height, so a short list stays at the top.
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    _listLayout->addWidget(scroll, 1);
}

} // namespace zuno
