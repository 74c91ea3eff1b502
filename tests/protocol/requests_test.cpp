// The typed requests of ZunoConnection over a real WebSocket to the loopback
// server: what each one puts on the wire, and what it makes of the reply.
#include "requests_table.h"

#include "protocol/api_error.h"
#include "protocol/connection.h"
#include "domain/envelope_util.h"
#include "store/traffic_meter.h"

#include "devserver/loopback_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QRegularExpression>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using requeststest::Body;
using requeststest::RequestRow;
using testsupport::LoopbackServer;
using testsupport::Reply;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

// Checks the form only: lower-case hex, version digit 4, and a variant digit of 8, 9, a or b at
// the start of the fourth group. That two ids differ is for a test to compare.
bool isFreshUuid(const std::string& text) {
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return v4.match(QString::fromStdString(text)).hasMatch();
}

// Names of the fields present in a message, sub-messages as "outer.inner";
// a present but empty sub-message is listed by its own name.
std::vector<std::string> presentFields(const Message& message, const std::string& prefix = {}) {
    // ListFields yields just the fields that are set, so a scalar without presence tracking that
    // holds its default, such as 0, doesn't appear.
    std::vector<const FieldDescriptor*> fields;
    message.GetReflection()->ListFields(message, &fields);
    std::vector<std::string> names;
    for (const FieldDescriptor* f : fields) {
        const std::string name = prefix + f->name();
        names.push_back(name);
        // The reflection call GetMessage is valid for singular fields only, so a repeated message
        // is listed by name and not entered.
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && !f->is_repeated()) {
            auto inner = presentFields(message.GetReflection()->GetMessage(message, f), name + ".");
            names.insert(names.end(), inner.begin(), inner.end());
        }
    }
    // Reflection lists by field number; sorting gives an order by name. An outer message with one
    // inner field set yields "outer", "outer.inner".
    std::sort(names.begin(), names.end());
    return names;
}

// The envelope member with that body case.
const Message& memberOf(const v1::Envelope& envelope, Body body) {
    // The BodyCase values of a protobuf oneof are the field numbers of its members, which makes
    // the cast work. BODY_NOT_SET is 0 and has no field, so a caller must pass a real member. The
    // returned reference points into the envelope and lives no longer than it.
    const FieldDescriptor* f = v1::Envelope::descriptor()->FindFieldByNumber(int(body));
    return envelope.GetReflection()->GetMessage(envelope, f);
}

// MutableMessage selects the member even when the text is empty, so an empty replyText still gives
// an envelope with a present, empty member. Text that doesn't parse fails the test but doesn't
// stop it.
v1::Envelope envelopeWith(Body body, const std::string& text) {
    v1::Envelope e;
    const FieldDescriptor* f = v1::Envelope::descriptor()->FindFieldByNumber(int(body));
    Message* member = e.GetReflection()->MutableMessage(&e, f);
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, member)) << text;
    return e;
}

// A call's printed result, or its failure as "StateError: text" / "Error: text".
std::string outcome(QCoro::Task<std::string> task) {
    // The StateError handler stands before the general one so that it gets the first chance and
    // the two kinds stay apart in the string. An exception of another type passes through and
    // fails the test.
    try {
        return runTask(std::move(task));
    } catch (const zuno::StateError& e) {
        return "StateError: " + e.text().toStdString();
    } catch (const zuno::Error& e) {
        return "Error: " + e.text().toStdString();
    }
}

// A row with a missingError of "x" expects "StateError: x", the very form outcome() gives; without
// one, the call must succeed with emptyResult.
std::string expectedOutcomeForOtherMember(const RequestRow& row) {
    return row.missingError.empty() ? row.emptyResult : "StateError: " + row.missingError;
}

// Each test gets its own server and traffic meter; the connection exists only once open() has run.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override { zuno::TrafficMeter::setInstance(&meter); }
    // The order matters: the connection is closed and destroyed while the server and the installed
    // meter still exist, and only then is the meter taken away. A test that never called open()
    // has no connection to close.
    void TearDown() override {
        if (conn)
            runTask(conn->close());
        conn.reset();
        zuno::TrafficMeter::setInstance(nullptr);
    }

    // The handler must be in place before connect(), which sends the hello. An empty helloText
    // parses to a HelloAck with nothing set. The returned reference holds until the next open() or
    // TearDown().
    ZunoConnection& open(const std::string& helloText = {}) {
        v1::HelloAck ack;
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(helloText, &ack));
        server.setHandler(Body::kHello, [ack](const LoopbackServer::Request&) { return Reply::helloAck(ack); });
        conn = std::make_unique<ZunoConnection>(server.wsUrl());
        runTask(conn->connect());
        // Drops the hello from the log, so that requests() starts with what the test itself sends.
        // Request ids aren't reset by this: the next one is 2.
        server.clearLogs();
        return *conn;
    }

    // The lambda keeps its own copy of the reply, since the server asks for it after this function
    // has returned.
    void answerEverythingWith(const v1::Envelope& reply) {
        server.setFallbackHandler([reply](const LoopbackServer::Request&) { return Reply::with(reply); });
    }

    // What reached the server since open(), in order.
    std::vector<v1::Envelope> requests() const {
        std::vector<v1::Envelope> out;
        for (const auto& r : server.received())
            out.push_back(r.envelope);
        return out;
    }

    zuno::TrafficMeter meter;
    LoopbackServer server;
    std::unique_ptr<ZunoConnection> conn;
};

// ---- every row -------------------------------------------------------------------------

class RequestRows : public RequestTest, public ::testing::WithParamInterface<RequestRow> {
protected:
    // The request on the wire holds exactly the row's fields with the row's values.
    void expectRequest(const v1::Envelope& got) {
        const RequestRow& row = GetParam();
        // A fatal failure leaves this helper, which keeps the code below from comparing a member
        // that wasn't sent.
        ASSERT_EQ(got.body_case(), row.request)
            << "sent " << zuno::memberName(got.body_case()).toStdString() << ", expected "
            << zuno::memberName(row.request).toStdString();
        // Works on a copy because the id is overwritten below; New() makes an empty message of the
        // same concrete type.
        std::unique_ptr<Message> actual(memberOf(got, row.request).New());
        actual->CopyFrom(memberOf(got, row.request));
        // A fresh id can't be known beforehand, so its form is checked and it is then replaced by
        // the same "<uuid>" that requestText holds, and the comparison below can be exact.
        if (!row.uuidField.empty()) {
            const FieldDescriptor* f = actual->GetDescriptor()->FindFieldByName(row.uuidField);
            ASSERT_NE(f, nullptr) << row.uuidField;
            const std::string id = actual->GetReflection()->GetString(*actual, f);
            EXPECT_TRUE(isFreshUuid(id)) << row.uuidField << " = " << id;
            actual->GetReflection()->SetString(actual.get(), f, "<uuid>");
        }
        std::unique_ptr<Message> expected(actual->New());
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(row.requestText, expected.get())) << row.requestText;
        // The names show which field is extra or missing; the text on the next line then compares
        // the values, including those inside repeated fields.
        EXPECT_EQ(presentFields(*actual), presentFields(*expected));
        EXPECT_EQ(actual->ShortDebugString(), expected->ShortDebugString());
    }
};

// A row without a reply member meets the default `ok`, which counts as another member. A row with
// one expects its result text or, when that is empty, the reply member itself in printed form.
TEST_P(RequestRows, SendsTheRowsFieldsAndYieldsTheReply) {
    const RequestRow& row = GetParam();
    ZunoConnection& c = open(row.helloText);
    std::string expected = expectedOutcomeForOtherMember(row); // the server's default reply is `ok`
    if (row.reply != Body::BODY_NOT_SET) {
        const v1::Envelope reply = envelopeWith(row.reply, row.replyText);
        answerEverythingWith(reply);
        expected = row.result.empty() ? requeststest::print(memberOf(reply, row.reply)) : row.result;
    }

    EXPECT_EQ(outcome(row.call(c)), expected);

    // Exactly one envelope may go out, so a method that also sent a second request would fail
    // here.
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request_id(), 2u); // the first request after the hello
    expectRequest(sent[0]);
}

// Gives every row a reply that does hold a member, just not the wanted one, while the default `ok`
// of the test above reaches only the rows without a reply.
TEST_P(RequestRows, AReplyWithAnotherMemberYieldsTheEmptyDefault) {
    const RequestRow& row = GetParam();
    ZunoConnection& c = open(row.helloText);
    v1::Envelope other;
    other.mutable_heartbeat_ack()->set_server_time_unix_ms(5);
    answerEverythingWith(other);

    EXPECT_EQ(outcome(row.call(c)), expectedOutcomeForOtherMember(row));
}

// The failure must come out as ZunoApiError with code and message unchanged; a different exception
// isn't caught here and fails the test.
TEST_P(RequestRows, AnErrorReplyFailsWithTheServersError) {
    const RequestRow& row = GetParam();
    ZunoConnection& c = open(row.helloText);
    server.setFallbackHandler([](const LoopbackServer::Request&) {
        return Reply::error(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("нельзя"));
    });

    try {
        runTask(row.call(c));
        ADD_FAILURE() << "no failure";
    } catch (const zuno::ZunoApiError& e) {
        EXPECT_EQ(e.code(), v1::ERROR_CODE_FORBIDDEN);
        EXPECT_EQ(e.message(), QStringLiteral("нельзя"));
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryMethod, RequestRows, ::testing::ValuesIn(requeststest::requestRows()),
                         [](const ::testing::TestParamInfo<RequestRow>& info) { return info.param.name; });

// Cuts each name at its first underscore and counts the distinct rest: rows "a_x" and "a_y" count
// once, as "a", and a name without an underscore stays whole. A method name must therefore hold no
// underscore itself, and the number changes with each method added to the table.
TEST(RequestTable, CoversEveryMethod) {
    std::set<std::string> methods;
    for (const RequestRow& row : requeststest::requestRows())
        methods.insert(row.name.substr(0, row.name.find('_')));
    EXPECT_EQ(methods.size(), 136u);
}

// ---- rules beyond one row --------------------------------------------------------------

TEST_F(RequestTest, AudioPageRejectsBadArgumentsBeforeSendingAnything) {
    ZunoConnection& c = open();
    // One step outside the 32-bit range on either side, 2147483648 and -2147483649; the cast comes
    // first so that the sum is done in 64 bits.
    const qint64 tooBig = qint64(std::numeric_limits<qint32>::max()) + 1;
    const qint64 tooSmall = qint64(std::numeric_limits<qint32>::min()) - 1;
    struct Case {
        std::optional<qint64> afterSeq, beforeSeq, shuffleSeed;
        QString text; // the whole text, or the part it must contain
    } cases[] = {
        {1, 2, std::nullopt, QStringLiteral("beforeSeq and afterSeq are mutually exclusive")},
        {0, 0, 3, QStringLiteral("beforeSeq and afterSeq are mutually exclusive")},
        {std::nullopt, std::nullopt, tooBig, QStringLiteral("shuffleSeed")},
        {std::nullopt, 5, tooSmall, QStringLiteral("shuffleSeed")},
    };
    // The second case shows that a given 0 counts as given. The seed cases set at most one of the
    // two positions, so the exclusivity rule can't hide the seed's own check.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        try {
            runTask(c.audioPage(7, k.afterSeq, k.beforeSeq, 20, k.shuffleSeed));
            ADD_FAILURE() << "no failure";
        } catch (const zuno::ArgumentError& e) {
            EXPECT_TRUE(e.text().contains(k.text)) << e.text().toStdString();
        }
    }
    // Frames arrive in order: had anything gone out, it would come before this one.
    runTask(c.sendTyping(7));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].has_typing());
}

// This hello lists ICE servers but grants nothing more, so both calls must answer without a
// request; the typing request sent last has to be the only one logged.
TEST_F(RequestTest, WithoutTheServersLeaveIceAndConferencesComeFromTheHelloAlone) {
    ZunoConnection& c = open(R"(ice_servers { urls: "stun:one" } ice_servers { urls: "turn:two" username: "u" })");

    const QList<v1::IceServer> servers = runTask(c.callIceServers());
    EXPECT_EQ(requeststest::print(servers), R"([{urls: "stun:one"}{urls: "turn:two" username: "u"}])");
    EXPECT_EQ(runTask(c.activeConference(7)), std::nullopt);

    runTask(c.sendTyping(7));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].has_typing());
}

TEST_F(RequestTest, BeforeAHelloReplyIceServersAreEmptyAndNoConferenceRuns) {
    // The fixture's own connection stays empty here, so TearDown() has nothing to close.
    ZunoConnection never(server.wsUrl()); // not connected: a send would fail "нет соединения"
    EXPECT_TRUE(runTask(never.callIceServers()).isEmpty());
    EXPECT_EQ(runTask(never.activeConference(7)), std::nullopt);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(RequestTest, EveryAdmissionAttemptHasItsOwnId) {
    // Both calls pass the same arguments, which leaves the attempt id as the only thing that can
    // tell the requests apart.
    ZunoConnection& c = open(R"(conference_admission: true)");
    runTask(c.admitConference(70, QStringLiteral("inst"), QStringLiteral("tok")));
    runTask(c.admitConference(70, QStringLiteral("inst"), QStringLiteral("tok")));

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    const std::string first = sent[0].conference_admission().attempt_id();
    const std::string second = sent[1].conference_admission().attempt_id();
    EXPECT_TRUE(isFreshUuid(first)) << first;
    EXPECT_TRUE(isFreshUuid(second)) << second;
    EXPECT_NE(first, second);
}

// Compares the two ids with each other only; their form isn't looked at here.
TEST_F(RequestTest, FreshClientMessageIdsDifferPerCall) {
    ZunoConnection& c = open();
    v1::GeoPoint here;
    runTask(c.sendLocation(7, here));
    runTask(c.sendLocation(7, here));
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].send_location().client_msg_id(), sent[1].send_location().client_msg_id());
}

// Whether a running call has ended, and whether by its time-out.
struct Watch {
    // Set last, after timedOut, so a test that sees it true can rely on the other flag.
    bool done = false;
    bool timedOut = false;
};

// Task and flags are taken by value, so they live in the coroutine's frame across the wait. Other
// failures are swallowed and leave timedOut false, which the test's check then reports.
template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<Watch> w) {
    try {
        co_await std::move(task);
    } catch (const zuno::TimeoutError&) {
        w->timedOut = true;
    } catch (...) {
    }
    w->done = true;
}

// Time-outs on the manual clock: each method waits exactly as long as it should.
TEST_F(RequestTest, SendMessageGivesUpAfterFiveSecondsEditAfterFifteenVerifiedMediaAfter135) {
    testsupport::ScopedManualClock clock;
    ZunoConnection& c = open();
    // Nothing is answered, so only its time-out can end a call.
    server.setFallbackHandler([](const LoopbackServer::Request&) { return Reply::silence(); });

    auto send = std::make_shared<Watch>();
    auto edit = std::make_shared<Watch>();
    auto verify = std::make_shared<Watch>();
    auto t1 = watch(c.sendMessage(7, QStringLiteral("c"), QStringLiteral("x"), std::nullopt, {}, v1::MESSAGE_KIND_TEXT),
                    send);
    auto t2 = watch(c.editMessage(7, 9, QStringLiteral("x"), {}), edit);
    auto t3 = watch(c.verifiedMedia(QStringLiteral("f9")), verify);
    // The clock stands still until all three requests have arrived, so all three waits count from
    // the same moment.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 3; }));

    clock->advance(4999);
    EXPECT_FALSE(send->done);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return send->done; }));
    EXPECT_TRUE(send->timedOut);
    EXPECT_FALSE(edit->done);

    // Moves on by 9999 ms, from 5000 to 14999, one short of the limit; the next step reaches
    // 15000.
    clock->advance(15000 - 5000 - 1);
    EXPECT_FALSE(edit->done);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return edit->done; }));
    EXPECT_TRUE(edit->timedOut);
    EXPECT_FALSE(verify->done);

    // Another 119999 ms brings the clock to 134999, again one short.
    clock->advance(135000 - 15000 - 1);
    EXPECT_FALSE(verify->done);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return verify->done; }));
    EXPECT_TRUE(verify->timedOut);
}

} // namespace
