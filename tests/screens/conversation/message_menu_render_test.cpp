// Pictures of the message menu and the reactions for a person to look at
// (ZUNO_RENDER_DIR): chips under the bubbles (the user's own highlighted), the
// menu as a popup at the pointer and as a sheet, and the reaction picker, in
// both themes and languages and at both window sizes.
#include "message_menu_fixture.h"

#include "session/session.h"

#include "support/render_png.h"

#include <QCursor>
#include <QDir>
#include <QPainter>

#include <functional>

namespace {

using namespace chatscreentest;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

class MessageMenuRenderTest : public MessageMenuFixture {
protected:
    void forEachLook(const std::function<void(const QString& suffix, QSize size)>& body) {
        QCursor::setPos(QPoint(4000, 4000));
        for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {u"en"_qs, u"ru"_qs}) {
                testsupport::ScopedLocale locale(lang);
                for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
                    window->resize(size);
                    processQueuedEvents();
                    const QString dark = brightness == kit::Brightness::dark ? u"dark"_qs : u"light"_qs;
                    body(QStringLiteral("%1_%2_%3x%4").arg(dark, lang).arg(size.width()).arg(size.height()), size);
                }
            }
        }
    }
    void render(const QString& name, QSize size) {
        testsupport::renderPng(window.get(), name, size.width(), size.height());
    }
    // The window with the open popup drawn where it stands.
    void renderWithPopup(const QString& name) {
        QWidget* popup = testsupport::openPopupMenu();
        ASSERT_NE(popup, nullptr);
        processQueuedEvents();
        QPixmap shot = window->grab();
        QPainter painter(&shot);
        painter.drawPixmap(popup->pos() - window->mapToGlobal(QPoint(0, 0)), popup->grab());
        painter.end();
        const QString dir = qEnvironmentVariable("ZUNO_RENDER_DIR");
        QDir().mkpath(dir);
        shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
        popup->hide();
        processQueuedEvents();
        window->activateWindow();
    }
    void closeAll() {
        for (auto* o : window->findChildren<kit::ModalOverlay*>())
            if (!o->isClosed())
                o->dismiss();
        processQueuedEvents();
    }
};

TEST_F(MessageMenuRenderTest, RendersTheChipsTheMenuAndThePickerForLooking) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Поход"));
    signInAnn(group);
    open(group, QSize(1280, 720));
    settle();
    auto bobClient = peerClient("bob");
    auto catClient = peerClient("cat");
    arrived(group, bob, QStringLiteral("Встречаемся в субботу в девять у вокзала?"));
    const qint64 plan = arrived(group, cat, QStringLiteral("Да! Я возьму палатку и горелку 🔥"));
    const qint64 mine = arrived(group, ann, QStringLiteral("Отлично, тогда я — продукты на двоих."));
    const qint64 last = arrived(group, bob, QStringLiteral("Погода обещает солнце весь день"));
    runTask(bobClient->setReaction(group, plan, QStringLiteral("👍")));
    runTask(catClient->setReaction(group, mine, QStringLiteral("\u2764\uFE0F")));
    runTask(bobClient->setReaction(group, mine, QStringLiteral("\u2764\uFE0F")));
    runTask(session->toggleReaction(group, plan, QStringLiteral("👍")));
    runTask(catClient->setReaction(group, last, QStringLiteral("🎉")));
    // A custom emoji of the default set, as the picker sends it.
    const auto defaults = service.emojiSet(1);
    ASSERT_TRUE(defaults && defaults->items_size() > 20);
    const QString customId = QString::fromStdString(defaults->items(20).file_id());
    runTask(bobClient->setReaction(group, last, u"custom:"_qs + customId));
    // The default set's index comes with the session's first listing of the sets.
    runTask(session->listEmojiSetsForPanel());
    ASSERT_TRUE(waitUntil([&] { return session->defaultEmojiAssetPath(customId).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return chipsOf(plan) == QStringList{u"👍 2*"_qs} && chipsOf(last).size() == 2; }));
    settle();

    forEachLook([&](const QString& suffix, QSize size) {
        list()->jumpToEnd();
        processQueuedEvents();
        render(u"msgmenu_chips_"_qs + suffix, size);

        const QPoint at = bubblePoint(plan);
        rightClick(at);
        ASSERT_TRUE(waitForPopup());
        renderWithPopup(u"msgmenu_popup_"_qs + suffix);

        // What a long press on a touch screen asks for: the menu without a position.
        Q_EMIT list()->messageMenuRequested(plan, std::nullopt);
        ASSERT_NE(waitForOverlay(u"actionMenuSheet"_qs), nullptr);
        processQueuedEvents();
        render(u"msgmenu_sheet_"_qs + suffix, size);
        closeAll();

        const auto add = chipPoint(plan);
        ASSERT_TRUE(add.has_value());
        tap(*add);
        kit::ModalOverlay* picker = waitForOverlay(u"reactionPickerSheet"_qs);
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(testsupport::waitForAnimations());
        processQueuedEvents();
        render(u"msgmenu_picker_"_qs + suffix, size);
        closeAll();
    });
}

} // namespace
