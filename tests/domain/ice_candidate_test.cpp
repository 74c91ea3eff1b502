/*
 * Checks ICE candidates and server lists on their way to and from JSON. Writing is compared as
 * exact text, so key order and nulls matter; reading goes through a table of accepted and refused
 * inputs. Server entries are built from protobuf messages first and then written out.
 */
#include "domain/ice_candidate.h"

#include <gtest/gtest.h>

using namespace zuno;

TEST(IceCandidate, WrittenInKeyOrderWithNulls) {
    IceCandidate c{u"candidate:1 1 udp 2122260223 10.0.0.5 50000 typ host"_qs, u"0"_qs, 0, {}};
    EXPECT_EQ(iceCandidateJson(c),
              R"({"candidate":"candidate:1 1 udp 2122260223 10.0.0.5 50000 typ host","sdpMid":"0","sdpMLineIndex":0})");
    // An absent mid and index are written as null, not left out, while the absent username
    // fragment has no key at all.
    IceCandidate bare{u"candidate:2"_qs, {}, {}, {}};
    EXPECT_EQ(iceCandidateJson(bare), R"({"candidate":"candidate:2","sdpMid":null,"sdpMLineIndex":null})");
    const auto back = parseIceCandidate(iceCandidateJson(c));
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->candidate, c.candidate);
    EXPECT_EQ(back->sdpMid, c.sdpMid);
    EXPECT_EQ(back->sdpMLineIndex, c.sdpMLineIndex);
}

TEST(IceCandidate, Reading) {
    struct Row {
        std::string json;
        bool valid;
        std::optional<QString> mid;
        std::optional<int> index;
        std::optional<QString> ufrag;
        // The rows have no names, so the source line identifies the one that failed.
        int line;
    };
    // The fragment comes from its own key if that is non-empty, otherwise from the word after
    // "ufrag" in the candidate line. That word matches in either case but only as a whole, so
    // "xufrag" gives nothing, and the fragment keeps its case. An empty candidate is accepted; a
    // missing one, or a field of the wrong type, refuses the whole object, as do the indexes 1.5
    // and -1.
    const Row rows[] = {
        {R"({"candidate":"candidate:1 1 udp 1 1.2.3.4 5 typ host ufrag AbCd","sdpMid":"0","sdpMLineIndex":0})", true,
         u"0"_qs, 0, u"AbCd"_qs, __LINE__},
        {R"({"candidate":"candidate:1 typ host UFRAG Xy9 generation 0","sdpMid":null,"sdpMLineIndex":null})", true,
         {}, {}, u"Xy9"_qs, __LINE__},
        {R"({"candidate":"candidate:1 typ host ufrag lineFrag","sdpMid":"a","sdpMLineIndex":1,"usernameFragment":"fromKey"})",
         true, u"a"_qs, 1, u"fromKey"_qs, __LINE__},
        {R"({"candidate":"c ufrag lineFrag","usernameFragment":""})", true, {}, {}, u"lineFrag"_qs, __LINE__},
        {R"({"candidate":"candidate:1 xufrag nope"})", true, {}, {}, {}, __LINE__},
        {R"({"candidate":""})", true, {}, {}, {}, __LINE__},
        {R"({"sdpMid":"0"})", false, {}, {}, {}, __LINE__},
        {R"({"candidate":5})", false, {}, {}, {}, __LINE__},
        {R"({"candidate":"c","sdpMid":1})", false, {}, {}, {}, __LINE__},
        {R"({"candidate":"c","sdpMLineIndex":"0"})", false, {}, {}, {}, __LINE__},
        {R"({"candidate":"c","sdpMLineIndex":1.5})", false, {}, {}, {}, __LINE__},
        {R"({"candidate":"c","sdpMLineIndex":-1})", false, {}, {}, {}, __LINE__},
        {R"(["candidate"])", false, {}, {}, {}, __LINE__},
        {R"({"candidate":"c")", false, {}, {}, {}, __LINE__},
        {"", false, {}, {}, {}, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto parsed = parseIceCandidate(row.json);
        ASSERT_EQ(parsed.has_value(), row.valid);
        // A refused input has no fields to compare.
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->sdpMid, row.mid);
        EXPECT_EQ(parsed->sdpMLineIndex, row.index);
        EXPECT_EQ(parsed->usernameFragment, row.ufrag);
    }
}

TEST(IceCandidate, ServerEntries) {
    google::protobuf::RepeatedPtrField<v1::IceServer> servers;
    // With an empty list the fallback address becomes the only entry.
    EXPECT_EQ(iceServersJson(iceServerEntries(servers, u"stun:fallback.test:3478"_qs)),
              R"([{"urls":["stun:fallback.test:3478"]}])");

    auto* stun = servers.Add();
    stun->add_urls("stun:a.test:3478");
    // A username set to "" must be left out of the JSON just like one never set.
    stun->set_username("");
    auto* turn = servers.Add();
    turn->add_urls("turn:b.test:3478?transport=udp");
    turn->add_urls("turns:b.test:5349");
    turn->set_username("u1");
    turn->set_credential("secret");
    // Both addresses of the second server stay in one entry, in the order added, sharing its
    // username and credential.
    EXPECT_EQ(iceServersJson(iceServerEntries(servers)),
              R"([{"urls":["stun:a.test:3478"]},)"
              R"({"urls":["turn:b.test:3478?transport=udp","turns:b.test:5349"],"username":"u1","credential":"secret"}])");
}
