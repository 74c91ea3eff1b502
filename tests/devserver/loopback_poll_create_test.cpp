// Creating a poll on the loopback service: every setting the editor sends is
// kept and reaches every member, and what the editor would never send is refused.
#include "protocol/api_error.h"
#include "protocol/connection.h"

#include "devserver/loopback_service.h"
#include "domain/wire_time.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include "loopback_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using testsupport::LoopbackService;
using testsupport::runTask;
using zuno::ZunoApiError;
using zuno::ZunoConnection;
namespace v1 = zuno::v1;

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The defaults form a poll that is accepted as it stands: two options, one choice, no quiz, no
// expiry. A test changes just the settings it is about, so a refusal can be put down to that
// change.
struct PollAsk {
    QString question = s("Куда?");
    QList<QString> options = {s("Море"), s("Горы")};
    bool anonymous = false;
    QList<qint32> correct;
    std::optional<qint32> duration;
    bool multiple = false;
    bool quiz = false;
    bool suggest = false;
};

class LoopbackPollCreateTest : public ::testing::Test {
protected:
    // The accounts must exist before the chat that lists them, and both before the sign-ins. The
    // connections are declared after the service, so they are destroyed before it.
    LoopbackPollCreateTest() {
        ann = service.addAccount({s("ann"), s("ann@example.com"), kPassword, s("Ann")});
        bob = service.addAccount({s("bob"), s("bob@example.com"), kPassword, s("Bob")});
        chat = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, s("Team"));
        annConn = signedIn(ann);
        bobConn = signedIn(bob);
    }
    std::unique_ptr<ZunoConnection> signedIn(qint64 accountId) { return devservertest::signedIn(service, accountId); }
    // Hands on the task of createPoll without awaiting it; the caller runs it, and a refusal
    // surfaces there as an exception.
    QCoro::Task<v1::PollResults> create(const PollAsk& a) {
        return annConn->createPoll(chat, a.question, a.options, a.anonymous, a.correct, a.duration, a.multiple, a.quiz,
                                   a.suggest);
    }
    // Creates the poll for real, so an accepted one is left in the chat. nullopt means accepted,
    // which keeps success apart from every error code.
    std::optional<v1::ErrorCode> refusalOf(const PollAsk& a) {
        try {
            runTask(create(a));
        } catch (const ZunoApiError& e) {
            return e.code();
        }
        return std::nullopt;
    }
    // Searches the account's log from its end, so the result is the newest poll update as that
    // account was told it, or nullopt when it was told of none.
    std::optional<v1::PollResults> toldTo(qint64 accountId) const {
        const auto& log = service.updates(accountId);
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind() == v1::UPDATE_KIND_POLL)
                return it->poll_results();
        return std::nullopt;
    }

    inline static const QString kPassword = s("Str0ng!Passw0rd");
    testsupport::ScopedManualClock clock;
    LoopbackService service;
    qint64 ann = 0, bob = 0, chat = 0;
    std::unique_ptr<ZunoConnection> annConn, bobConn;
};

TEST_F(LoopbackPollCreateTest, AQuizWithTwoAnswersAnExpiryAndSuggestionsIsKeptForEveryMember) {
    PollAsk ask;
    ask.question = s("  Где отдохнуть?  ");
    ask.options = {s("Море"), s(" Горы "), s("Дача")};
    ask.quiz = true;
    // Given out of order on purpose: {2, 0} has to come back as {0, 2}.
    ask.correct = {2, 0};
    ask.duration = 86400;
    ask.suggest = true;
    ask.anonymous = true;
    // The manual clock moves only when advanced, so the expiry can be compared exactly with this
    // moment plus 86400 seconds.
    const QDateTime start = core::Clock::I().now();
    const v1::PollResults created = runTask(create(ask));

    EXPECT_EQ(created.question(), "Где отдохнуть?") << "kept trimmed";
    ASSERT_EQ(created.options_size(), 3);
    EXPECT_EQ(created.options(1), "Горы");
    EXPECT_TRUE(created.quiz());
    EXPECT_FALSE(created.multiple());
    EXPECT_TRUE(created.suggest_options());
    EXPECT_TRUE(created.anonymous());
    EXPECT_EQ(std::vector<int>(created.correct_idx().begin(), created.correct_idx().end()), (std::vector<int>{0, 2}))
        << "the creator sees the answers, ascending";
    ASSERT_TRUE(created.has_expires_at());
    EXPECT_EQ(zuno::fromTimestamp(created.expires_at()), start.addSecs(86400));
    EXPECT_EQ(service.messages(chat).back().kind(), v1::MESSAGE_KIND_POLL);
    EXPECT_EQ(service.messages(chat).back().text(), "Где отдохнуть?");

    // Bob hears of the poll, without the answers until he has answered.
    const auto bobs = toldTo(bob);
    ASSERT_TRUE(bobs);
    EXPECT_EQ(bobs->seq(), created.seq());
    EXPECT_TRUE(bobs->suggest_options());
    EXPECT_TRUE(bobs->has_expires_at());
    EXPECT_EQ(bobs->correct_idx_size(), 0);
    // Option 1 is a wrong answer, as 0 and 2 are the right ones. Having answered at all is what
    // reveals both of them.
    EXPECT_EQ(runTask(bobConn->pollVote(chat, created.seq(), 1)).correct_idx_size(), 2);

    // A member's suggestion is taken; once the day is over the poll is closed for everyone.
    EXPECT_EQ(runTask(bobConn->pollAddOption(chat, created.seq(), s("Город"))).options_size(), 4);
    // The clock counts in milliseconds, so this lands exactly on the expiry: the poll is already
    // closed at that instant, not just after it.
    clock->advance(86400LL * 1000);
    EXPECT_TRUE(runTask(bobConn->getPoll(chat, created.seq())).closed());
    EXPECT_TRUE(runTask(annConn->getPoll(chat, created.seq())).closed());
}

TEST_F(LoopbackPollCreateTest, APollWithoutExpiryStaysOpen) {
    PollAsk ask;
    ask.multiple = true;
    const v1::PollResults created = runTask(create(ask));
    EXPECT_FALSE(created.has_expires_at());
    EXPECT_TRUE(created.multiple());
    EXPECT_EQ(created.correct_idx_size(), 0);
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int can hold; the LL makes the whole
    // product 64-bit.
    clock->advance(30LL * 86400 * 1000);
    EXPECT_FALSE(runTask(bobConn->getPoll(chat, created.seq())).closed());
}

// Runs a table of single changes to an accepted poll. Accepted rows sit next to the refused ones
// to fix the limits from both sides, such as 604800 seconds against 604801.
TEST_F(LoopbackPollCreateTest, WhatTheEditorNeverSendsIsRefused) {
    struct Row {
        const char* what;
        PollAsk ask;
        std::optional<v1::ErrorCode> code;
    };
    // With the blanks its row adds, the question is 259 code units long and still accepted, so the
    // length is measured after trimming.
    const QString q256(256, u'q');
    // Each emoji takes two UTF-16 code units. Adding "?" gives 257 units but only 129 characters,
    // so a limit counted in characters would wrongly let that row through.
    const QString emoji128 = QString::fromUtf8("😀").repeated(128); // 256 code units
    // Applies one change to a fresh default poll, so no row inherits anything from another.
    const auto with = [](auto change) {
        PollAsk a;
        change(a);
        return a;
    };
    const Row rows[] = {
        {"a plain poll", {}, std::nullopt},
        {"256 code units of question, blanks trimmed", with([&](PollAsk& a) { a.question = u"  "_qs + q256 + u" "_qs; }),
         std::nullopt},
        {"257 code units", with([&](PollAsk& a) { a.question = emoji128 + u"?"_qs; }), v1::ERROR_CODE_BAD_REQUEST},
        {"a blank question", with([](PollAsk& a) { a.question = s("   "); }), v1::ERROR_CODE_BAD_REQUEST},
        {"one option", with([](PollAsk& a) { a.options = {s("Да")}; }), v1::ERROR_CODE_BAD_REQUEST},
        {"eleven options", with([](PollAsk& a) {
             // Without clearing, the two default options would stay and the row would have
             // thirteen instead of eleven.
             a.options.clear();
             for (int i = 0; i < 11; ++i)
                 a.options << QString::number(i);
         }),
         v1::ERROR_CODE_BAD_REQUEST},
        {"an empty option", with([](PollAsk& a) { a.options << s(" "); }), v1::ERROR_CODE_BAD_REQUEST},
        {"an option of 101", with([](PollAsk& a) { a.options << QString(101, u'o'); }), v1::ERROR_CODE_BAD_REQUEST},
        {"duplicates after trimming", with([](PollAsk& a) { a.options = {s("Yes"), s("Yes ")}; }),
         v1::ERROR_CODE_CONFLICT},
        {"case counts", with([](PollAsk& a) { a.options = {s("a"), s("A")}; }), std::nullopt},
        {"a quiz without an answer", with([](PollAsk& a) { a.quiz = true; }), v1::ERROR_CODE_BAD_REQUEST},
        {"a quiz answer out of range", with([](PollAsk& a) {
             a.quiz = true;
             // The default poll has two options, with indexes 0 and 1, so 2 is the first index
             // past the end.
             a.correct = {2};
         }),
         v1::ERROR_CODE_BAD_REQUEST},
        {"a quiz answer twice", with([](PollAsk& a) {
             a.quiz = true;
             // Index 1 is valid by itself; the repetition is the only thing wrong.
             a.correct = {1, 1};
         }),
         v1::ERROR_CODE_BAD_REQUEST},
        {"a quiz with multiple answers", with([](PollAsk& a) {
             a.quiz = true;
             // A valid answer is set so that the refusal comes from combining quiz and multiple,
             // not from a missing answer.
             a.correct = {0};
             a.multiple = true;
         }),
         v1::ERROR_CODE_BAD_REQUEST},
        {"answers of a poll that is no quiz", with([](PollAsk& a) { a.correct = {0}; }), v1::ERROR_CODE_BAD_REQUEST},
        {"an expiry of 0", with([](PollAsk& a) { a.duration = 0; }), v1::ERROR_CODE_BAD_REQUEST},
        {"a week", with([](PollAsk& a) { a.duration = 604800; }), std::nullopt},
        {"longer than a week", with([](PollAsk& a) { a.duration = 604801; }), v1::ERROR_CODE_BAD_REQUEST},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Counted anew for each row, because the accepted polls of earlier rows stay in the same
        // chat.
        const qsizetype before = service.messages(chat).size();
        EXPECT_EQ(refusalOf(row.ask), row.code);
        // An accepted row has no code and must add exactly one message; a refused row must add
        // none.
        EXPECT_EQ(service.messages(chat).size(), before + (row.code ? 0 : 1)) << "a refusal posts nothing";
    }
}

} // namespace
