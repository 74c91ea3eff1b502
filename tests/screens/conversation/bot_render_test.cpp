// Pictures of Alice's chat with the demo's hiking bot for a person to look at
// (ZUNO_RENDER_DIR): both keyboards with one key waiting for its answer, then
// the answer's alert; both themes and languages, both window sizes.
#include "bot_fixture.h"

#include "devserver/loopback_bot_demo.h"
#include "support/render_png.h"

#include <QCursor>

namespace chatscreentest {
namespace {

using namespace zuno;
using testsupport::runTask;
using testsupport::waitUntil;

// Builds on ChatScreenFixture directly because the demo data brings its own bot and chat. The
// single test walks the page through two states and calls renderAll() in each.
class BotRenderTest : public ChatScreenFixture {
protected:
    BotRenderTest() : ChatScreenFixture(false) {}
    void renderAll(const QString& name) {
        // Moves the pointer far from the window, so that no key is painted as hovered.
        QCursor::setPos(QPoint(4000, 4000));
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {u"en"_qs, u"ru"_qs}) {
                // The locale holds for one pass of the loop. Events are processed before rendering
                // so the texts and theme have settled; a picture is then named, for example,
                // bot_pending_dark_ru.
                testsupport::ScopedLocale locale(lang);
                testsupport::processQueuedEvents();
                const QString dark = brightness == kit::Brightness::dark ? u"dark"_qs : u"light"_qs;
                testsupport::renderPngSizes(window.get(), QStringLiteral("bot_%1_%2_%3").arg(name, dark, lang));
            }
        }
    }
};

TEST_F(BotRenderTest, RendersTheBotChatForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    service.seedDemo();
    for (const auto& a : testsupport::demoAccounts())
        if (a.username == u"alice"_qs) {
            session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
            runTask(session->authenticate(a.email, a.password, service.wsUrl().toString()));
        }
    ASSERT_TRUE(session && waitUntil([&] { return session->state() == SessionState::online; }));
    qint64 chat = 0;
    // The chat list and the messages arrive separately, so the lookup repeats until the chat is
    // found and at least five of its messages are loaded.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& row : session->chatsList())
            if (session->chatTitle(row.chatId) == u"Походный бот"_qs)
                chat = row.chatId;
        return chat != 0 && session->messagesOf(chat).size() >= 5;
    }));
    open(chat, {1280, 720});
    settle();
    // rowTop() has a value only for a row on screen, so the feed must be at its end before the
    // last message's key is located.
    screen->feed()->jumpToEnd();
    testsupport::processQueuedEvents();

    // "Суббота" under the last message: the bot takes a while to answer.
    const qint64 seq = *session->messagesOf(chat).back().seq;
    FeedView* list = screen->feed()->list();
    const int row = screen->feed()->model().rowOfSeq(seq);
    const auto top = list->rowTop(row);
    ASSERT_TRUE(top);
    const auto& key = list->blockLayout(row).keyboard->keys.front();
    // The key's rectangle is relative to its row; adding the row's top gives the point in the
    // viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (key.rect.center() + QPointF(0, *top)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return screen->botKeys()->anyPending() && count(B::kCallbackQuery) == 1; }));
    settle();
    // The answer falls due when the clock is advanced below, so the key stays waiting through all
    // these pictures.
    renderAll(u"pending"_qs);

    clock->advance(testsupport::kDemoBotWeatherDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !screen->botKeys()->anyPending(); }));
    renderAll(u"alert"_qs);
}

} // namespace
} // namespace chatscreentest
