/*
 * Finds the @mentions in a text and turns those that name a chat member into entities, by looking
 * each up in a map from lower-cased usernames to their listed spelling.
 */
#include "session/messages/mention_entities.h"

#include "domain/message_links.h"

#include <map>

namespace zuno {

std::vector<v1::Entity> buildMentionEntities(const std::vector<ChatMemberInfo>& members, const QString& text) {
    std::vector<v1::Entity> entities;
    if (members.empty())
        return entities;
    // A later member with the same name in another case wins.
    std::map<QString, QString> spelled;
    for (const auto& member : members)
        if (!member.username.isEmpty())
            spelled[member.username.toLower()] = member.username;
    for (const MentionMatch& mention : mentionMatches(text)) {
        const auto it = spelled.find(mention.username);
        if (it == spelled.end())
            continue;
        v1::Entity& entity = entities.emplace_back();
        entity.set_type("mention");
        // For "hi @bob" with a member listed as Bob the offset is 3, the length 4 and the value
        // "@Bob".
        entity.set_offset(quint32(mention.start));
        entity.set_length(quint32(mention.end - mention.start));
        entity.set_value(QString(u'@' + it->second).toStdString());
    }
    return entities;
}

} // namespace zuno
