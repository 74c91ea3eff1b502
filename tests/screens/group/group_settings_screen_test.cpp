/*
 * Drives the group settings page with clicks and keys against the loopback service, and compares
 * what the page shows, what it holds and which requests went out. State beyond the fixture's three
 * people is put on the service before the page opens, because opening is what loads the lists.
 * Actions run through menus, sheets and dialogs found by object name. A page that is no longer
 * busy has its answer, but the reload after it may still run, so tests that read reloaded data
 * wait for that data or for loading to end.
 */
#include "group_settings_fixture.h"

#include "kit/action_menu.h"
#include "kit/fields.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/toggles.h"
#include "session/session.h"
#include "ui/people/person_picker.h"
#include "ui/people/person_search.h"
#include "ui/people/person_search_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace grouptest;
using Body = zuno::v1::Envelope;

namespace {

// Adds helpers for the member rows, which are found by a name that ends in the account id.
class GroupSettingsTest : public GroupFixture {
protected:
    // Tells whether the signed-in user can act on this member: the row then carries a more button.
    // A row that doesn't exist gives false too.
    bool rowHasMenu(qint64 id) const {
        auto* row = find<QWidget>(QStringLiteral("groupMember-%1").arg(id));
        return row && row->findChild<QWidget*>(QStringLiteral("groupMemberMore"));
    }
    // Returns once the menu is up, so that callers can press its entries at once. If it doesn't
    // come up, the ASSERT ends this helper only, and the calling test runs on with a recorded
    // failure.
    void openMenu(qint64 id) {
        QTest::mouseClick(find<QWidget>(QStringLiteral("groupMember-%1").arg(id)), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupMemberMenuModal")); }));
    }
};

TEST_F(GroupSettingsTest, WhatEachRoleSees) {
    struct Case {
        const char* user;
        bool adminSections;
        bool disband;
        // Account and whether its row has a menu for the signed-in user. The ids are fixture
        // members, held by address and read when the row is checked.
        std::vector<std::pair<qint64*, bool>> menus;
    };
    // Nobody gets a menu for themselves. An administrator has one for the owner as well, while a
    // plain member has none at all.
    const Case cases[] = {
        {"bob", true, true, {{&bob, false}, {&anna, true}, {&carl, true}}},
        {"anna", true, false, {{&bob, true}, {&anna, false}, {&carl, true}}},
        {"carl", false, false, {{&bob, false}, {&anna, false}, {&carl, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        open(c.user);
        EXPECT_TRUE(shows(QStringLiteral("Members (3)")));
        EXPECT_TRUE(shows(QStringLiteral("@bob · owner")));
        EXPECT_TRUE(shows(QStringLiteral("@anna · admin")));
        EXPECT_TRUE(shows(QStringLiteral("@carl · member")));
        EXPECT_TRUE(shows(QStringLiteral("No description")));
        for (const auto& [id, menu] : c.menus)
            EXPECT_EQ(rowHasMenu(*id), menu) << *id;
        // With no links and no log yet an administrator still sees both sections, with their notes.
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupNoInvites"))), c.adminSections);
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupActionLog"))), c.adminSections);
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupEditProfile"))), c.adminSections);
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("addMembersButton"))), c.adminSections);
        EXPECT_FALSE(find<QWidget>(QStringLiteral("groupRequests"))); // none filed
        EXPECT_FALSE(find<QWidget>(QStringLiteral("groupBans")));
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupDisband"))), c.disband);
        // The owner can disband and the others can leave, so exactly one of the two buttons is
        // present.
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupLeave"))), !c.disband);
        // The page was built on *session, so the navigator and its pages go before the session
        // ends. The next round then signs in afresh.
        nav.reset();
        endSession();
    }
    // A plain member's reload asks for none of the administrator lists.
    EXPECT_EQ(sent(Body::kListInvites), 2);
    EXPECT_EQ(sent(Body::kListGroupBans), 2);
}

// The dialog sends just the ticked rights, and the service keeps the administrator bit. Anna
// starts with 2 | 8 = 10, the request carries 8 | 512 = 520, and the reloaded member has 2 | 8 |
// 512 = 522.
TEST_F(GroupSettingsTest, SavingAnAdministratorsRightsKeepsThemAnAdministrator) {
    auto* page = open("bob");
    openMenu(anna);
    ASSERT_TRUE(press(QStringLiteral("groupMember-rights")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupRightsDialog")); }));
    // The names end in the bit value of the right. Anna's fixture rights hold 8 but not 512, hence
    // one ticked box and one empty.
    auto* invite = find<kit::CheckRow>(QStringLiteral("groupRight-8"));
    auto* remove = find<kit::CheckRow>(QStringLiteral("groupRight-512"));
    ASSERT_TRUE(invite && remove);
    EXPECT_TRUE(invite->isChecked());
    EXPECT_FALSE(remove->isChecked());
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(press(QStringLiteral("groupRightsDialogSave")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kSetMemberRights) == 1 && !page->busy(); }));
    const auto request = requests(Body::kSetMemberRights).front().set_member_rights();
    EXPECT_EQ(request.action(), zuno::v1::MEMBER_ACTION_SET_MASK);
    EXPECT_EQ(request.rights_mask(), 8u | 512u); // without the owner and administrator bits
    // memberOf returns a pointer into the page's own list, so it is taken after the reload has
    // finished and not kept across one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->loading(); }));
    const zuno::ChatMemberInfo* after = memberOf(page, anna);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isAdmin);
    EXPECT_EQ(after->rights, 2u | 8u | 512u);
    EXPECT_TRUE(shows(QStringLiteral("@anna · admin")));

    // Cancel sends nothing, and the dialog opens again from the loaded rights.
    openMenu(anna);
    ASSERT_TRUE(press(QStringLiteral("groupMember-rights")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupRightsDialog")); }));
    EXPECT_TRUE(find<kit::CheckRow>(QStringLiteral("groupRight-512"))->isChecked());
    // Unticks a right so that Cancel has a change to drop; the request count must stay at 1.
    QTest::mouseClick(find<kit::CheckRow>(QStringLiteral("groupRight-8")), Qt::LeftButton);
    ASSERT_TRUE(press(QStringLiteral("groupRightsDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kSetMemberRights), 1);
}

// Promote is offered to members without administrator rights and demote to those who have them.
// The bot switch needs both a bot and no administrator rights, so admin_bot gets neither promote
// nor the switch.
TEST_F(GroupSettingsTest, MenuRowsFollowTheMember) {
    const qint64 helper = service.addBot(QStringLiteral("helper_bot"), QStringLiteral("Helper"));
    const qint64 adminBot = service.addBot(QStringLiteral("admin_bot"), QStringLiteral("Admin Bot"));
    service.addMember(group, helper, 0);
    service.addMember(group, adminBot, 2);
    open("bob");
    struct Case {
        qint64 id;
        bool promote;
        bool botSwitch;
    };
    for (const Case& c : {Case{carl, true, false}, Case{anna, false, false}, Case{helper, true, true},
                          Case{adminBot, false, false}}) {
        SCOPED_TRACE(c.id);
        openMenu(c.id);
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupMember-promote"))), c.promote);
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupMember-demote"))), !c.promote);
        EXPECT_EQ(bool(find<QWidget>(QStringLiteral("groupMemberBotSwitch"))), c.botSwitch);
        for (const char* always : {"groupMember-rights", "groupMember-offer", "groupMember-remove", "groupMember-block"})
            EXPECT_TRUE(find<QWidget>(QString::fromLatin1(always))) << always;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav.get(), Qt::Key_Escape);
        // Without this wait openMenu could take the old overlay for the new one, and the next
        // round would look at the previous member's entries.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !overlay(QStringLiteral("groupMemberMenuModal")); }));
    }
    // The bot switch closes the menu at once and sends the bot mask.
    openMenu(helper);
    find<kit::Switch>(QStringLiteral("groupMemberBotSwitch"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kSetMemberRights) == 1; }));
    // Checked right after the request is seen, with no further wait, so the menu can't have stayed
    // open until the reload.
    EXPECT_FALSE(overlay(QStringLiteral("groupMemberMenuModal")));
    // The helper bot had no rights, so the mask is the single bit 2048 with nothing added.
    EXPECT_EQ(requests(Body::kSetMemberRights).front().set_member_rights().rights_mask(), 2048u);
}

TEST_F(GroupSettingsTest, PromoteAndDemoteSendNoMask) {
    auto* page = open("bob");
    openMenu(carl);
    ASSERT_TRUE(press(QStringLiteral("groupMember-promote")));
    // The row changes its text only with reloaded data, so this wait covers the answer and the
    // reload. A menu opened earlier could still offer promote.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@carl · admin")) && !page->busy(); }));
    openMenu(carl);
    ASSERT_TRUE(press(QStringLiteral("groupMember-demote")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shows(QStringLiteral("@carl · member")) && !page->busy(); }));
    const auto sentRights = requests(Body::kSetMemberRights);
    ASSERT_EQ(sentRights.size(), 2u);
    EXPECT_EQ(sentRights[0].set_member_rights().action(), zuno::v1::MEMBER_ACTION_PROMOTE);
    EXPECT_EQ(sentRights[1].set_member_rights().action(), zuno::v1::MEMBER_ACTION_DEMOTE);
    // The field has to be absent, which has_rights_mask tells apart from a mask of 0: the action
    // alone names the change.
    for (const auto& r : sentRights)
        EXPECT_FALSE(r.set_member_rights().has_rights_mask());
}

TEST_F(GroupSettingsTest, RemovingAndBlockingAskFirstAndUnbanNeedsNoQuestion) {
    // A second person to block, since Carl is gone from the group by then.
    const qint64 dora = addPerson("dora", "Dora");
    service.addMember(group, dora, 0);
    auto* page = open("bob");
    openMenu(carl);
    ASSERT_TRUE(press(QStringLiteral("groupMember-remove")));
    ASSERT_TRUE(answer(QStringLiteral("groupRemoveMemberDialog"), QStringLiteral("groupRemoveMemberDialogCancel")));
    testsupport::processQueuedEvents();
    // Cancel must leave no trace on the service. The same menu entry is then used again and
    // confirmed, so the dialog has to work a second time.
    EXPECT_EQ(sent(Body::kRemoveMember), 0);
    openMenu(carl);
    ASSERT_TRUE(press(QStringLiteral("groupMember-remove")));
    ASSERT_TRUE(answer(QStringLiteral("groupRemoveMemberDialog"), QStringLiteral("groupRemoveMemberDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !memberOf(page, carl) && !page->busy(); }));
    EXPECT_EQ(snack(), QStringLiteral("The member has been removed"));
    // The server's own words, as they come.
    EXPECT_TRUE(shows(QStringLiteral("Исключён участник: @carl")));

    openMenu(dora);
    QTest::mouseClick(find<QWidget>(QStringLiteral("groupMember-block")), Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("groupBlockMemberDialog"), QStringLiteral("groupBlockMemberDialogConfirm")));
    // The bans section exists only while there is a ban, so its appearance shows that the reload
    // has brought the new one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find<QWidget>(QStringLiteral("groupBans")) && !page->busy(); }));
    EXPECT_FALSE(memberOf(page, dora));
    EXPECT_TRUE(shows(QStringLiteral("They cannot join until unbanned")));
    EXPECT_TRUE(shows(QStringLiteral("banned by: @bob")));
    ASSERT_TRUE(press(QStringLiteral("groupUnban-%1").arg(dora)));
    // Lifting the last ban takes the whole section away instead of leaving it empty.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !find<QWidget>(QStringLiteral("groupBans")) && !page->busy(); }));
    // Banning and unbanning use the same request, told apart by its banned flag: the first of the
    // two sets it, the last clears it.
    EXPECT_EQ(sent(Body::kSetGroupBan), 2);
    EXPECT_FALSE(requests(Body::kSetGroupBan).back().set_group_ban().banned());
}

TEST_F(GroupSettingsTest, InviteSheetSendsOnlyTheChosenLimits) {
    auto* page = open("anna");
    struct Case {
        QStringList chips;
        std::optional<int> duration;
        std::optional<int> maxUses;
    };
    // No limit is sent as a missing field, not as 0. The second case picks both limits. The third
    // picks one day and then goes back to the 0 chip, so nothing of the first choice may be left
    // in the request.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{QStringLiteral("groupInviteExpiry-604800"), QStringLiteral("groupInviteLimit-20")}, 604800, 20},
        {{QStringLiteral("groupInviteExpiry-86400"), QStringLiteral("groupInviteExpiry-0")}, std::nullopt, std::nullopt},
    };
    // sent() counts from the start of the test, so each round waits for its own request by number.
    int made = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(press(QStringLiteral("groupCreateInvite")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupInviteSheetModal")); }));
        // Every opening starts without limits, so the choices made for the link before aren't
        // carried over.
        EXPECT_TRUE(find<kit::Chip>(QStringLiteral("groupInviteExpiry-0"))->isChecked());
        EXPECT_TRUE(find<kit::Chip>(QStringLiteral("groupInviteLimit-0"))->isChecked());
        for (const QString& chip : c.chips)
            QTest::mouseClick(find<kit::Chip>(chip), Qt::LeftButton);
        ASSERT_TRUE(press(QStringLiteral("groupInviteCreate")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kCreateInvite) == made + 1 && !page->busy(); }));
        ++made;
        const auto request = requests(Body::kCreateInvite).back().create_invite();
        // Turns a missing field into nullopt, so that an unset duration and a sent 0 compare as
        // different.
        EXPECT_EQ(request.has_duration_seconds() ? std::optional<int>(request.duration_seconds()) : std::nullopt, c.duration);
        EXPECT_EQ(request.has_max_uses() ? std::optional<int>(request.max_uses()) : std::nullopt, c.maxUses);
        EXPECT_EQ(snack(), QStringLiteral("Link created and copied"));
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("zuno://join/")));
    }
    // Three rows mean that the reload after the last creation has arrived, not just an earlier
    // one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->invites() && page->invites()->size() == 3 && !page->loading(); }));
    // 604800 s are exactly 7 days, and labels cut down to whole days. As soon as a second has
    // passed between creating and drawing, the label reads 6 d, so both texts are accepted.
    EXPECT_TRUE(shows(QStringLiteral("Active · 7 d left · uses 0/20")) || shows(QStringLiteral("Active · 6 d left · uses 0/20")));

    // Revoking asks first; the row then shows the revoked state without buttons.
    const QString token = QString::fromStdString(page->invites()->front().token());
    auto* row = find<QWidget>(QStringLiteral("groupInvite-") + token);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->findChild<QWidget*>(QStringLiteral("groupInviteRevoke")), Qt::LeftButton);
    ASSERT_TRUE(answer(QStringLiteral("groupRevokeDialog"), QStringLiteral("groupRevokeDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kRevokeInvite) == 1 && !page->busy() && !page->loading(); }));
    // The reload may have built the rows anew, so the row is looked up again by its token instead
    // of using the old pointer. A revoked link keeps its row and loses only the button.
    row = find<QWidget>(QStringLiteral("groupInvite-") + token);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->findChild<QWidget*>(QStringLiteral("groupInviteRevoke")));
}

TEST_F(GroupSettingsTest, AFailedActionShowsItsErrorAndReloads) {
    auto* page = open("bob");
    // Taken after the page has opened, so its first load isn't counted as the reload checked
    // below.
    const int loadsBefore = sent(Body::kGetChatMembers);
    service.setFault(Body::kCreateInvite,
                     {testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нельзя")), 1});
    ASSERT_TRUE(press(QStringLiteral("groupCreateInvite")));
    ASSERT_TRUE(press(QStringLiteral("groupInviteCreate")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->busy() && !page->loading(); }));
    ASSERT_TRUE(snack().has_value());
    // The wording of the error is left open; what matters is that a refusal isn't reported as
    // success.
    EXPECT_NE(*snack(), QStringLiteral("Link created and copied"));
    EXPECT_EQ(sent(Body::kGetChatMembers), loadsBefore + 1);
    // A list that is present but empty shows two things: the reload worked, and the refused link
    // was not made.
    EXPECT_TRUE(page->invites() && page->invites()->empty());
}

// A save carries title, description, address and the join request setting whether they were edited
// or not. The first save changes nothing and still has to have all four, so presence is checked
// apart from value.
TEST_F(GroupSettingsTest, ProfileEditorSendsAllFourFieldsEveryTime) {
    auto* page = open("anna");
    // Opens the editor, saves and waits for its own update request. With nullopt the address field
    // is left as it was loaded.
    const auto save = [&](std::optional<QString> address) {
        ASSERT_TRUE(press(QStringLiteral("groupEditProfile")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupProfileEditorModal")); }));
        if (address) {
            auto* field = find<kit::TextField>(QStringLiteral("groupProfileAddress"));
            ASSERT_TRUE(field);
            // Selecting everything first makes the typed text replace the loaded address instead
            // of adding to it.
            field->editor()->selectAll();
            QTest::keyClicks(field->editor(), *address);
        }
        const int before = sent(Body::kUpdateGroup);
        ASSERT_TRUE(press(QStringLiteral("groupProfileSave")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kUpdateGroup) == before + 1 && !page->busy(); }));
    };
    save(std::nullopt);
    auto update = requests(Body::kUpdateGroup).back().update_group();
    EXPECT_EQ(update.title(), "Book Club");
    EXPECT_TRUE(update.has_description());
    EXPECT_TRUE(update.has_username());
    EXPECT_EQ(update.username(), ""); // a private group
    EXPECT_TRUE(update.has_join_requests_required());
    EXPECT_EQ(snack(), QStringLiteral("Group profile saved"));

    // The spaces and the leading "@" are gone in the request, the same result that the label tests
    // expect from groupAddressToSend.
    save(QStringLiteral("  @reading_club "));
    EXPECT_EQ(requests(Body::kUpdateGroup).back().update_group().username(), "reading_club");
    // An "@" inside is the user's: sent as typed, and the server's refusal is what the user sees.
    auto* snacks = kit::SnackBarHost::of(nav.get());
    // Messages of the earlier saves may still be showing or waiting. They are cleared so that the
    // last check can't read an old success text, and five rounds bound the loop if one doesn't go
    // away.
    for (int i = 0; i < 5 && snack(); ++i) {
        snacks->hideCurrent();
        testsupport::processQueuedEvents();
    }
    ASSERT_FALSE(snack());
    save(QStringLiteral("read@club"));
    EXPECT_EQ(requests(Body::kUpdateGroup).back().update_group().username(), "read@club");
    EXPECT_NE(snack(), QStringLiteral("Group profile saved"));
}

TEST_F(GroupSettingsTest, AddedPeopleRefreshOnlyTheMemberList) {
    const qint64 erin = addPerson("erin", "Erin");
    auto* page = open("bob");
    // Compared at the end: adding Erin costs one more member load, while the invites are not asked
    // for again.
    const int memberLoads = sent(Body::kGetChatMembers);
    const int inviteLoads = sent(Body::kListInvites);
    ASSERT_TRUE(press(QStringLiteral("addMembersButton")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("personPicker")); }));
    auto* picker = overlay(QStringLiteral("personPicker"))->findChild<zuno::PersonPickerSheet*>();
    ASSERT_TRUE(picker);
    // Types a query and waits for its result. The search starts after a debounce on the test
    // clock, so the clock is moved by that time instead of really waiting. Queued events are then
    // processed before the rows are counted.
    const auto search = [&](const QString& text) {
        QLineEdit* input = overlay(QStringLiteral("personPicker"))
                               ->findChild<kit::TextField*>(QStringLiteral("personPickerInput"))
                               ->editor();
        input->selectAll();
        QTest::keyClicks(input, text);
        clock->advance(zuno::PersonSearchController::kDebounceMs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->controller()->searching(); }));
        testsupport::processQueuedEvents();
    };
    // Someone already in the group is not offered.
    search(QStringLiteral("carl"));
    // Carl has an account on the service, so no rows here means that he was filtered out as a
    // member, not that nobody was found.
    EXPECT_EQ(picker->list()->model()->rowCount(), 0);
    search(QStringLiteral("erin"));
    ASSERT_EQ(picker->list()->model()->rowCount(), 1);
    auto* rows = picker->list()->rowsView();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowWidget(0)->geometry().center());
    testsupport::processQueuedEvents();
    ASSERT_TRUE(press(QStringLiteral("personPickerCommit")));
    // Moves the test clock a little on each turn, so that timers running on it can fire while the
    // picker closes and the new member arrives.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock->advance(1);
        return !overlay(QStringLiteral("personPicker")) && memberOf(page, erin);
    }));
    EXPECT_EQ(sent(Body::kAddMember), 1);
    EXPECT_EQ(sent(Body::kGetChatMembers), memberLoads + 1);
    EXPECT_EQ(sent(Body::kListInvites), inviteLoads);
    // The three fixture members and Erin.
    EXPECT_TRUE(shows(QStringLiteral("Members (4)")));
    EXPECT_FALSE(page->busy());
}

TEST_F(GroupSettingsTest, OfflineTheCachedMembersStayAndTheWayOutOnlyExplains) {
    auto* page = open("bob");
    ASSERT_TRUE(page->invites());
    // Listening stops before the open connection is closed; the other way round the session could
    // reconnect in between.
    service.endpoint().stopListening();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    // This reload can't reach the service. The members stay from the cache, while the invites and
    // the log, loaded before, are dropped so that their sections vanish instead of showing old
    // data.
    testsupport::runTask(page->reload());
    ASSERT_TRUE(page->members());
    EXPECT_EQ(page->members()->size(), 3u);
    EXPECT_FALSE(page->invites());
    EXPECT_FALSE(page->adminLog());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("groupInvites")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("groupActionLog")));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("groupEditProfile")));
    // The button is still there and can be pressed, but it leads to a message instead of the
    // dialog, and no request goes out.
    ASSERT_TRUE(press(QStringLiteral("groupDisband")));
    EXPECT_FALSE(overlay(QStringLiteral("groupDisbandDialog")));
    EXPECT_EQ(snack(), QStringLiteral("Not completed: no connection to the server — retry once it is back"));
    EXPECT_EQ(sent(Body::kDeleteGroup), 0);
}

TEST_F(GroupSettingsTest, LeavingClosesThePageWhenTheServerAgrees) {
    // This first settings page lies over the root. A chat page and a second settings page are
    // stacked on it, so leaving has to close more than the page it is pressed on.
    open("carl");
    // The chat under the page closes with it.
    auto* chatPage = new kit::Page(QStringLiteral("Book Club"));
    nav->pushAny(chatPage);
    testsupport::processQueuedEvents();
    // Built and awaited by hand, because open() would also sign in again.
    auto* page = new zuno::GroupSettingsScreen(*session, group);
    push(page);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->members() && !page->loading(); }));
    ASSERT_TRUE(press(QStringLiteral("groupLeave")));
    ASSERT_TRUE(answer(QStringLiteral("groupLeaveDialog"), QStringLiteral("groupLeaveDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kLeaveGroup), 0);
    const int depth = nav->depth();
    ASSERT_TRUE(press(QStringLiteral("groupLeave")));
    ASSERT_TRUE(answer(QStringLiteral("groupLeaveDialog"), QStringLiteral("groupLeaveDialogConfirm")));
    // Closed on the answer itself, without waiting for the later look.
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_GT(depth, 1);
    EXPECT_EQ(sent(Body::kLeaveGroup), 1);
}

TEST_F(GroupSettingsTest, ARefusedLeaveKeepsThePageOpen) {
    auto* page = open("carl");
    // The fault answers the leave request with an error, so Carl remains a member on the service.
    service.setFault(Body::kLeaveGroup,
                     {testsupport::Reply::error(zuno::v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нельзя")), 1});
    ASSERT_TRUE(press(QStringLiteral("groupLeave")));
    ASSERT_TRUE(answer(QStringLiteral("groupLeaveDialog"), QStringLiteral("groupLeaveDialogConfirm")));
    // The refusal has arrived here, but a check that runs on the test clock is still to come. It
    // must not close the page either, so the clock is moved on before the page is looked at.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kLeaveGroup) == 1 && !page->busy(); }));
    clock->advance(700); // the later look finds the chat still there
    testsupport::processQueuedEvents();
    // Comparing the pointer shows that this very page stayed on top, not a new one opened in its
    // place.
    EXPECT_EQ(nav->top(), page);
    EXPECT_TRUE(snack().has_value());
}

// Cancel sends nothing and leaves the button usable. Confirm sends one delete request and goes
// back to the root page, as leaving does.
TEST_F(GroupSettingsTest, DisbandingAsksWithItsOwnDialog) {
    open("bob");
    ASSERT_TRUE(press(QStringLiteral("groupDisband")));
    ASSERT_TRUE(answer(QStringLiteral("groupDisbandDialog"), QStringLiteral("groupDisbandDialogCancel")));
    testsupport::processQueuedEvents();
    EXPECT_EQ(sent(Body::kDeleteGroup), 0);
    ASSERT_TRUE(press(QStringLiteral("groupDisband")));
    ASSERT_TRUE(answer(QStringLiteral("groupDisbandDialog"), QStringLiteral("groupDisbandDialogConfirm")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_EQ(sent(Body::kDeleteGroup), 1);
}

// Two sessions, one after the other, play the two sides. The offer is kept on the service while
// Bob signs out and Anna signs in, and her page shows it once loaded.
TEST_F(GroupSettingsTest, OwnershipOfferIsMadeThenAnsweredByItsAddressee) {
    auto* page = open("bob");
    openMenu(anna);
    ASSERT_TRUE(press(QStringLiteral("groupMember-offer")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlay(QStringLiteral("groupOfferSheetModal")); }));
    // Choosing to become a member sends stay_admin as false, and it decides the sentence that Anna
    // reads below about Bob's place after the change.
    QTest::mouseClick(find<QWidget>(QStringLiteral("groupOfferBecomeMember")), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sent(Body::kOwnerTransferOffer) == 1 && !page->busy(); }));
    EXPECT_FALSE(requests(Body::kOwnerTransferOffer).front().owner_transfer_offer().stay_admin());
    EXPECT_EQ(snack(), QStringLiteral("The offer has been sent — ownership changes once accepted"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("groupOwnershipOffer"))); // not to the one who made it
    nav.reset();
    endSession();

    page = open("anna");
    // open() waits for the members and the end of loading, so the offer block gets a wait of its
    // own.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find<QWidget>(QStringLiteral("groupOwnershipOffer")); }));
    EXPECT_TRUE(shows(QStringLiteral("Bob offers you the group creator rights")));
    EXPECT_TRUE(shows(QStringLiteral("Until you decide the owner stays the same. After accepting, Bob will stay a member.")));
    ASSERT_TRUE(press(QStringLiteral("groupOfferAccept")));
    // A second press while the first runs is dropped.
    press(QStringLiteral("groupOfferAccept"));
    // Only the owner has the disband button, so its appearance on Anna's page shows that ownership
    // has passed and the page has reloaded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return find<QWidget>(QStringLiteral("groupDisband")) && !page->busy(); }));
    EXPECT_EQ(sent(Body::kOwnerTransferRespond), 1);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("groupOwnershipOffer")));
    EXPECT_TRUE(shows(QStringLiteral("@anna · owner")));
}

TEST_F(GroupSettingsTest, ApprovedRequestBecomesAMember) {
    signIn("bob");
    // The owner requires approval before Erin asks, so that her joining is filed as a request
    // instead.
    testsupport::runTask(session->updateGroup(group, {.joinRequestsRequired = true}));
    endSession();
    const qint64 erin = addPerson("erin", "");
    ASSERT_TRUE(service.requestToJoin(group, erin));
    // Anna isn't the owner, so this also shows that approving doesn't take the owner.
    auto* page = open("anna");
    EXPECT_TRUE(shows(QStringLiteral("Join requests (1)")));
    EXPECT_TRUE(shows(QStringLiteral("@erin")));
    ASSERT_TRUE(press(QStringLiteral("groupApprove-%1").arg(erin)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return memberOf(page, erin) && !page->busy(); }));
    // The requests section goes away with its last request, as the bans section does.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("groupRequests")));
    // No display name: titled by the bare user name, subtitled with the "@".
    auto* row = find<QWidget>(QStringLiteral("groupMember-%1").arg(erin));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("rowTitle"))->text(), QStringLiteral("erin"));
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("rowSubtitle"))->text(), QStringLiteral("@erin · member"));
}

TEST_F(GroupSettingsTest, MembersThatCannotLoadOfferRetry) {
    // The fault covers one request, so the first load fails and the retry gets a normal answer.
    service.setFault(Body::kGetChatMembers,
                     {testsupport::Reply::error(zuno::v1::ERROR_CODE_INTERNAL, QStringLiteral("сбой")), 1});
    signIn("carl");
    // open() can't be used here: it waits for members, which the failed first load doesn't bring.
    auto* page = show(new zuno::GroupSettingsScreen(*session, group));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->loadFailed(); }));
    EXPECT_TRUE(shows(QStringLiteral("Could not load the members.\nCheck the connection and try again.")));
    ASSERT_TRUE(press(QStringLiteral("groupSettingsRetry")));
    // Retry has to load the list within the same page, without opening it again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->members() && !page->loading(); }));
    EXPECT_TRUE(shows(QStringLiteral("Members (3)")));
}

} // namespace
