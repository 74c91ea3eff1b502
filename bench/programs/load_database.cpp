// The baseline of the whole-process start: a program that only opens the
// signed-in account's local database, as the client finds it (the stored
// sign-in, the vault's key), loads all of it and exits. With --chat-rows it
// reads only what the chat list's first paint shows (the chats, each one's
// newest message, read states, peers and unread counts), as the client does
// before its first frame. It prints the chats and messages it read, so the
// benchmark can tell it read what it should.
#include "store/local_db.h"
#include "store/local_db_path_io.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<int> loadOnce(bool chatRowsOnly) {
    zuno::SecureVault& vault = zuno::SecureVault::instance();
    const auto saved = co_await zuno::PrefsZunoStore(vault).loadAuth();
    if (!saved) {
        std::fprintf(stderr, "load_database: no stored sign-in\n");
        co_return 2;
    }
    const auto scope = zuno::StoreScope::of(saved->accountId, saved->loginServer);
    const QString path = co_await zuno::localDbFileName(scope);
    const auto key = co_await vault.dbKeyFor(scope);
    if (!key) {
        std::fprintf(stderr, "load_database: the vault gave no key\n");
        co_return 3;
    }
    auto db = co_await zuno::LocalDb::open(path, *key);
    const zuno::LoadedModel model = chatRowsOnly ? db->loadChatRows(saved->accountId) : db->load();
    qsizetype messages = 0;
    for (const auto& chat : model.messages)
        messages += chat.size();
    db->dispose();
    std::printf("loaded %lld chats, %lld messages\n", qlonglong(model.chats.size()), qlonglong(messages));
    co_return model.complete ? 0 : 4;
}

QCoro::Task<> run(bool chatRowsOnly) {
    int code = 1;
    try {
        auto loading = loadOnce(chatRowsOnly);
        code = co_await std::move(loading);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_database: %s\n", e.what());
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The client's names: the same preferences file and data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Zuno"));
    QCoreApplication::setApplicationName(QStringLiteral("Zuno"));
    const bool chatRowsOnly = QCoreApplication::arguments().contains(QStringLiteral("--chat-rows"));
    QTimer::singleShot(0, [chatRowsOnly] { run(chatRowsOnly); }); // not awaited: it ends the loop itself
    return QCoreApplication::exec();
}
