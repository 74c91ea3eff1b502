#include "screens/forward_picker_sheet.h"

#include "kit/buttons.h"
#include "kit/clamped_label.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/progress_ring.h"
#include "kit/sheets.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "session/session.h"
#include "ui/avatar.h"
#include "ui/bottom_inset.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr qreal kHeightFactor = 0.75;
constexpr int kLoadingHeight = 120;
constexpr int kListBottomPadding = 8;

// What a part of the sheet asks for; nothing while it is hidden.
int preferredHeight(const QWidget* w, const QWidget* sheet, int width) {
    if (!w->isVisibleTo(sheet))
        return 0;
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

// One chat to forward to: its avatar, its title and whether it is chosen.
class TargetRow : public kit::TapRow {
public:
    TargetRow(ZunoSession& session, const ChatListRow& record, const QString& title) {
        setObjectName(QStringLiteral("forwardPickerChat-%1").arg(record.chatId));
        setAccessibleName(title);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(16);
        const v1::ChatType type = record.chat.type();
        const QString icon = type == v1::CHAT_TYPE_FAVORITES  ? QStringLiteral("bookmark_border")
                             : type == v1::CHAT_TYPE_CHANNEL ? QStringLiteral("campaign")
                                                             : QStringLiteral("people_outline");
        ZunoAvatar::Options avatar{.name = title, .radius = 20, .session = &session, .icon = icon};
        if (record.chat.has_avatar_file_id())
            avatar.avatarFileId = QString::fromStdString(record.chat.avatar_file_id());
        auto* picture = new ZunoAvatar(std::move(avatar));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(picture, 0, Qt::AlignVCenter);
        auto* name = new kit::ClampedLabel(title, 1);
        name->setObjectName(QStringLiteral("forwardPickerChatTitle"));
        kit::setTextStyle(name, TextStyle::bodyLarge);
        kit::setTextColor(name, ColorRole::onSurface);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(name, 1, Qt::AlignVCenter);
        _mark = new kit::IconView(QString(), 24);
        _mark->setObjectName(QStringLiteral("forwardPickerChatMark"));
        _mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_mark, 0, Qt::AlignVCenter);
        setSelected(false);
    }

    void setSelected(bool on) {
        _mark->setName(on ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"));
        _mark->setColorRole(int(on ? ColorRole::primary : ColorRole::onSurfaceVariant));
    }

private:
    kit::IconView* _mark;
};

} // namespace

QString forwardTargetTitle(const ZunoSession& session, const ChatListRow& record) {
    if (const auto title = session.chatTitle(record.chatId); title && !title->isEmpty())
        return *title;
    if (!record.chat.title().empty())
        return QString::fromStdString(record.chat.title());
    // The saved messages have no title of their own; the chat list's name for them.
    if (record.chat.type() == v1::CHAT_TYPE_FAVORITES)
        return pick(u"Избранное", u"Saved messages");
    return {};
}

std::vector<ChatListRow> forwardTargets(const ZunoSession& session, const std::vector<ChatListRow>& records,
                                        const QString& query) {
    const QString needle = query.trimmed().toLower();
    std::vector<ChatListRow> out;
    for (const ChatListRow& record : records) {
        if (!session.canPublishIn(record.chatId))
            continue;
        if (!needle.isEmpty() && !forwardTargetTitle(session, record).toLower().contains(needle))
            continue;
        out.push_back(record);
    }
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

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("forwardPickerList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setAutoFillBackground(false);
    _list = new QWidget;
    _list->setAutoFillBackground(false);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, kListBottomPadding);
    _rows->setSpacing(0);
    _rows->addStretch(1);
    _scroll->setWidget(_list);
    column->addWidget(_scroll, 1);

    _footer = new QWidget;
    auto* footerRow = new QVBoxLayout(_footer);
    footerRow->setContentsMargins(16, 8, 16, 12);
    _send = new kit::Button(kit::ButtonVariant::filled, QString());
    _send->setObjectName(QStringLiteral("forwardPickerSend"));
    _send->setIconName(QStringLiteral("send"));
    _send->setMinimumHeight(48);
    connect(_send, &QPushButton::clicked, this, [this] {
        if (!_selection.isEmpty())
            kit::closeModal(this, _selection);
    });
    footerRow->addWidget(_send);
    column->addWidget(_footer);

    _refresh();
    // The list is read once, after the sheet has opened.
    QMetaObject::invokeMethod(this, &ForwardPickerSheet::_load, Qt::QueuedConnection);
}

ForwardPickerSheet::~ForwardPickerSheet() = default;

QCoro::Task<std::optional<QList<qint64>>> ForwardPickerSheet::open(QWidget* context, ZunoSession& session) {
    SheetBuilder builder = [&session] { return new KeyboardSheetBody(new ForwardPickerSheet(session), kHeightFactor); };
    AppBottomSheetOptions sheet{.isScrollControlled = true, .objectName = QStringLiteral("forwardPicker")};
    co_return co_await showAppBottomSheet<QList<qint64>>(context, std::move(builder), std::move(sheet));
}

void ForwardPickerSheet::_load() {
    _records = _session.chatsList();
    for (const ChatListRow& record : *_records) {
        if (_rowByChat.count(record.chatId))
            continue;
        auto* row = new TargetRow(_session, record, forwardTargetTitle(_session, record));
        const qint64 id = record.chatId;
        row->setOnTap([this, id] { _toggle(id); });
        row->hide();
        _rowByChat[id] = row;
    }
    _refresh();
}

void ForwardPickerSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (std::exchange(_focused, true))
        return;
    // The caret starts in the search; the overlay focuses its first control
    // once it shows, so this queues behind it.
    QMetaObject::invokeMethod(
        this, [this] { _search->editor()->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

QList<qint64> ForwardPickerSheet::shownChats() const { return _shown; }

QWidget* ForwardPickerSheet::row(qint64 chatId) const {
    const auto it = _rowByChat.find(chatId);
    return it == _rowByChat.end() ? nullptr : it->second;
}

void ForwardPickerSheet::_toggle(qint64 chatId) {
    if (_selection.contains(chatId))
        _selection.removeAll(chatId);
    else
        _selection.append(chatId);
    _refresh();
}

void ForwardPickerSheet::_refresh() {
    const qsizetype count = _selection.size();
    _send->setLabel(count == 0 ? L::notifyCatPickChat() : L::forwardSelectedLength(count));
    _send->setEnabled(count > 0);
    _loading->setVisible(!_records);
    if (!_records) {
        _empty->hide();
        _scroll->hide();
        return;
    }
    const std::vector<ChatListRow> targets = forwardTargets(_session, *_records, _query);
    QList<qint64> shown;
    for (const ChatListRow& record : targets)
        shown.append(record.chatId);
    for (const auto& [id, row] : _rowByChat) {
        static_cast<TargetRow*>(row)->setSelected(_selection.contains(id));
        if (!shown.contains(id))
            row->hide();
    }
    // The rows in the order of the targets; the stretch stays last.
    for (int i = 0; i < shown.size(); ++i) {
        QWidget* row = _rowByChat.at(shown[i]);
        if (_rows->indexOf(row) != i) {
            _rows->removeWidget(row);
            _rows->insertWidget(i, row);
        }
        row->show();
    }
    _shown = shown;
    _empty->setVisible(shown.isEmpty());
    _scroll->setVisible(!shown.isEmpty());
    updateGeometry();
}

int ForwardPickerSheet::heightForWidth(int w) const {
    int h = preferredHeight(_header, this, w) + preferredHeight(_searchBox, this, w) +
            preferredHeight(_loading, this, w) + preferredHeight(_empty, this, w) + preferredHeight(_footer, this, w);
    if (_scroll->isVisibleTo(this))
        h += _list->sizeHint().height();
    return h;
}

QSize ForwardPickerSheet::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }

} // namespace zuno
