#pragma once

// The loopback service's custom emoji sets: every user's own sets with their
// emoji, who installed which, and the service's default set, whose emoji carry
// the names the client draws from its own pictures. Plain state with the
// service's rules; the requests are in loopback_emoji_requests.cpp.

#include "zuno/v1/model.pb.h"

#include <QString>

#include <map>
#include <vector>

namespace testsupport {

class LoopbackEmojiSets {
public:
    static constexpr qint64 kDefaultSetId = 1;

    LoopbackEmojiSets();

    // A new unpublished set with a fresh install token.
    zuno::v1::EmojiSet& create(qint64 ownerId, const QString& name);
    zuno::v1::EmojiSet* find(qint64 setId);
    const zuno::v1::EmojiSet* find(qint64 setId) const;
    zuno::v1::EmojiSet* findByToken(const QString& installToken);
    const zuno::v1::EmojiSet& defaultSet() const { return _sets.at(kDefaultSetId); }

    // In the order they were made.
    std::vector<const zuno::v1::EmojiSet*> ownedBy(qint64 accountId) const;
    // The default set first, then every published one.
    std::vector<const zuno::v1::EmojiSet*> published() const;
    // The default set first (everyone has it), then in the order installed.
    std::vector<const zuno::v1::EmojiSet*> installedBy(qint64 accountId) const;
    bool isInstalled(qint64 accountId, qint64 setId) const;
    void install(qint64 accountId, qint64 setId);
    void uninstall(qint64 accountId, qint64 setId);

    const zuno::v1::EmojiItem& addItem(zuno::v1::EmojiSet& set, const QString& fileId, const QString& name);
    // False when the set has no emoji of that id.
    bool removeItem(zuno::v1::EmojiSet& set, qint64 emojiId);

    // ---- what outlives the process (loopback_state_json.h) ----
    // The users' sets, by id; the default set is the service's own and never stored.
    std::vector<const zuno::v1::EmojiSet*> custom() const;
    const std::map<qint64, std::vector<qint64>>& installations() const { return _installed; }
    // Replaces every user's set and installation; ids continue after the highest.
    // The sets must be whole: ids above the default set's, each emoji naming its set.
    void restore(std::vector<zuno::v1::EmojiSet> sets, std::map<qint64, std::vector<qint64>> installations);

private:
    std::map<qint64, zuno::v1::EmojiSet> _sets;
    std::map<qint64, std::vector<qint64>> _installed; // account → set ids, in the order installed
    qint64 _nextSetId = kDefaultSetId + 1;
    qint64 _nextEmojiId = 1;
};

// A token of the form the service's links carry: letters, digits, "-" and "_".
QString newInstallToken();

} // namespace testsupport
