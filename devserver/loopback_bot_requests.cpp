// Presses of bots' inline buttons, and the bots the service runs itself.
#include "devserver/loopback_bot.h"
#include "devserver/loopback_bot_demo.h"
#include "devserver/loopback_modules.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

void addBotRequests(RequestTable& table, LoopbackState& state) {
    if (!state.bots)
        state.bots = std::make_shared<LoopbackBots>(state);
    state.bots->scriptByUsername(demoBotUsername(), demoBotScript());
    table.add(Envelope::kCallbackQuery, [&state](Client& client, const Envelope& request, Envelope& reply) {
        const auto& query = request.callback_query();
        state.bots->fileQuery(client.accountId, query.chat_id(), query.seq(),
                              QString::fromStdString(query.callback_data()));
        reply.mutable_ok();
    });
    // Before: a bot met for the first time starts reading at the end of its log.
    // After: what the request brought to a bot's log is answered before its pushes go out.
    table.beforeEach([&state] { state.bots->run(); });
    table.afterEach([&state] { state.bots->run(); });
}

} // namespace testsupport
