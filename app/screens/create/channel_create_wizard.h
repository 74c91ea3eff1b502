#pragma once

#include "core/life_token.h"
#include "screens/create/create_wizard_flow.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace zuno {

class ChoiceCard;
class CommunityPreviewCard;
class CounterField;
class PhotoPicker;
class SummaryCard;
class WizardFrame;
class WizardNote;
class WizardSwitchRow;
class ZunoSession;

// Creating a channel in three steps (profile, type, review) over the channel
// draft, so that leaving the wizard loses nothing; on success the new channel
// opens in the wizard's place.
class ChannelCreateWizard : public QWidget {
    Q_OBJECT
public:
    ChannelCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent = nullptr);
    ~ChannelCreateWizard() override;

    int step() const { return _step; }
    bool busy() const { return _busy; }
    bool restored() const { return _restored; }
    std::optional<QString> error() const { return _error; }
    bool isPublic() const { return _isPublic; }
    bool requestsRequired() const { return _requestsRequired; }
    WizardFrame* frame() const { return _frame; }

    // A back request: the previous step, or false on the first (the route may close).
    bool goBack();

    // A creation failure as the error line shows it.
    static QString friendlyChannelError(std::exception_ptr error);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString _title() const;
    QString _address() const;
    bool _titleValid() const;
    bool _typeValid() const;
    void _goTo(int step);
    void _saveDraft();
    void _restore();
    QCoro::Task<> _pickAvatar();
    void _removeAvatar();
    QCoro::Task<> _create();
    QWidget* _buildProfile();
    QWidget* _buildType();
    QWidget* _buildReview();
    void _setTexts();
    void _refresh();

    ZunoSession& _session;
    OpenCreatedChat _openChat;
    int _step = 0;
    bool _busy = false;
    std::optional<QString> _error;
    bool _restored = false;
    bool _isPublic = true;
    bool _requestsRequired = false;

    WizardFrame* _frame;
    QWidget* _pages[3] = {};
    CommunityPreviewCard* _profilePreview = nullptr;
    CommunityPreviewCard* _reviewPreview = nullptr;
    PhotoPicker* _photo = nullptr;
    CounterField* _titleField = nullptr;
    CounterField* _descField = nullptr;
    WizardNote* _profileNote = nullptr;
    ChoiceCard* _publicCard = nullptr;
    ChoiceCard* _privateCard = nullptr;
    QWidget* _addressBox = nullptr;
    CounterField* _addressField = nullptr;
    WizardSwitchRow* _requests = nullptr;
    SummaryCard* _summary = nullptr;
    WizardNote* _reviewNote = nullptr;
    core::LifeToken _life;
};

// Pushes the channel wizard on the navigator of `context`.
void openChannelCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat);

} // namespace zuno
