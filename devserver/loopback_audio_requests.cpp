// A chat's audio playlist, one page at a time: its voice messages and audio
// files, newest first (or in the order a shuffle seed deals them).
#include "devserver/loopback_modules.h"

#include <QCryptographicHash>

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

constexpr int kMaxAudioPage = 50;

// Either sign is enough: the message's kind, or an attachment type such as " Audio/OGG", which is
// trimmed and lowercased first. A deleted message never counts.
bool isAudio(const v1::Message& message) {
    if (message.deleted() || !message.has_attachment())
        return false;
    return message.kind() == v1::MESSAGE_KIND_AUDIO ||
           QString::fromStdString(message.attachment().mime()).trimmed().toLower().startsWith(QStringLiteral("audio/"));
}

// The same seed deals the same order every time.
QByteArray dealKey(qint32 seed, qint64 seq) {
    // The colon keeps pairs apart: seed 1 with 23 and seed 12 with 3 would both read "123" without
    // it.
    return QCryptographicHash::hash(QByteArray::number(seed) + ':' + QByteArray::number(seq),
                                    QCryptographicHash::Sha256);
}

// The playlist is built anew for every page. A shuffled message's key depends only on the seed and
// its own number, so arrivals and deletions between pages do not reorder the others.
v1::AudioMessagePage audioPage(LoopbackState& s, const Client& client, const v1::GetAudioMessagesRequest& request) {
    const auto& chat = s.chats.memberChat(request.chat_id(), client.accountId);
    std::vector<const v1::Message*> order;
    for (const auto& message : chat.messages)
        if (isAudio(message))
            order.push_back(&message);
    if (request.has_shuffle_seed()) {
        const qint32 seed = request.shuffle_seed();
        std::sort(order.begin(), order.end(), [seed](const v1::Message* a, const v1::Message* b) {
            return dealKey(seed, a->seq()) < dealKey(seed, b->seq());
        });
    } else {
        // Relies on chat.messages running from oldest to newest.
        std::reverse(order.begin(), order.end());
    }
    // A missing, zero or negative limit becomes 1, and 200 becomes 50.
    const int limit = std::clamp(request.limit() > 0 ? request.limit() : 1, 1, kMaxAudioPage);
    auto position = [&order](qint64 seq) {
        return std::find_if(order.begin(), order.end(), [seq](const v1::Message* m) { return m->seq() == seq; });
    };
    std::vector<const v1::Message*> picked;
    if (request.has_before_seq()) {
        // Onwards in the playlist, after the given one.
        auto it = position(request.before_seq());
        // The given message itself is left out; one no longer in the playlist yields an empty
        // page.
        if (it != order.end())
            for (++it; it != order.end() && int(picked.size()) < limit; ++it)
                picked.push_back(*it);
    } else if (request.has_after_seq()) {
        // Back in the playlist; 0 starts at its far end.
        auto it = request.after_seq() == 0 ? order.end() : position(request.after_seq());
        // Walks towards the start, so the nearest comes first: in 9, 7, 4, 2 with limit 2, after 4
        // gives 7, 9, and 0 gives 2, 4.
        if (request.after_seq() == 0 || it != order.end())
            while (it != order.begin() && int(picked.size()) < limit)
                picked.push_back(*--it);
    } else {
        for (auto it = order.begin(); it != order.end() && int(picked.size()) < limit; ++it)
            picked.push_back(*it);
    }
    v1::AudioMessagePage page;
    for (const auto* message : picked)
        *page.add_messages() = *message;
    return page;
}

} // namespace

void addAudioRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kGetAudioMessages, [&state](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_audio_message_page() = audioPage(state, client, request.get_audio_messages());
    });
}

} // namespace testsupport
