/*
 * Sends the emoji set requests to the server and derives from the returned lists an index that
 * maps file ids of the default set to emoji names. Both list requests pass their reply to
 * _indexDefaultEmoji, which replaces the index in memory and stores it in the account's database.
 * defaultEmojiAssetPath reads it back, from the database when memory has none. Before the index is
 * read or replaced, _followAccount must run, because it drops one that belongs to another account.
 */
#include "session/emoji_sets.h"

#include "core/errors.h"
#include "core/logging.h"
#include "domain/default_emoji_names.h"
#include "domain/emoji_set_rules.h"
#include "protocol/connection.h"
#include "session/session_context.h"
#include "store/local_db.h"

#include <QPointer>

namespace zuno {

QCoro::Task<v1::EmojiSetList> EmojiSets::listEmojiSets(QString scope) {
    auto& connection = _connection.require();
    const auto alive = _life.watch();
    // Read before the request, so that a reply arriving after a change of sign-in can be told from
    // a current one. The caller still gets that list, but it does not touch the index.
    const qint64 generation = _scope.generation();
    auto request = connection.listEmojiSets(std::move(scope));
    v1::EmojiSetList list = co_await std::move(request);
    if (alive)
        _indexDefaultEmoji(list, generation);
    co_return list;
}

QCoro::Task<v1::EmojiSetList> EmojiSets::listEmojiSetsForPanel() {
    // Guarded because the connection is used again after the first wait, and it may have been
    // destroyed by then.
    QPointer<ZunoConnection> connection(&_connection.require());
    const auto alive = _life.watch();
    const qint64 generation = _scope.generation();
    auto mineRequest = connection->listEmojiSets(QString::fromLatin1(emoji_sets::scopeMine));
    const v1::EmojiSetList mine = co_await std::move(mineRequest);
    // Both lists come from the connection that passed the check.
    if (!connection)
        throw StateError(texts::connectionClosed());
    auto installedRequest = connection->listEmojiSets(QString::fromLatin1(emoji_sets::scopeInstalled));
    const v1::EmojiSetList installed = co_await std::move(installedRequest);

    v1::EmojiSetList panel;
    for (v1::EmojiSet& set : emoji_sets::panelSets(emoji_sets::setsOf(mine), emoji_sets::setsOf(installed)))
        *panel.add_sets() = std::move(set);
    // One pass over the merged list is enough, whichever of the two replies held the default set.
    if (alive)
        _indexDefaultEmoji(panel, generation);
    co_return panel;
}

QCoro::Task<v1::EmojiSet> EmojiSets::getEmojiSet(QString installToken) {
    auto& connection = _connection.require();
    auto request = connection.getEmojiSet(std::move(installToken));
    co_return co_await std::move(request);
}

QCoro::Task<v1::EmojiSet> EmojiSets::installEmojiSet(InstallEmojiSetOptions options) {
    auto& connection = _connection.require();
    // Token and id both go to the connection as given; nothing here checks that one of them is
    // set.
    auto request = connection.installEmojiSet(std::move(options.installToken), options.setId);
    co_return co_await std::move(request);
}

QCoro::Task<> EmojiSets::uninstallEmojiSet(qint64 setId) {
    auto& connection = _connection.require();
    auto request = connection.uninstallEmojiSet(setId);
    co_await std::move(request);
}

QCoro::Task<v1::EmojiSet> EmojiSets::publishEmojiSet(qint64 setId) {
    auto& connection = _connection.require();
    auto request = connection.publishEmojiSet(setId);
    co_return co_await std::move(request);
}

QCoro::Task<> EmojiSets::renameEmojiSet(qint64 setId, QString name) {
    auto& connection = _connection.require();
    auto request = connection.renameEmojiSet(setId, std::move(name));
    co_await std::move(request);
}

QCoro::Task<v1::EmojiSet> EmojiSets::addEmoji(qint64 setId, QString fileId, QString name) {
    auto& connection = _connection.require();
    auto request = connection.addEmoji(setId, std::move(fileId), std::move(name));
    co_return co_await std::move(request);
}

QCoro::Task<> EmojiSets::deleteEmoji(qint64 setId, qint64 emojiId) {
    auto& connection = _connection.require();
    auto request = connection.deleteEmoji(setId, emojiId);
    co_await std::move(request);
}

QCoro::Task<v1::EmojiSet> EmojiSets::createEmojiSet(QString name) {
    auto& connection = _connection.require();
    auto request = connection.createEmojiSet(std::move(name));
    co_return co_await std::move(request);
}

// Goes from file id to emoji name, from name to code and from code to path. A miss at any step
// gives no path. It is not const, since a lookup may drop or load the index.
std::optional<QString> EmojiSets::defaultEmojiAssetPath(const QString& fileId) {
    if (fileId.isEmpty())
        return std::nullopt;
    // Has to come before the load, which returns early when an index is present and would
    // otherwise leave the previous account's in use.
    _followAccount();
    _loadDefaultEmojiIndex();
    if (!_defaultEmojiIndex)
        return std::nullopt;
    const auto name = _defaultEmojiIndex->constFind(fileId);
    if (name == _defaultEmojiIndex->cend())
        return std::nullopt;
    const std::optional<QString> code = emoji_sets::defaultEmojiCode(*name);
    if (!code)
        return std::nullopt;
    return emoji_sets::defaultEmojiAssetPath(*code);
}

// Touches members, so callers test their life token first.
void EmojiSets::_indexDefaultEmoji(const v1::EmojiSetList& list, qint64 generation) {
    if (_scope.generation() != generation)
        return;
    // A list without the default set yields nothing here, and the index already known stays in
    // place.
    auto index = emoji_sets::defaultSetNames(emoji_sets::setsOf(list));
    if (!index)
        return;
    // Runs before the assignment: it clears the index when the account has changed, and afterwards
    // it would throw away the one just built.
    _followAccount();
    _defaultEmojiIndex = std::move(index);
    _persistDefaultEmojiIndex();
}

void EmojiSets::_persistDefaultEmojiIndex() {
    LocalDb* db = _scope.db();
    // Without an open database the index simply stays in memory.
    if (!db || !db->isOpen() || !_defaultEmojiIndex)
        return;
    try {
        db->executeMeta(QString::fromLatin1(kIndexMetaKey), emoji_sets::defaultIndexToJson(*_defaultEmojiIndex));
    } catch (const std::exception& e) {
        // The index still serves this run; the next list writes it again.
        qCDebug(lcSession) << "default emoji index not stored:" << e.what();
    }
}

// Reads the database only while no index is in memory. When nothing usable is stored, the next
// lookup queries again.
void EmojiSets::_loadDefaultEmojiIndex() {
    LocalDb* db = _scope.db();
    if (!db || !db->isOpen() || _defaultEmojiIndex)
        return;
    try {
        // The key in this query has to stay equal to kIndexMetaKey, under which the index is
        // written; changing just one of them would make stored indexes impossible to find.
        const auto rows =
            db->queryMeta(QStringLiteral("SELECT value FROM meta WHERE key = 'default_emoji_index_v1'"));
        if (rows.isEmpty())
            return;
        // A value that is NULL, not text or empty counts as no index and is not handed to the
        // parser.
        const QVariant value = rows.first().value(QStringLiteral("value"));
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return;
        _defaultEmojiIndex = emoji_sets::defaultIndexFromJson(value.toString());
    } catch (const std::exception& e) {
        // Without the index the views download the emoji's file instead.
        qCDebug(lcSession) << "default emoji index not read:" << e.what();
    }
}

void EmojiSets::_followAccount() {
    const std::optional<qint64> account = _scope.myAccountId();
    // Compares optionals, so signing out, which leaves no account id, drops the index just as a
    // switch from one account to another does.
    if (account == _indexAccount)
        return;
    _indexAccount = account;
    _defaultEmojiIndex.reset();
}

} // namespace zuno
