#include "screens/create/group_create_wizard.h"

#include "kit/buttons.h"
#include "kit/fields.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/create/create_wizard_kit.h"
#include "session/community_options.h"
#include "session/friendly_error.h"
#include "session/session.h"
#include "store/community_draft.h"
#include "ui/avatar.h"
#include "ui/person_search.h"
#include "ui/person_search_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zuno {

using kit::ColorRole;
using kit::TextStyle;

namespace {

constexpr int kTitleLimit = 128;
constexpr int kDescriptionLimit = 512;

CommunityDraft& draft() { return CommunityDraft::group(); }

QWidget* padded(QWidget* w) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(w);
    return box;
}

// A chosen member: a small avatar, the shown name and a delete mark.
class MemberChip : public QWidget {
public:
    MemberChip(const QString& avatarName, const QString& shown, std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("groupMemberChip"));
        setFixedHeight(32);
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
    QSize sizeHint() const override { return {width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400)}; }
    void relayout() {
        updateGeometry();
        _place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent*) override { _place(width(), true); }

private:
    int _place(int w, bool move) const {
        int x = 0;
        int y = 0;
        int line = 0;
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isHidden())
                continue;
            const QSize size = child->sizeHint().boundedTo(QSize(std::max(w, 1), 1000));
            if (x > 0 && x + size.width() > w) {
                x = 0;
                y += line + 4;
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
    : QWidget(parent), _session(session), _openChat(std::move(openChat)) {
    setObjectName(QStringLiteral("groupCreateWizard"));
    _search = new PersonSearchController(&session, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new WizardFrame(this);
    layout->addWidget(_frame);
    connect(_frame, &WizardFrame::backRequested, this, [this] {
        if (!goBack())
            if (kit::Navigator* nav = kit::Navigator::of(this))
                nav->popPage(this);
    });
    _pages[0] = _buildProfile();
    _pages[1] = _buildMembers();
    _pages[2] = _buildReview();
    for (QWidget* page : _pages)
        _frame->addBody(page);
    _restore();
    connect(&LocaleNotifier::instance(), &LocaleNotifier::changed, this, [this] {
        _setTexts();
        _refresh();
    });
    _setTexts();
    _refresh();
}

GroupCreateWizard::~GroupCreateWizard() {
    // Late search answers are dropped.
    _search->dispose();
}

QString GroupCreateWizard::_title() const {
    switch (_step) {
    case 0: return L::chatsNewGroup();
    case 1: return L::wzStepMembers();
    default: return L::wzStepReview();
    }
}

bool GroupCreateWizard::_titleValid() const { return !_titleField->text().trimmed().isEmpty(); }

QString GroupCreateWizard::shownName(const QString& username) const {
    const QString name = _names.value(username);
    return name.isEmpty() ? u'@' + username : name;
}

void GroupCreateWizard::toggle(const QString& username, const QString& displayName) {
    if (!displayName.isEmpty())
        _names.insert(username, displayName);
    auto& selected = draft().selected;
    if (selected.contains(username))
        selected.removeAll(username);
    else
        selected.append(username);
    if (!draft().persistNonSecrets())
        qCWarning(lcCreate) << "the group draft did not reach the preferences store";
    _refresh();
}

bool GroupCreateWizard::goBack() {
    if (_step == 0)
        return false;
    _goTo(_step - 1);
    return true;
}

void GroupCreateWizard::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && goBack()) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void GroupCreateWizard::_goTo(int step) {
    if (step == 0)
        _saveDraft();
    _step = step;
    _error.reset();
    if (step != 1) {
        _query->setText(QString());
        _search->setQuery(QString());
    }
    _refresh();
    if (step == 1)
        _query->setFocus(); // the step is about finding people
}

void GroupCreateWizard::_saveDraft() {
    auto& d = draft();
    d.title = _titleField->text();
    d.description = _descField->text().trimmed();
    if (!d.persistNonSecrets())
        qCWarning(lcCreate) << "the group draft did not reach the preferences store";
}

void GroupCreateWizard::_restore() {
    auto& d = draft();
    d.load();
    // Copies first: each field filled below saves the draft again.
    const CommunityDraft loaded = d;
    if (_titleField->text().isEmpty() && !loaded.title.isEmpty())
        _titleField->setText(loaded.title);
    if (_descField->text().isEmpty() && !loaded.description.isEmpty())
        _descField->setText(loaded.description);
    _restored = !loaded.title.isEmpty() || !loaded.selected.isEmpty();
}

QCoro::Task<> GroupCreateWizard::_pickAvatar() {
    const auto alive = _life.watch();
    auto picking = pickSquareAvatar(this);
    std::optional<QByteArray> bytes = co_await std::move(picking);
    if (!alive || !bytes)
        co_return;
    draft().avatar = std::move(bytes);
    _refresh();
}

void GroupCreateWizard::_removeAvatar() {
    draft().avatar.reset();
    _refresh();
}

QCoro::Task<> GroupCreateWizard::_create() {
    if (_busy || !_titleValid())
        co_return;
    const auto alive = _life.watch();
    _busy = true;
    _error.reset();
    _refresh();
    std::exception_ptr failure;
    try {
        auto& d = draft();
        const QString title = _titleField->text().trimmed();
        const QString description = _descField->text().trimmed();
        const QList<QString> members = d.selected;
        const std::optional<QString> key = d.createKey.isEmpty() ? std::nullopt : std::optional(d.createKey);
        const std::optional<QByteArray> photo = d.avatar;
        auto creating = _session.createGroup(title, members, key);
        const qint64 chatId = co_await std::move(creating);
        std::optional<QString> note;
        if (!description.isEmpty()) {
            try {
                GroupChanges change;
                change.description = description;
                auto describing = _session.updateGroup(chatId, change);
                co_await std::move(describing);
            } catch (...) {
                note = L::wzCreatedDescFailed(friendlyError(std::current_exception()));
            }
        }
        if (photo) {
            auto setting = setCreatedAvatar(_session, chatId, *photo, QStringLiteral("фото группы не загрузилось: "));
            if (std::optional<QString> photoNote = co_await std::move(setting))
                note = photoNote; // the photo's note takes the description's place
        }
        clearCreatedDraft(draft());
        if (!alive)
            co_return;
        replaceWithCreatedChat(this, chatId, _openChat, note);
        _busy = false; // the page is on its way out; nothing redraws it
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    _error = friendlyError(failure);
    _busy = false;
    _refresh();
}

// ---- the steps ----

QWidget* GroupCreateWizard::_buildProfile() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    _profilePreview = new CommunityPreviewCard(content);
    column->addWidget(_profilePreview);
    column->addWidget(wizardGap(16));
    _photo = new PhotoPicker([this] { _pickAvatar(); /* not awaited: it checks the page is still there */ },
                             [this] { _removeAvatar(); }, content);
    _photo->setObjectName(QStringLiteral("groupPhoto"));
    column->addWidget(_photo, 0, Qt::AlignHCenter);
    column->addWidget(wizardGap(12));
    _titleField = new CounterField({.label = L::wzGroupName(), .maxLength = kTitleLimit}, content);
    _titleField->setText(draft().title);
    _titleField->setObjectName(QStringLiteral("groupTitleField"));
    column->addWidget(padded(_titleField));
    column->addWidget(wizardGap(18));
    _descField = new CounterField(
        {.label = L::wzDesc(), .maxLength = kDescriptionLimit, .hint = L::wzGroupDescHint(), .minLines = 3, .maxLines = 6},
        content);
    _descField->setText(draft().description);
    _descField->setObjectName(QStringLiteral("groupDescriptionField"));
    column->addWidget(padded(_descField));
    column->addWidget(wizardGap(12));
    _profileNote = new WizardNote(QString(), content);
    column->addWidget(_profileNote);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    for (CounterField* field : {_titleField, _descField})
        connect(field, &CounterField::textChanged, this, [this] {
            _refresh();
            _saveDraft();
        });
    return wizardScroll(content, QStringLiteral("groupProfileStep"));
}

QWidget* GroupCreateWizard::_buildMembers() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    _chipsRow = new QWidget(page);
    auto* chipsLine = new QHBoxLayout(_chipsRow);
    chipsLine->setContentsMargins(16, 0, 16, 0);
    chipsLine->setSpacing(8);
    _chips = new ChipFlow(_chipsRow);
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
    column->addWidget(padded(_query));

    PersonSearchList::Options options;
    options.onTap = [this](const v1::Account& account) {
        toggle(QString::fromStdString(account.username()), QString::fromStdString(account.display_name()));
    };
    options.isSelected = [](const v1::Account& account) {
        return draft().selected.contains(QString::fromStdString(account.username()));
    };
    options.padding = QMargins(8, 0, 8, 0); // rows in line with the fields above
    _list = new PersonSearchList(_search, &_session, std::move(options), page);
    _list->setObjectName(QStringLiteral("groupMembersList"));
    column->addWidget(_list, 1);
    return page;
}

QWidget* GroupCreateWizard::_buildReview() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    _reviewPreview = new CommunityPreviewCard(content);
    column->addWidget(_reviewPreview);
    _summary = new SummaryCard(content);
    _summary->setObjectName(QStringLiteral("groupSummary"));
    column->addWidget(padded(_summary));
    _reviewMembers = new QVBoxLayout;
    _reviewMembers->setSpacing(0);
    column->addLayout(_reviewMembers);
    _noMembersNote = new WizardNote(QString(), content);
    _noMembersNote->setObjectName(QStringLiteral("groupNoMembersNote"));
    column->addWidget(_noMembersNote);
    _groupNote = new WizardNote(QString(), content);
    column->addWidget(_groupNote);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    return wizardScroll(content, QStringLiteral("groupReviewStep"));
}

void GroupCreateWizard::_rebuildChips() {
    for (QWidget* chip : _chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Later: the chip whose delete mark asked for this is still handling the click.
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    for (const QString& username : draft().selected) {
        const QString name = _names.value(username);
        auto* chip = new MemberChip(name.isEmpty() ? username : name, shownName(username),
                                    [this, username] { toggle(username, _names.value(username)); }, _chips);
        chip->show();
    }
    static_cast<ChipFlow*>(_chips)->relayout();
}

void GroupCreateWizard::_rebuildReviewMembers() {
    while (QLayoutItem* item = _reviewMembers->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& username : draft().selected) {
        const QString name = _names.value(username);
        _reviewMembers->addWidget(reviewMemberRow(name.isEmpty() ? username : name, shownName(username), username));
    }
}

void GroupCreateWizard::_setTexts() {
    _titleField->setTexts(L::wzGroupName());
    _descField->setTexts(L::wzDesc(), L::wzGroupDescHint());
    _profileNote->setText(L::wzStep1GroupNote());
    _noMembersNote->setText(L::wzMembersNone());
    _groupNote->setText(L::wzGroupNote());
    _query->setLabel(L::wzMembersSearch());
}

void GroupCreateWizard::_refresh() {
    const CommunityPreviewCard::Content preview{.caption = L::wzPreviewGroup(),
                                                .title = _titleField->text(),
                                                .placeholder = L::wzPreviewUntitled(),
                                                .icon = QStringLiteral("group"),
                                                .description = _descField->text().trimmed(),
                                                .address = QString(),
                                                .photo = draft().avatar};
    _profilePreview->setContent(preview);
    _reviewPreview->setContent(preview);
    _photo->setBytes(draft().avatar);

    const qsizetype count = draft().selected.size();
    _chipsRow->setVisible(count > 0);
    _selectedCount->setText(L::wzMembersSelected(count));
    _rebuildChips();
    _list->refreshRows();
    _summary->setRows({{L::wzStepMembers(), L::wzMembersCount(count)}});
    _rebuildReviewMembers();
    _noMembersNote->setVisible(count == 0);

    _frame->setTitle(_title());
    _frame->setStep(_step);
    _frame->setRestored(_restored);
    _frame->showBody(_pages[_step]);
    _frame->setBusy(_busy);
    _frame->setError(_error);
    std::function<void()> action;
    if (!_busy) {
        if (_step == 0 && _titleValid())
            action = [this] { _goTo(1); };
        else if (_step == 1)
            action = [this] { _goTo(2); }; // a group may start without members
        else if (_step == 2)
            action = [this] { _create(); /* not awaited: it checks the page is still there */ };
    }
    _frame->setPrimary(_step == 2 ? L::wzCreateGroup() : L::wzNext(), std::move(action));
    _frame->setOnBack(_step > 0 ? std::function<void()>([this] { _goTo(_step - 1); }) : std::function<void()>());
}

void openGroupCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcCreate) << "no navigator to open the group wizard on";
        return;
    }
    nav->pushDetached(new GroupCreateWizard(session, std::move(openChat)));
}

} // namespace zuno
