#pragma once

// Bob signed in against the loopback service, with a window whose navigator the
// chat tabs pages are pushed on, and helpers to reach what they show.
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/snack_bar.h"
#include "models/chat_list_fixture.h"
#include "protocol/connection.h"
#include "store/chat_tabs.h"
#include "ui/chat_pick_list.h"

#include "support/open_popup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace chattabstest {

using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

inline zuno::ChatTabItem tabItem(const char* id, const QString& name, const char* icon = "folder",
                                 QList<qint64> chats = {}) {
    return {QString::fromLatin1(id), name, QString::fromLatin1(icon), std::move(chats)};
}

class ChatTabsFixture : public chatlisttest::ChatListFixture {
protected:
    ChatTabsFixture() { kit::AnimationPolicy::setSource([] { return false; }); }
    ~ChatTabsFixture() override { kit::AnimationPolicy::setSource({}); }
    // Before the tests' own members go: closing the window ends the pushes
    // that their coroutines wait for.
    void TearDown() override {
        if (QWidget* p = testsupport::openPopupMenu())
            p->hide();
        nav.reset();
        processQueuedEvents();
    }

    // An empty root page on a shown window.
    void show(int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        root = new QWidget;
        root->setObjectName(QStringLiteral("testRoot"));
        nav->setRoot(root);
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        processQueuedEvents();
    }
    zuno::ChatTabs& store() { return session->chatTabs(); }
    // Tabs made here and synchronised with the server.
    void seed(const QList<zuno::ChatTabItem>& tabs) {
        for (const auto& tab : tabs)
            runTask(store().saveTab(tab, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return !store().pending() && !store().syncing(); }));
    }
    // Bob's other device writes the whole list, as the server's next version;
    // this store reads it at once.
    void otherDeviceWrites(QList<zuno::v1::ChatTab> tabs) {
        zuno::ZunoConnection other(service.wsUrl());
        runTask(other.connect());
        runTask(other.tokenAuth(service.signIn(bob).accessToken));
        const qint64 version = service.chatTabs(bob).version();
        ASSERT_FALSE(runTask(other.setChatTabs(version, std::move(tabs))).conflict());
        runTask(store().sync(true));
        ASSERT_TRUE(waitUntil([&] { return store().version() == version + 1 && !store().syncing(); }));
    }
    QStringList tabIds() {
        QStringList ids;
        for (const auto& t : store().tabs())
            ids << t.id;
        return ids;
    }
    template <typename T>
    T* top() const {
        return qobject_cast<T*>(nav->top());
    }
    kit::ModalOverlay* overlay(const QString& name) {
        for (auto* o : nav->findChildren<kit::ModalOverlay*>(name))
            if (!o->isClosed())
                return o;
        return nullptr;
    }
    std::optional<QString> snack() { return kit::SnackBarHost::of(nav.get())->currentText(); }
    // The test platform leaves the window inactive when a popup closes.
    void reactivate() {
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        processQueuedEvents();
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        processQueuedEvents();
    }
    // Clicks the row of `chatId` in a pick list, scrolled into view first.
    void clickChat(zuno::ChatPickList* list, qint64 chatId) {
        ASSERT_NE(list, nullptr);
        const int row = list->pickModel()->rowOf(chatId);
        ASSERT_GE(row, 0) << "chat " << chatId << " is not listed";
        list->scrollTo(list->pickModel()->index(row));
        for (QWidget* w = list->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
                const QPoint at = list->viewport()->mapTo(area->widget(), list->chatRect(chatId).center());
                area->ensureVisible(at.x(), at.y(), 0, zuno::ChatPickDelegate::kRowHeight);
                break;
            }
        const QRect rect = list->chatRect(chatId);
        ASSERT_TRUE(list->viewport()->visibleRegion().contains(rect.center())) << "row " << row << " is out of view";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        processQueuedEvents();
    }

    std::unique_ptr<kit::Navigator> nav;
    QWidget* root = nullptr;
};

} // namespace chattabstest
