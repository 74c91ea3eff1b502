// Composer drafts: one versioned draft per account and chat, read and written whole.
// Nothing is pushed: the protocol has no draft push, clients read when they look.
#include "devserver/loopback_modules.h"

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Far above anything typed; a draft is at most one message and its formatting.
constexpr size_t kMaxDraftBytes = 256 * 1024;
constexpr int kMaxEntities = 2000;

std::optional<v1::ComposerDraft> checkedContent(const v1::SetComposerDraftRequest& request) {
    switch (request.change_case()) {
    case v1::SetComposerDraftRequest::kRemove: return std::nullopt;
    case v1::SetComposerDraftRequest::kContent: break;
    case v1::SetComposerDraftRequest::CHANGE_NOT_SET:
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет ни черновика, ни удаления")};
    }
    const auto& content = request.content();
    if (content.ByteSizeLong() > kMaxDraftBytes || content.entities_size() > kMaxEntities)
        throw ServiceError{v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("черновик слишком большой")};
    return content;
}

} // namespace

void addDraftRequests(RequestTable& table, LoopbackState& state) {
    table.add(Envelope::kGetComposerDraft, [&state](Client& client, const Envelope& request, Envelope& reply) {
        const qint64 chatId = request.get_composer_draft().chat_id();
        state.chats.memberChat(chatId, client.accountId);
        *reply.mutable_composer_draft_result() = state.drafts.read(client.accountId, chatId);
    });
    table.add(Envelope::kSetComposerDraft, [&state](Client& client, const Envelope& request, Envelope& reply) {
        const auto& set = request.set_composer_draft();
        state.chats.memberChat(set.chat_id(), client.accountId);
        auto content = checkedContent(set);
        *reply.mutable_composer_draft_result() =
            state.drafts.write(client.accountId, set.chat_id(), set.expected_version(), std::move(content));
    });
}

} // namespace testsupport
