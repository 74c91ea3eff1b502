/*
 * Runs the three steps shared by the creation wizards: profile, a step of the kind's own, and
 * review. The widgets and the draft hold what was typed; refresh() is the one place that carries
 * this state to the frame, the previews and the buttons. Typing in the profile and changing step
 * both save the draft, and _create() sends it off and replaces the page with the new chat. A
 * derived class supplies its part through virtual methods and has to call assemble() from its own
 * constructor.
 */
#include "screens/create/community_create_wizard.h"

#include "kit/navigator.h"
#include "l10n/texts_community.h"
#include "l10n/texts_group_admin.h"
#include "screens/create/create_wizard_kit.h"
#include "store/community_draft.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kTitleLimit = 128;
constexpr int kDescriptionLimit = 512;

} // namespace

QWidget* wizardPadded(QWidget* w) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, 0);
    // The layout moves the widget under the box, whatever parent it had, so hiding or deleting the
    // box takes the widget with it.
    layout->addWidget(w);
    return box;
}

// Builds only the empty frame. The pages need the virtual methods of the kind, which cannot be
// reached from here.
CommunityCreateWizard::CommunityCreateWizard(ZunoSession& session, OpenCreatedChat openChat, Kind kind,
                                             QWidget* parent)
    : QWidget(parent), _session(session), _openChat(std::move(openChat)), _kind(std::move(kind)) {
    setObjectName(objectNameFor("CreateWizard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new WizardFrame(this);
    layout->addWidget(_frame);
    // Back goes one step down and closes the page only from the first step.
    connect(_frame, &WizardFrame::backRequested, this, [this] {
        if (!goBack())
            if (kit::Navigator* nav = kit::Navigator::of(this))
                nav->popPage(this);
    });
}

CommunityCreateWizard::~CommunityCreateWizard() = default;

void CommunityCreateWizard::assemble() {
    _pages[0] = _buildProfile();
    _pages[1] = buildSecondStep();
    _pages[2] = _buildReview();
    for (QWidget* page : _pages)
        _frame->addBody(page);
    // Comes after all three pages: filling a field fires textChanged, whose handler runs
    // refresh(), and that touches widgets of the profile and the review.
    _restore();
    connect(&LocaleNotifier::instance(), &LocaleNotifier::changed, this, [this] {
        _setTexts();
        refresh();
    });
    _setTexts();
    refresh();
}

QString CommunityCreateWizard::objectNameFor(const char* suffix) const {
    // For the kind "channel" and the suffix "TitleField" this gives "channelTitleField".
    return QLatin1String(_kind.name) + QLatin1String(suffix);
}

void CommunityCreateWizard::nextOnEnter(CounterField* field) {
    // Enter goes through the frame's primary button, so it follows the action refresh() has set.
    connect(field, &CounterField::submitted, this, [this] { _frame->triggerPrimary(); });
}

QString CommunityCreateWizard::typedTitle() const { return _titleField->text(); }

QString CommunityCreateWizard::typedDescription() const { return _descField->text().trimmed(); }

// A title of spaces only counts as empty.
bool CommunityCreateWizard::_titleValid() const { return !_titleField->text().trimmed().isEmpty(); }

void CommunityCreateWizard::addReviewRows(QWidget*, QVBoxLayout*) {}

void CommunityCreateWizard::saveOwn(CommunityDraft&) {}

QString CommunityCreateWizard::previewAddress() const { return {}; }

void CommunityCreateWizard::setOwnTexts() {}

void CommunityCreateWizard::refreshOwn() {}

bool CommunityCreateWizard::goBack() {
    if (_step == 0)
        return false;
    goTo(_step - 1);
    return true;
}

void CommunityCreateWizard::keyPressEvent(QKeyEvent* e) {
    // Escape leaves the wizard only from the first step; the navigator closes it then.
    if (e->key() == Qt::Key_Escape && goBack()) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The step indexes the pages and titles in refresh(), so it must be 0, 1 or 2. Saving comes first,
// and an error from an earlier attempt is dropped so that it does not follow the user to another
// step.
void CommunityCreateWizard::goTo(int step) {
    _saveDraft();
    _step = step;
    _error.reset();
    refresh();
}

void CommunityCreateWizard::persistDraft() {
    // A failed save is only logged; the wizard goes on with the draft in memory.
    if (!draft().persistNonSecrets())
        qCWarning(lcCreate, "the %s draft did not reach the preferences store", _kind.name);
}

void CommunityCreateWizard::_saveDraft() {
    CommunityDraft& d = draft();
    d.title = _titleField->text();
    // The description is stored trimmed, the title as typed.
    d.description = typedDescription();
    saveOwn(d);
    persistDraft();
}

void CommunityCreateWizard::_restore() {
    CommunityDraft& d = draft();
    d.load();
    // Copies first: each field filled below saves the draft again, so the
    // kind's own fields go in before the title does.
    const CommunityDraft loaded = d;
    const bool more = restoreOwn(loaded);
    // Only empty fields are filled, so text already there is not overwritten.
    if (_titleField->text().isEmpty() && !loaded.title.isEmpty())
        _titleField->setText(loaded.title);
    if (_descField->text().isEmpty() && !loaded.description.isEmpty())
        _descField->setText(loaded.description);
    _restored = !loaded.title.isEmpty() || more;
}

QCoro::Task<> CommunityCreateWizard::_pickAvatar() {
    const auto alive = _life.watch();
    auto picking = pickSquareAvatar(this);
    std::optional<QByteArray> bytes = co_await std::move(picking);
    // The watch was taken before the wait, so it can be asked without touching a page that is
    // gone. No bytes means no new picture, and the current one stays.
    if (!alive || !bytes)
        co_return;
    draft().avatar = std::move(bytes);
    refresh();
}

void CommunityCreateWizard::_removeAvatar() {
    draft().avatar.reset();
    refresh();
}

QCoro::Task<> CommunityCreateWizard::_create() {
    // Stops a second run while the first is waiting, which could otherwise create two chats.
    if (_busy || !_titleValid())
        co_return;
    const auto alive = _life.watch();
    _busy = true;
    _error.reset();
    refresh();
    // Held here: the page may be gone by the time the requests answer.
    ZunoSession& session = _session;
    // The draft is used after the wait even if the page has closed, so it has to outlive the page.
    CommunityDraft& d = draft();
    const QString photoLead = _kind.photoLead;
    std::exception_ptr failure;
    try {
        // Copied before the wait, so the photo sent is the one chosen when creation began,
        // whatever happens to the draft meanwhile.
        const std::optional<QByteArray> photo = d.avatar;
        // make() runs on this object, so an override must not use its members after its own wait
        // without knowing that the page still exists.
        auto making = make(session);
        Made made = co_await std::move(making);
        // The photo comes second because setting it needs the id of the created chat.
        if (photo) {
            auto setting = setCreatedAvatar(session, made.chatId, *photo, photoLead);
            if (std::optional<QString> photoNote = co_await std::move(setting))
                made.note = photoNote; // the photo's note takes the place of any other
        }
        // Cleared before the page is tested: the chat exists by now, and a draft left behind would
        // be offered again by the next wizard.
        clearCreatedDraft(d);
        if (!alive)
            co_return;
        replaceWithCreatedChat(this, made.chatId, _openChat, made.note);
        _busy = false; // the page is on its way out; nothing redraws it
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // The draft is left as it was, so the user can correct the form and try again.
    _error = failureText(failure);
    _busy = false;
    refresh();
}

// ---- the shared steps ----

QWidget* CommunityCreateWizard::_buildProfile() {
    const Texts words = texts();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    _profilePreview = new CommunityPreviewCard(content);
    column->addWidget(_profilePreview);
    column->addWidget(wizardGap(16));
    _photo = new PhotoPicker([this] { _pickAvatar(); /* not awaited: it checks the page is still there */ },
                             [this] { _removeAvatar(); }, content);
    _photo->setObjectName(objectNameFor("Photo"));
    column->addWidget(_photo, 0, Qt::AlignHCenter);
    column->addWidget(wizardGap(12));
    _titleField = new CounterField({.label = words.nameLabel, .maxLength = kTitleLimit}, content);
    // The fields are filled before their signals are connected below, so building the page neither
    // refreshes nor saves.
    _titleField->setText(draft().title);
    _titleField->setObjectName(objectNameFor("TitleField"));
    column->addWidget(wizardPadded(_titleField));
    column->addWidget(wizardGap(18));
    _descField = new CounterField({.label = L::wzDesc(),
                                   .maxLength = kDescriptionLimit,
                                   .hint = words.descriptionHint,
                                   .minLines = 3,
                                   .maxLines = 6},
                                  content);
    _descField->setText(draft().description);
    _descField->setObjectName(objectNameFor("DescriptionField"));
    column->addWidget(wizardPadded(_descField));
    column->addWidget(wizardGap(12));
    _profileNote = new WizardNote(words.profileNote, content);
    column->addWidget(_profileNote);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    for (CounterField* field : {_titleField, _descField})
        connect(field, &CounterField::textChanged, this, [this] {
            refresh();
            _saveDraft();
        });
    // Only the title moves on with Enter; the description field is laid out for several lines.
    nextOnEnter(_titleField);
    return wizardScroll(content, objectNameFor("ProfileStep"));
}

QWidget* CommunityCreateWizard::_buildReview() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    _reviewPreview = new CommunityPreviewCard(content);
    column->addWidget(_reviewPreview);
    _summary = new SummaryCard(content);
    _summary->setObjectName(objectNameFor("Summary"));
    column->addWidget(wizardPadded(_summary));
    // The kind's own rows go between the summary and the note; by default there are none.
    addReviewRows(content, column);
    _reviewNote = new WizardNote(texts().reviewNote, content);
    column->addWidget(_reviewNote);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    return wizardScroll(content, objectNameFor("ReviewStep"));
}

void CommunityCreateWizard::_setTexts() {
    // Asked anew at each call, so a change of language brings in the new words.
    const Texts words = texts();
    _titleField->setTexts(words.nameLabel);
    _descField->setTexts(L::wzDesc(), words.descriptionHint);
    _profileNote->setText(words.profileNote);
    _reviewNote->setText(words.reviewNote);
    setOwnTexts();
}

void CommunityCreateWizard::refresh() {
    const Texts words = texts();
    const CommunityPreviewCard::Content preview{.caption = words.previewCaption,
                                                .title = _titleField->text(),
                                                .placeholder = L::wzPreviewUntitled(),
                                                .icon = _kind.icon,
                                                .description = typedDescription(),
                                                .address = previewAddress(),
                                                .photo = draft().avatar};
    _profilePreview->setContent(preview);
    _reviewPreview->setContent(preview);
    _photo->setBytes(draft().avatar);
    refreshOwn();

    const QString titles[] = {words.firstTitle, words.secondTitle, L::wzStepReview()};
    _frame->setTitle(titles[_step]);
    _frame->setStep(_step);
    _frame->setRestored(_restored);
    _frame->showBody(_pages[_step]);
    _frame->setBusy(_busy);
    _frame->setError(_error);
    // Stays empty while a request runs or the step is incomplete. On step 0 the title "News" gives
    // goTo(1), while a blank title gives no action.
    std::function<void()> action;
    if (!_busy) {
        if (_step == 0 && _titleValid())
            action = [this] { goTo(1); };
        else if (_step == 1 && secondStepDone())
            action = [this] { goTo(2); };
        else if (_step == 2)
            action = [this] { _create(); /* not awaited: it checks the page is still there */ };
    }
    _frame->setPrimary(_step == 2 ? words.createLabel : L::wzNext(), std::move(action));
    // On the first step an empty function is passed, since there is no earlier step to go to.
    _frame->setOnBack(_step > 0 ? std::function<void()>([this] { goTo(_step - 1); }) : std::function<void()>());
}

void pushCreateWizard(QWidget* context, const char* kind, const std::function<CommunityCreateWizard*()>& make) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcCreate, "no navigator to open the %s wizard on", kind);
        return;
    }
    // The wizard is made only once a navigator is found, so none is left without an owner.
    nav->pushDetached(make());
}

} // namespace zuno
