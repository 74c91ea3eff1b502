#pragma once

// Ann signed in against the loopback service, in a group with Bob, and a
// navigator window to push the task list creation page on.
#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/multi_line_field.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "screens/compose/task_list_create_screen.h"

#include "support/signed_in_env.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tasklisttest {

namespace v1 = zuno::v1;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
using zuno::TaskListCreateScreen;

class TaskListCreateFixture : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    TaskListCreateFixture() {
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent), false));
        ann = addPerson("ann", "Ann");
        bob = addPerson("bob", "Bob");
        group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob}, QStringLiteral("Команда"));
    }
    ~TaskListCreateFixture() override {
        nav.reset();
        kit::AnimationPolicy::setSource({});
    }

    // Signs Ann in and opens the page for `chat` over an empty root page.
    TaskListCreateScreen* open(qint64 chat, int width = 1280, int height = 720) {
        if (!session)
            signIn("ann");
        nav = std::make_unique<kit::Navigator>();
        nav->setRoot(new QWidget);
        nav->resize(width, height);
        nav->show();
        nav->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        page = new TaskListCreateScreen(*session, chat);
        nav->pushDetached(page);
        processQueuedEvents();
        return page;
    }
    kit::MultiLineField* task(int index) const { return page->taskFields().value(index); }
    // Types into a field as the user would: focus, then the keys (beyond
    // ASCII, which test keys lack, as an input method commits them).
    static void type(kit::MultiLineField* field, const QString& text) {
        field->editor()->setFocus(Qt::MouseFocusReason);
        const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            QTest::keyClicks(field->editor(), text);
        else
            field->editor()->insertPlainText(text);
    }
    bool createEnabled() const { return page->createButton()->isEnabled(); }
    void create() {
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        processQueuedEvents();
    }
    // The server goes away and the session drops offline.
    void dropConnection() {
        service.endpoint().stopListening();
        service.endpoint().closeWebSockets(1000);
        ASSERT_TRUE(waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    }
    // The clock moves on in small steps (the back-off has a random part) until the session is back.
    void reconnect() {
        service.endpoint().resumeListening();
        for (qint64 spent = 0; spent <= 20000; spent += 50) {
            if (waitUntil([&] { return session->state() == zuno::SessionState::online; }, std::chrono::milliseconds(20)))
                return;
            clock->advance(50);
        }
        FAIL() << "the session did not come back";
    }
    std::vector<Body> creates() const { return requests(Body::kCreateTaskList); }
    bool closed() const { return !page || nav->depth() == 1; }

    qint64 ann = 0, bob = 0, group = 0;
    std::unique_ptr<kit::Navigator> nav;
    QPointer<TaskListCreateScreen> page;
};

} // namespace tasklisttest
