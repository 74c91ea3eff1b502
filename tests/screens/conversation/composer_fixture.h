#pragma once

// Bob signed in against the loopback service on the manual clock, in a private
// chat with Anna, with the composer area shown at the bottom of a window.
#include "screens/conversation/composer_area.h"

#include "kit/animations.h"
#include "models/chat_list_fixture.h"
#include "session/messages/composer_drafts.h"
#include "ui/composer_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace composertest {

using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

class ComposerFixture : public chatlisttest::ChatListFixture {
protected:
    ComposerFixture() { kit::AnimationPolicy::setSource([] { return false; }); }
    ~ComposerFixture() override { kit::AnimationPolicy::setSource({}); }
    void TearDown() override {
        window.reset();
        processQueuedEvents();
    }

    // Signs Bob in and shows the composer of `chatId` (the private chat by default).
    void open(qint64 chatId = 0, int width = 1280, int height = 720) {
        if (!session)
            signIn();
        shown = chatId ? chatId : privateChat;
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        area = new zuno::ComposerArea(*session, shown, window.get());
        column->addWidget(area);
        window->resize(width, height);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        area->focusInput();
        processQueuedEvents();
    }
    zuno::ComposerInput* input() const { return area->input(); }
    zuno::ComposerDrafts& drafts() { return session->composerDrafts(); }
    template <typename T = QWidget>
    T* child(const char* name) const {
        return area->findChild<T*>(QString::fromLatin1(name));
    }
    bool visible(const char* name) const {
        auto* w = child(name);
        return w && w->isVisibleTo(window.get());
    }
    // Typed as key presses; letters outside ASCII come as presses carrying their text.
    void type(const QString& text) {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80) {
                QTest::keyClicks(input(), QString(ch));
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(input(), &press);
            }
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(input(), k, mods); }
    // Bob's messages as the server stored them, oldest first.
    QList<v1::Message> serverMessages(qint64 chatId = 0) const {
        return service.messages(chatId ? chatId : privateChat);
    }
    // A message of Bob's that the session has in its model.
    qint64 ownMessage(const QString& text) {
        const auto m = post(privateChat, bob, text);
        EXPECT_TRUE(waitUntil([&] { return session->cachedMessage(privateChat, m.seq()) != nullptr; }));
        return m.seq();
    }
    void selectRange(int start, int end) {
        QTextCursor c = input()->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        input()->setTextCursor(c);
    }

    qint64 privateChat = chat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    qint64 shown = 0;
    std::unique_ptr<QWidget> window;
    zuno::ComposerArea* area = nullptr;
};

} // namespace composertest
