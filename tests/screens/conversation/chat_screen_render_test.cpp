// Pictures of the conversation page on the demo world for a person to look at
// (ZUNO_RENDER_DIR): Alice's long group with its pinned message and her chat
// with Bob, both themes and languages, both window sizes; also offline.
#include "chat_screen_fixture.h"

#include "support/render_png.h"

#include <QCursor>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

// Signs a demo account in to the seeded demo service, opens three of its chats in turn and writes
// pictures of each in both themes and both languages. The session, window and screen live in the
// fixture and are shared by the helpers, so signing in comes before looking up a chat, and opening
// a chat comes before rendering it. The connection is dropped for the last chat, since nothing
// later in the test would bring it back.
class RenderTest : public ChatScreenFixture {
protected:
    RenderTest() : ChatScreenFixture(false) {}
    void signInAlice() {
        service.seedDemo();
        for (const auto& a : testsupport::demoAccounts())
            if (a.username == u"alice"_qs) {
                session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
                runTask(session->authenticate(a.email, a.password, service.wsUrl().toString()));
            }
        // The session may still be null if no demo account matched, so it is tested before the
        // lambda that dereferences it can run.
        ASSERT_TRUE(session && waitUntil([&] { return session->state() == SessionState::online; }));
    }
    qint64 chatTitled(const QString& title) {
        qint64 found = 0;
        // The list is polled because chats can arrive after sign-in. If the wait runs out, found
        // is still 0, which therefore means that no chat had this title.
        waitUntil([&] {
            for (const auto& row : session->chatsList())
                if (session->chatTitle(row.chatId) == title)
                    found = row.chatId;
            return found != 0;
        });
        return found;
    }
    void renderAll(const QString& name) {
        QCursor::setPos(QPoint(4000, 4000)); // no hover left over on what the picture shows
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {u"en"_qs, u"ru"_qs}) {
                testsupport::ScopedLocale locale(lang);
                testsupport::processQueuedEvents();
                const QString dark = brightness == kit::Brightness::dark ? u"dark"_qs : u"light"_qs;
                // The scoped locale lasts for one pass of the loop, so the picture is taken inside
                // it. The name for the dark Russian group page is "chat_group_dark_ru".
                testsupport::renderPngSizes(window.get(), QStringLiteral("chat_%1_%2_%3").arg(name, dark, lang));
            }
        }
    }
};

TEST_F(RenderTest, RendersTheConversationPageForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    signInAlice();
    const qint64 group = chatTitled(u"Поход в выходные"_qs);
    ASSERT_NE(group, 0);
    open(group);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !screen->members() || screen->members()->size() == 3; }));
    settle();
    renderAll(u"group"_qs);

    const qint64 bob = chatTitled(u"Борис Ким"_qs);
    ASSERT_NE(bob, 0);
    open(bob);
    settle();
    renderAll(u"private"_qs);

    const qint64 channel = chatTitled(u"Новости Zuno"_qs);
    open(channel);
    settle();
    dropConnection();
    ASSERT_TRUE(waitUntil([&] { return session->state() == SessionState::offline; }));
    renderAll(u"channel_offline"_qs);
}

} // namespace
} // namespace chatscreentest
