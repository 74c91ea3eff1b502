// Groups, channels, invitations and ownership on the loopback service, over real sockets.
#include "protocol/connection.h"

#include "core/server_errors.h"
#include "devserver/loopback_service.h"
#include "support/api_refusal.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testsupport::LoopbackService;
using testsupport::refusalOf;
using testsupport::runTask;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

const QString kPassword = QStringLiteral("Str0ng!Passw0rd");

// Runs one service with five accounts and opens a signed-in connection for an account the first
// time a test asks for it. The order of the members matters: the account ids are initialized
// through account(), which needs the service, so the service stands above them. The connections
// stand last and are destroyed first, while the service still exists.
class CommunityTest : public ::testing::Test {
protected:
    qint64 account(const QString& name) {
        return service.addAccount({name, name + QStringLiteral("@example.com"), kPassword, name.toUpper()});
    }
    // A connection signed in as the account.
    ZunoConnection& as(qint64 accountId) {
        // Indexing the map makes an empty slot for an account not seen before, and the check below
        // fills it. References into a std::map survive later insertions, so a connection returned
        // earlier stays usable when others are opened.
        auto& slot = connections[accountId];
        if (!slot) {
            slot = std::make_unique<ZunoConnection>(service.wsUrl());
            runTask(slot->connect());
            runTask(slot->tokenAuth(service.signIn(accountId).accessToken));
        }
        return *slot;
    }
    // Reads the service's own log for the account, not what arrived on a socket. The log order is
    // kept, so back() is the newest update; back() on an empty vector is undefined, so something
    // must have been logged first.
    std::vector<v1::UpdateKind> kindsLogged(qint64 accountId) const {
        std::vector<v1::UpdateKind> kinds;
        for (const auto& update : service.updates(accountId))
            kinds.push_back(update.kind());
        return kinds;
    }
    // Searches from the end, so the newest update of the kind wins. With none it returns a default
    // Update whose has_ checks are false, so a test for a missing field must first establish that
    // such an update exists.
    v1::Update lastOf(qint64 accountId, v1::UpdateKind kind) const {
        const auto& log = service.updates(accountId);
        const auto it = std::find_if(log.rbegin(), log.rend(), [kind](const v1::Update& u) { return u.kind() == kind; });
        return it == log.rend() ? v1::Update() : *it;
    }
    // Asks over the account's own connection, so the account must be allowed to read the member
    // list. A result of 0 means either a member without rights or an account absent from the list.
    quint64 rightsIn(qint64 chatId, qint64 accountId) {
        const v1::MemberList list = runTask(as(accountId).chatMembers(chatId));
        for (const auto& info : list.members())
            if (info.member().account_id() == accountId)
                return info.member().rights();
        return 0;
    }

    testsupport::ScopedManualClock clock;
    LoopbackService service;
    const qint64 owner = account(QStringLiteral("olga"));
    const qint64 admin = account(QStringLiteral("adam"));
    const qint64 editor = account(QStringLiteral("edith")); // may edit the profile and invite
    const qint64 plain = account(QStringLiteral("paul"));
    const qint64 outsider = account(QStringLiteral("otto"));
    std::map<qint64, std::unique_ptr<ZunoConnection>> connections;
};

// A group of the owner, an administrator, a member with single rights and a plain member.
class GroupTest : public CommunityTest {
protected:
    // Rights are a bit set: 1 is the owner, 2 an administrator, and bits such as 8 and 16 are
    // single rights, so the editor has 24. The editor is not in the channel, and the outsider is
    // in neither chat.
    GroupTest() {
        group = service.addChat(v1::CHAT_TYPE_GROUP, {owner}, QStringLiteral("Team"));
        service.addMember(group, admin, 2);
        service.addMember(group, editor, 8 | 16);
        service.addMember(group, plain, 0);
        channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {owner}, QStringLiteral("News"));
        service.addMember(channel, admin, 2);
        service.addMember(channel, plain, 0);
    }
    qint64 group = 0;
    qint64 channel = 0;
};

TEST_F(GroupTest, RequestsBeyondTheAskersRightsAreRefusedAndChangeNothing) {
    // The request sits in a function so that it is sent when its turn in the loop comes, not while
    // the table is built. The empty title overrides the default code, because there the owner has
    // the right and the input is what is refused.
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> act;
        v1::ErrorCode code = v1::ERROR_CODE_FORBIDDEN;
    };
    // The requests return tasks of different result types, while the table holds one function
    // type. This wrapper awaits a task and drops its result; taking the task by value keeps it
    // alive inside the coroutine.
    auto ignore = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
    const Case cases[] = {
        {"a plain member renames", [&] { return ignore(as(plain).updateGroup(group, {}, {}, {}, u"X"_s, {}, {})); }},
        {"a profile editor sets the address",
         [&] { return ignore(as(editor).updateGroup(group, {}, {}, {}, {}, u"teamx"_s, {})); }},
        {"an administrator deletes", [&] { return as(admin).deleteGroup(group); }},
        {"a plain member adds", [&] { return ignore(as(plain).addMember(group, u"otto"_s)); }},
        {"an administrator removes the owner", [&] { return as(admin).removeMember(group, owner); }},
        {"an administrator promotes",
         [&] { return ignore(as(admin).setMemberRights(group, plain, v1::MEMBER_ACTION_PROMOTE)); }},
        {"a member with single rights sets a mask",
         [&] { return ignore(as(editor).setMemberRights(group, plain, v1::MEMBER_ACTION_SET_MASK, 8)); }},
        {"a plain member bans", [&] { return as(plain).setGroupBan(group, editor, true); }},
        {"a plain member lists bans", [&] { return ignore(as(plain).listGroupBans(group)); }},
        {"a plain member makes a link", [&] { return ignore(as(plain).createInvite(group)); }},
        {"an administrator offers ownership", [&] { return as(admin).offerOwnership(group, plain, true); }},
        {"an administrator makes an administrator",
         [&] { return ignore(as(admin).setChannelMemberRole(channel, plain, v1::CHANNEL_ROLE_ADMIN)); }},
        {"a subscriber makes a channel link", [&] { return ignore(as(plain).createInvite(channel)); }},
        {"an outsider renames", [&] { return ignore(as(outsider).updateGroup(group, {}, {}, {}, u"X"_s, {}, {})); }},
        {"the owner leaves with members in", [&] { return as(owner).leaveGroup(group); }},
        {"an empty title", [&] { return ignore(as(owner).updateGroup(group, {}, {}, {}, u"  "_s, {}, {})); },
         v1::ERROR_CODE_BAD_REQUEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = refusalOf(c.act());
        // Ends the test at the first request that was accepted, since the next line reads through
        // the refusal.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->code, c.code) << refusal->message.toStdString();
    }
    // Checked after the whole table, so a request that was refused but still took effect shows up
    // here. Four members and two chats are what the constructor set up.
    const auto members = runTask(as(owner).chatMembers(group));
    EXPECT_EQ(members.members_size(), 4);
    EXPECT_EQ(rightsIn(group, plain), 0u);
    EXPECT_EQ(rightsIn(group, editor), 24u);
    EXPECT_EQ(runTask(as(owner).listChats()).items_size(), 2);
}

TEST_F(GroupTest, AllowedChangesReachEveryMember) {
    const auto renamed = runTask(as(editor).updateGroup(group, {}, u"About"_s, {}, u"Team 2"_s, {}, {}));
    EXPECT_EQ(renamed.chat().title(), "Team 2");
    EXPECT_EQ(renamed.members_size(), 4);
    EXPECT_EQ(kindsLogged(plain).back(), v1::UPDATE_KIND_CHAT_UPDATED);

    // The mask is 64 + 2 + 1 = 67. The owner and administrator bits are dropped and 64 is stored,
    // even though the owner is asking.
    runTask(as(owner).setMemberRights(group, plain, v1::MEMBER_ACTION_SET_MASK, 64 | 2 | 1));
    EXPECT_EQ(rightsIn(group, plain), 64u) << "a mask never makes an owner or administrator";
    // A change of rights is logged with the same kind as a join; the absent account tells the two
    // apart.
    EXPECT_EQ(kindsLogged(editor).back(), v1::UPDATE_KIND_MEMBER_ADDED);
    EXPECT_FALSE(service.updates(editor).back().has_account()) << "a rights change is not a join";

    runTask(as(owner).setChannelMemberRole(channel, plain, v1::CHANNEL_ROLE_EDITOR));
    EXPECT_EQ(rightsIn(channel, plain), 128u);

    // The removed account is told too, with itself as the member. It then gets FORBIDDEN because
    // the group still exists; after the deletion below even the owner gets NOT_FOUND.
    runTask(as(admin).removeMember(group, plain));
    EXPECT_EQ(kindsLogged(plain).back(), v1::UPDATE_KIND_MEMBER_REMOVED);
    EXPECT_EQ(service.updates(plain).back().member().account_id(), plain);
    EXPECT_EQ(refusalOf(as(plain).chatMembers(group))->code, v1::ERROR_CODE_FORBIDDEN);

    runTask(as(admin).leaveGroup(group));
    EXPECT_EQ(service.updates(owner).back().member().account_id(), admin);

    // The plain member has been removed and the administrator has left, so the editor is the one
    // member besides the owner.
    runTask(as(owner).deleteGroup(group));
    EXPECT_EQ(service.updates(editor).back().kind(), v1::UPDATE_KIND_MEMBER_REMOVED);
    EXPECT_EQ(service.updates(editor).back().member().account_id(), editor) << "each hears of its own removal";
    EXPECT_EQ(refusalOf(as(owner).chatMembers(group))->code, v1::ERROR_CODE_NOT_FOUND);
}

TEST_F(GroupTest, ABannedUserIsRemovedAndCannotComeBackUntilTheBanIsLifted) {
    // Made before the ban so that the same link can be tried twice: refused while the ban stands,
    // admitting once it is lifted. The refusal is then due to the ban, not the link.
    const QString link = QString::fromStdString(runTask(as(owner).createInvite(group)).token());
    runTask(as(admin).setGroupBan(group, plain, true));
    EXPECT_EQ(kindsLogged(plain).back(), v1::UPDATE_KIND_MEMBER_REMOVED);

    const auto bans = runTask(as(admin).listGroupBans(group));
    ASSERT_EQ(bans.items_size(), 1);
    EXPECT_EQ(bans.items(0).account().username(), "paul");
    EXPECT_EQ(bans.items(0).banned_by().username(), "adam");

    // Three ways back in are tried: the link, being added by the owner, and a request to join. The
    // last is a direct call on the service, so its refusal is an exception instead of an error
    // code.
    EXPECT_EQ(refusalOf(as(plain).joinByInvite(link))->code, v1::ERROR_CODE_FORBIDDEN);
    EXPECT_EQ(refusalOf(as(owner).addMember(group, u"paul"_s))->code, v1::ERROR_CODE_FORBIDDEN);
    EXPECT_THROW(service.requestToJoin(group, plain), testsupport::ServiceError);
    EXPECT_EQ(refusalOf(as(admin).setGroupBan(group, owner, true))->code, v1::ERROR_CODE_FORBIDDEN);

    runTask(as(admin).setGroupBan(group, plain, false));
    EXPECT_EQ(runTask(as(admin).listGroupBans(group)).items_size(), 0);
    EXPECT_EQ(runTask(as(plain).joinByInvite(link)).chat().id(), group);
}

TEST_F(GroupTest, AnInvitationAdmitsUntilItIsUsedUpExpiredOrRevoked) {
    namespace texts = zuno::server_errors;
    // After the group come the lifetime in seconds and the number of uses. A lifetime of 0 sets no
    // expiry: the clock stands still here, and the link works below.
    const auto once = runTask(as(editor).createInvite(group, 0, 1));
    const QString token = QString::fromStdString(once.token());
    EXPECT_EQ(runTask(as(outsider).getInvitePreview(token)).uses_left(), 1);

    const auto joined = runTask(as(outsider).joinByInvite(token));
    EXPECT_EQ(joined.chat().id(), group);
    EXPECT_EQ(joined.members_size(), 5);
    EXPECT_EQ(kindsLogged(outsider).back(), v1::UPDATE_KIND_CHAT_ADDED);
    EXPECT_EQ(kindsLogged(owner).back(), v1::UPDATE_KIND_MEMBER_ADDED);
    EXPECT_NO_THROW(runTask(as(outsider).joinByInvite(token))) << "a member already in uses nothing up";

    // A new account is needed, because the outsider is a member by now and gets through even on
    // the spent link.
    const qint64 late = account(QStringLiteral("lara"));
    auto usedUp = refusalOf(as(late).joinByInvite(token));
    ASSERT_TRUE(usedUp);
    EXPECT_EQ(usedUp->message, QString::fromUtf16(texts::inviteUsedUpText));
    EXPECT_EQ(refusalOf(as(late).getInvitePreview(token))->message, QString::fromUtf16(texts::inviteUsedUpText));

    const QString hourly = QString::fromStdString(runTask(as(owner).createInvite(group, 3600)).token());
    // Moves the clock by 3600 s, exactly to the moment of expiry, which already counts as expired.
    clock->advance(3600 * 1000);
    EXPECT_EQ(refusalOf(as(late).joinByInvite(hourly))->message, QString::fromUtf16(texts::inviteExpiredText));

    const QString revoked = QString::fromStdString(runTask(as(owner).createInvite(group)).token());
    runTask(as(admin).revokeInvite(group, revoked));
    EXPECT_EQ(refusalOf(as(late).joinByInvite(revoked))->message, QString::fromUtf16(texts::inviteInvalidText));
    EXPECT_EQ(refusalOf(as(late).joinByInvite(u"nonsense"_s))->code, v1::ERROR_CODE_NOT_FOUND);

    // Spent, expired and revoked links stay listed in the order they were made, at 0, 1 and 2. The
    // first still counts one use after the outsider's repeated join and the refused attempt.
    const auto listed = runTask(as(owner).listInvites(group));
    ASSERT_EQ(listed.invites_size(), 3);
    EXPECT_EQ(listed.invites(0).uses(), 1);
    EXPECT_TRUE(listed.invites(2).revoked());
}

TEST_F(GroupTest, JoinRequestsWaitForAnAdministrator) {
    // The answer is true when a new request is filed and false when there is nothing to file.
    EXPECT_TRUE(service.requestToJoin(channel, outsider));
    EXPECT_FALSE(service.requestToJoin(channel, outsider)) << "one pending request";
    EXPECT_FALSE(service.requestToJoin(channel, plain)) << "already a subscriber";
    EXPECT_EQ(refusalOf(as(plain).listJoinRequests(channel))->code, v1::ERROR_CODE_FORBIDDEN);
    const auto pending = runTask(as(admin).listJoinRequests(channel));
    ASSERT_EQ(pending.requests_size(), 1);
    EXPECT_EQ(pending.requests(0).account().username(), "otto");

    // Accepting adds the requester and takes the request off the list, so a second decision finds
    // none and gets NOT_FOUND.
    runTask(as(admin).decideJoinRequest(channel, outsider, true));
    EXPECT_EQ(kindsLogged(outsider).back(), v1::UPDATE_KIND_CHAT_ADDED);
    EXPECT_EQ(runTask(as(admin).listJoinRequests(channel)).requests_size(), 0);
    EXPECT_EQ(refusalOf(as(admin).decideJoinRequest(channel, outsider, true))->code, v1::ERROR_CODE_NOT_FOUND);

    const qint64 late = account(QStringLiteral("lara"));
    service.requestToJoin(channel, late);
    runTask(as(owner).decideJoinRequest(channel, late, false));
    EXPECT_EQ(refusalOf(as(late).chatMembers(channel))->code, v1::ERROR_CODE_FORBIDDEN);
}

TEST_F(GroupTest, OwnershipMovesOnlyWhenTheAddresseeAccepts) {
    runTask(as(owner).offerOwnership(group, plain, true));
    ASSERT_EQ(kindsLogged(plain).back(), v1::UPDATE_KIND_OWNERSHIP_OFFER);
    EXPECT_EQ(service.updates(plain).back().offer().from_account(), owner);
    EXPECT_EQ(rightsIn(group, owner), 1u) << "still the owner's until accepted";
    // Nothing was offered to the administrator, so the answer is NOT_FOUND and the offer to the
    // plain member stays open.
    EXPECT_EQ(refusalOf(as(admin).respondOwnershipOffer(group, true))->code, v1::ERROR_CODE_NOT_FOUND);

    runTask(as(plain).respondOwnershipOffer(group, true));
    EXPECT_EQ(rightsIn(group, plain), 1u);
    EXPECT_EQ(rightsIn(group, owner), 2u) << "stays an administrator";
    // Answering logs another update of this kind with no offer in it. lastOf would also show no
    // offer if nothing had been logged, but the check after the offer has already found one.
    EXPECT_FALSE(lastOf(plain, v1::UPDATE_KIND_OWNERSHIP_OFFER).has_offer()) << "every device forgets the answered offer";
    EXPECT_EQ(refusalOf(as(plain).respondOwnershipOffer(group, true))->code, v1::ERROR_CODE_NOT_FOUND);

    // The plain member owns the group by now and so may offer it on. The clock then moves 25
    // hours, past the time the offer stands.
    runTask(as(plain).offerOwnership(group, editor, false));
    clock->advance(25 * 3600 * 1000LL);
    EXPECT_EQ(refusalOf(as(editor).respondOwnershipOffer(group, true))->code, v1::ERROR_CODE_NOT_FOUND);
    EXPECT_EQ(rightsIn(group, editor), 24u) << "a lapsed offer moves nothing";
}

TEST_F(GroupTest, InvitationsBansRequestsAndOffersOutliveARestart) {
    const QString token = QString::fromStdString(runTask(as(owner).createInvite(group, 0, 2)).token());
    runTask(as(outsider).joinByInvite(token));
    runTask(as(owner).setGroupBan(group, plain, true));
    service.requestToJoin(channel, outsider);
    runTask(as(owner).offerOwnership(group, admin, false));
    const QByteArray saved = service.lastingState();

    LoopbackService restarted;
    restarted.restoreLastingState(saved);
    // Saving right after loading gives the same bytes, so nothing in the saved state was dropped
    // or reordered.
    EXPECT_EQ(restarted.lastingState(), saved);
    EXPECT_FALSE(restarted.requestToJoin(channel, outsider)) << "still pending";
    EXPECT_THROW(restarted.requestToJoin(group, plain), testsupport::ServiceError) << "still banned";
    // as() connects to the fixture's service, so the restarted one needs a connection of its own.
    // The administrator may list links and is also the one holding the offer.
    ZunoConnection later(restarted.wsUrl());
    runTask(later.connect());
    runTask(later.tokenAuth(restarted.signIn(admin).accessToken));
    EXPECT_EQ(runTask(later.listInvites(group)).invites(0).uses(), 1);
    EXPECT_TRUE(runTask(later.listChats()).items(0).has_pending_owner_offer());

    // A file from before communities were kept still loads, with none of it.
    auto json = QJsonDocument::fromJson(saved).object();
    // Without this key the ban is gone, but the plain member is still outside the group, since
    // membership is kept elsewhere. The request is therefore filed as new, where the restored
    // service above threw.
    json.remove(QStringLiteral("community"));
    LoopbackService older;
    older.restoreLastingState(QJsonDocument(json).toJson());
    EXPECT_TRUE(older.requestToJoin(group, plain));
}

TEST_F(CommunityTest, CreationChecksNamesAndAddressesAndAnswersARepeatWithTheFirstChat) {
    auto unknown = refusalOf(as(owner).createGroup(u"Team"_s, {u"paul"_s, u"nobody"_s}));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code, v1::ERROR_CODE_NOT_FOUND);
    EXPECT_EQ(runTask(as(owner).listChats()).items_size(), 0) << "no group missing someone";

    // The title is trimmed, "@paul" and "paul" are one person, and "olga" is the creator, so three
    // names give two members.
    const auto made = runTask(as(owner).createGroup(u" Team "_s, {u"@paul"_s, u"paul"_s, u"olga"_s}, u"k1"_s));
    EXPECT_EQ(made.chat().title(), "Team");
    EXPECT_EQ(made.members_size(), 2);
    EXPECT_EQ(kindsLogged(plain).back(), v1::UPDATE_KIND_CHAT_ADDED);
    // The key "k1" decides that this is a repeat; the different member list is not looked at.
    EXPECT_EQ(runTask(as(owner).createGroup(u"Team"_s, {}, u"k1"_s)).chat().id(), made.chat().id());

    EXPECT_EQ(refusalOf(as(owner).createChannel(u"News"_s, {}, {}, true, false, u"paul"_s))->code,
              v1::ERROR_CODE_CONFLICT) << "an address of a user";
    const auto channel = runTask(as(owner).createChannel(u"News"_s, u"k2"_s, u"All"_s, true, true, u"@News"_s));
    EXPECT_TRUE(channel.created());
    EXPECT_EQ(channel.chat().username(), "news");
    EXPECT_TRUE(channel.chat().join_requests_required());
    EXPECT_EQ(refusalOf(as(admin).createChannel(u"Other"_s, {}, {}, true, false, u"news"_s))->message,
              u"username уже занят"_s);
    EXPECT_EQ(refusalOf(as(admin).createChannel(u"Other"_s, {}, {}, true, false, u"x"_s))->code,
              v1::ERROR_CODE_BAD_REQUEST);
    // The address "news" is taken by now, yet there is no conflict: the repeated key "k2" is
    // recognized first and the first channel comes back with created() false.
    const auto again = runTask(as(owner).createChannel(u"News"_s, u"k2"_s, {}, true, true, u"news"_s));
    EXPECT_FALSE(again.created());
    EXPECT_EQ(again.chat().id(), channel.chat().id());
    EXPECT_EQ(kindsLogged(owner).back(), v1::UPDATE_KIND_CHAT_ADDED);
}

} // namespace

namespace {

// The rights dialog sends only single rights; the roles stay as they were.
TEST_F(GroupTest, AMaskLeavesTheRolesAsTheyAre) {
    // The result is the role bits the member had plus the single rights from the mask. The
    // administrator goes from 2 to 2 | 8 | 32 = 42 and, with mask 0, back to 2, so a mask replaces
    // earlier single rights. From 0xFFFF the bits 8 to 2048 remain, which is 0xFF8.
    const struct {
        qint64 target;
        quint64 mask;
        quint64 after;
    } cases[] = {
        {admin, 8 | 32, 2 | 8 | 32},
        {admin, 0, 2},
        {editor, 64 | 1024 | 2048, 64 | 1024 | 2048},
        {plain, 0xFFFF, 0xFF8},
    };
    for (const auto& c : cases) {
        runTask(as(owner).setMemberRights(group, c.target, v1::MEMBER_ACTION_SET_MASK, c.mask));
        EXPECT_EQ(rightsIn(group, c.target), c.after) << c.target << " " << c.mask;
    }
}

} // namespace
