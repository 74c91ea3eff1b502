/*
 * Adds to the shared creation wizard what only a channel has: public or private type, public
 * address and the join request switch. The choices live in two flags and the address field; each
 * change calls refresh(), which comes back through refreshOwn() to bring the widgets and the
 * review rows in line. The base class drives the steps and the draft and calls make() when the
 * user confirms.
 */
#include "screens/create/channel_create_wizard.h"

#include "core/errors.h"
#include "core/no_connection_error.h"
#include "l10n/texts_community.h"
#include "l10n/texts_home.h"
#include "screens/create/create_wizard_kit.h"
#include "session/community/community_options.h"
#include "session/session.h"
#include "store/community_draft.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace zuno {

namespace {

constexpr int kAddressLimit = 32;

} // namespace

ChannelCreateWizard::ChannelCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent)
    : CommunityCreateWizard(session, std::move(openChat),
                            {.name = "channel",
                             .draft = CommunityDraft::channel(),
                             .icon = QStringLiteral("campaign"),
                             .photoLead = QStringLiteral("фото канала не загрузилось: ")},
                            parent) {
    // The flags are set before assemble(), whose refresh reads them. assemble() is called here and
    // not by the base constructor, because it calls virtual methods that would not reach this
    // class while the base is still being built.
    _isPublic = draft().isPublic;
    _requestsRequired = draft().requestsRequired;
    assemble();
}

ChannelCreateWizard::~ChannelCreateWizard() = default;

CommunityCreateWizard::Texts ChannelCreateWizard::texts() const {
    return {.firstTitle = L::chatsNewChannel(),
            .secondTitle = L::wzStepType(),
            .nameLabel = L::wzChannelName(),
            .descriptionHint = L::wzChannelDescHint(),
            .profileNote = L::wzStep1ChannelNote(),
            .reviewNote = L::wzChannelNote(),
            .previewCaption = L::wzPreviewChannel(),
            .createLabel = L::wzCreateChannel()};
}

// Reads the field directly, so it can be called only after buildSecondStep() has run.
QString ChannelCreateWizard::_address() const { return CommunityLimits::normalizeAddress(_addressField->text()); }

// A private channel needs no address, so whatever is left in the hidden field cannot block the
// step.
bool ChannelCreateWizard::secondStepDone() const {
    return !_isPublic || CommunityLimits::addressComplete(_addressField->text());
}

QString ChannelCreateWizard::previewAddress() const { return _isPublic ? _address() : QString(); }

void ChannelCreateWizard::saveOwn(CommunityDraft& d) {
    // The address is saved for a private channel too, so switching back to public finds it again.
    d.address = _address();
    d.isPublic = _isPublic;
    d.requestsRequired = _requestsRequired;
}

bool ChannelCreateWizard::restoreOwn(const CommunityDraft& loaded) {
    _isPublic = loaded.isPublic;
    _requestsRequired = loaded.requestsRequired;
    // Text already in the field wins over the stored address.
    if (_addressField->text().isEmpty() && !loaded.address.isEmpty())
        _addressField->setText(loaded.address);
    // Tells the base whether this kind found anything worth a restored notice. The flags do not
    // count: a draft that only says "private" returns false. The base checks the title itself.
    return !loaded.description.isEmpty() || !loaded.address.isEmpty();
}

// The error must not be null, as std::rethrow_exception() requires. Rethrowing makes its type
// available, and handlers are tried from the top, so a lost connection is answered before the
// broader types get a turn. An exception of an unknown type leaves the text empty and ends in the
// general message.
QString ChannelCreateWizard::friendlyChannelError(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const NoConnectionError&) {
        return L::wzNoConnection();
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
    return L::wzCreateFailed(text);
}

QString ChannelCreateWizard::failureText(std::exception_ptr error) const { return friendlyChannelError(error); }

QCoro::Task<CommunityCreateWizard::Made> ChannelCreateWizard::make(ZunoSession& session) {
    // Everything is read from the form before the wait, because the page may be gone when the
    // answer comes; after it only the chat's id is used. A private channel sends an empty user
    // name even if the field still holds text. The key comes from the draft, which is cleared only
    // after success, so a repeated attempt can send the same one.
    CreateChannelOptions options{.title = typedTitle().trimmed(),
                                 .description = typedDescription(),
                                 .username = _isPublic ? _address() : QString(),
                                 .isPublic = _isPublic,
                                 .joinRequestsRequired = _requestsRequired,
                                 .clientMsgId = draft().createKey};
    auto creating = session.createChannel(std::move(options));
    const qint64 chatId = co_await std::move(creating);
    co_return Made{.chatId = chatId};
}

QWidget* ChannelCreateWizard::buildSecondStep() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(wizardGap(12));
    // The cards do not switch each other off. Each sets the flag, and refreshOwn() then marks
    // exactly one as selected. Their texts stay empty until setOwnTexts() fills them, which also
    // happens at a change of language.
    _publicCard = new ChoiceCard(QString(), QString(), [this] {
        _isPublic = true;
        refresh();
    }, content);
    _publicCard->setObjectName(QStringLiteral("channelTypePublic"));
    _privateCard = new ChoiceCard(QString(), QString(), [this] {
        _isPublic = false;
        refresh();
    }, content);
    _privateCard->setObjectName(QStringLiteral("channelTypePrivate"));
    for (ChoiceCard* card : {_publicCard, _privateCard}) {
        column->addWidget(wizardPadded(card));
        column->addWidget(wizardGap(8));
    }
    _addressField = new CounterField({.label = L::wzAddress(), .maxLength = kAddressLimit, .prefix = QStringLiteral("@")},
                                     content);
    // Filled before textChanged is connected: refresh() would touch the switch row and the review
    // page, which do not exist yet.
    _addressField->setText(draft().address);
    _addressField->setObjectName(QStringLiteral("channelAddressField"));
    // The padded box is kept because refreshOwn() hides it whole, margins included.
    _addressBox = wizardPadded(_addressField);
    column->addWidget(_addressBox);
    connect(_addressField, &CounterField::textChanged, this, [this] { refresh(); });
    nextOnEnter(_addressField);
    _requests = new WizardSwitchRow(QString(), QString(), [this](bool on) {
        _requestsRequired = on;
        refresh();
    }, content);
    _requests->setObjectName(QStringLiteral("channelRequestsRow"));
    _requests->toggle()->setObjectName(QStringLiteral("channelRequestsSwitch"));
    column->addWidget(_requests);
    column->addWidget(wizardGap(16));
    column->addStretch(1);
    return wizardScroll(content, QStringLiteral("channelTypeStep"));
}

void ChannelCreateWizard::setOwnTexts() {
    _addressField->setTexts(L::wzAddress());
    _publicCard->setTexts(L::wzTypePublic(), L::wzTypePublicHint());
    _privateCard->setTexts(L::wzTypePrivate(), L::wzTypePrivateHint());
    _requests->setTexts(L::wzRequests(), L::wzRequestsHint());
}

void ChannelCreateWizard::refreshOwn() {
    const QString address = _address();
    _publicCard->setSelected(_isPublic);
    _privateCard->setSelected(!_isPublic);
    // Hiding does not clear the field, so the typed address survives a change of type.
    _addressBox->setVisible(_isPublic);
    _addressField->setHelper(address.isEmpty() ? L::wzAddressRequiredHint() : L::wzAddressHint());
    _addressField->setError(CommunityLimits::addressError(_addressField->text()));
    _requests->setChecked(_requestsRequired);

    // A public channel "news" gets three rows: type, "@news" and join requests. A private one gets
    // two, without the address.
    SummaryCard::Rows rows{{L::wzReviewType(), _isPublic ? L::wzTypePublic() : L::wzTypePrivate()}};
    if (_isPublic)
        rows.emplace_back(L::wzReviewAddress(), u'@' + address);
    rows.emplace_back(L::wzReviewRequests(), _requestsRequired ? L::wzReviewOn() : L::wzReviewOff());
    summary()->setRows(rows);
}

void openChannelCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat) {
    // Capturing by reference works because pushCreateWizard() calls the function before it
    // returns, and at most once, so openChat is moved only once.
    pushCreateWizard(context, "channel", [&session, &openChat] {
        return new ChannelCreateWizard(session, std::move(openChat));
    });
}

} // namespace zuno
