#include "create_wizard_fixture.h"

#include "kit/buttons.h"
#include "kit/fields.h"
#include "screens/create/group_create_wizard.h"
#include "session/session.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace createtest;
using zuno::CommunityDraft;
using zuno::GroupCreateWizard;

namespace {

class GroupWizardTest : public WizardFixture {
protected:
    GroupCreateWizard* open(int width = 1280, int height = 720) {
        if (!session)
            signIn("bob");
        return show(new GroupCreateWizard(*session, recordOpened()), width, height);
    }
    // Searches the server for `query` and taps the row of `username`.
    void choose(GroupCreateWizard* wizard, const QString& query, const char* username) {
        QLineEdit* edit = wizard->queryField()->editor();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, query);
        clock->advance(zuno::PersonSearchController::kDebounceMs + 10);
        zuno::PersonSearchModel* model = wizard->searchList()->model();
        int row = -1;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (int i = 0; i < model->rowCount(); ++i)
                if (model->candidate(i).account.username() == username)
                    row = i;
            return row >= 0;
        }));
        wizard->searchList()->tapRow(row);
    }
    QStringList chipTexts() const {
        QStringList out;
        for (auto* label : nav->top()->findChildren<QLabel*>(QStringLiteral("groupMemberChipLabel")))
            if (label->isVisible())
                out << label->text();
        return out;
    }
    GroupCreateWizard* toMembers(const QString& title = QStringLiteral("Hikers")) {
        auto* wizard = open();
        type("groupTitleField", title);
        primary();
        EXPECT_EQ(wizard->step(), 1);
        return wizard;
    }
};

TEST_F(GroupWizardTest, AGroupIsMadeWithItsMembersThenDescribedAndOpens) {
    auto* wizard = open();
    type("groupTitleField", QStringLiteral(" Hikers "));
    type("groupDescriptionField", QStringLiteral("Weekend walks"));
    primary();
    ASSERT_EQ(wizard->step(), 1);
    EXPECT_TRUE(primaryEnabled()); // members are optional
    choose(wizard, QStringLiteral("anna"), "anna");
    choose(wizard, QStringLiteral("carl"), "carl");
    EXPECT_EQ(CommunityDraft::group().selected, (QStringList{QStringLiteral("anna"), QStringLiteral("carl")}));
    EXPECT_EQ(chipTexts(), (QStringList{QStringLiteral("Anna Petrova"), QStringLiteral("Carl Jensen")}));
    EXPECT_EQ(nav->top()->findChild<QLabel*>(QStringLiteral("groupSelectedCount"))->text(), QStringLiteral("Selected: 2"));
    primary();

    ASSERT_EQ(wizard->step(), 2);
    EXPECT_EQ(wizard->queryField()->text(), QString()); // the search is left empty
    EXPECT_EQ(nav->top()->findChild<zuno::SummaryCard*>(QStringLiteral("groupSummary"))->rows().front().second,
              QStringLiteral("Members: 2"));
    EXPECT_FALSE(nav->top()->findChild<QWidget*>(QStringLiteral("groupNoMembersNote"))->isVisible());
    const QString key = CommunityDraft::group().createKey;
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));

    ASSERT_EQ(sent(Body::kCreateGroup), 1);
    const auto create = requests(Body::kCreateGroup).front().create_group();
    EXPECT_EQ(create.title(), "Hikers");
    ASSERT_EQ(create.member_usernames_size(), 2);
    EXPECT_EQ(create.member_usernames(0), "anna");
    EXPECT_EQ(QString::fromStdString(create.client_msg_id()), key);
    ASSERT_EQ(sent(Body::kUpdateGroup), 1);
    EXPECT_EQ(requests(Body::kUpdateGroup).front().update_group().description(), "Weekend walks");
    EXPECT_TRUE(CommunityDraft::group().selected.isEmpty());
    EXPECT_EQ(nav->count(), 1);
    EXPECT_FALSE(snack().has_value());
}

TEST_F(GroupWizardTest, TappingAChosenPersonOrItsChipLetsGoAndAgainAppends) {
    auto* wizard = toMembers();
    choose(wizard, QStringLiteral("anna"), "anna");
    choose(wizard, QStringLiteral("carl"), "carl");
    choose(wizard, QStringLiteral("anna"), "anna"); // tapped again: removed
    EXPECT_EQ(CommunityDraft::group().selected, QStringList{QStringLiteral("carl")});
    choose(wizard, QStringLiteral("anna"), "anna"); // and back, at the end
    EXPECT_EQ(CommunityDraft::group().selected, (QStringList{QStringLiteral("carl"), QStringLiteral("anna")}));
    QTest::mouseClick(nav->top()->findChildren<QAbstractButton*>(QStringLiteral("groupMemberChipDelete")).front(),
                      Qt::LeftButton);
    testsupport::processQueuedEvents();
    EXPECT_EQ(CommunityDraft::group().selected, QStringList{QStringLiteral("anna")});
    EXPECT_EQ(chipTexts(), QStringList{QStringLiteral("Anna Petrova")});
    // Leaving the step backwards empties the search too; the choice stays.
    back();
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_TRUE(wizard->search()->query().isEmpty());
    EXPECT_EQ(CommunityDraft::group().selected, QStringList{QStringLiteral("anna")});
}

TEST_F(GroupWizardTest, MembersRestoredFromTheStoreShowByUserNameAndTheDraftIsNoted) {
    auto& draft = CommunityDraft::group();
    draft.selected = {QStringLiteral("anna")};
    ASSERT_TRUE(draft.persistNonSecrets());
    draft = CommunityDraft(QStringLiteral("group_draft")); // a restart
    auto* wizard = open();
    EXPECT_TRUE(wizard->restored());
    EXPECT_TRUE(frame()->restoredNote()->isVisible());
    EXPECT_FALSE(primaryEnabled()); // still no title
    type("groupTitleField", QStringLiteral("Walkers"));
    primary();
    EXPECT_FALSE(frame()->restoredNote()->isVisible());
    EXPECT_EQ(chipTexts(), QStringList{QStringLiteral("@anna")});
    EXPECT_EQ(wizard->shownName(QStringLiteral("anna")), QStringLiteral("@anna"));
}

TEST_F(GroupWizardTest, ADescriptionOnlyStoredRestoresWithoutTheNote) {
    auto& draft = CommunityDraft::group();
    draft.description = QStringLiteral("only this");
    ASSERT_TRUE(draft.persistNonSecrets());
    draft = CommunityDraft(QStringLiteral("group_draft"));
    auto* wizard = open();
    EXPECT_FALSE(wizard->restored());
    EXPECT_EQ(field("groupDescriptionField")->text(), QStringLiteral("only this"));
}

TEST_F(GroupWizardTest, NoMembersIsFineAndTheReviewSaysSo) {
    auto* wizard = toMembers();
    primary();
    ASSERT_EQ(wizard->step(), 2);
    EXPECT_EQ(nav->top()->findChild<zuno::SummaryCard*>(QStringLiteral("groupSummary"))->rows().front().second,
              QStringLiteral("Members: 0"));
    EXPECT_TRUE(nav->top()->findChild<QWidget*>(QStringLiteral("groupNoMembersNote"))->isVisible());
}

TEST_F(GroupWizardTest, AFailedCreateShowsTheFriendlyErrorAndKeepsTheDraft) {
    auto* wizard = toMembers();
    choose(wizard, QStringLiteral("anna"), "anna");
    primary();
    service.setFault(Body::kCreateGroup,
                     {.reply = testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("too many")),
                      .times = 1});
    const QString key = CommunityDraft::group().createKey;
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !wizard->busy(); }));
    EXPECT_EQ(wizard->error(), QStringLiteral("too many"));
    EXPECT_EQ(CommunityDraft::group().selected, QStringList{QStringLiteral("anna")});
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(QString::fromStdString(requests(Body::kCreateGroup).back().create_group().client_msg_id()), key);
}

TEST_F(GroupWizardTest, FollowUpsRunInOrderAndThePhotoNoteWinsWhenBothFail) {
    pickerGives(640, 640);
    auto* wizard = open();
    QTest::mouseClick(nav->top()->findChild<kit::Button*>(QStringLiteral("photoPickerAction")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return CommunityDraft::group().avatar.has_value(); }));
    type("groupTitleField", QStringLiteral("Pictures"));
    type("groupDescriptionField", QStringLiteral("About"));
    primary();
    primary();
    service.setFault(Body::kUpdateGroup,
                     {.reply = testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нет прав"))});
    primary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.empty(); }));
    // Create, the description, then the upload and the avatar.
    std::vector<Body::BodyCase> order;
    for (const auto& r : service.endpoint().received()) {
        const auto kind = r.envelope.body_case();
        if (kind == Body::kCreateGroup || kind == Body::kUpdateGroup)
            order.push_back(kind);
    }
    EXPECT_EQ(order, (std::vector<Body::BodyCase>{Body::kCreateGroup, Body::kUpdateGroup, Body::kUpdateGroup}));
    EXPECT_TRUE(requests(Body::kUpdateGroup).back().update_group().has_avatar_file_id());
    ASSERT_TRUE(snack().has_value());
    EXPECT_TRUE(snack()->startsWith(QStringLiteral("Created, but the photo was not uploaded:"))) << snack()->toStdString();
    (void)wizard;
}

TEST_F(GroupWizardTest, ABlankTitleIsCheckedAgainWhenCreating) {
    auto* wizard = toMembers();
    primary();
    ASSERT_EQ(wizard->step(), 2);
    // The title was blanked behind the review's back (a restored draft, say).
    field("groupTitleField")->setText(QStringLiteral("   "));
    primary();
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kCreateGroup), 0);
}

} // namespace

// The first choice brings the chips in; the list stays where the pointer is,
// so a second click at the same place lands on the same person again.
TEST_F(GroupWizardTest, ChoosingSomeoneLeavesTheListUnderThePointer) {
    addPerson("andy", "Andy Moss");
    addPerson("ann", "Ann Lee");
    auto* wizard = toMembers();
    QLineEdit* edit = wizard->queryField()->editor();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("an"));
    clock->advance(zuno::PersonSearchController::kDebounceMs + 10);
    zuno::PersonSearchList* list = wizard->searchList();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->model()->rowCount() >= 3; }));
    testsupport::processQueuedEvents();

    QWidget* window = nav.get();
    QWidget* viewport = list->rowsView()->viewport();
    auto personAt = [&](QPoint at) -> qint64 {
        for (int i = 0; i < list->model()->rowCount(); ++i)
            if (zuno::PersonSearchRow* row = list->rowsView()->rowWidget(i);
                row && row->isVisible() && QRect(row->mapTo(window, QPoint()), row->size()).contains(at))
                return row->accountId();
        return 0;
    };
    auto clickAt = [&](QPoint at) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(window, at));
        testsupport::processQueuedEvents();
    };
    std::vector<QPoint> places;
    for (int i : {0, 1, 2}) {
        zuno::PersonSearchRow* row = list->rowsView()->rowWidget(i);
        ASSERT_NE(row, nullptr) << i;
        places.push_back(row->mapTo(window, row->rect().center()));
    }
    std::vector<qint64> people;
    for (const QPoint& at : places) {
        people.push_back(personAt(at));
        clickAt(at);
        EXPECT_EQ(personAt(at), people.back()) << "the row under the pointer changed";
    }
    EXPECT_EQ(CommunityDraft::group().selected.size(), 3);
    // A second click at the first place lets go of the first person chosen.
    const QString first = CommunityDraft::group().selected.front();
    clickAt(places.front());
    EXPECT_EQ(CommunityDraft::group().selected.size(), 2);
    EXPECT_FALSE(CommunityDraft::group().selected.contains(first));
    EXPECT_EQ(personAt(places.front()), people.front());
}

// More chosen people than one line holds: the band shows whole chips only,
// after each choice and after scrolling back through the lines with the wheel.
TEST_F(GroupWizardTest, TheChipBandShowsWholeChipsOnly) {
    auto* wizard = toMembers();
    auto* band = nav->top()->findChild<QScrollArea*>(QStringLiteral("groupMemberChips"));
    ASSERT_NE(band, nullptr);
    auto partlyShown = [&] {
        QStringList cut;
        const QRect seen = band->viewport()->rect();
        for (auto* chip : band->findChildren<QWidget*>(QStringLiteral("groupMemberChip"))) {
            if (chip->isHidden())
                continue;
            const QRect at(chip->mapTo(band->viewport(), QPoint()), chip->size());
            if (seen.intersects(at) && !seen.contains(at))
                cut << chip->findChild<QLabel*>(QStringLiteral("groupMemberChipLabel"))->text();
        }
        return cut;
    };
    for (int i = 0; i < 14; ++i) {
        wizard->toggle(QStringLiteral("member%1").arg(i), QStringLiteral("Member Number %1").arg(i));
        testsupport::processQueuedEvents();
        EXPECT_EQ(partlyShown(), QStringList()) << "after choosing " << i + 1;
    }
    ASSERT_GT(band->verticalScrollBar()->maximum(), 0) << "the chips should need more than one line";
    for (int notch = 0; notch < 6; ++notch) {
        QWheelEvent up(QPointF(10, 10), band->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, QWheelEvent::DefaultDeltasPerStep),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(band->viewport(), &up);
        testsupport::processQueuedEvents();
        EXPECT_EQ(partlyShown(), QStringList()) << "after wheel notch " << notch + 1;
    }
    EXPECT_EQ(band->verticalScrollBar()->value(), 0);
}
