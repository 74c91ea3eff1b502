/*
 * Narrows the chat list to the chats the user may forward to and runs a bottom sheet in which some
 * of them are ticked. Typing, ticking and the queued load each change one piece of state and then
 * call _refresh, which derives the button, the loading ring, the empty note and the list from the
 * records, the query and the selection. Until the records are set, ring and list never show
 * together. The result leaves through kit::closeModal: the send button passes the selection, the
 * close button passes nothing, and open returns either to the awaiting caller.
 */
#include "screens/forward_picker_sheet.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/sheets.h"
#include "kit/theme.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "session/session.h"
#include "ui/chat_pick_list.h"
#include "ui/bottom_inset.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr qreal kHeightFactor = 0.75;
constexpr int kLoadingHeight = 120;
// Used both as the list's bottom margin and in heightForWidth; the two must agree, or the sheet
// asks for a height that does not fit its rows.
constexpr int kListBottomPadding = 8;

// What a part of the sheet asks for; nothing while it is hidden.
int preferredHeight(const QWidget* w, const QWidget* sheet, int width) {
    // Asked relative to the sheet, not with isVisible(): before the sheet itself is on screen
    // isVisible() is false for its parts, and the height would come out as 0.
    if (!w->isVisibleTo(sheet))
        return 0;
    // Wrapped text, such as the empty note, grows taller as the width shrinks, so its plain size
    // hint would be wrong here.
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// The icon of a target's letter avatar; a person's chat shows the initial.
std::optional<QString> targetIcon(const ChatListRow& record) {
    // No value means "draw the initial", which is different from an icon name; a chat type not
    // listed here gets the people icon.
    switch (record.chat.type()) {
    case v1::CHAT_TYPE_FAVORITES: return QStringLiteral("bookmark_border");
    case v1::CHAT_TYPE_CHANNEL: return QStringLiteral("campaign");
    case v1::CHAT_TYPE_PRIVATE: return std::nullopt;
    default: return QStringLiteral("people_outline");
    }
}

} // namespace

// Tries the session's title first, then the one in the record, then the fixed name of the saved
// messages. An empty session title counts as none. The result can still be empty for another chat
// without a title, and such a chat is then found only by a blank query.
QString forwardTargetTitle(const ZunoSession& session, const ChatListRow& record) {
    if (const auto title = session.chatTitle(record.chatId); title && !title->isEmpty())
        return *title;
    if (!record.chat.title().empty())
        return QString::fromStdString(record.chat.title());
    // The saved messages have no title of their own; the chat list's name for them.
    if (record.chat.type() == v1::CHAT_TYPE_FAVORITES)
        return L::favorites();
    return {};
}

std::vector<ChatListRow> forwardTargets(const ZunoSession& session, const std::vector<ChatListRow>& records,
                                        const QString& query) {
    // Both sides are lowercased, so " Ann " becomes "ann" and finds "Joanna". A blank query skips
    // the title lookup and keeps every chat the user may post in.
    const QString needle = query.trimmed().toLower();
    std::vector<ChatListRow> out;
    for (const ChatListRow& record : records) {
        if (!session.canPublishIn(record.chatId))
            continue;
        if (!needle.isEmpty() && !forwardTargetTitle(session, record).toLower().contains(needle))
            continue;
        out.push_back(record);
    }
    // Two saved-messages rows compare as equal in both directions, which keeps the ordering strict
    // as std::stable_sort requires. With ids 9, 4 and 2, where 4 is the saved messages, the result
    // is 4, 2, 9.
    std::stable_sort(out.begin(), out.end(), [](const ChatListRow& a, const ChatListRow& b) {
        const bool aSaved = a.chat.type() == v1::CHAT_TYPE_FAVORITES;
        const bool bSaved = b.chat.type() == v1::CHAT_TYPE_FAVORITES;
        if (aSaved != bSaved)
            return aSaved;
        return !aSaved && a.chatId < b.chatId;
    });
    return out;
}

ForwardPickerSheet::ForwardPickerSheet(ZunoSession& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("forwardPickerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, bottomInset(this, 0));
    column->setSpacing(0);

    _header = new QWidget;
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(16, 14, 16, 4);
    headerRow->setSpacing(8);
    auto* title = kit::makeLabel(L::forwardTo(), TextStyle::titleMedium, ColorRole::onSurface);
    title->setObjectName(QStringLiteral("forwardPickerTitle"));
    headerRow->addWidget(title, 1, Qt::AlignVCenter);
    auto* close = new kit::IconButton(QStringLiteral("close"), L::callClose());
    close->setObjectName(QStringLiteral("forwardPickerClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { kit::closeModal(this); });
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    column->addWidget(_header);

    _searchBox = new QWidget;
    auto* searchRow = new QVBoxLayout(_searchBox);
    searchRow->setContentsMargins(12, 4, 12, 8);
    _search = new kit::TextField;
    _search->setObjectName(QStringLiteral("forwardPickerSearch"));
    _search->editor()->setObjectName(QStringLiteral("forwardPickerSearchEditor"));
    _search->setLabel(L::searchChats());
    _search->setPrefixIcon(QStringLiteral("search"));
    // The query is kept trimmed, so a space typed at the end leaves the targets as they were and
    // the model is not refilled.
    connect(_search, &kit::TextField::textChanged, this, [this](const QString& text) {
        _query = text.trimmed();
        _refresh();
    });
    searchRow->addWidget(_search);
    column->addWidget(_searchBox);

    _loading = new QWidget;
    _loading->setObjectName(QStringLiteral("forwardPickerLoading"));
    _loading->setFixedHeight(kLoadingHeight);
    auto* loadingRow = new QHBoxLayout(_loading);
    loadingRow->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
    column->addWidget(_loading);

    _empty = kit::makeLabel(L::noChatsFound(), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    _empty->setObjectName(QStringLiteral("forwardPickerEmpty"));
    _empty->setContentsMargins(24, 24, 24, 24);
    _empty->setWordWrap(true);
    column->addWidget(_empty);

    _model = new ChatPickModel(this);
    _list = new ChatPickList(_model, true);
    _list->setObjectName(QStringLiteral("forwardPickerList"));
    _list->setContentsMargins(0, 0, 0, kListBottomPadding);
    connect(_list, &ChatPickList::toggleRequested, this, &ForwardPickerSheet::_toggle);
    // The only part with a stretch, so spare height goes to the rows and not to the header, search
    // or footer.
    column->addWidget(_list, 1);

    _footer = new QWidget;
    auto* footerRow = new QVBoxLayout(_footer);
    footerRow->setContentsMargins(16, 8, 16, 12);
    _send = new kit::Button(kit::ButtonVariant::filled, QString());
    _send->setObjectName(QStringLiteral("forwardPickerSend"));
    _send->setIconName(QStringLiteral("send"));
    _send->setMinimumHeight(48);
    // _refresh also disables the button at zero, but this check is what guarantees that the sheet
    // never completes with an empty list.
    connect(_send, &QPushButton::clicked, this, [this] {
        if (!_selection.isEmpty())
            kit::closeModal(this, _selection);
    });
    footerRow->addWidget(_send);
    column->addWidget(_footer);

    // Has to come after all the parts are built, since it touches the button, the ring, the note,
    // the list and the model. With no records yet it leaves the ring showing.
    _refresh();
    // The list is read once, after the sheet has opened.
    QMetaObject::invokeMethod(this, &ForwardPickerSheet::_load, Qt::QueuedConnection);
}

ForwardPickerSheet::~ForwardPickerSheet() = default;

QCoro::Task<std::optional<QList<qint64>>> ForwardPickerSheet::open(QWidget* context, ZunoSession& session) {
    // The session is captured by reference and the sheet keeps that reference, so the session must
    // outlive the open sheet.
    SheetBuilder builder = [&session] { return new KeyboardSheetBody(new ForwardPickerSheet(session), kHeightFactor); };
    AppBottomSheetOptions sheet{.isScrollControlled = true, .objectName = QStringLiteral("forwardPicker")};
    co_return co_await showAppBottomSheet<QList<qint64>>(context, std::move(builder), std::move(sheet));
}

// Giving _records a value is what ends the loading state. An empty chat list counts as loaded too,
// so the user then sees the empty note and not an endless ring.
void ForwardPickerSheet::_load() {
    _records = _session.chatsList();
    _refresh();
}

void ForwardPickerSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Yields the old flag while setting it: the first show goes on, and later ones stop here so
    // that they do not pull the focus back to the search.
    if (std::exchange(_focused, true))
        return;
    // The caret starts in the search; the overlay focuses its first control
    // once it shows, so this queues behind it.
    QMetaObject::invokeMethod(
        this, [this] { _search->editor()->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

QList<qint64> ForwardPickerSheet::shownChats() const { return _shown; }

QRect ForwardPickerSheet::rowRect(qint64 chatId) const { return _list->chatRect(chatId); }

// Appending keeps the order of choice that the caller receives. A chat ticked again moves to the
// end: 5, 8, then 5 off and on gives 8, 5.
void ForwardPickerSheet::_toggle(qint64 chatId) {
    if (_selection.contains(chatId))
        _selection.removeAll(chatId);
    else
        _selection.append(chatId);
    _refresh();
}

void ForwardPickerSheet::_refresh() {
    // Counts the whole selection, not just the rows shown: a ticked chat that the query hides
    // still counts and is still sent.
    const qsizetype count = _selection.size();
    _send->setLabel(count == 0 ? L::notifyCatPickChat() : L::forwardSelectedLength(count));
    _send->setEnabled(count > 0);
    _loading->setVisible(!_records);
    // No value means not loaded yet, which must not look like "no chats found", so note and list
    // both stay hidden.
    if (!_records) {
        _empty->hide();
        _list->hide();
        return;
    }
    const std::vector<ChatListRow> targets = forwardTargets(_session, *_records, _query);
    QList<qint64> shown;
    for (const ChatListRow& record : targets)
        shown.append(record.chatId);
    // Compares ids and their order only. A tick leaves both unchanged, so the rows are not rebuilt
    // on each tap.
    if (shown != _shown) {
        std::vector<ChatPickItem> items;
        items.reserve(targets.size());
        for (const ChatListRow& record : targets)
            items.push_back({record.chatId, forwardTargetTitle(_session, record), targetIcon(record)});
        _model->setItems(std::move(items));
        _shown = shown;
    }
    // Outside the branch above, because a tick changes the selection while the listed ids stay the
    // same.
    _model->setTicked(_selection);
    _empty->setVisible(shown.isEmpty());
    _list->setVisible(!shown.isEmpty());
    // Parts have been shown or hidden and the number of rows may differ, so the layout has to ask
    // heightForWidth again.
    updateGeometry();
}

int ForwardPickerSheet::heightForWidth(int w) const {
    // The list is counted below by its full content, not by its size hint, so a search with few
    // hits asks for a low sheet and a long list for a tall one.
    int h = preferredHeight(_header, this, w) + preferredHeight(_searchBox, this, w) +
            preferredHeight(_loading, this, w) + preferredHeight(_empty, this, w) + preferredHeight(_footer, this, w);
    if (_list->isVisibleTo(this))
        h += _list->contentHeight() + kListBottomPadding;
    return h;
}

// Without a width yet, 400 stands in, so that wrapped text is not measured against zero.
QSize ForwardPickerSheet::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

} // namespace zuno
