#include "screens/create/channel_create_wizard.h"

#include "core/errors.h"
#include "kit/app_bar.h"
#include "kit/navigator.h"
#include "l10n/l10n.h"
#include "screens/create/create_wizard_kit.h"
#include "session/community_options.h"
#include "session/session.h"
#include "store/community_draft.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kTitleLimit = 128;
constexpr int kDescriptionLimit = 512;
constexpr int kAddressLimit = 32;

CommunityDraft& draft() { return CommunityDraft::channel(); }

QWidget* padded(QWidget* w) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(w);
    return box;
}

} // namespace

ChannelCreateWizard::ChannelCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent)
    : QWidget(parent), _session(session), _openChat(std::move(openChat)) {
    setObjectName(QStringLiteral("channelCreateWizard"));
    _isPublic = draft().isPublic;
    _requestsRequired = draft().requestsRequired;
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
    _pages[1] = _buildType();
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

ChannelCreateWizard::~ChannelCreateWizard() = default;

QString ChannelCreateWizard::_title() const {
    switch (_step) {
    case 0: return L::chatsNewChannel();
    case 1: return L::wzStepType();
    default: return L::wzStepReview();
    }
}

QString ChannelCreateWizard::_address() const { return CommunityLimits::normalizeAddress(_addressField->text()); }

bool ChannelCreateWizard::_titleValid() const { return !_titleField->text().trimmed().isEmpty(); }

bool ChannelCreateWizard::_typeValid() const {
    return !_isPublic || CommunityLimits::addressComplete(_addressField->text());
}

bool ChannelCreateWizard::goBack() {
    if (_step == 0)
        return false;
    _goTo(_step - 1);
    return true;
}

void ChannelCreateWizard::keyPressEvent(QKeyEvent* e) {
    // Escape leaves the wizard only from the first step; the navigator closes it then.
    if (e->key() == Qt::Key_Escape && goBack()) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void ChannelCreateWizard::_goTo(int step) {
    _saveDraft();
    _step = step;
    _error.reset();
    _refresh();
}

void ChannelCreateWizard::_saveDraft() {
    auto& d = draft();
    d.title = _titleField->text();
    d.description = _descField->text().trimmed();
    d.address = _address();
    d.isPublic = _isPublic;
    d.requestsRequired = _requestsRequired;
    if (!d.persistNonSecrets())
        qCWarning(lcCreate) << "the channel draft did not reach the preferences store";
}

void ChannelCreateWizard::_restore() {
    auto& d = draft();
    d.load();
    // Copies first: each field filled below saves the draft again.
    const CommunityDraft loaded = d;
    _isPublic = loaded.isPublic;
    _requestsRequired = loaded.requestsRequired;
    if (_titleField->text().isEmpty() && !loaded.title.isEmpty())
        _titleField->setText(loaded.title);
    if (_descField->text().isEmpty() && !loaded.description.isEmpty())
        _descField->setText(loaded.description);
    if (_addressField->text().isEmpty() && !loaded.address.isEmpty())
        _addressField->setText(loaded.address);
    _restored = !loaded.title.isEmpty() || !loaded.description.isEmpty() || !loaded.address.isEmpty();
}

QCoro::Task<> ChannelCreateWizard::_pickAvatar() {
    const auto alive = _life.watch();
    auto picking = pickSquareAvatar(this);
    std::optional<QByteArray> bytes = co_await std::move(picking);
    if (!alive || !bytes)
        co_return;
    draft().avatar = std::move(bytes);
    _refresh();
}

void ChannelCreateWizard::_removeAvatar() {
    draft().avatar.reset();
    _refresh();
}

QString ChannelCreateWizard::friendlyChannelError(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    // The server words its errors in Russian whatever the app's language, so
    // its own wording counts beside the current language's.
    if (text.contains(L::theUsernameIsAlreadyTaken()) || text.contains(QStringLiteral("username уже занят")))
        return L::wzAddressTaken();
    if (text.contains(L::publicAddress()) || text.contains(QStringLiteral("публичный адрес")))
        return L::wzAddressBad();
    if (text.contains(QStringLiteral("нет соединения")))
        return L::wzNoConnection();
    return L::wzCreateFailed(text);
}

QCoro::Task<> ChannelCreateWizard::_create() {
    if (_busy)
        co_return;
    const auto alive = _life.watch();
    _busy = true;
    _error.reset();
    _refresh();
    std::exception_ptr failure;
    try {
        auto& d = draft();
        CreateChannelOptions options{.title = _titleField->text().trimmed(),
                                     .description = _descField->text().trimmed(),
                                     .username = _isPublic ? _address() : QString(),
                                     .isPublic = _isPublic,
                                     .joinRequestsRequired = _requestsRequired,
                                     .clientMsgId = d.createKey};
        const std::optional<QByteArray> photo = d.avatar;
        auto creating = _session.createChannel(std::move(options));
        const qint64 chatId = co_await std::move(creating);
        std::optional<QString> note;
        if (photo) {
            auto setting = setCreatedAvatar(_session, chatId, *photo, QStringLiteral("фото канала не загрузилось: "));
            note = co_await std::move(setting);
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
    _error = friendlyChannelError(failure);
    _busy = false;
    _refresh();
}

// ---- the steps ----

QWidget* ChannelCreateWizard::_buildProfile() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    _profilePreview = new CommunityPreviewCard(content);
    column->addWidget(_profilePreview);
    column->addWidget(wizardGap(16));
    _photo = new PhotoPicker([this] { _pickAvatar(); /* not awaited: it checks the page is still there */ },
                             [this] { _removeAvatar(); }, content);
    _photo->setObjectName(QStringLiteral("channelPhoto"));
    column->addWidget(_photo, 0, Qt::AlignHCenter);
    column->addWidget(wizardGap(12));
    _titleField = new CounterField({.label = L::wzChannelName(), .maxLength = kTitleLimit}, content);
    _titleField->setText(draft().title);
    _titleField->setObjectName(QStringLiteral("channelTitleField"));
    column->addWidget(padded(_titleField));
    column->addWidget(wizardGap(18));
    _descField = new CounterField(
        {.label = L::wzDesc(), .maxLength = kDescriptionLimit, .hint = L::wzChannelDescHint(), .minLines = 3, .maxLines = 6},
        content);
    _descField->setText(draft().description);
    _descField->setObjectName(QStringLiteral("channelDescriptionField"));
    column->addWidget(padded(_descField));
    column->addWidget(wizardGap(12));
    _profileNote = new WizardNote(L::wzStep1ChannelNote(), content);
    column->addWidget(_profileNote);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    for (CounterField* field : {_titleField, _descField})
        connect(field, &CounterField::textChanged, this, [this] {
            _refresh();
            _saveDraft();
        });
    return wizardScroll(content, QStringLiteral("channelProfileStep"));
}

QWidget* ChannelCreateWizard::_buildType() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(wizardGap(12));
    _publicCard = new ChoiceCard(QString(), QString(), [this] {
        _isPublic = true;
        _refresh();
    }, content);
    _publicCard->setObjectName(QStringLiteral("channelTypePublic"));
    _privateCard = new ChoiceCard(QString(), QString(), [this] {
        _isPublic = false;
        _refresh();
    }, content);
    _privateCard->setObjectName(QStringLiteral("channelTypePrivate"));
    for (ChoiceCard* card : {_publicCard, _privateCard}) {
        column->addWidget(padded(card));
        column->addWidget(wizardGap(8));
    }
    _addressField = new CounterField({.label = L::wzAddress(), .maxLength = kAddressLimit, .prefix = QStringLiteral("@")},
                                     content);
    _addressField->setText(draft().address);
    _addressField->setObjectName(QStringLiteral("channelAddressField"));
    _addressBox = padded(_addressField);
    column->addWidget(_addressBox);
    connect(_addressField, &CounterField::textChanged, this, [this] { _refresh(); });
    _requests = new WizardSwitchRow(QString(), QString(), [this](bool on) {
        _requestsRequired = on;
        _refresh();
    }, content);
    _requests->setObjectName(QStringLiteral("channelRequestsRow"));
    _requests->toggle()->setObjectName(QStringLiteral("channelRequestsSwitch"));
    column->addWidget(_requests);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    return wizardScroll(content, QStringLiteral("channelTypeStep"));
}

QWidget* ChannelCreateWizard::_buildReview() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    _reviewPreview = new CommunityPreviewCard(content);
    column->addWidget(_reviewPreview);
    _summary = new SummaryCard(content);
    _summary->setObjectName(QStringLiteral("channelSummary"));
    column->addWidget(padded(_summary));
    _reviewNote = new WizardNote(QString(), content);
    column->addWidget(_reviewNote);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    return wizardScroll(content, QStringLiteral("channelReviewStep"));
}

void ChannelCreateWizard::_setTexts() {
    _titleField->setTexts(L::wzChannelName());
    _descField->setTexts(L::wzDesc(), L::wzChannelDescHint());
    _addressField->setTexts(L::wzAddress());
    _publicCard->setTexts(L::wzTypePublic(), L::wzTypePublicHint());
    _privateCard->setTexts(L::wzTypePrivate(), L::wzTypePrivateHint());
    _requests->setTexts(L::wzRequests(), L::wzRequestsHint());
    _reviewNote->setText(L::wzChannelNote());
    _profileNote->setText(L::wzStep1ChannelNote());
}

void ChannelCreateWizard::_refresh() {
    const QString address = _address();
    const CommunityPreviewCard::Content preview{.caption = L::wzPreviewChannel(),
                                                .title = _titleField->text(),
                                                .placeholder = L::wzPreviewUntitled(),
                                                .icon = QStringLiteral("campaign"),
                                                .description = _descField->text().trimmed(),
                                                .address = _isPublic ? address : QString(),
                                                .photo = draft().avatar};
    _profilePreview->setContent(preview);
    _reviewPreview->setContent(preview);
    _photo->setBytes(draft().avatar);

    _publicCard->setSelected(_isPublic);
    _privateCard->setSelected(!_isPublic);
    _addressBox->setVisible(_isPublic);
    _addressField->setHelper(address.isEmpty() ? L::wzAddressRequiredHint() : L::wzAddressHint());
    _addressField->setError(CommunityLimits::addressError(_addressField->text()));
    _requests->setChecked(_requestsRequired);

    SummaryCard::Rows rows{{L::wzReviewType(), _isPublic ? L::wzTypePublic() : L::wzTypePrivate()}};
    if (_isPublic)
        rows.emplace_back(L::wzReviewAddress(), u'@' + address);
    rows.emplace_back(L::wzReviewRequests(), _requestsRequired ? L::wzReviewOn() : L::wzReviewOff());
    _summary->setRows(rows);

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
        else if (_step == 1 && _typeValid())
            action = [this] { _goTo(2); };
        else if (_step == 2)
            action = [this] { _create(); /* not awaited: it checks the page is still there */ };
    }
    _frame->setPrimary(_step == 2 ? L::wzCreateChannel() : L::wzNext(), std::move(action));
    _frame->setOnBack(_step > 0 ? std::function<void()>([this] { _goTo(_step - 1); }) : std::function<void()>());
}

void openChannelCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat) {
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) {
        qCWarning(lcCreate) << "no navigator to open the channel wizard on";
        return;
    }
    nav->pushDetached(new ChannelCreateWizard(session, std::move(openChat)));
}

} // namespace zuno
