// The chat folders: each account's one versioned list, read and written whole.
#include "devserver/loopback_modules.h"

#include <QSet>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

constexpr int kMaxTabs = 100;
constexpr int kMaxNameLength = 64; // UTF-16 units; the client's editor keeps names far shorter

// What a stored list must be: unique non-empty ids, short names, and only chats the
// account is in (ERROR_CODE_FORBIDDEN names a chat it has left or never joined).
QList<v1::ChatTab> checkedTabs(const LoopbackState& state, qint64 accountId, const v1::SetChatTabsRequest& request) {
    if (request.tabs_size() > kMaxTabs)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("слишком много папок")};
    QSet<QString> ids;
    QList<v1::ChatTab> tabs;
    for (const auto& tab : request.tabs()) {
        const QString id = QString::fromStdString(tab.id());
        if (id.isEmpty() || ids.contains(id))
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("у папки нет id или он повторяется")};
        ids.insert(id);
        if (QString::fromStdString(tab.name()).size() > kMaxNameLength)
            throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("слишком длинное название папки")};
        for (qint64 chatId : tab.chat_ids()) {
            const auto* chat = state.chats.find(chatId);
            if (!chat || !chat->isMember(accountId))
                throw ServiceError{v1::ERROR_CODE_FORBIDDEN, QStringLiteral("чат недоступен")};
        }
        tabs.append(tab);
    }
    return tabs;
}

} // namespace

void addChatTabRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kGetChatTabs, [&state](Client& client, const Envelope&, Envelope& reply) {
        *reply.mutable_chat_tabs_result() = state.chatTabs.read(client.accountId);
    });
    table.add(Envelope::kSetChatTabs, [&state](Client& client, const Envelope& request, Envelope& reply) {
        const auto& set = request.set_chat_tabs();
        // A write based on an older version is a conflict whatever it holds.
        const bool current = set.expected_version() == state.chatTabs.read(client.accountId).version();
        auto tabs = current ? checkedTabs(state, client.accountId, set) : QList<v1::ChatTab>{};
        auto result = state.chatTabs.write(client.accountId, set.expected_version(), std::move(tabs));
        if (!result.conflict()) {
            // Every device of the account reads the list again.
            v1::Update update;
            update.set_kind(v1::UPDATE_KIND_CHAT_TABS);
            state.logAndPush(client.accountId, std::move(update));
        }
        *reply.mutable_chat_tabs_result() = std::move(result);
    });
}

} // namespace testsupport
