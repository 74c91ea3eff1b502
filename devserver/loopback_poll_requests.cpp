// Polls and locations: creating them posts their message; every change is
// answered with the new snapshot and told to every member of the chat.
#include "devserver/loopback_modules.h"
#include "devserver/loopback_snapshot_messages.h"

#include "core/clock.h"
#include "domain/location_rules.h"
#include "domain/poll_rules.h"
#include "domain/wire_time.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

namespace polls = zuno::polls;
using zuno::locations::maxCustomMinutes;
using zuno::locations::minCustomMinutes;
// The longest expiry the editor offers.
constexpr qint32 longestPollDuration = *std::max_element(polls::durationOptions.begin(), polls::durationOptions.end());

QDateTime now() { return core::Clock::I().now(); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8).trimmed(); }

void checkPoint(const v1::GeoPoint& point) {
    // The limits are inclusive: latitude 90 and longitude -180 pass, latitude 90.5 does not. An
    // accuracy of 0 passes, while NaN fails the comparison and is refused.
    const bool valid = std::isfinite(point.latitude()) && std::isfinite(point.longitude()) &&
                       std::abs(point.latitude()) <= 90 && std::abs(point.longitude()) <= 180 &&
                       point.accuracy_m() >= 0;
    if (!valid)
        refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("неверные координаты"));
}

// Handlers for polls and locations, both kept in _s.polls under the chat id and the seq of their
// message. Each handler gets the chat through memberChat first, checks the request, changes the
// stored snapshot in place and then passes it to changedPoll or changedLocation, which tell the
// members and build the answer. The code after a refuse() uses what was just checked, so it relies
// on refuse() not returning.
class PollRequests {
public:
    explicit PollRequests(LoopbackState& state) : _s(state) {}

    // ---- polls ----

    v1::PollResults createPoll(const Client& client, const v1::CreatePollRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const QString question = text(request.question());
        // size() counts UTF-16 units, so an emoji outside the basic plane takes two of the allowed
        // length.
        if (question.isEmpty() || question.size() > polls::maxQuestionLength)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("вопрос пуст или слишком длинный"));
        // Options are compared after trimming, with case kept: "Yes" and " Yes " clash, "Yes" and
        // "yes" do not.
        std::set<QString> distinct;
        for (const auto& option : request.options())
            checkOption(text(option), distinct);
        if (request.options_size() < polls::minOptions || request.options_size() > polls::maxOptions)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нужно от 2 до 10 вариантов ответа"));
        // Runs before anything is posted, like the other checks, so a refused poll leaves no
        // message in the chat.
        const std::set<qint32> correct = correctAnswers(request);
        // A poll without a duration gets no expires_at and does not end by time.
        if (request.has_duration_seconds() &&
            (request.duration_seconds() <= 0 || request.duration_seconds() > longestPollDuration))
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("неверная длительность опроса"));

        // Posting gives the message its seq, which is half of the poll's key, so the poll can be
        // stored only after this.
        const auto posted = postSnapshotMessage(_s, chat, client.accountId, v1::MESSAGE_KIND_POLL,
                                                question.toStdString(), request.client_msg_id());
        const LoopbackPolls::Key key{chat.chat.id(), posted.message->seq()};
        // The client message id was used before. If that message is a poll, the sender gets the
        // stored poll as it is now: the new request's content is ignored and the members are not
        // told again. If it is something else, the id clashes.
        if (posted.earlier) {
            if (!_s.polls.polls.contains(key))
                refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("clientMsgId уже использован"));
            return viewFor(chat, key, client.accountId);
        }
        v1::PollResults poll;
        poll.set_chat_id(key.first);
        poll.set_seq(key.second);
        poll.set_poll_id(_s.polls.nextPollId());
        poll.set_question(question.toStdString());
        for (const auto& option : request.options())
            poll.add_options(text(option).toStdString());
        poll.set_multiple(request.multiple());
        poll.set_anonymous(request.anonymous());
        poll.set_suggest_options(request.suggest_options());
        poll.set_quiz(request.quiz());
        for (qint32 idx : correct)
            poll.add_correct_idx(idx); // ascending
        if (request.has_duration_seconds())
            setTimestamp(poll.mutable_expires_at(), now().addSecs(request.duration_seconds()));
        // One result per option in the same order, so results[i].idx is i. vote() picks a result
        // by position while the views report idx, and the two must stay equal.
        for (int i = 0; i < request.options_size(); ++i)
            poll.add_results()->set_idx(i);
        // Stored before changedPoll, which reads the poll back from the map.
        _s.polls.polls[key] = poll;
        return changedPoll(chat, key, client.accountId);
    }

    v1::PollResults vote(const Client& client, const v1::PollVoteRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const LoopbackPolls::Key key{chat.chat.id(), request.seq()};
        // A reference into the stored poll, so the changes below need no writing back.
        auto& poll = openPoll(chat, key);
        // Checked against the results, since those are what the index is used on below.
        if (request.option_idx() < 0 || request.option_idx() >= poll.results_size())
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет такого варианта ответа"));
        // A quiz answer is final: it can be neither changed nor taken back.
        if (poll.quiz() && LoopbackPolls::hasVoted(poll, client.accountId))
            refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("ответ в викторине уже дан"));
        auto& chosen = *poll.mutable_results(request.option_idx());
        // Read before the loop below, which also clears the chosen option. In a single-answer poll
        // a voter on option 1 who picks 1 again has hadChosen true, is removed and ends with no
        // vote. Picking 2 instead has hadChosen false, so the loop takes them off 1 and they are
        // added to 2. In a poll with several answers the loop is skipped and they stay on both.
        const bool hadChosen = contains(chosen, client.accountId);
        // One answer unless the poll takes several; the same answer again takes it back.
        if (!poll.multiple())
            for (auto& option : *poll.mutable_results())
                removeVoter(option, client.accountId);
        if (hadChosen)
            removeVoter(chosen, client.accountId);
        else
            chosen.add_voter_ids(client.accountId);
        // The counts are derived from the voter ids, so they must be brought up to date before the
        // members get their views.
        recount(poll);
        return changedPoll(chat, key, client.accountId);
    }

    v1::PollResults addOption(const Client& client, const v1::AddPollOptionRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const LoopbackPolls::Key key{chat.chat.id(), request.seq()};
        auto& poll = openPoll(chat, key);
        // The creator may add options even when the poll takes no suggestions from others.
        if (!poll.suggest_options() && client.accountId != creatorOf(chat, key.second))
            refuse(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("в этот опрос нельзя добавлять варианты"));
        // The existing options go in unchecked; they only serve to catch a new one with the same
        // text.
        std::set<QString> distinct;
        for (const auto& existing : poll.options())
            distinct.insert(text(existing));
        checkOption(text(request.text()), distinct);
        if (poll.options_size() >= polls::maxOptions)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нужно от 2 до 10 вариантов ответа"));
        // Options are only appended, so the indexes held by earlier votes and by correct_idx keep
        // their meaning.
        poll.add_options(text(request.text()).toStdString());
        // The new result is added before the argument is evaluated, so the size already includes
        // it: with three results before, the size is 4 and idx becomes 3.
        poll.add_results()->set_idx(poll.results_size() - 1);
        return changedPoll(chat, key, client.accountId);
    }

    v1::PollResults getPoll(const Client& client, const v1::GetPollRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const LoopbackPolls::Key key{chat.chat.id(), request.seq()};
        // Looks the poll up directly and not through openPoll, which would refuse a finished one.
        // The view works out closed from the clock, so reading a poll whose time ran out neither
        // changes it nor tells anyone.
        if (!_s.polls.polls.contains(key))
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("опрос не найден"));
        return viewFor(chat, key, client.accountId);
    }

    // ---- locations ----

    v1::LocationSnapshot sendLocation(const Client& client, const v1::SendLocationRequest& request) {
        checkPoint(request.point());
        // Without a duration the location is stored as not live, so updateLive and stopLive answer
        // that there is no such live location.
        return postLocation(client, request.chat_id(), request.point(), request.client_msg_id(), std::nullopt);
    }

    v1::LocationSnapshot startLive(const Client& client, const v1::StartLiveLocationRequest& request) {
        checkPoint(request.point());
        // Both limits are inclusive, and are given in minutes while the request is in seconds.
        if (request.duration_seconds() < minCustomMinutes * 60 || request.duration_seconds() > maxCustomMinutes * 60)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("трансляция длится от минуты до суток"));
        return postLocation(client, request.chat_id(), request.point(), request.client_msg_id(),
                            request.duration_seconds());
    }

    v1::LocationSnapshot updateLive(const Client& client, const v1::UpdateLiveLocationRequest& request) {
        checkPoint(request.point());
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        auto& location = ownLiveLocation(client, {chat.chat.id(), request.seq()});
        // Running out of time does not set the stopped flag, so the expiry has to be tested as
        // well.
        if (location.stopped() || expired(location))
            refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("трансляция геопозиции завершена"));
        *location.mutable_point() = request.point();
        setTimestamp(location.mutable_updated_at(), now());
        return changedLocation(chat, location);
    }

    v1::LocationSnapshot stopLive(const Client& client, const v1::StopLiveLocationRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        auto& location = ownLiveLocation(client, {chat.chat.id(), request.seq()});
        if (location.stopped())
            return location; // already over: nothing new to tell
        // A live location past its expiry but not yet stopped also gets here, and the members are
        // told of the stop.
        location.set_stopped(true);
        setTimestamp(location.mutable_updated_at(), now());
        return changedLocation(chat, location);
    }

    v1::LocationSnapshot getLocation(const Client& client, const v1::GetLocationRequest& request) {
        auto& chat = _s.chats.memberChat(request.chat_id(), client.accountId);
        const auto found = _s.polls.locations.find({chat.chat.id(), request.seq()});
        if (found == _s.polls.locations.end())
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("геопозиция не найдена"));
        // Returned as stored: once the time has run out, stopped may still be false, and
        // expires_at shows that the sharing ended.
        return found->second;
    }

private:
    // A quiz's answers: at least one, each an option once; it takes one answer
    // per voter. Other polls have none.
    static std::set<qint32> correctAnswers(const v1::CreatePollRequest& request) {
        // The set orders the indexes and finds repeats. With three options, 2 and 0 come out as 0
        // and 2, a repeated 1 is refused, and so is 3, as the last index is 2.
        std::set<qint32> correct;
        for (qint32 idx : request.correct_idx()) {
            if (idx < 0 || idx >= request.options_size())
                refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет такого варианта ответа"));
            if (!correct.insert(idx).second)
                refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("правильный ответ указан дважды"));
        }
        if (!request.quiz() && !correct.empty())
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("правильные ответы бывают только у викторины"));
        if (request.quiz() && correct.empty())
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("у викторины нет правильного ответа"));
        // vote() accepts a single answer per voter in a quiz, so a quiz with several answers could
        // not be completed.
        if (request.quiz() && request.multiple())
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("в викторине выбирают один ответ"));
        return correct;
    }
    // Not empty, not too long, and not one the poll already has.
    static void checkOption(const QString& option, std::set<QString>& distinct) {
        if (option.isEmpty() || option.size() > polls::maxOptionLength)
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("вариант ответа пуст или слишком длинный"));
        // The insert both tests for a repeat and remembers the option for the next call with the
        // same set.
        if (!distinct.insert(option).second)
            refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("такой вариант уже есть"));
    }
    static bool contains(const v1::PollOptionResult& option, qint64 voter) {
        return std::find(option.voter_ids().begin(), option.voter_ids().end(), voter) != option.voter_ids().end();
    }
    static void removeVoter(v1::PollOptionResult& option, qint64 voter) {
        auto* ids = option.mutable_voter_ids();
        // remove() shifts the remaining ids forward and erase() cuts the tail. A voter who is not
        // there leaves the list as it was.
        ids->erase(std::remove(ids->begin(), ids->end(), voter), ids->end());
    }
    // Sets each option's count and the number of distinct voters. With voters 7 and 8 on option 0
    // and 7 on option 1, the counts are 2 and 1 but total_voters is 2, as 7 is one person.
    static void recount(v1::PollResults& poll) {
        std::set<qint64> voters;
        for (auto& option : *poll.mutable_results()) {
            option.set_count(option.voter_ids_size());
            voters.insert(option.voter_ids().begin(), option.voter_ids().end());
        }
        poll.set_total_voters(qint32(voters.size()));
    }
    static bool expired(const v1::LocationSnapshot& location) {
        // The moment of expiry itself already counts as expired. A location without expires_at
        // does not expire.
        return location.has_expires_at() && zuno::fromTimestamp(location.expires_at()) <= now();
    }

    qint64 creatorOf(const LoopbackChats::ChatRecord& chat, qint64 seq) const {
        const auto* message = chat.message(seq);
        // 0 stands for no known creator when the message cannot be found.
        return message ? message->sender_id() : 0;
    }

    // Finds a poll that still takes changes and returns a reference into the map, which callers
    // change in place. A finished poll is refused.
    v1::PollResults& openPoll(const LoopbackChats::ChatRecord& chat, const LoopbackPolls::Key& key) {
        const auto found = _s.polls.polls.find(key);
        if (found == _s.polls.polls.end())
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("опрос не найден"));
        if (LoopbackPolls::pollOver(found->second, now())) {
            // Its time ran out unnoticed: the members whose view still shows it open learn it closed.
            if (!found->second.closed()) {
                // Set before telling the members, so later attempts find the flag and do not
                // announce the closing again.
                found->second.set_closed(true);
                // No one asked for this view, so the asker is 0 and the result is dropped. The
                // members are told even though the request itself is refused next.
                changedPoll(chat, key, 0);
            }
            refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("опрос завершён"));
        }
        return found->second;
    }

    v1::PollResults viewFor(const LoopbackChats::ChatRecord& chat, const LoopbackPolls::Key& key, qint64 viewer) const {
        // at() throws when the key is missing, so the poll must be stored, or its presence
        // checked, before a view is asked for.
        return LoopbackPolls::pollViewFor(_s.polls.polls.at(key), viewer, creatorOf(chat, key.second), now());
    }

    // Every member hears of the new state as they may see it; the asker's view is the answer.
    v1::PollResults changedPoll(const LoopbackChats::ChatRecord& chat, const LoopbackPolls::Key& key, qint64 asker) {
        // The update is built per member because views differ: after a quiz vote, the voter's view
        // carries the correct answers while a member who has not voted gets none until the quiz is
        // over.
        tellMembers(_s, chat, [&](qint64 member) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_POLL);
            *update.mutable_poll_results() = viewFor(chat, key, member);
            return update;
        });
        return viewFor(chat, key, asker);
    }

    v1::LocationSnapshot postLocation(const Client& client, qint64 chatId, const v1::GeoPoint& point,
                                      const std::string& clientMsgId, std::optional<qint32> liveSeconds) {
        auto& chat = _s.chats.memberChat(chatId, client.accountId);
        const auto posted =
            postSnapshotMessage(_s, chat, client.accountId, v1::MESSAGE_KIND_LOCATION, {}, clientMsgId);
        const LoopbackPolls::Key key{chat.chat.id(), posted.message->seq()};
        // As with polls, a repeated client message id returns the location stored the first time,
        // not the point sent now, and does not tell the members again.
        if (posted.earlier) {
            if (!_s.polls.locations.contains(key))
                refuse(v1::ERROR_CODE_CONFLICT, QStringLiteral("clientMsgId уже использован"));
            return _s.polls.locations.at(key);
        }
        v1::LocationSnapshot location;
        location.set_chat_id(key.first);
        location.set_seq(key.second);
        location.set_sender_id(client.accountId);
        *location.mutable_point() = point;
        location.set_live(liveSeconds.has_value());
        // The end is fixed here once. updateLive changes the point and updated_at but not
        // expires_at, so moving does not prolong the sharing.
        if (liveSeconds)
            setTimestamp(location.mutable_expires_at(), now().addSecs(*liveSeconds));
        setTimestamp(location.mutable_updated_at(), now());
        _s.polls.locations[key] = location;
        // Passes the stored entry, so the members and the sender get exactly what was kept.
        return changedLocation(chat, _s.polls.locations[key]);
    }

    v1::LocationSnapshot& ownLiveLocation(const Client& client, const LoopbackPolls::Key& key) {
        const auto found = _s.polls.locations.find(key);
        // A location sent once is in the same map but not live, so it is answered as not found,
        // even to its sender.
        if (found == _s.polls.locations.end() || !found->second.live())
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("трансляция геопозиции не найдена"));
        if (found->second.sender_id() != client.accountId)
            refuse(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("это чужая трансляция геопозиции"));
        return found->second;
    }

    v1::LocationSnapshot changedLocation(const LoopbackChats::ChatRecord& chat, const v1::LocationSnapshot& location) {
        // A location looks the same to everyone, so the member id is ignored, unlike in
        // changedPoll.
        tellMembers(_s, chat, [&](qint64) {
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_LOCATION);
            *update.mutable_location() = location;
            return update;
        });
        return location;
    }

    LoopbackState& _s;
};

} // namespace

void addPollRequests(RequestTable& table, LoopbackState& state) {
    // The handlers share one object, and their copies of the pointer keep it alive as long as the
    // table holds them. It refers to the state without owning it, so the state must outlive the
    // table.
    auto requests = std::make_shared<PollRequests>(state);
    table.add(Envelope::kCreatePoll, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_poll_results_event() = requests->createPoll(client, request.create_poll());
    });
    table.add(Envelope::kPollVote, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_poll_results_event() = requests->vote(client, request.poll_vote());
    });
    table.add(Envelope::kPollAddOption, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_poll_results_event() = requests->addOption(client, request.poll_add_option());
    });
    table.add(Envelope::kGetPoll, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_poll_results_event() = requests->getPoll(client, request.get_poll());
    });
    table.add(Envelope::kSendLocation, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_location_event() = requests->sendLocation(client, request.send_location());
    });
    table.add(Envelope::kStartLiveLocation, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_location_event() = requests->startLive(client, request.start_live_location());
    });
    table.add(Envelope::kUpdateLiveLocation, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_location_event() = requests->updateLive(client, request.update_live_location());
    });
    table.add(Envelope::kStopLiveLocation, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_location_event() = requests->stopLive(client, request.stop_live_location());
    });
    table.add(Envelope::kGetLocation, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_location_event() = requests->getLocation(client, request.get_location());
    });
}

} // namespace testsupport
