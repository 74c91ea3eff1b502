#include "sync_test_peer.h"

#include "core/preferences.h"
#include "store/prefs_store.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;

OutboxItem item(const char* id) {
    OutboxItem it;
    it.clientMsgId = QString::fromLatin1(id);
    it.chatId = 10;
    it.text = QStringLiteral("words");
    it.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::LocalTime);
    return it;
}

// Moving an item between the queued and failed lists must leave the file with
// the old pair or the new pair, never one list of each.
class OutboxListsTest : public ::testing::Test {
protected:
    QString file() const { return rig.prefs.dir() + QStringLiteral("/prefs.ini"); }

    // The ids in each stored list, as a restarted process would read them.
    std::pair<QStringList, QStringList> onDisk() {
        const QString copy = rig.prefs.dir() + QStringLiteral("/copy.ini");
        QFile::remove(copy);
        QFile::copy(file(), copy);
        core::Preferences restarted(copy);
        core::Preferences::setInstance(&restarted);
        PrefsZunoStore store(rig.vault);
        std::pair<QStringList, QStringList> ids;
        for (const auto& it : runTask(store.loadOutbox(rig.storeScope())))
            ids.first.append(it.clientMsgId);
        for (const auto& it : runTask(store.loadFailed(rig.storeScope())))
            ids.second.append(it.clientMsgId);
        core::Preferences::setInstance(&rig.prefs.prefs());
        return ids;
    }

    SessionRig rig{kMe, false};
    ZunoSession& s = *rig.session;
};

TEST_F(OutboxListsTest, AMoveBetweenTheListsLandsInBothAtOnce) {
    runTask(PrefsZunoStore(rig.vault).saveLists(rig.storeScope(), {item("a")}, {}));
    Peer::setLists(s, {item("a")}, {});
    Peer::outbox(s).fail(QStringLiteral("a"));
    testsupport::processQueuedEvents();
    EXPECT_EQ(onDisk(), (std::pair<QStringList, QStringList>{{}, {"a"}}));
    Peer::outbox(s).resend(QStringLiteral("a"));
    testsupport::processQueuedEvents();
    EXPECT_EQ(onDisk(), (std::pair<QStringList, QStringList>{{"a"}, {}}));
}

} // namespace
} // namespace zuno
