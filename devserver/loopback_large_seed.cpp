#include "devserver/loopback_large_seed.h"

#include "core/clock.h"

#include <QList>

#include <algorithm>
#include <array>
#include <vector>

namespace testsupport {

namespace v1 = zuno::v1;

namespace {

constexpr int kMaxPeers = 20;

// Lines of a few lengths, so the chat list and the feed lay out more than one shape.
constexpr std::array kLines = {
    "Привет!",
    "Посмотрел, всё хорошо.",
    "Встречаемся завтра в десять у входа, не опаздывай.",
    "Отправил файлы, проверь, пожалуйста, когда будет минутка.",
    "Ок",
    "Вчера весь вечер разбирались с отчётом: цифры сошлись только к полуночи, но теперь всё готово.",
    "Спасибо!",
    "Можно перенести на пятницу?",
};

QString peerName(int i) { return QStringLiteral("peer%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

} // namespace

LargeSeedResult seedLarge(LoopbackState& state, const LargeSeed& seed) {
    LargeSeedResult result;
    if (state.accounts.findByUsername(kLargeOwnerUsername))
        return result;
    const QDateTime now = core::Clock::I().now();

    const qint64 owner = state.accounts.create({kLargeOwnerUsername, kLargeOwnerEmail, kLargeOwnerPassword,
                                                QStringLiteral("Большой Аккаунт")});
    ++result.accounts;
    const int peerCount = std::clamp(seed.chats, 1, kMaxPeers);
    std::vector<qint64> peers;
    for (int i = 0; i < peerCount; ++i) {
        const QString name = peerName(i);
        // Peers are never signed in to: their passwords are the owner's, prefixed.
        peers.push_back(state.accounts.create({name, name + QStringLiteral("@example.com"),
                                               name + QLatin1Char('-') + kLargeOwnerPassword,
                                               QStringLiteral("Собеседник %1").arg(i + 1)}));
        ++result.accounts;
    }

    // Chat 0 is the newest; each chat's messages a minute apart, the chats' last ones a second apart.
    for (int c = 0; c < seed.chats; ++c) {
        const qint64 peer = peers[size_t(c % peerCount)];
        const QDateTime last = now.addSecs(-60 - c);
        const QDateTime first = last.addSecs(-60 * qint64(std::max(seed.messages - 1, 0)));
        const bool pairwise = c < peerCount;
        QList<qint64> members{owner, peer};
        if (!pairwise)
            members.push_back(peers[size_t((c + 1) % peerCount)]);
        auto& chat = state.createChat(pairwise ? v1::CHAT_TYPE_PRIVATE : v1::CHAT_TYPE_GROUP, members,
                                      pairwise ? QString() : QStringLiteral("Группа %1").arg(c + 1),
                                      first.addSecs(-60));
        const QList<qint64> speakers = chat.memberIds();
        for (int m = 0; m < seed.messages; ++m) {
            v1::Message message;
            message.set_sender_id(speakers[(c + m) % speakers.size()]);
            message.set_kind(v1::MESSAGE_KIND_TEXT);
            message.set_text(kLines[size_t((c * 7 + m) % qsizetype(kLines.size()))]);
            state.store(chat, std::move(message), first.addSecs(60 * qint64(m)));
            ++result.messages;
        }
        ++result.chats;
        // Nobody is connected while seeding; the queue would otherwise hold a push per message.
        state.flushPushes();
    }
    return result;
}

} // namespace testsupport
