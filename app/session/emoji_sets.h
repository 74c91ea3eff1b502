#pragma once

#include "core/life_token.h"

#include "zuno/v1/chat.pb.h"
#include "zuno/v1/model.pb.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace zuno {

class AccountScope;
class ConnectionProvider;

// Which set to install: by id from the settings, by install token from a link.
struct InstallEmojiSetOptions {
    QString installToken;
    qint64 setId = 0;
};

// The user's custom emoji sets on the server, and the index of the server's
// default set: its emoji stand for ordinary ones and are drawn from the app's
// own pictures, found by the names this index gives their file ids. The index
// is the account's; it lasts in the account's local database.
class EmojiSets {
public:
    static constexpr const char* kIndexMetaKey = "default_emoji_index_v1";

    EmojiSets(ConnectionProvider& connection, AccountScope& scope) : _connection(connection), _scope(scope) {}

    // Every request needs the session online ("нет соединения" otherwise);
    // server failures reach the caller unchanged. Lists that hold the default
    // set replace the index.
    QCoro::Task<v1::EmojiSetList> listEmojiSets(QString scope);
    // My sets, then the installed ones, each set once in its first place.
    QCoro::Task<v1::EmojiSetList> listEmojiSetsForPanel();
    QCoro::Task<v1::EmojiSet> getEmojiSet(QString installToken);
    QCoro::Task<v1::EmojiSet> installEmojiSet(InstallEmojiSetOptions options);
    QCoro::Task<> uninstallEmojiSet(qint64 setId);
    QCoro::Task<v1::EmojiSet> publishEmojiSet(qint64 setId);
    QCoro::Task<> renameEmojiSet(qint64 setId, QString name);
    QCoro::Task<v1::EmojiSet> addEmoji(qint64 setId, QString fileId, QString name);
    QCoro::Task<> deleteEmoji(qint64 setId, qint64 emojiId);
    QCoro::Task<v1::EmojiSet> createEmojiSet(QString name);

    // The app's picture for an emoji of the default set; none for any other
    // file id, and while the index is not known.
    std::optional<QString> defaultEmojiAssetPath(const QString& fileId);

private:
    // The index from a list, when it holds the default set; only while the
    // sign-in that asked is still the current one.
    void _indexDefaultEmoji(const v1::EmojiSetList& list, qint64 generation);
    void _persistDefaultEmojiIndex();
    void _loadDefaultEmojiIndex();
    // An index of another account is dropped.
    void _followAccount();

    ConnectionProvider& _connection;
    AccountScope& _scope;
    std::optional<QHash<QString, QString>> _defaultEmojiIndex; // file id → emoji name
    std::optional<qint64> _indexAccount;
    core::LifeToken _life;
};

} // namespace zuno
