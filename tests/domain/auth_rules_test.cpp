/*
 * Checks the decisions around signing in: reading a token's expiry, choosing to refresh before
 * using it, accepting a token result, merging server endpoints, noticing a changed server epoch
 * and describing the device. Most tests walk a table and pass each row to one function. The expiry
 * and refresh tests share a helper that builds tokens from a JSON payload, and only the device
 * test needs a clock held in place.
 */
#include "domain/auth_rules.h"

#include "support/scoped_env.h"

#include <gtest/gtest.h>

using namespace zuno;

namespace {
// The payload goes in the middle as base64url without padding, between two fixed outer parts.
// These stay the same for every payload, so the expected expiries hold only if accessTokenExpiry
// reads the payload without checking a signature.
QString token(const QByteArray& payloadJson) {
    return u"eyJhbGciOiJIUzI1NiJ9."_qs
           + QString::fromLatin1(payloadJson.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
           + u".c2ln"_qs;
}
} // namespace

TEST(AuthRules, AccessTokenExpiry) {
    struct Row {
        QString token;
        std::optional<qint64> exp;
        // The source line of the row, traced on failure because the encoded tokens are hard to
        // tell apart.
        int line;
    };
    // The expiry counts only as a whole JSON number inside an object, and 0 is a valid one. A
    // fraction, a quoted number, a missing field or an array gives nothing, and so does a token
    // with too few parts, an empty middle or characters outside the alphabet.
    const Row rows[] = {
        {token(R"({"sub":"7","exp":1767268800})"), 1767268800, __LINE__},
        {token(R"({"exp":0})"), 0, __LINE__},
        {token(R"({"exp":1.5})"), std::nullopt, __LINE__},
        {token(R"({"exp":"1767268800"})"), std::nullopt, __LINE__},
        {token(R"({"sub":"7"})"), std::nullopt, __LINE__},
        {token(R"([1767268800])"), std::nullopt, __LINE__},
        {token("not json"), std::nullopt, __LINE__},
        {u"a.b"_qs, std::nullopt, __LINE__},
        {u"a..c"_qs, std::nullopt, __LINE__},
        {u"a.%%%.c"_qs, std::nullopt, __LINE__},
        {u"opaque-token"_qs, std::nullopt, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(accessTokenExpiry(row.token), row.exp);
    }
    // Padding is optional in base64url.
    const QString padded = u"h."_qs + QString::fromLatin1(QByteArray(R"({"exp":5})").toBase64(QByteArray::Base64UrlEncoding)) + u".s"_qs;
    EXPECT_EQ(accessTokenExpiry(padded), 5);
}

TEST(AuthRules, RefreshFirstOnlyWithRefreshTokenAndExpiredAccess) {
    const qint64 now = 1767268800;
    struct Row {
        QString access;
        bool haveRefresh;
        bool refreshFirst;
        int line;
    };
    // An expiry equal to now already counts as expired, while one second later, 1767268801, does
    // not. Without a refresh token even a long expired access token is not held back, and a token
    // whose expiry can't be read is tried as it is.
    const Row rows[] = {
        {token(R"({"exp":1767268800})"), true, true, __LINE__}, // "not later than now"
        {token(R"({"exp":1767268799})"), true, true, __LINE__},
        {token(R"({"exp":1767268801})"), true, false, __LINE__},
        {token(R"({"exp":1})"), false, false, __LINE__},
        {u"opaque"_qs, true, false, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(refreshBeforeTokenAuth(row.access, row.haveRefresh, now), row.refreshFirst);
    }
}

TEST(AuthRules, TokenResults) {
    v1::AuthResult result;
    result.mutable_account()->set_id(7);
    EXPECT_TRUE(tokenResultMatches(result, 7));
    EXPECT_FALSE(tokenResultMatches(result, 8));
    // An id left unset and one set to an empty string both keep the old id, so a refresh result
    // that names no session does not wipe the stored one.
    EXPECT_EQ(sessionIdAfterRefresh(u"old"_qs, result), u"old"_qs);
    result.set_session_id("");
    EXPECT_EQ(sessionIdAfterRefresh(u"old"_qs, result), u"old"_qs);
    result.set_session_id("new");
    EXPECT_EQ(sessionIdAfterRefresh(u"old"_qs, result), u"new"_qs);
}

TEST(AuthRules, EndpointMerge) {
    struct Row {
        std::vector<std::string> received;
        QString inUse;
        std::optional<QStringList> expected;
        int line;
    };
    const QString a = u"wss://a.example/ws"_qs, b = u"wss://b.example/ws"_qs, c = u"wss://c.example/ws"_qs;
    // The endpoint in use goes first, even when the server did not list it: c in use and b
    // received gives c, b. The others keep the received order, with blanks and repeats dropped. If
    // nothing usable was received the result is nullopt, not a list holding just the one in use.
    const Row rows[] = {
        {{"wss://a.example/ws", "wss://b.example/ws"}, b, QStringList{b, a}, __LINE__},
        {{"wss://a.example/ws", "", "wss://a.example/ws", "wss://c.example/ws"}, a, QStringList{a, c}, __LINE__},
        {{"wss://b.example/ws"}, c, QStringList{c, b}, __LINE__},
        {{"wss://b.example/ws", "wss://a.example/ws"}, QString(), QStringList{b, a}, __LINE__},
        {{"", "  "}, a, std::nullopt, __LINE__},
        {{}, a, std::nullopt, __LINE__},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        v1::HelloAck ack;
        for (const std::string& url : row.received) {
            v1::Endpoint* endpoint = ack.add_endpoints();
            endpoint->set_url(url);
            endpoint->set_priority(100); // never read
        }
        EXPECT_EQ(mergedEndpoints(ack, row.inUse), row.expected);
    }
}

TEST(AuthRules, ServerEpochChange) {
    struct Row {
        QString stored, received;
        bool changed;
    };
    // A change needs a non-blank value on both sides that still differs after trimming. A first
    // epoch with nothing stored, or a blank one received, is therefore no change.
    const Row rows[] = {
        {u"e1"_qs, u"e2"_qs, true},
        {u" e1 "_qs, u"e1\n"_qs, false},
        {QString(), u"e1"_qs, false},
        {u"e1"_qs, u"  "_qs, false},
        {u"e1"_qs, u"e1"_qs, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.toStdString() + "|" + row.received.toStdString());
        EXPECT_EQ(serverEpochChanged(row.stored, row.received), row.changed);
    }
}

TEST(AuthRules, ClientTz) {
    struct Row {
        int offset;
        const char* expected;
    };
    // Offsets are in seconds, positive east of UTC. The sign belongs to the whole offset: -19800
    // gives -05:30, and -1800 gives -00:30, where the hour is zero and could not carry the sign by
    // itself.
    const Row rows[] = {
        {0, "+00:00"},        {3 * 3600, "+03:00"},     {5 * 3600 + 1800, "+05:30"},
        {-3 * 3600, "-03:00"}, {-(5 * 3600 + 1800), "-05:30"}, {14 * 3600, "+14:00"},
        {-12 * 3600, "-12:00"}, {-30 * 60, "-00:30"},   {5 * 3600 + 45 * 60, "+05:45"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        EXPECT_EQ(clientTz(row.offset), QString::fromLatin1(row.expected));
    }
}

TEST(AuthRules, DeviceInfoCarriesEveryField) {
    // With time held still, makeDeviceInfo and the last expectation see the same moment, so a
    // change of the local UTC offset can't fall between them.
    testsupport::ScopedManualClock clock;
    const v1::DeviceInfo info = makeDeviceInfo();
    EXPECT_EQ(info.device_type(), client::deviceType); // "windows" on Windows, "linux" here
    // Presence is checked apart from the value, because an unset protobuf string also reads as
    // empty; the model has to be sent even though it is blank.
    EXPECT_TRUE(info.has_device_model());
    EXPECT_TRUE(info.has_os_version());
    EXPECT_EQ(info.device_model(), "");
    // The version is spelled out here, so this expectation has to move along with the client's
    // version.
    EXPECT_EQ(info.client_version(), "1.0.91");
    EXPECT_EQ(QString::fromStdString(info.client_tz()), clientTz(clock->now().toLocalTime().offsetFromUtc()));
}
