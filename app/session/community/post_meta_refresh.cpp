/*
 * Reloads the comment data of a channel's cached posts in batches and applies it without
 * overwriting anything newer. The stale mark is taken away first, so a second call during the run
 * finds none and returns; it is put back if the run does not finish. Before each request the
 * present data is noted, and a post is updated only if it still matches its note.
 */
#include "session/community/post_meta_refresh.h"

#include "protocol/connection.h"
#include "session/model_state.h"
#include "session/model_watch.h"
#include "session/session_context.h"
#include "session/sync/update_applier.h"

#include <google/protobuf/util/message_differencer.h>

#include <QPointer>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace zuno {

namespace {

using google::protobuf::util::MessageDifferencer;
using NotedMeta = std::optional<v1::ChannelPostMeta>;

NotedMeta metaNow(const ReadModel& model, qint64 chatId, qint64 seq) {
    const auto* meta = model.postMeta(chatId, seq);
    return meta ? NotedMeta(*meta) : std::nullopt;
}

// Two absent values count as equal, so a post that had no data and still has none may be filled
// from the reply.
bool sameMeta(const NotedMeta& a, const NotedMeta& b) {
    return a.has_value() == b.has_value() && (!a || MessageDifferencer::Equals(*a, *b));
}

} // namespace

QCoro::Task<> PostMetaRefresh::refreshCachedPostMeta(qint64 chatId) {
    if (!_connection.online())
        co_return;
    auto& model = _state.model();
    if (!model.postMetaStale.erase(chatId))
        co_return;
    const ModelWatch watch(_life, _scope, _state);
    // The connection may be destroyed during a wait; the pointer then becomes null instead of
    // dangling.
    const QPointer<ZunoConnection> connection(_connection.current());
    // Copied up front, because updates may change the map while a request waits and would break an
    // iteration over it.
    std::vector<qint64> seqs;
    if (const auto metas = model.postMetas.find(chatId); metas != model.postMetas.end())
        for (const auto& [seq, meta] : metas->second)
            seqs.push_back(seq);

    bool complete = false;
    std::exception_ptr failure;
    try {
        bool stopped = false;
        // With 250 posts this asks for indexes 0 to 99, 100 to 199 and 200 to 249.
        for (size_t from = 0; from < seqs.size() && !stopped; from += kSeqsPerRequest) {
            const size_t to = std::min(seqs.size(), from + kSeqsPerRequest);
            // What each post showed when asked: an update that changes it meanwhile is newer than the reply.
            std::map<qint64, NotedMeta> noted;
            ZunoConnection::HistoryOptions options;
            for (size_t i = from; i < to; ++i) {
                noted[seqs[i]] = metaNow(model, chatId, seqs[i]);
                options.seqs.append(seqs[i]);
            }
            auto request = connection->history(chatId, options);
            const v1::MessagePage page = co_await std::move(request);
            if (!watch.sameModel() || !_connection.isCurrent(connection.data())) {
                stopped = true;
                break;
            }
            // Opened after the wait and closed with each round, so no batch stays open while the
            // coroutine is suspended.
            UpdateApplier::Batch batch(_applier);
            batch.force();
            for (const auto& message : page.messages()) {
                const auto before = noted.find(message.seq());
                if (before == noted.end() || !sameMeta(before->second, metaNow(model, chatId, message.seq())))
                    continue;
                const bool keeps = !message.deleted() && message.has_post_meta();
                _applier.applyPostMeta(chatId, message.seq(), keeps ? NotedMeta(message.post_meta()) : std::nullopt);
            }
        }
        complete = !stopped;
    } catch (...) {
        // Kept until the stale mark is back, then rethrown.
        failure = std::current_exception();
    }
    // The next chance to refresh is the next open or connection.
    if (!complete && watch.sameModel() && model.chats.contains(chatId))
        model.postMetaStale.insert(chatId);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zuno
