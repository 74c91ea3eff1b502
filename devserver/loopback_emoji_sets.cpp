/*
 * Holds the sets in a map by id and the installations as ordered id lists per account. Set ids and
 * emoji ids come from two counters that only go up between restores. The constructor puts in the
 * default set, which defaultSet() and installedBy() rely on being there, and restore() keeps it
 * while replacing the rest. Lookups hand out pointers into the map: they survive the adding of
 * other sets, but those to users' sets do not survive a restore().
 */
#include "devserver/loopback_emoji_sets.h"

#include "domain/default_emoji_names.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>

namespace testsupport {

namespace v1 = zuno::v1;

// Twelve random bytes fill three 32-bit words and give 16 Base64 characters with no padding (12 /
// 3 × 4); the URL alphabet has "-" and "_" in place of "+" and "/".
QString newInstallToken() {
    QByteArray bytes(12, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

LoopbackEmojiSets::LoopbackEmojiSets() {
    v1::EmojiSet set;
    set.set_id(kDefaultSetId);
    set.set_owner_id(0);
    set.set_name("Zuno");
    set.set_published(true);
    set.set_install_token("zuno-default");
    set.set_is_default(true);
    // Stored before the items are added, since addItem has to write into the set that is in the
    // map.
    _sets.emplace(kDefaultSetId, std::move(set));
    // The names are the client's, so that it finds a picture for each.
    for (const auto& row : zuno::emoji_sets::defaultEmojiNames())
        addItem(_sets.at(kDefaultSetId), QStringLiteral("default-emoji-") + row.code.toString(), row.name.toString());
}

v1::EmojiSet& LoopbackEmojiSets::create(qint64 ownerId, const QString& name) {
    v1::EmojiSet set;
    const qint64 id = _nextSetId++;
    set.set_id(id);
    set.set_owner_id(ownerId);
    set.set_name(name.toStdString());
    set.set_published(false);
    set.set_install_token(newInstallToken().toStdString());
    set.set_is_default(false);
    return _sets.emplace(id, std::move(set)).first->second;
}

v1::EmojiSet* LoopbackEmojiSets::find(qint64 setId) {
    auto it = _sets.find(setId);
    return it == _sets.end() ? nullptr : &it->second;
}

const v1::EmojiSet* LoopbackEmojiSets::find(qint64 setId) const {
    auto it = _sets.find(setId);
    return it == _sets.end() ? nullptr : &it->second;
}

v1::EmojiSet* LoopbackEmojiSets::findByToken(const QString& installToken) {
    // An empty token matches nothing, not even a set whose own token is empty.
    if (installToken.isEmpty())
        return nullptr;
    const std::string token = installToken.toStdString();
    for (auto& [id, set] : _sets)
        if (set.install_token() == token)
            return &set;
    return nullptr;
}

std::vector<const v1::EmojiSet*> LoopbackEmojiSets::ownedBy(qint64 accountId) const {
    std::vector<const v1::EmojiSet*> out;
    for (const auto& [id, set] : _sets)
        if (!set.is_default() && set.owner_id() == accountId)
            out.push_back(&set);
    return out;
}

std::vector<const v1::EmojiSet*> LoopbackEmojiSets::published() const {
    std::vector<const v1::EmojiSet*> out;
    for (const auto& [id, set] : _sets) // the default set has the lowest id
        if (set.published())
            out.push_back(&set);
    return out;
}

std::vector<const v1::EmojiSet*> LoopbackEmojiSets::installedBy(qint64 accountId) const {
    // The default set comes from here and not from _installed, so every account gets it, even one
    // with no entry.
    std::vector<const v1::EmojiSet*> out{&defaultSet()};
    if (auto it = _installed.find(accountId); it != _installed.end())
        for (qint64 setId : it->second)
            if (const auto* set = find(setId))
                out.push_back(set);
    return out;
}

bool LoopbackEmojiSets::isInstalled(qint64 accountId, qint64 setId) const {
    if (setId == kDefaultSetId)
        return true;
    auto it = _installed.find(accountId);
    return it != _installed.end() && std::find(it->second.begin(), it->second.end(), setId) != it->second.end();
}

void LoopbackEmojiSets::install(qint64 accountId, qint64 setId) {
    // Installing again keeps the first position in the list. The default set already counts as
    // installed, so it is not added.
    if (!isInstalled(accountId, setId))
        _installed[accountId].push_back(setId);
}

void LoopbackEmojiSets::uninstall(qint64 accountId, qint64 setId) {
    auto it = _installed.find(accountId);
    if (it == _installed.end())
        return;
    std::erase(it->second, setId);
    // An account with nothing left loses its entry, so installations() carries no empty list for
    // it.
    if (it->second.empty())
        _installed.erase(it);
}

const v1::EmojiItem& LoopbackEmojiSets::addItem(v1::EmojiSet& set, const QString& fileId, const QString& name) {
    auto* item = set.add_items();
    item->set_id(_nextEmojiId++);
    item->set_set_id(set.id());
    item->set_file_id(fileId.toStdString());
    item->set_name(name.toStdString());
    item->set_tags("");
    item->set_animated(false);
    return *item;
}

bool LoopbackEmojiSets::removeItem(v1::EmojiSet& set, qint64 emojiId) {
    auto* items = set.mutable_items();
    for (int i = 0; i < items->size(); ++i) {
        if (items->Get(i).id() == emojiId) {
            // Closes the gap, so the remaining emoji keep their order.
            items->erase(items->begin() + i);
            return true;
        }
    }
    return false;
}

std::vector<const v1::EmojiSet*> LoopbackEmojiSets::custom() const {
    std::vector<const v1::EmojiSet*> out;
    for (const auto& [id, set] : _sets)
        if (!set.is_default())
            out.push_back(&set);
    return out;
}

void LoopbackEmojiSets::restore(std::vector<v1::EmojiSet> sets, std::map<qint64, std::vector<qint64>> installations) {
    // Taken out as a node and put back, the default set keeps its emoji and its address; the
    // users' sets are freed, which ends all pointers to them.
    auto kept = _sets.extract(kDefaultSetId);
    _sets.clear();
    _sets.insert(std::move(kept));
    qint64 highestEmoji = 0;
    // Default emoji count too: if theirs go up to 40 and a user's highest is 57, the next id is
    // 58; with no user sets it is 41.
    for (const auto& item : defaultSet().items())
        highestEmoji = std::max<qint64>(highestEmoji, item.id());
    qint64 highestSet = kDefaultSetId;
    for (auto& set : sets) {
        highestSet = std::max<qint64>(highestSet, set.id());
        for (const auto& item : set.items())
            highestEmoji = std::max<qint64>(highestEmoji, item.id());
        // Read before the move, after which the set's fields cannot be relied on.
        const qint64 id = set.id();
        _sets.emplace(id, std::move(set));
    }
    _installed = std::move(installations);
    _nextSetId = highestSet + 1;
    _nextEmojiId = highestEmoji + 1;
}

} // namespace testsupport
