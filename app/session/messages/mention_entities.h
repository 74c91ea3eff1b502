#pragma once

#include "session/chat_entry.h"

#include "zuno/v1/model.pb.h"

#include <QString>

#include <vector>

namespace zuno {

// "mention" entities for the @mentions of `text` that name one of `members`
// (matched without regard to case), in text order; offsets and lengths in UTF-16
// code units from the "@" to the end of the name, the value "@" and the name as
// the member list spells it. Mentions of anyone else get none.
std::vector<v1::Entity> buildMentionEntities(const std::vector<ChatMemberInfo>& members, const QString& text);

} // namespace zuno
