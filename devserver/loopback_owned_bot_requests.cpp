// The bots a user owns: the list, a new bot and a new token for one. A bot's
// token is its account's password: a bot program signs in with its user name
// and the token, like any client. The token is handed out once and kept only
// as its salted hash; a new token ends the bot's sign-ins with the old one.
#include "devserver/loopback_modules.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8).trimmed(); }

// "<bot id>:<secret>", the shape bot programs expect.
QString newBotToken(qint64 botId) { return QString::number(botId) + QLatin1Char(':') + LoopbackAccounts::newSecret(); }

class OwnedBotRequests {
public:
    explicit OwnedBotRequests(LoopbackState& state) : _s(state) {}

    v1::MyBotsResult list(const Client& client) const {
        v1::MyBotsResult result;
        for (const auto* record : _s.accounts.records())
            if (record->ownerId == client.accountId && record->account.type() == v1::ACCOUNT_TYPE_BOT)
                *result.add_bots() = record->account;
        return result;
    }

    v1::CreateBotResult create(const Client& client, const v1::CreateBotRequest& request) {
        LoopbackAccounts::NewAccount spec;
        spec.username = text(request.username());
        spec.displayName = text(request.display_name());
        spec.email = QStringLiteral("%1@bots.example.com").arg(LoopbackAccounts::normalizedUsername(spec.username));
        spec.password = LoopbackAccounts::newSecret(); // replaced below, once the id is known
        spec.type = v1::ACCOUNT_TYPE_BOT;
        const qint64 id = _s.accounts.create(spec);
        auto* record = _s.accounts.find(id);
        record->ownerId = client.accountId;
        const QString token = newBotToken(id);
        _s.accounts.setPassword(id, token);
        v1::CreateBotResult result;
        *result.mutable_bot() = record->account;
        result.set_token(token.toStdString());
        return result;
    }

    v1::RevokeBotTokenResult revoke(const Client& client, const v1::RevokeBotTokenRequest& request) {
        const auto* record = _s.accounts.find(request.bot_id());
        // One answer for someone else's bot and no bot at all.
        if (!record || record->account.type() != v1::ACCOUNT_TYPE_BOT || record->ownerId != client.accountId)
            throw ServiceError{v1::ERROR_CODE_NOT_FOUND, QStringLiteral("бот не найден")};
        const QString token = newBotToken(request.bot_id());
        _s.accounts.setPassword(request.bot_id(), token);
        for (const auto* session : _s.accounts.sessionsOf(request.bot_id()))
            _s.revokeSession(session->sessionId);
        v1::RevokeBotTokenResult result;
        result.set_token(token.toStdString());
        return result;
    }

private:
    LoopbackState& _s;
};

} // namespace

void addOwnedBotRequests(RequestTable& table, LoopbackState& state) {
    auto requests = std::make_shared<OwnedBotRequests>(state);
    table.add(Envelope::kMyBots, [requests](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_my_bots_result() = requests->list(client);
    });
    table.add(Envelope::kCreateBot, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_create_bot_result() = requests->create(client, request.create_bot());
    });
    table.add(Envelope::kRevokeBotToken, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_revoke_bot_token_result() = requests->revoke(client, request.revoke_bot_token());
    });
}

} // namespace testsupport
