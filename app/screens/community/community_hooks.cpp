/*
 * Connects the chat list and the chat menu to the community screens by setting functions in two
 * shared hook objects, so that those callers need not include these screens. Installing replaces
 * what the hooks held before.
 */
#include "screens/community/community_hooks.h"

#include "kit/navigator.h"
#include "screens/community/channel_catalog_screen.h"
#include "screens/community/channel_post_views.h"
#include "screens/community/community_preview_screen.h"
#include "screens/conversation/chat_menu_hooks.h"
#include "screens/conversation/text_link_actions.h"
#include "screens/home/chat_list_screen.h"

namespace zuno {

void installCommunityHooks() {
    auto& list = ChatListHooks::I();
    // Captures nothing, so the running coroutine doesn't depend on the hook staying set. The list
    // is used only before the wait.
    list.pickCatalogChannel = [](ChatListScreen& from) -> QCoro::Task<std::optional<QString>> {
        kit::Navigator* nav = kit::Navigator::of(&from);
        if (!nav)
            co_return std::nullopt;
        auto choosing = nav->push<QString>(new ChannelCatalogScreen(from.session()));
        co_return co_await std::move(choosing);
    };
    // The two previews differ only in the field they fill: a username goes in as the address, an
    // invite as the token.
    list.openChannelPreview = [](ChatListScreen& from, QString username) {
        return pushCommunityPreview(&from, from.session(), {.address = std::move(username)});
    };
    list.openInvitePreview = [](ChatListScreen& from, QString token) {
        return pushCommunityPreview(&from, from.session(), {.token = std::move(token)});
    };
    // Both post hooks open the editor with no post to edit; the last argument tells a suggestion
    // from a publication.
    ChatMenuHooks::I().suggestPost = [](QWidget* context, ZunoSession& session, qint64 chatId) {
        openPostEditor(context, session, chatId, std::nullopt, true);
    };
    ChatMenuHooks::I().publishPost = [](QWidget* context, ZunoSession& session, qint64 chatId) {
        openPostEditor(context, session, chatId, std::nullopt, false);
    };
}

// Every hook set by the install function needs its line here, or it stays set after clearing.
void clearCommunityHooks() {
    ChatListHooks::I().pickCatalogChannel = nullptr;
    ChatListHooks::I().openChannelPreview = nullptr;
    ChatListHooks::I().openInvitePreview = nullptr;
    ChatMenuHooks::I().suggestPost = nullptr;
    ChatMenuHooks::I().publishPost = nullptr;
}

} // namespace zuno
