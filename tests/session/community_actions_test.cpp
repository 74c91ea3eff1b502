/*
 * Runs the session's group and channel actions against a loopback server and checks both ends: the
 * envelope each action sends, and what the reply does to the model, the database, the avatar
 * primer and the changed signal. The fixture's handler records each request and picks the reply,
 * with a per-test override winning over the canned answers. Tests that need a known starting state
 * call seed() first, because an action may remove the chat, the members or the offer that the next
 * one needs. After the table of successful actions come refusals, the offline case and replies
 * that arrive once the connection or the account has changed.
 */
#include "sync_test_peer.h"

#include "core/errors.h"
#include "domain/wire_time.h"
#include "protocol/api_error.h"

#include "support/scoped_locale.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace zuno {
namespace {

using namespace synctest;
using namespace std::chrono_literals;
using testsupport::LoopbackServer;
using testsupport::Reply;
using Peer = SyncTestPeer;
using Kind = v1::Envelope::BodyCase;
using namespace Qt::StringLiterals;

// The signed-in account; the rig is built with this id.
constexpr qint64 kMe = 1;
constexpr qint64 kAnn = 2;
constexpr qint64 kGroup = 20;
// seed() takes this chat and kJoined out of the model, so finding either one there afterwards
// shows that a reply was applied.
constexpr qint64 kChannel = 21;
constexpr qint64 kJoined = 22;

v1::Chat chat(qint64 id, v1::ChatType type, const char* title) {
    v1::Chat c;
    c.set_id(id);
    c.set_type(type);
    c.set_title(title);
    return c;
}

// Takes the repeated field itself, so group and channel replies can share it. The account id goes
// into both halves of the entry, the membership and the account.
void addMember(google::protobuf::RepeatedPtrField<v1::MemberInfo>* members, qint64 chatId, qint64 accountId,
               quint64 rights, const char* username) {
    auto* info = members->Add();
    info->mutable_member()->set_chat_id(chatId);
    info->mutable_member()->set_account_id(accountId);
    info->mutable_member()->set_rights(rights);
    info->mutable_account()->set_id(accountId);
    info->mutable_account()->set_username(username);
}

v1::Envelope groupInfo(qint64 id, const char* title) {
    v1::Envelope reply;
    auto* info = reply.mutable_group_info();
    *info->mutable_chat() = chat(id, v1::CHAT_TYPE_GROUP, title);
    // Differs from the "avatar-new" that the tests send, so a primed "avatar-2" proves that the
    // file id came from the reply and not from the request.
    info->mutable_chat()->set_avatar_file_id("avatar-2");
    // Two members against the single one that seed() caches, so a cached size of 2 shows that the
    // reply's list replaced the old one.
    addMember(info->mutable_members(), id, kMe, 1, "me");
    addMember(info->mutable_members(), id, kAnn, 0, "ann");
    return reply;
}

// The answers of a server that takes every request; a table of them by request kind.
std::map<Kind, v1::Envelope> cannedAnswers() {
    std::map<Kind, v1::Envelope> answers;
    answers[v1::Envelope::kCreateGroup] = groupInfo(kGroup, "Team");
    // seed() names the group "Team", so the title "Renamed" can only have come from this answer.
    answers[v1::Envelope::kUpdateGroup] = groupInfo(kGroup, "Renamed");
    answers[v1::Envelope::kJoinByInvite] = groupInfo(kJoined, "Joined");
    v1::Envelope channel;
    *channel.mutable_channel_info()->mutable_chat() = chat(kChannel, v1::CHAT_TYPE_CHANNEL, "News");
    // One member here and two in groupInfo(), which keeps the channel and group counts apart in
    // the checks.
    addMember(channel.mutable_channel_info()->mutable_members(), kChannel, kMe, 1, "me");
    channel.mutable_channel_info()->set_created(true);
    answers[v1::Envelope::kCreateChannel] = channel;
    v1::Envelope invite;
    invite.mutable_invite_info()->set_chat_id(kGroup);
    invite.mutable_invite_info()->set_token("tok-1_x");
    answers[v1::Envelope::kCreateInvite] = invite;
    v1::Envelope bans;
    bans.mutable_channel_ban_list()->add_items()->mutable_account()->set_id(kAnn);
    answers[v1::Envelope::kListChannelBans] = bans;
    v1::Envelope groupBans;
    groupBans.mutable_group_ban_list()->add_items()->set_reason("spam");
    answers[v1::Envelope::kListGroupBans] = groupBans;
    v1::Envelope requests;
    requests.mutable_join_request_list()->add_requests()->mutable_account()->set_id(kAnn);
    answers[v1::Envelope::kListJoinRequests] = requests;
    v1::Envelope invites;
    invites.mutable_invite_list()->add_invites()->set_token("tok-2");
    answers[v1::Envelope::kListInvites] = invites;
    v1::Envelope preview;
    preview.mutable_invite_preview()->set_title("Preview");
    answers[v1::Envelope::kGetInvitePreview] = preview;
    return answers;
}

// Fixture with a session signed in as kMe and connected to a scripted server. Its members are
// public because the case tables hold plain lambdas and free functions that take the fixture by
// reference.
class CommunityActionsTest : public ::testing::Test {
public: // the case tables below reach in
    CommunityActionsTest() {
        server.setFallbackHandler([this](const LoopbackServer::Request& r) {
            if (r.envelope.has_hello())
                return Reply::helloAck();
            // Recorded before a reply is chosen, so refused and delayed requests count too. The
            // hello is answered above this line and never recorded, which lets the tests read the
            // size of requests as the number of actions sent.
            requests.push_back(r.envelope);
            // Overrides are looked up first, so a test can refuse or delay one kind of request
            // while the other kinds keep their canned answer.
            if (auto special = overrides.find(r.envelope.body_case()); special != overrides.end())
                return special->second;
            // Kinds in neither map, such as kLeaveGroup or kSetGroupBan, fall through to a plain
            // ok.
            if (auto answer = answers.find(r.envelope.body_case()); answer != answers.end())
                return Reply::with(answer->second);
            return Reply::ok();
        });
        rig.adopt(server.wsUrl());
        // The primer only notes the file id, so a test can tell which avatar the session wanted
        // without a file request among the recorded ones.
        Peer::d(s).community.setAvatarPrimer([this](const QString& fileId) { primed.push_back(fileId); });
    }

    // The group is known, with its member list and an ownership offer to me; the chats
    // that creating and joining make are not.
    void seed() {
        // Called again and again on one session, so it has to put back whatever an earlier action
        // removed, and forget the chats an earlier action added.
        auto& model = Peer::model(s);
        // Only the model forgets these two chats; rows that an earlier case wrote to the database
        // stay there.
        model.chats.erase(kChannel);
        model.chats.erase(kJoined);
        model.chats[kGroup] = chat(kGroup, v1::CHAT_TYPE_GROUP, "Team");
        // Written to the database as well, so that a later inDb(kGroup) being false means the
        // action deleted the row.
        rig.db().upsertChat(model.chats[kGroup]);
        model.members[kGroup] = {ChatMemberInfo{.accountId = kMe, .username = u"me"_s, .displayName = u"Me"_s,
                                                .avatarFileId = {}, .isBot = false, .isSystem = false,
                                                .rights = 1, .isAdmin = true}};
        // No expiry is set, and the offer counts as open. The test for a lapsed offer adds its own
        // expiry after seeding.
        v1::OwnerTransferOffer offer;
        offer.set_chat_id(kGroup);
        offer.set_to_account(kMe);
        model.ownershipOffers[kGroup] = offer;
    }
    // Loads from the database each time instead of asking the model, so it tells a stored chat
    // from one held only in memory.
    bool inDb(qint64 chatId) { return rig.db().load().chats.contains(chatId); }
    // Needs at least one recorded request, since back() on an empty vector is undefined. The table
    // test asserts the count before it calls this.
    const v1::Envelope& last() const { return requests.back(); }
    // The action's request has reached the server, whose answer waits for the clock.
    void untilAsked(size_t count) { ASSERT_TRUE(waitUntil([&] { return requests.size() >= count; })); }

    LoopbackServer server;
    SessionRig rig{kMe};
    // Bound to the session inside rig, so it must stay declared after rig: members are initialised
    // in declaration order.
    ZunoSession& s = *rig.session;
    std::vector<v1::Envelope> requests;
    std::map<Kind, v1::Envelope> answers = cannedAnswers();
    // Stays in force until a test clears it, so loops over several cases clear it at the end of
    // each round.
    std::map<Kind, Reply> overrides;
    // Grows over the whole test, as seed() does not clear it. In the action table, the cases that
    // expect it empty must therefore stand before the one that primes an avatar.
    std::vector<QString> primed;
};

// ---- what each action sends and what it changes ----

struct ActionCase {
    // Shown by SCOPED_TRACE, so a failing check inside a shared lambda can be traced to its row.
    const char* name;
    // Runs the action to its end and may check its return value. It must cause exactly one
    // request.
    std::function<void(ZunoSession&)> act;
    // Gets the recorded envelope, which is how the wire fields are checked apart from the model.
    std::function<void(const v1::Envelope&)> sent;
    std::function<void(CommunityActionsTest&)> effect; // none: the model is not touched
    // Set to false for offerOwnership, whose effect only checks that the seeded offer is still
    // there; that case must raise no changed signal.
    bool notifies = true; // with an effect
};

// Declared ahead because the table below names it, while its body follows the test.
void membersDropped(CommunityActionsTest& t);

TEST_F(CommunityActionsTest, EachActionSendsItsFieldsAndAppliesItsEffect) {
    const ActionCase cases[] = {
        {"createGroup",
         [](ZunoSession& s) {
             // Just one leading "@" is taken off each name: "@ann" is sent as "ann", "bob@x" has
             // none in front and stays as it is, and "@@c" becomes "@c".
             EXPECT_EQ(runTask(s.createGroup(QStringLiteral("Team"), {u"@ann"_s, u"bob@x"_s, u"@@c"_s},
                                             u"key-1"_s)),
                       kGroup);
         },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.create_group().title(), "Team");
             EXPECT_EQ(std::vector<std::string>(e.create_group().member_usernames().begin(),
                                                e.create_group().member_usernames().end()),
                       (std::vector<std::string>{"ann", "bob@x", "@c"}));
             EXPECT_EQ(e.create_group().client_msg_id(), "key-1");
         },
         [](CommunityActionsTest& t) {
             ASSERT_NE(t.s.chatOf(kGroup), nullptr);
             ASSERT_NE(t.s.cachedMembers(kGroup), nullptr);
             // seed() cached one member, so 2 shows that the list came from the reply.
             EXPECT_EQ(t.s.cachedMembers(kGroup)->size(), 2u);
             EXPECT_TRUE(Peer::model(t.s).chatAddedAt.contains(kGroup));
         }},
        {"createGroup without a creation key",
         [](ZunoSession& s) { runTask(s.createGroup(QStringLiteral("Team"), {}, QString())); },
         [](const v1::Envelope& e) { EXPECT_FALSE(e.create_group().has_client_msg_id()); },
         [](CommunityActionsTest& t) { EXPECT_NE(t.s.chatOf(kGroup), nullptr); }},
        {"createChannel",
         [](ZunoSession& s) {
             CreateChannelOptions options{.title = u"News"_s, .description = u"All of it"_s,
                                          .username = u"@news"_s, .isPublic = true,
                                          .joinRequestsRequired = true, .clientMsgId = {}};
             EXPECT_EQ(runTask(s.createChannel(options)), kChannel);
         },
         [](const v1::Envelope& e) {
             const auto& r = e.create_channel();
             EXPECT_EQ(r.title(), "News");
             EXPECT_EQ(r.description(), "All of it");
             EXPECT_EQ(r.username(), "news");
             EXPECT_TRUE(r.is_public());
             EXPECT_TRUE(r.join_requests_required());
             // An absent key must leave the field unset, not send an empty string. The group case
             // above expects the same for an empty QString.
             EXPECT_FALSE(r.has_client_msg_id());
         },
         [](CommunityActionsTest& t) {
             EXPECT_EQ(t.s.chatTypeOf(kChannel), v1::CHAT_TYPE_CHANNEL);
             // A created channel is stored straight from the reply, whereas a created group is
             // not; a separate test below compares the two.
             EXPECT_TRUE(t.inDb(kChannel));
             EXPECT_EQ(t.s.cachedMembers(kChannel)->size(), 1u);
         }},
        {"updateGroup with only a welcome message",
         [](ZunoSession& s) { runTask(s.updateGroup(kGroup, {.welcomeMessage = u"Hello"_s})); },
         [](const v1::Envelope& e) {
             const auto& r = e.update_group();
             EXPECT_EQ(r.chat_id(), kGroup);
             EXPECT_EQ(r.welcome_message(), "Hello");
             // Presence is checked, not the value: an option the caller left out must not appear
             // on the wire, as a present but empty field is a different request. The empty avatar
             // case below relies on that difference.
             EXPECT_FALSE(r.has_title() || r.has_description() || r.has_avatar_file_id() || r.has_username()
                          || r.has_join_requests_required());
         },
         [](CommunityActionsTest& t) {
             // The request carried only a welcome message, so the new title proves that the whole
             // chat from the reply was taken over, in the model and in the database.
             EXPECT_EQ(t.s.chatOf(kGroup)->title(), "Renamed");
             EXPECT_EQ(t.rig.db().load().chats.value(kGroup).title(), "Renamed");
             EXPECT_TRUE(Peer::model(t.s).chatAddedAt.contains(kGroup));
             // The reply does carry "avatar-2". Nothing is primed because this update did not set
             // an avatar.
             EXPECT_TRUE(t.primed.empty());
         }},
        {"updateGroup with an empty avatar does not fetch one",
         [](ZunoSession& s) { runTask(s.updateGroup(kGroup, {.avatarFileId = QString()})); },
         [](const v1::Envelope& e) { EXPECT_TRUE(e.update_group().has_avatar_file_id()); },
         [](CommunityActionsTest& t) { EXPECT_TRUE(t.primed.empty()); }},
        {"updateGroup with a new avatar and address",
         [](ZunoSession& s) {
             // Asks for "avatar-new" while the answer names "avatar-2", and the primer must get
             // the answer's id. The exact one-entry list also shows that no earlier case primed
             // anything.
             runTask(s.updateGroup(kGroup, {.avatarFileId = u"avatar-new"_s, .username = u"@@team"_s}));
         },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.update_group().avatar_file_id(), "avatar-new");
             // One "@" is removed and the other kept, so "@@team" is sent as "@team".
             EXPECT_EQ(e.update_group().username(), "@team");
         },
         [](CommunityActionsTest& t) { EXPECT_EQ(t.primed, (std::vector<QString>{u"avatar-2"_s})); }},
        {"deleteGroup", [](ZunoSession& s) { runTask(s.deleteGroup(kGroup)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.delete_group().chat_id(), kGroup); },
         [](CommunityActionsTest& t) {
             EXPECT_EQ(t.s.chatOf(kGroup), nullptr);
             EXPECT_FALSE(t.inDb(kGroup));
             // The pending offer goes together with its chat.
             EXPECT_FALSE(t.s.ownershipOfferFor(kGroup));
         }},
        {"leaveGroup", [](ZunoSession& s) { runTask(s.leaveGroup(kGroup)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.leave_group().chat_id(), kGroup); },
         [](CommunityActionsTest& t) {
             EXPECT_EQ(t.s.chatOf(kGroup), nullptr);
             EXPECT_FALSE(t.inDb(kGroup));
         }},
        {"addGroupMember", [](ZunoSession& s) { runTask(s.addGroupMember(kGroup, u"@ann@x"_s)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.add_member().chat_id(), kGroup);
             // Only the leading "@" is removed; the one inside the name stays, so "@ann@x" gives
             // "ann@x".
             EXPECT_EQ(e.add_member().username(), "ann@x");
         },
         membersDropped},
        {"removeGroupMember", [](ZunoSession& s) { runTask(s.removeGroupMember(kGroup, kAnn)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.remove_member().account_id(), kAnn); }, membersDropped},
        {"setChannelMemberRole",
         [](ZunoSession& s) { runTask(s.setChannelMemberRole(kGroup, kAnn, v1::CHANNEL_ROLE_EDITOR)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.set_channel_member_role().account_id(), kAnn);
             EXPECT_EQ(e.set_channel_member_role().role(), v1::CHANNEL_ROLE_EDITOR);
         },
         membersDropped},
        {"setMemberRights without a mask",
         [](ZunoSession& s) { runTask(s.setMemberRights(kGroup, kAnn, v1::MEMBER_ACTION_PROMOTE)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.set_member_rights().action(), v1::MEMBER_ACTION_PROMOTE);
             // Without a mask the field is left out, so a promotion cannot be read as setting the
             // rights to 0.
             EXPECT_FALSE(e.set_member_rights().has_rights_mask());
         },
         membersDropped},
        {"setMemberRights with a mask",
         [](ZunoSession& s) { runTask(s.setMemberRights(kGroup, kAnn, v1::MEMBER_ACTION_SET_MASK, 1ull << 40)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.set_member_rights().rights_mask(), 1ull << 40); }, membersDropped},
        {"setChannelBan without a reason", [](ZunoSession& s) { runTask(s.setChannelBan(kGroup, kAnn, true)); },
         [](const v1::Envelope& e) {
             EXPECT_TRUE(e.set_channel_ban().banned());
             EXPECT_EQ(e.set_channel_ban().reason(), "");
         },
         membersDropped},
        {"setChannelBan with a reason",
         [](ZunoSession& s) { runTask(s.setChannelBan(kGroup, kAnn, false, u"за комментарий (seq 4)"_s)); },
         [](const v1::Envelope& e) {
             EXPECT_FALSE(e.set_channel_ban().banned());
             // The text is compared as UTF-8 bytes, so non-ASCII characters and the brackets must
             // arrive unchanged.
             EXPECT_EQ(e.set_channel_ban().reason(), "за комментарий (seq 4)");
         },
         membersDropped},
        {"setGroupBan", [](ZunoSession& s) { runTask(s.setGroupBan(kGroup, kAnn, true)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.set_group_ban().account_id(), kAnn);
             // Unlike the optional fields elsewhere, the reason of a group ban is sent even when
             // the caller gave none, as a present, empty string.
             EXPECT_TRUE(e.set_group_ban().has_reason());
             EXPECT_EQ(e.set_group_ban().reason(), "");
         },
         membersDropped},
        {"decideJoinRequest", [](ZunoSession& s) { runTask(s.decideJoinRequest(kGroup, kAnn, true)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.decide_join_request().account_id(), kAnn);
             EXPECT_TRUE(e.decide_join_request().approve());
         },
         membersDropped},
        {"listChannelBans",
         [](ZunoSession& s) { EXPECT_EQ(runTask(s.listChannelBans(kGroup)).at(0).account().id(), kAnn); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_channel_bans().chat_id(), kGroup); }, nullptr},
        {"listGroupBans", [](ZunoSession& s) { EXPECT_EQ(runTask(s.listGroupBans(kGroup)).at(0).reason(), "spam"); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_group_bans().chat_id(), kGroup); }, nullptr},
        {"listJoinRequests",
         [](ZunoSession& s) { EXPECT_EQ(runTask(s.listJoinRequests(kGroup)).at(0).account().id(), kAnn); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_join_requests().chat_id(), kGroup); }, nullptr},
        {"listInvites",
         [](ZunoSession& s) { EXPECT_EQ(runTask(s.listInvites(kGroup)).invites(0).token(), "tok-2"); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.list_invites().chat_id(), kGroup); }, nullptr},
        {"getInvitePreview",
         [](ZunoSession& s) { EXPECT_EQ(runTask(s.getInvitePreview(u"tok-2"_s)).title(), "Preview"); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.get_invite_preview().token(), "tok-2"); }, nullptr},
        {"createInvite without limits",
         [](ZunoSession& s) { EXPECT_EQ(runTask(s.createInvite(kGroup)), u"zuno://join/tok-1_x"_s); },
         [](const v1::Envelope& e) {
             // No limits given means no limit fields at all, which differs from sending 0 as in
             // the next case.
             EXPECT_FALSE(e.create_invite().has_duration_seconds());
             EXPECT_FALSE(e.create_invite().has_max_uses());
         },
         nullptr},
        {"createInvite with limits",
         [](ZunoSession& s) {
             runTask(s.createInvite(kGroup, {.durationSeconds = 3600, .maxUses = 0}));
         },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.create_invite().duration_seconds(), 3600);
             // A limit of 0 is still a given value: it must be sent with the field present and not
             // be dropped as if it were missing.
             EXPECT_TRUE(e.create_invite().has_max_uses());
             EXPECT_EQ(e.create_invite().max_uses(), 0);
         },
         nullptr},
        {"revokeInvite", [](ZunoSession& s) { runTask(s.revokeInvite(kGroup, u"tok-2"_s)); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.revoke_invite().token(), "tok-2"); }, nullptr},
        {"joinByInvite", [](ZunoSession& s) { EXPECT_EQ(runTask(s.joinByInvite(u"tok-2"_s)), kJoined); },
         [](const v1::Envelope& e) { EXPECT_EQ(e.join_by_invite().token(), "tok-2"); },
         [](CommunityActionsTest& t) {
             EXPECT_EQ(t.s.chatTitle(kJoined), u"Joined"_s);
             EXPECT_TRUE(t.inDb(kJoined));
             // Joining fills the member cache from the reply, so a chat that was unknown before
             // has both members at once.
             EXPECT_EQ(t.s.cachedMembers(kJoined)->size(), 2u);
             EXPECT_TRUE(Peer::model(t.s).chatAddedAt.contains(kJoined));
         }},
        {"offerOwnership", [](ZunoSession& s) { runTask(s.offerOwnership(kGroup, kAnn, true)); },
         [](const v1::Envelope& e) {
             EXPECT_EQ(e.owner_transfer_offer().account_id(), kAnn);
             EXPECT_TRUE(e.owner_transfer_offer().stay_admin());
         },
         [](CommunityActionsTest& t) { EXPECT_TRUE(t.s.ownershipOfferFor(kGroup)); }, false},
        {"respondOwnershipOffer declining", [](ZunoSession& s) { runTask(s.respondOwnershipOffer(kGroup, false)); },
         [](const v1::Envelope& e) { EXPECT_FALSE(e.owner_transfer_respond().accept()); },
         [](CommunityActionsTest& t) {
             EXPECT_FALSE(t.s.ownershipOfferFor(kGroup));
             EXPECT_NE(t.s.cachedMembers(kGroup), nullptr) << "declining changes nobody's rights";
         }},
        {"respondOwnershipOffer accepting", [](ZunoSession& s) { runTask(s.respondOwnershipOffer(kGroup, true)); },
         [](const v1::Envelope& e) { EXPECT_TRUE(e.owner_transfer_respond().accept()); },
         [](CommunityActionsTest& t) {
             EXPECT_FALSE(t.s.ownershipOfferFor(kGroup));
             // Accepting moves rights between members, so the cached list is dropped, as it is for
             // the other member changes; declining keeps it.
             EXPECT_EQ(t.s.cachedMembers(kGroup), nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same state, so a row may delete the group without harming the
        // next one. The exception is the primed list, which carries over.
        seed();
        const size_t before = requests.size();
        testsupport::processQueuedEvents(); // what the case before told
        // Created after the queued events have run, so signals from seeding or from the row before
        // are not counted for this one.
        QSignalSpy changed(&s, &ZunoSession::changed);
        c.act(s);
        // An assertion and not an expectation, because last() would otherwise read a wrong or
        // missing envelope.
        ASSERT_EQ(requests.size(), before + 1) << "one request";
        c.sent(last());
        if (c.effect)
            c.effect(*this);
        // Rows with an effect need at least one signal and may cause more. Rows without an effect,
        // and those with notifies false, must stay silent.
        if (c.effect && c.notifies)
            EXPECT_GE(testsupport::settledCount(changed, 1), 1);
        else
            EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
    }
}

// Shared effect of the actions that alter members or their rights: the cached list is thrown away
// and not patched, while the chat itself stays known.
void membersDropped(CommunityActionsTest& t) {
    EXPECT_EQ(t.s.cachedMembers(kGroup), nullptr) << "read again on the next look";
    EXPECT_NE(t.s.chatOf(kGroup), nullptr);
}

// There is no seed() here, since it would write kGroup to the database itself and hide the
// difference being tested.
TEST_F(CommunityActionsTest, ANewGroupIsNotWrittenToTheDatabaseButANewChannelIs) {
    runTask(s.createGroup(QStringLiteral("Team"), {}, std::nullopt));
    runTask(s.createChannel({.title = u"News"_s}));
    EXPECT_NE(s.chatOf(kGroup), nullptr);
    EXPECT_FALSE(inDb(kGroup)) << "the server's chat-added update writes it";
    EXPECT_TRUE(inDb(kChannel));
}

TEST_F(CommunityActionsTest, AnOwnershipOfferTheServerNoLongerKnowsCountsAsAnswered) {
    seed();
    // Even though the user accepted, "not found" ends like a success: no exception, the offer gone
    // and the member list dropped.
    overrides[v1::Envelope::kOwnerTransferRespond] = Reply::error(v1::ERROR_CODE_NOT_FOUND, u"нет"_s);
    EXPECT_NO_THROW(runTask(s.respondOwnershipOffer(kGroup, true)));
    EXPECT_FALSE(s.ownershipOfferFor(kGroup));
    EXPECT_EQ(s.cachedMembers(kGroup), nullptr);

    // The first half used up the offer and the cached members; both must be back before it can be
    // shown that a different refusal leaves them alone.
    seed();
    overrides[v1::Envelope::kOwnerTransferRespond] = Reply::error(v1::ERROR_CODE_FORBIDDEN, u"нет"_s);
    EXPECT_THROW(runTask(s.respondOwnershipOffer(kGroup, true)), ZunoApiError);
    EXPECT_TRUE(s.ownershipOfferFor(kGroup)) << "any other refusal leaves the offer";
    EXPECT_NE(s.cachedMembers(kGroup), nullptr);
}

TEST_F(CommunityActionsTest, ALapsedOwnershipOfferIsNoLongerOffered) {
    testsupport::ScopedManualClock clock;
    seed();
    *Peer::model(s).ownershipOffers[kGroup].mutable_expires_at() = toTimestamp(clock->now().addSecs(60));
    EXPECT_TRUE(s.ownershipOfferFor(kGroup));
    // Moves the clock 60,000 ms, exactly onto the expiry 60 seconds ahead, so an offer already
    // counts as lapsed at the very instant it expires.
    clock->advance(60'000);
    EXPECT_FALSE(s.ownershipOfferFor(kGroup)) << "accepting it would look like success and move nothing";
}

TEST_F(CommunityActionsTest, OfflineEveryActionFailsBeforeSendingAndTheOfferIsStillReadable) {
    seed();
    // Takes the connection away from the session and holds it until the test ends, so the session
    // is offline because it has no connection and not because a socket closed.
    const auto kept = Peer::release(s);
    const QString noConnection = QStringLiteral("нет соединения");
    EXPECT_EQ(stateErrorOf(s.createGroup(u"T"_s, {}, std::nullopt)), noConnection);
    EXPECT_EQ(stateErrorOf(s.createChannel({.title = u"N"_s})), noConnection);
    EXPECT_EQ(stateErrorOf(s.updateGroup(kGroup, {.title = u"T"_s})), noConnection);
    EXPECT_EQ(stateErrorOf(s.deleteGroup(kGroup)), noConnection);
    EXPECT_EQ(stateErrorOf(s.leaveGroup(kGroup)), noConnection);
    EXPECT_EQ(stateErrorOf(s.addGroupMember(kGroup, u"ann"_s)), noConnection);
    EXPECT_EQ(stateErrorOf(s.removeGroupMember(kGroup, kAnn)), noConnection);
    EXPECT_EQ(stateErrorOf(s.setChannelMemberRole(kGroup, kAnn, v1::CHANNEL_ROLE_ADMIN)), noConnection);
    EXPECT_EQ(stateErrorOf(s.setMemberRights(kGroup, kAnn, v1::MEMBER_ACTION_DEMOTE)), noConnection);
    EXPECT_EQ(stateErrorOf(s.setChannelBan(kGroup, kAnn, true)), noConnection);
    EXPECT_EQ(stateErrorOf(s.setGroupBan(kGroup, kAnn, true)), noConnection);
    EXPECT_EQ(stateErrorOf(s.decideJoinRequest(kGroup, kAnn, false)), noConnection);
    EXPECT_EQ(stateErrorOf(s.listChannelBans(kGroup)), noConnection);
    EXPECT_EQ(stateErrorOf(s.listGroupBans(kGroup)), noConnection);
    EXPECT_EQ(stateErrorOf(s.listJoinRequests(kGroup)), noConnection);
    EXPECT_EQ(stateErrorOf(s.listInvites(kGroup)), noConnection);
    EXPECT_EQ(stateErrorOf(s.getInvitePreview(u"t"_s)), noConnection);
    EXPECT_EQ(stateErrorOf(s.revokeInvite(kGroup, u"t"_s)), noConnection);
    EXPECT_EQ(stateErrorOf(s.offerOwnership(kGroup, kAnn, false)), noConnection);
    EXPECT_EQ(stateErrorOf(s.respondOwnershipOffer(kGroup, true)), noConnection);
    // Creating an invite and joining by one report a text that follows the current locale, unlike
    // the fixed message above. Both languages are tried within the same session.
    for (const auto& [locale, text] : {std::pair{"ru", "Сервис временно недоступен, попробуйте позже"},
                                       std::pair{"en", "The service is temporarily unavailable, please try again later"}}) {
        // Lives for one round of the loop, so each locale is in force for just its own two checks.
        testsupport::ScopedLocale scoped(QString::fromLatin1(locale));
        EXPECT_EQ(stateErrorOf(s.createInvite(kGroup)), QString::fromUtf8(text));
        EXPECT_EQ(stateErrorOf(s.joinByInvite(u"t"_s)), QString::fromUtf8(text));
    }
    // The hello from the fixture's set-up is not recorded, so an empty list means that none of the
    // calls above reached the server.
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(s.ownershipOfferFor(kGroup));
    EXPECT_NE(s.cachedMembers(kGroup), nullptr);
    EXPECT_NE(s.chatOf(kGroup), nullptr);
}

// One action of each family, for the refusal and the late reply below.
struct Family {
    const char* name;
    // The request kind the action sends, used as the key for overriding its reply. It must match
    // what act really sends, or the override would never be used.
    Kind kind;
    // Returns the task unawaited, so the late-reply test can change the session while the request
    // is still open.
    std::function<QCoro::Task<>(ZunoSession&)> act;
};

std::vector<Family> families() {
    return {
        {"creation", v1::Envelope::kCreateChannel,
         [](ZunoSession& s) -> QCoro::Task<> {
             // createChannel yields an id, while the table needs tasks without a result. This
             // small coroutine awaits the call and discards the value; an exception still passes
             // through to the caller.
             auto task = s.createChannel({.title = u"N"_s});
             co_await std::move(task);
         }},
        {"profile", v1::Envelope::kUpdateGroup,
         [](ZunoSession& s) { return s.updateGroup(kGroup, {.avatarFileId = u"avatar-new"_s}); }},
        {"removal", v1::Envelope::kLeaveGroup, [](ZunoSession& s) { return s.leaveGroup(kGroup); }},
        {"members", v1::Envelope::kSetGroupBan, [](ZunoSession& s) { return s.setGroupBan(kGroup, kAnn, true); }},
        {"lists", v1::Envelope::kListInvites,
         [](ZunoSession& s) -> QCoro::Task<> {
             auto task = s.listInvites(kGroup);
             co_await std::move(task);
         }},
        {"invitations", v1::Envelope::kJoinByInvite,
         [](ZunoSession& s) -> QCoro::Task<> {
             auto task = s.joinByInvite(u"t"_s);
             co_await std::move(task);
         }},
        {"ownership", v1::Envelope::kOwnerTransferRespond,
         [](ZunoSession& s) { return s.respondOwnershipOffer(kGroup, true); }},
    };
}

// What a reply of these actions could change in the model.
auto observed(CommunityActionsTest& t) {
    // May be null once the group is gone; the title then reads as empty and the database is not
    // asked.
    const auto* group = t.s.chatOf(kGroup);
    // In order: channel known, joined chat known, group title, group both known and stored,
    // members cached, offer open, number of primed avatars. The late-reply test reads entries 2
    // and 4 by index, so a new entry belongs at the end.
    return std::tuple{t.s.chatOf(kChannel) != nullptr, t.s.chatOf(kJoined) != nullptr,
                      group ? group->title() : std::string(), group && t.inDb(kGroup),
                      t.s.cachedMembers(kGroup) != nullptr, t.s.ownershipOfferFor(kGroup).has_value(),
                      t.primed.size()};
}

// A refusal reaches the caller and the model stays.
TEST_F(CommunityActionsTest, ARefusalReachesTheCallerAndChangesNothing) {
    for (const auto& c : families()) {
        SCOPED_TRACE(c.name);
        seed();
        // Taken after seeding and compared as a whole, so a change in any one of the observed
        // parts fails the case.
        const auto before = observed(*this);
        overrides[c.kind] = Reply::error(v1::ERROR_CODE_FORBIDDEN, u"недостаточно прав"_s);
        testsupport::processQueuedEvents(); // what the set-up told
        QSignalSpy changed(&s, &ZunoSession::changed);
        // Written out and not as EXPECT_THROW, because the error code has to be checked as well as
        // the type.
        try {
            runTask(c.act(s));
            ADD_FAILURE() << "the refusal was swallowed";
        } catch (const ZunoApiError& e) {
            EXPECT_EQ(e.code(), v1::ERROR_CODE_FORBIDDEN);
        }
        EXPECT_EQ(testsupport::settledCount(changed, 0), 0);
        EXPECT_EQ(observed(*this), before);
        overrides.clear();
    }
}

// After the connection or the sign-in changed, a late reply writes nothing.
TEST_F(CommunityActionsTest, ALateReplyAfterTheConnectionOrTheAccountChangedPatchesNothing) {
    // The delayed replies wait for this clock, so the test decides when an answer arrives and no
    // real time has to pass.
    testsupport::ScopedManualClock clock;
    // Keeps the old connection alive after the swap, so the reply still on its way can arrive
    // there. Declared outside the loops, it outlives each task; the next swap replaces it only
    // after the earlier task has finished.
    std::unique_ptr<ZunoConnection> replaced;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a new connection",
         [&] {
             replaced = Peer::release(s);
             // The session is online again at once, so the late reply meets a working connection
             // that is not the one it was asked on.
             rig.adopt(server.wsUrl());
         }},
        {"another account",
         [&] {
             v1::Account other;
             other.set_id(kAnn);
             Peer::d(s).setAccount(other);
         }},
    };
    for (const auto& [change, apply] : changes) {
        for (const auto& c : families()) {
            SCOPED_TRACE(std::string(change) + " / " + c.name);
            // The account change of the round before leaves kAnn signed in, so each round first
            // returns to kMe, and only then seeds, because the offer is addressed to kMe.
            SyncTestPeer::signIn(s, kMe);
            seed();
            // Leaving, banning and answering an offer have no canned answer and get a delayed ok.
            // The others get their full reply, which would change the model if it were applied.
            const auto answer = answers.find(c.kind);
            overrides[c.kind] = (answer == answers.end() ? Reply::ok() : Reply::with(answer->second)).delayed(200ms);
            const size_t asked = requests.size();
            auto task = c.act(s);
            // The switch has to fall between request and reply. Applied any earlier, the action
            // would simply run on the new connection or account.
            untilAsked(asked + 1);
            apply();
            // The change itself may drop what belongs to the account (the offer).
            const auto before = observed(*this);
            // Guards the comparison below: with the group and its members still there, a late
            // removal or a dropped list would show up as a difference.
            EXPECT_EQ(std::get<2>(before), "Team");
            EXPECT_TRUE(std::get<4>(before));
            // Matches the 200 ms delay of the reply, which is released now, after the switch.
            clock->advance(200);
            // The task must still finish without an exception; the late answer is left out of the
            // model, but the caller is not kept waiting.
            runTask(std::move(task));
            EXPECT_EQ(observed(*this), before);
            overrides.clear();
        }
    }
}

} // namespace
} // namespace zuno
