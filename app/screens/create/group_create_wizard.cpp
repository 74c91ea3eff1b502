/*
 * Adds the group-specific parts to CommunityCreateWizard: the member search step, the members on
 * the review and the requests that create the group. The chosen user names live in the draft's
 * selected list, while _names holds display names for showing them. A tap on a search row and a
 * chip's delete mark both end in toggle(), which changes the draft, persists it and refreshes.
 * refreshOwn() rebuilds the chips, the counts and the review from that draft, so no widget here
 * keeps a selection of its own.
 */
#include "screens/create/group_create_wizard.h"

#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/theme.h"
#include "l10n/texts_community.h"
#include "l10n/texts_home.h"
#include "l10n/texts_session.h"
#include "screens/create/create_wizard_kit.h"
#include "session/community/community_options.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "store/community_draft.h"
#include "ui/avatars/avatar.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

// A chosen member: a small avatar, the shown name and a delete mark.
constexpr int kChipHeight = 32;
constexpr int kChipLineGap = 4;
// The distance from the top of one line of chips to the next, 32 + 4 = 36. ChipFlow stacks lines
// by it and the wheel scrolls by it, so the two must change together.
constexpr int kChipLinePitch = kChipHeight + kChipLineGap;

class MemberChip : public QWidget {
public:
    // onDelete is kept inside the click connection, so it lives as long as the delete button. It
    // runs during the click and must not delete the chip outright.
    MemberChip(const QString& avatarName, const QString& shown, std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("groupMemberChip"));
        setFixedHeight(kChipHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 2, 0);
        row->setSpacing(6);
        row->addWidget(new ZunoAvatar({.name = avatarName, .radius = 12}, this), 0, Qt::AlignVCenter);
        auto* label = kit::makeLabel(shown, TextStyle::labelLarge, ColorRole::onSurface, this);
        label->setObjectName(QStringLiteral("groupMemberChipLabel"));
        row->addWidget(label, 0, Qt::AlignVCenter);
        auto* remove = new kit::IconButton(QStringLiteral("close"), shown, this);
        remove->setObjectName(QStringLiteral("groupMemberChipDelete"));
        remove->setFixedSize(28, 28);
        remove->setIconSize(QSize(18, 18));
        connect(remove, &QToolButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const kit::Theme& t = kit::theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.color(ColorRole::outlineVariant), 1));
        p.setBrush(t.color(ColorRole::surfaceContainerLow));
        // Inset by half a pixel so that the one-pixel outline falls on whole pixels and is not cut
        // off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// Children laid out left to right, wrapping onto further lines.
class ChipFlow : public QWidget {
public:
    explicit ChipFlow(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _place(w, false); }
    // Before the flow has a width, 400 stands in for it, because the height depends on where lines
    // wrap.
    QSize sizeHint() const override { return {width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400)}; }
    void relayout() {
        updateGeometry();
        _place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent*) override { _place(width(), true); }

private:
    // Walks the visible children once and returns the height they need; with move false it only
    // measures. For w = 200 and chips 90, 100 and 80 wide, the second ends at 96 + 100 = 196 and
    // fits, the third would start at 202 and wraps to y = 36, and the result is 36 + 32 = 68.
    int _place(int w, bool move) const {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // A new child counts as hidden until show() is called on it, so a chip that was never
            // shown takes no room here.
            if (child->isHidden())
                continue;
            // A chip's own fixed height, not its layout's hint: lines must sit on
            // the band's pitch, or scrolling to one shows a sliver of the last.
            const QSize size = child->sizeHint()
                                   .expandedTo(child->minimumSize())
                                   .boundedTo(child->maximumSize())
                                   .boundedTo(QSize(std::max(w, 1), 1000));
            // The x > 0 test keeps a chip as wide as the whole flow on the line it starts, instead
            // of leaving an empty line above it.
            if (x > 0 && x + size.width() > w) {
                x = 0;
                y += line + kChipLineGap;
                line = 0;
            }
            if (move)
                child->setGeometry(x, y, size.width(), size.height());
            x += size.width() + 6;
            line = std::max(line, size.height());
        }
        return y + line;
    }
};

// The chosen members in a band one chip high from the start, so that choosing
// someone never moves the list under the pointer; further lines scroll inside
// it, the newest in sight.
class ChipBand : public QScrollArea {
public:
    explicit ChipBand(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("groupMemberChips"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(kChipHeight);
        viewport()->setAutoFillBackground(false);
        _flow = new ChipFlow(this);
        _flow->setAutoFillBackground(false);
        setWidget(_flow);
    }
    ChipFlow* flow() const { return _flow; }
    // Sizes the flow by hand, as the scroll area is not set to resize its widget, then scrolls to
    // the newest chip. The resize has to come first because the scroll range follows the flow's
    // height. With no chips the measured height is 0 and the flow just fills the viewport.
    void relayout() {
        const int w = viewport()->width();
        _flow->resize(w, std::max(_flow->heightForWidth(w), viewport()->height()));
        _flow->relayout();
        const QList<QWidget*> chips = _flow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Children are listed in the order they were added, so the first visible one from the back
        // is the latest choice.
        for (auto it = chips.rbegin(); it != chips.rend(); ++it)
            if (!(*it)->isHidden()) {
                verticalScrollBar()->setValue((*it)->y());
                break;
            }
    }

protected:
    // One line per wheel notch, so the band always shows whole chips.
    void wheelEvent(QWheelEvent* e) override {
        // Whole notches only: an angle delta of 120 gives one step, while 60 truncates to 0 and
        // the event is left to the parent widget.
        const int steps = e->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
        if (steps == 0) {
            e->ignore();
            return;
        }
        QScrollBar* bar = verticalScrollBar();
        // Scrolling up has a positive delta and lowers the value: from 72 one notch up leads to 72
        // - 36 = 36. The clamp stops at the first and last line.
        bar->setValue(std::clamp(bar->value() - steps * kChipLinePitch, 0, bar->maximum()));
        e->accept();
    }

    // A new width can change where chips wrap, so the flow is measured again once the base class
    // has handled the resize.
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        relayout();
    }

private:
    ChipFlow* _flow;
};

// A chosen member on the review: avatar, shown name, "@" and the user name.
QWidget* reviewMemberRow(const QString& avatarName, const QString& shown, const QString& username) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("groupReviewMember"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(12);
    layout->addWidget(new ZunoAvatar({.name = avatarName, .radius = 18}, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(kit::makeLabel(shown, TextStyle::bodyLarge, ColorRole::onSurface, row));
    texts->addWidget(kit::makeLabel(u'@' + username, TextStyle::bodyMedium, ColorRole::onSurfaceVariant, row));
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

GroupCreateWizard::GroupCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent)
    : CommunityCreateWizard(session, std::move(openChat),
                            {.name = "group",
                             .draft = CommunityDraft::group(),
                             .icon = QStringLiteral("group"),
                             .photoLead = QStringLiteral("фото группы не загрузилось: ")},
                            parent) {
    // Created before assemble() because buildSecondStep() connects the query field to it and hands
    // it to the result list.
    _search = new PersonSearchController(&session, {}, this);
    assemble();
}

// _search is a child object of the wizard, so it is still alive here and is deleted later by the
// QObject base.
GroupCreateWizard::~GroupCreateWizard() {
    // Late search answers are dropped.
    _search->dispose();
}

CommunityCreateWizard::Texts GroupCreateWizard::texts() const {
    return {.firstTitle = L::chatsNewGroup(),
            .secondTitle = L::wzStepMembers(),
            .nameLabel = L::wzGroupName(),
            .descriptionHint = L::wzGroupDescHint(),
            .profileNote = L::wzStep1GroupNote(),
            .reviewNote = L::wzGroupNote(),
            .previewCaption = L::wzPreviewGroup(),
            .createLabel = L::wzCreateGroup()};
}

bool GroupCreateWizard::secondStepDone() const { return true; } // a group may start without members

// Tells whether the loaded draft brings back any members. Nothing is copied here, since the
// widgets read the selection from draft().
bool GroupCreateWizard::restoreOwn(const CommunityDraft& loaded) { return !loaded.selected.isEmpty(); }

QString GroupCreateWizard::failureText(std::exception_ptr error) const { return friendlyError(error); }

// Falls back to "@" and the user name when no display name is recorded, which can be so for a
// member restored from a draft.
QString GroupCreateWizard::shownName(const QString& username) const {
    const QString name = _names.value(username);
    return name.isEmpty() ? u'@' + username : name;
}

// Adds the user name if it is absent and removes it otherwise, so the same call serves list rows
// and chip delete marks. An empty display name never overwrites a known one, and names stay in
// _names after removal. When called from a chip, username refers to a string owned by that chip's
// callback, which must therefore outlive this call.
void GroupCreateWizard::toggle(const QString& username, const QString& displayName) {
    if (!displayName.isEmpty())
        _names.insert(username, displayName);
    auto& selected = draft().selected;
    if (selected.contains(username))
        selected.removeAll(username);
    else
        selected.append(username);
    persistDraft();
    refresh();
}

// Steps count from 0, so 1 is the member step. Going to another step clears both the field and the
// controller, which does not rely on setText() emitting a signal.
void GroupCreateWizard::goTo(int step) {
    if (step != 1) {
        _query->setText(QString());
        _search->setQuery(QString());
    }
    CommunityCreateWizard::goTo(step);
    // Comes after the base call so that this focus request is the last one, whatever the step
    // change did with the focus.
    if (step == 1)
        _query->setFocus(); // the step is about finding people
}

// Everything taken from the draft and the fields is copied before the first co_await, so edits
// made while the request runs do not alter it. After that only locals and the session are used,
// and the session must outlive the task. A failed creation leaves as an exception.
QCoro::Task<CommunityCreateWizard::Made> GroupCreateWizard::make(ZunoSession& session) {
    const CommunityDraft& d = draft();
    const QString title = typedTitle().trimmed();
    const QString description = typedDescription();
    const QList<QString> members = d.selected;
    // An empty key is passed on as no key at all.
    const std::optional<QString> key = d.createKey.isEmpty() ? std::nullopt : std::optional(d.createKey);
    auto creating = session.createGroup(title, members, key);
    const qint64 chatId = co_await std::move(creating);
    Made made{.chatId = chatId};
    if (!description.isEmpty()) {
        // The group already exists at this point, so a failed description must not look like a
        // failed creation. The error becomes a note on the result and the chat id is still
        // returned.
        try {
            GroupChanges change;
            change.description = description;
            auto describing = session.updateGroup(made.chatId, change);
            co_await std::move(describing);
        } catch (...) {
            made.note = L::wzCreatedDescFailed(friendlyError(std::current_exception()));
        }
    }
    co_return made;
}

QWidget* GroupCreateWizard::buildSecondStep() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    _chipsRow = new QWidget(page);
    auto* chipsLine = new QHBoxLayout(_chipsRow);
    chipsLine->setContentsMargins(16, 0, 16, 0);
    chipsLine->setSpacing(8);
    _chips = new ChipBand(_chipsRow);
    chipsLine->addWidget(_chips, 1);
    _selectedCount = kit::makeLabel(QString(), TextStyle::labelMedium, ColorRole::onSurfaceVariant, _chipsRow);
    _selectedCount->setObjectName(QStringLiteral("groupSelectedCount"));
    chipsLine->addWidget(_selectedCount, 0, Qt::AlignTop);
    column->addWidget(_chipsRow);

    _query = new kit::TextField(page);
    _query->setObjectName(QStringLiteral("groupMembersSearch"));
    _query->setPrefixIcon(QStringLiteral("search"));
    connect(_query, &kit::TextField::textChanged, _search, &PersonSearchController::setQuery);
    connect(_query, &kit::TextField::submitted, _search, &PersonSearchController::submit);
    column->addWidget(wizardPadded(_query));

    PersonSearchList::Options options;
    options.onTap = [this](const v1::Account& account) {
        toggle(QString::fromStdString(account.username()), QString::fromStdString(account.display_name()));
    };
    // Asks the draft on each call instead of remembering an answer, so a member removed through a
    // chip is no longer reported as selected.
    options.isSelected = [](const v1::Account& account) {
        return CommunityDraft::group().selected.contains(QString::fromStdString(account.username()));
    };
    options.padding = QMargins(8, 0, 8, 0); // rows in line with the fields above
    _list = new PersonSearchList(_search, &session(), std::move(options), page);
    _list->setObjectName(QStringLiteral("groupMembersList"));
    column->addWidget(_list, 1);
    return page;
}

// Only creates the empty places: _rebuildReviewMembers() fills the rows, setOwnTexts() gives the
// note its text and refreshOwn() decides whether it shows.
void GroupCreateWizard::addReviewRows(QWidget* content, QVBoxLayout* column) {
    _reviewMembers = new QVBoxLayout;
    _reviewMembers->setSpacing(0);
    column->addLayout(_reviewMembers);
    _noMembersNote = new WizardNote(QString(), content);
    _noMembersNote->setObjectName(QStringLiteral("groupNoMembersNote"));
    column->addWidget(_noMembersNote);
}

void GroupCreateWizard::_rebuildChips() {
    // The cast holds because buildSecondStep() makes _chips a ChipBand, a type known only inside
    // this file.
    auto* band = static_cast<ChipBand*>(_chips);
    for (QWidget* chip : band->flow()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Later: the chip whose delete mark asked for this is still handling the click.
        chip->hide();
        // Detaching takes the old chip out of the flow at once, so the relayout below finds just
        // the new chips even though the deletion is still pending.
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    for (const QString& username : draft().selected) {
        const QString name = _names.value(username);
        auto* chip = new MemberChip(name.isEmpty() ? username : name, shownName(username),
                                    [this, username] { toggle(username, _names.value(username)); }, band->flow());
        // Needed because a child added to a parent that is already visible stays hidden, and
        // ChipFlow skips hidden children.
        chip->show();
    }
    band->relayout();
}

void GroupCreateWizard::_rebuildReviewMembers() {
    // takeAt() hands over the layout item, which does not own its widget, so both are deleted.
    // Deleting at once is fine here, unlike for chips, because these rows have no button that
    // could start the rebuild.
    while (QLayoutItem* item = _reviewMembers->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& username : draft().selected) {
        const QString name = _names.value(username);
        _reviewMembers->addWidget(reviewMemberRow(name.isEmpty() ? username : name, shownName(username), username));
    }
}

void GroupCreateWizard::setOwnTexts() {
    _noMembersNote->setText(L::wzMembersNone());
    _query->setLabel(L::wzMembersSearch());
}

// Brings all the selection's views in line with the draft. The result list is included because
// deleting a chip changes the selection without a tap on any row.
void GroupCreateWizard::refreshOwn() {
    const qsizetype count = draft().selected.size();
    _selectedCount->setText(count > 0 ? L::wzMembersSelected(count) : QString());
    _rebuildChips();
    _list->refreshRows();
    summary()->setRows({{L::wzStepMembers(), L::wzMembersCount(count)}});
    _rebuildReviewMembers();
    _noMembersNote->setVisible(count == 0);
}

void openGroupCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat) {
    // The lambda refers to this function's own openChat parameter and moves from it, so it has to
    // run before this function returns, and no more than once.
    pushCreateWizard(context, "group", [&session, &openChat] {
        return new GroupCreateWizard(session, std::move(openChat));
    });
}

} // namespace zuno
