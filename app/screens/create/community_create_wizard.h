#pragma once

#include "core/life_token.h"
#include "screens/create/create_wizard_flow.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class QVBoxLayout;

namespace zuno {

class CommunityDraft;
class CommunityPreviewCard;
class CounterField;
class PhotoPicker;
class SummaryCard;
class WizardFrame;
class WizardNote;
class ZunoSession;

// What the channel and group wizards share: three steps (profile, a second
// step of their own, review) over a draft, so that leaving loses nothing; the
// profile step, the review's preview and summary, the frame's buttons and the
// creation's busy and error handling. On success the new chat opens in the
// wizard's place.
class CommunityCreateWizard : public QWidget {
    Q_OBJECT
public:
    ~CommunityCreateWizard() override;

    int step() const { return _step; }
    bool busy() const { return _busy; }
    bool restored() const { return _restored; }
    std::optional<QString> error() const { return _error; }
    WizardFrame* frame() const { return _frame; }

    // A back request: the previous step, or false on the first (the route may close).
    bool goBack();

protected:
    // What tells the two kinds apart beside their own step.
    struct Kind {
        const char* name; // "channel" or "group": the start of the object names
        CommunityDraft& draft;
        QString icon;      // the preview's icon while there is no photo
        QString photoLead; // the log line's start when the photo did not make it
    };
    // The kind's texts in the current language.
    struct Texts {
        QString firstTitle;  // the app bar on the profile step
        QString secondTitle; // and on the second
        QString nameLabel;
        QString descriptionHint;
        QString profileNote;
        QString reviewNote;
        QString previewCaption;
        QString createLabel;
    };
    // The new chat and the note for the snack bar, when something after the
    // creation itself did not go through.
    struct Made {
        qint64 chatId = 0;
        std::optional<QString> note;
    };

    CommunityCreateWizard(ZunoSession& session, OpenCreatedChat openChat, Kind kind, QWidget* parent);
    // Builds the steps and fills them from the draft; the kind's constructor
    // calls it last, once its own members are there.
    void assemble();

    virtual Texts texts() const = 0;
    virtual QWidget* buildSecondStep() = 0;
    // Rows of the kind's own between the summary and the review's note.
    virtual void addReviewRows(QWidget* content, QVBoxLayout* column);
    virtual bool secondStepDone() const = 0;
    // The draft's fields beyond the title and the description.
    virtual void saveOwn(CommunityDraft& draft);
    // Takes the rest of a loaded draft; true when it held something worth the restored note.
    virtual bool restoreOwn(const CommunityDraft& loaded) = 0;
    virtual QString previewAddress() const;
    virtual void setOwnTexts();
    virtual void refreshOwn();
    // Makes the community from what the draft and the fields hold. Everything
    // it needs of the page is read before its first await: the page may be
    // gone by the time it resumes.
    virtual QCoro::Task<Made> make(ZunoSession& session) = 0;
    virtual QString failureText(std::exception_ptr error) const = 0;
    virtual void goTo(int step);

    void keyPressEvent(QKeyEvent* e) override;

    ZunoSession& session() const { return _session; }
    CommunityDraft& draft() const { return _kind.draft; }
    SummaryCard* summary() const { return _summary; }
    // The title as typed, and the description trimmed.
    QString typedTitle() const;
    QString typedDescription() const;
    // Writes the draft to the preferences store; a refusal is logged.
    void persistDraft();
    void refresh();
    QString objectNameFor(const char* suffix) const;
    // Return in the one-line field does what the main button does, when it can.
    void nextOnEnter(CounterField* field);

private:
    bool _titleValid() const;
    void _saveDraft();
    void _restore();
    QCoro::Task<> _pickAvatar();
    void _removeAvatar();
    QCoro::Task<> _create();
    QWidget* _buildProfile();
    QWidget* _buildReview();
    void _setTexts();

    ZunoSession& _session;
    OpenCreatedChat _openChat;
    Kind _kind;
    int _step = 0;
    bool _busy = false;
    std::optional<QString> _error;
    bool _restored = false;

    WizardFrame* _frame;
    QWidget* _pages[3] = {};
    CommunityPreviewCard* _profilePreview = nullptr;
    CommunityPreviewCard* _reviewPreview = nullptr;
    PhotoPicker* _photo = nullptr;
    CounterField* _titleField = nullptr;
    CounterField* _descField = nullptr;
    WizardNote* _profileNote = nullptr;
    SummaryCard* _summary = nullptr;
    WizardNote* _reviewNote = nullptr;
    core::LifeToken _life;
};

// Pushes the wizard on the navigator of `context`; `kind` names it in the log.
void pushCreateWizard(QWidget* context, const char* kind, const std::function<CommunityCreateWizard*()>& make);

// The column a wizard's field or card stands in, with the side margins.
QWidget* wizardPadded(QWidget* w);

} // namespace zuno
