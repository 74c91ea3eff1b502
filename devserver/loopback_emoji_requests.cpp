// Custom emoji sets: making and filling one's own, publishing, installing by
// id or by a link's token, and the lists of the emoji-set settings and panel.
#include "devserver/loopback_modules.h"

#include "domain/emoji_set_rules.h"

#include <memory>

namespace testsupport {

namespace v1 = zuno::v1;
using v1::Envelope;
using Client = LoopbackState::Client;

namespace {

// Trims as well as decodes, so a name of spaces alone comes out empty and _nameOf refuses it.
QString text(const std::string& utf8) { return QString::fromStdString(utf8).trimmed(); }

[[noreturn]] void refuse(v1::ErrorCode code, const QString& message) { throw ServiceError{code, message}; }

// Requests that edit a set get it from _ownSet, those that only have to see it from _visibleSet.
// The state changes only after the checks have passed, so a refused request leaves no trace.
// Answers carrying a set go through _view, which adds what depends on the asking user.
class EmojiSetRequests {
public:
    explicit EmojiSetRequests(LoopbackState& state) : _s(state) {}

    // Making a set does not install it; its maker has to send an install request like anyone else.
    v1::EmojiSet create(const Client& client, const v1::CreateEmojiSetRequest& request) {
        const QString name = _nameOf(request.name(), QStringLiteral("введите название набора"));
        return _view(_s.emojiSets.create(client.accountId, name), client);
    }

    // The set is checked before the file and the name, so someone else's set is refused whatever
    // else is wrong with the request. Neither the file id nor the name has to be unique in the
    // set.
    v1::EmojiSet addEmoji(const Client& client, const v1::AddEmojiRequest& request) {
        auto& set = _ownSet(client, request.set_id());
        const QString fileId = QString::fromStdString(request.file_id());
        if (fileId.isEmpty())
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("нет файла эмодзи"));
        const QString name = _nameOf(request.name(), QStringLiteral("введите название эмодзи"));
        _s.emojiSets.addItem(set, fileId, name);
        return _view(set, client);
    }

    void deleteEmoji(const Client& client, const v1::DeleteEmojiRequest& request) {
        auto& set = _ownSet(client, request.set_id());
        if (!_s.emojiSets.removeItem(set, request.emoji_id()))
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("эмодзи не найден"));
    }

    // Writes straight into the stored set through the reference; _nameOf throws before set_name
    // runs, so a blank name keeps the old one.
    void rename(const Client& client, const v1::RenameEmojiSetRequest& request) {
        auto& set = _ownSet(client, request.set_id());
        set.set_name(_nameOf(request.name(), QStringLiteral("введите название набора")).toStdString());
    }

    // Publishing twice changes nothing. From here on _visibleSet finds the set for everybody, by
    // id or by token.
    v1::EmojiSet publish(const Client& client, const v1::PublishEmojiSetRequest& request) {
        auto& set = _ownSet(client, request.set_id());
        set.set_published(true);
        return _view(set, client);
    }

    v1::EmojiSet install(const Client& client, const v1::InstallEmojiSetRequest& request) {
        auto& set = _visibleSet(client, request.set_id(), QString::fromStdString(request.install_token()));
        // The set's own id is used, not the request's, which is 0 when the set was found by token.
        _s.emojiSets.install(client.accountId, set.id());
        return _view(set, client);
    }

    // Any id but the default set's is accepted: removing a set that is not installed, or does not
    // exist, is answered as done.
    void uninstall(const Client& client, const v1::UninstallEmojiSetRequest& request) {
        if (request.set_id() == LoopbackEmojiSets::kDefaultSetId)
            refuse(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("набор по умолчанию нельзя удалить"));
        _s.emojiSets.uninstall(client.accountId, request.set_id());
    }

    v1::EmojiSet get(const Client& client, const v1::GetEmojiSetRequest& request) {
        return _view(_visibleSet(client, request.set_id(), QString::fromStdString(request.install_token())), client);
    }

    v1::EmojiSetList list(const Client& client, const v1::ListEmojiSetsRequest& request) {
        namespace scopes = zuno::emoji_sets;
        const std::string scope = request.scope();
        // These point into the stored sets, so they must be used before anything changes those;
        // the reply gets copies from _view.
        std::vector<const v1::EmojiSet*> sets;
        if (scope == scopes::scopeMine)
            sets = _s.emojiSets.ownedBy(client.accountId);
        else if (scope == scopes::scopeInstalled)
            sets = _s.emojiSets.installedBy(client.accountId);
        else if (scope == scopes::scopePublished)
            sets = _s.emojiSets.published();
        else
            refuse(v1::ERROR_CODE_BAD_REQUEST, QStringLiteral("неизвестный список наборов"));
        v1::EmojiSetList list;
        for (const auto* set : sets)
            *list.add_sets() = _view(*set, client);
        return list;
    }

private:
    static QString _nameOf(const std::string& utf8, const QString& missing) {
        const QString name = text(utf8);
        if (name.isEmpty())
            refuse(v1::ERROR_CODE_BAD_REQUEST, missing);
        return name;
    }

    // The set as this user sees it: whether they installed it, and who made it.
    v1::EmojiSet _view(const v1::EmojiSet& set, const Client& client) const {
        // Works on a copy: `installed` differs from user to user, so the stored set must not take
        // it on.
        v1::EmojiSet out = set;
        out.set_installed(_s.emojiSets.isInstalled(client.accountId, set.id()));
        // The default set has the owner id 0, so its owner name cannot come from the accounts. An
        // owner who is not found adds no name.
        if (set.is_default())
            out.set_owner_name("Zuno");
        else if (const auto* owner = _s.accounts.find(set.owner_id()))
            out.set_owner_name(owner->account.display_name());
        return out;
    }

    v1::EmojiSet& _ownSet(const Client& client, qint64 setId) {
        auto* set = _s.emojiSets.find(setId);
        // Another user's unpublished set does not exist for this one.
        if (!set || (!set->published() && set->owner_id() != client.accountId))
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("набор не найден"));
        // Another user's published set and the default one are refused here as FORBIDDEN, since
        // the user may know of them; another's unpublished set has already given NOT_FOUND above.
        if (set->is_default() || set->owner_id() != client.accountId)
            refuse(v1::ERROR_CODE_FORBIDDEN, QStringLiteral("это не ваш набор"));
        return *set;
    }

    // By id when one is given, else by the link's token; unpublished sets only for their owner.
    v1::EmojiSet& _visibleSet(const Client& client, qint64 setId, const QString& installToken) {
        // An id other than 0 wins and the token is then ignored. A token does not open an
        // unpublished set to others: they get NOT_FOUND until it is published.
        auto* set = setId != 0 ? _s.emojiSets.find(setId) : _s.emojiSets.findByToken(installToken);
        if (!set || (!set->published() && set->owner_id() != client.accountId))
            refuse(v1::ERROR_CODE_NOT_FOUND, QStringLiteral("набор не найден"));
        return *set;
    }

    LoopbackState& _s;
};

} // namespace

void addEmojiSetRequests(RequestTable& table, LoopbackState& state) {
    // The handlers share one object, and their copies of the pointer keep it alive after this
    // function returns. It holds only a reference to the state, which must therefore outlive the
    // handlers.
    auto requests = std::make_shared<EmojiSetRequests>(state);
    table.add(Envelope::kCreateEmojiSet, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_emoji_set_event() = requests->create(client, request.create_emoji_set());
    });
    table.add(Envelope::kAddEmoji, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_emoji_set_event() = requests->addEmoji(client, request.add_emoji());
    });
    // Requests with nothing to show answer with an empty ok, set after the call so that a refusal
    // leaves the reply untouched.
    table.add(Envelope::kDeleteEmoji, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->deleteEmoji(client, request.delete_emoji());
        reply.mutable_ok();
    });
    table.add(Envelope::kRenameEmojiSet, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->rename(client, request.rename_emoji_set());
        reply.mutable_ok();
    });
    table.add(Envelope::kPublishEmojiSet, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_emoji_set_event() = requests->publish(client, request.publish_emoji_set());
    });
    table.add(Envelope::kInstallEmojiSet, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_emoji_set_event() = requests->install(client, request.install_emoji_set());
    });
    table.add(Envelope::kUninstallEmojiSet, [requests](Client& client, const Envelope& request, Envelope& reply) {
        requests->uninstall(client, request.uninstall_emoji_set());
        reply.mutable_ok();
    });
    table.add(Envelope::kListEmojiSets, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_emoji_set_list() = requests->list(client, request.list_emoji_sets());
    });
    table.add(Envelope::kGetEmojiSet, [requests](Client& client, const Envelope& request, Envelope& reply) {
        *reply.mutable_emoji_set_event() = requests->get(client, request.get_emoji_set());
    });
}

} // namespace testsupport
