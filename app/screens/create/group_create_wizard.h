#pragma once

#include "screens/create/community_create_wizard.h"

#include <QHash>

class QLabel;

namespace kit {
class TextField;
}

namespace zuno {

class PersonSearchController;
class PersonSearchList;

// Creating a group: the profile, then the people to add, then the review. The
// group is made with its members in one request, then gets its description
// and photo.
class GroupCreateWizard : public CommunityCreateWizard {
    Q_OBJECT
public:
    GroupCreateWizard(ZunoSession& session, OpenCreatedChat openChat, QWidget* parent = nullptr);
    ~GroupCreateWizard() override;

    PersonSearchController* search() const { return _search; }
    PersonSearchList* searchList() const { return _list; }
    kit::TextField* queryField() const { return _query; }
    // The shown name of a chosen user name: the display name, else "@" and the user name.
    QString shownName(const QString& username) const;
    // Chooses the person, or lets go of a chosen one.
    void toggle(const QString& username, const QString& displayName);

private:
    Texts texts() const override;
    QWidget* buildSecondStep() override;
    void addReviewRows(QWidget* content, QVBoxLayout* column) override;
    bool secondStepDone() const override;
    bool restoreOwn(const CommunityDraft& loaded) override;
    void setOwnTexts() override;
    void refreshOwn() override;
    QCoro::Task<Made> make(ZunoSession& session) override;
    QString failureText(std::exception_ptr error) const override;
    void goTo(int step) override;
    void _rebuildChips();
    void _rebuildReviewMembers();

    QHash<QString, QString> _names; // user name → display name, this visit only
    PersonSearchController* _search;
    QWidget* _chipsRow = nullptr;
    QWidget* _chips = nullptr;
    QLabel* _selectedCount = nullptr;
    kit::TextField* _query = nullptr;
    PersonSearchList* _list = nullptr;
    QVBoxLayout* _reviewMembers = nullptr;
    WizardNote* _noMembersNote = nullptr;
};

// Pushes the group wizard on the navigator of `context`.
void openGroupCreateWizard(QWidget* context, ZunoSession& session, OpenCreatedChat openChat);

} // namespace zuno
