#pragma once

#include "screens/create/community_create_wizard.h"

#include <exception>

namespace zuno {

class ChoiceCard;
class CounterField;
class WizardSwitchRow;

// Creating a channel: the profile, then whether it is public (with its address)
// and takes join requests, then the review.
class ChannelCreateWizard : public CommunityCreateWizard {
    Q_OBJECT
public:
    ChannelCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent = nullptr);
    ~ChannelCreateWizard() override;

    bool isPublic() const { return _isPublic; }
    bool requestsRequired() const { return _requestsRequired; }

    // A creation failure as the error line shows it.
    static QString friendlyChannelError(std::exception_ptr error);

private:
    Texts texts() const override;
    QWidget* buildSecondStep() override;
    bool secondStepDone() const override;
    void saveOwn(CommunityDraft& draft) override;
    bool restoreOwn(const CommunityDraft& loaded) override;
    QString previewAddress() const override;
    void setOwnTexts() override;
    void refreshOwn() override;
    QCoro::Task<Made> make(ZunoSession& session) override;
    QString failureText(std::exception_ptr error) const override;
    QString _address() const;

    bool _isPublic = true;
    bool _requestsRequired = false;
    ChoiceCard* _publicCard = nullptr;
    ChoiceCard* _privateCard = nullptr;
    QWidget* _addressBox = nullptr;
    CounterField* _addressField = nullptr;
    WizardSwitchRow* _requests = nullptr;
};

// Pushes the channel wizard on the navigator of `context`.
void openChannelCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat);

} // namespace zuno
