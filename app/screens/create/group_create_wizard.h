#pragma once

#include "core/life_token.h"
#include "screens/create/create_wizard_flow.h"

#include <QHash>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kit {
class TextField;
}

namespace zuno {

class CommunityPreviewCard;
class CounterField;
class PersonSearchController;
class PersonSearchList;
class PhotoPicker;
class SummaryCard;
class WizardFrame;
class WizardNote;
class ZunoSession;

// Creating a group in three steps (profile, members, review) over the group
// draft; the group is made with its members in one request, then gets its
// description and photo, and opens in the wizard's place.
class GroupCreateWizard : public QWidget {
    Q_OBJECT
public:
    GroupCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent = nullptr);
    ~GroupCreateWizard() override;

    int step() const { return _step; }
    bool busy() const { return _busy; }
    bool restored() const { return _restored; }
    std::optional<QString> error() const { return _error; }
    WizardFrame* frame() const { return _frame; }
    PersonSearchController* search() const { return _search; }
    PersonSearchList* searchList() const { return _list; }
    kit::TextField* queryField() const { return _query; }
    // The shown name of a chosen user name: the display name, else "@" and the user name.
    QString shownName(const QString& username) const;
    // Chooses the person, or lets go of a chosen one.
    void toggle(const QString& username, const QString& displayName);

    bool goBack();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString _title() const;
    bool _titleValid() const;
    void _goTo(int step);
    void _saveDraft();
    void _restore();
    QCoro::Task<> _pickAvatar();
    void _removeAvatar();
    QCoro::Task<> _create();
    QWidget* _buildProfile();
    QWidget* _buildMembers();
    QWidget* _buildReview();
    void _rebuildChips();
    void _rebuildReviewMembers();
    void _setTexts();
    void _refresh();

    ZunoSession& _session;
    OpenCreatedChat _openChat;
    int _step = 0;
    bool _busy = false;
    std::optional<QString> _error;
    bool _restored = false;
    QHash<QString, QString> _names; // user name → display name, this visit only

    WizardFrame* _frame;
    PersonSearchController* _search;
    QWidget* _pages[3] = {};
    CommunityPreviewCard* _profilePreview = nullptr;
    CommunityPreviewCard* _reviewPreview = nullptr;
    PhotoPicker* _photo = nullptr;
    CounterField* _titleField = nullptr;
    CounterField* _descField = nullptr;
    WizardNote* _profileNote = nullptr;
    QWidget* _chipsRow = nullptr;
    QWidget* _chips = nullptr;
    QLabel* _selectedCount = nullptr;
    kit::TextField* _query = nullptr;
    PersonSearchList* _list = nullptr;
    SummaryCard* _summary = nullptr;
    QVBoxLayout* _reviewMembers = nullptr;
    WizardNote* _noMembersNote = nullptr;
    WizardNote* _groupNote = nullptr;
    core::LifeToken _life;
};

// Pushes the group wizard on the navigator of `context`.
void openGroupCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat);

} // namespace zuno
