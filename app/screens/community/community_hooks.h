#pragma once

namespace zuno {

// Fills the hooks through which the chat list, search, message links and the
// chat menu reach the catalog, the community preview and the post editor;
// clearCommunityHooks empties them again.
void installCommunityHooks();
void clearCommunityHooks();

} // namespace zuno
