// The chat menu of the real app offers the chat's own appearance: the sheet
// starts from the app's background, stores a change for this chat alone, and
// "Same as the app" gives the chat back to the default.
#include "kit/animations.h"
#include "kit/buttons.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "models/appearance_controller.h"
#include "screens/conversation/chat_menu.h"
#include "screens/conversation/chat_screen.h"
#include "screens/conversation/message_feed.h"
#include "screens/settings/chat_appearance_sheet.h"
#include "screens/settings/chat_background_editor.h"
#include "shell_fixture.h"
#include "ui/bottom_inset.h"
#include "ui/chat_background_painter.h"

#include "support/open_popup.h"
#include "support/scoped_locale.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::waitUntil;

namespace {

// QColor::rgba() includes the alpha byte, so both constants are written fully opaque; without the
// leading FF the comparisons would fail.
constexpr QRgb kDefaultColor = 0xFFFDF2E3u; // the second swatch
// The test picks this by clicking chatBgSolidSwatch6, whose number counts from zero. Constant and
// button name have to change together.
constexpr QRgb kChatColor = 0xFF2B2420u;    // the seventh

// Runs the app with a controller owned by the test, so a test can read from look what a click in
// the sheet changed.
class ChatAppearanceRouteTest : public shelltest::AppFixture<> {
protected:
    // The animation source and the controller are process-wide and are set before the base SetUp,
    // so whatever it builds already finds them.
    void SetUp() override {
        kit::AnimationPolicy::setSource([] { return false; });
        AppearanceController::setInstance(&look);
        AppFixture::SetUp();
    }
    // Undoes SetUp in reverse: an open menu is hidden first, the base is torn down while the
    // controller is still registered, and only then is the instance cleared. The light theme is
    // put back because Pictures can leave the dark one applied for later tests.
    void TearDown() override {
        if (QWidget* p = testsupport::openPopupMenu())
            p->hide();
        AppFixture::TearDown();
        AppearanceController::setInstance(nullptr);
        kit::AnimationPolicy::setSource({});
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    }
    // Queued events are processed before the page is looked up, so navigation posted to the event
    // loop has taken effect. Returns null if no chat page is on top.
    ChatScreen* openChat(qint64 chat, QSize size = {1280, 720}) {
        show(size, true);
        app->openChat(chat);
        processQueuedEvents();
        return topChat();
    }
    // The conversation page inside the route on top.
    ChatScreen* topChat() const {
        QWidget* top = app->navigator().top();
        return top ? top->findChild<ChatScreen*>() : nullptr;
    }
    // The values of the entries the open chat's menu shows, in order.
    QStringList shownEntries(ChatScreen* screen) {
        // The menu is left open on return. openSheet builds on that, and a test that opens another
        // menu has to hide this one first.
        QTest::mouseClick(screen->chatMenu()->menuButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
        QStringList shown;
        if (QWidget* popup = testsupport::openPopupMenu()) {
            // Walking the menu's own entries gives the order; the lookup by object name and
            // isVisible() then drops entries that have no widget or a hidden one.
            for (const auto& entry : screen->chatMenu()->entries())
                if (auto* w = popup->findChild<QWidget*>(QStringLiteral("chatMenu-") + entry.value); w && w->isVisible())
                    shown << entry.value;
        }
        return shown;
    }
    ChatAppearanceSheet* openSheet(ChatScreen* screen) {
        // Called for its side effect of opening the menu; the returned list is not needed.
        shownEntries(screen);
        QWidget* popup = testsupport::openPopupMenu();
        if (!popup)
            return nullptr;
        auto* entry = popup->findChild<QWidget*>(QStringLiteral("chatMenu-chat_appearance"));
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        // The result of the wait can be ignored: after a timeout sheet() gives null, which the
        // callers check.
        waitUntil([&] { return sheet() != nullptr; });
        return sheet();
    }
    // A closed overlay can still be a child of the app for a while, so closed ones are skipped.
    // Otherwise waiting for the sheet to go away could find the old one.
    ChatAppearanceSheet* sheet() const {
        for (auto* o : app->findChildren<kit::ModalOverlay*>(QStringLiteral("chatAppearance")))
            if (!o->isClosed())
                return o->findChild<ChatAppearanceSheet*>();
        return nullptr;
    }
    // Returns void because ASSERT_NE needs it. A missing button ends only this helper, and the
    // calling test goes on with a recorded failure.
    void click(QWidget* in, const char* name) {
        auto* button = in->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        processQueuedEvents();
    }

    // Destroyed before the members inherited from the base, which is why TearDown has to
    // unregister it and cannot leave that to destructors.
    AppearanceController look;
};

TEST_F(ChatAppearanceRouteTest, TheMenuOffersAppearanceInEveryKindOfChat) {
    signIn(*session);
    const qint64 person = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    const qint64 group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Hike"));
    ChatScreen* screen = openChat(person);
    ASSERT_NE(screen, nullptr);
    // Compares the order as well as the content. A private chat ends with block and has neither
    // invite nor settings; the group below has those two and no block.
    EXPECT_EQ(shownEntries(screen), (QStringList{u"chat_tabs"_qs, u"chat_appearance"_qs, u"mute"_qs,
                                                 u"auto_delete"_qs, u"block"_qs}));
    // With the first menu still open, the wait in shownEntries would succeed at once on the old
    // popup.
    testsupport::openPopupMenu()->hide();
    app->openChat(group);
    processQueuedEvents();
    screen = topChat();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shownEntries(screen), (QStringList{u"chat_tabs"_qs, u"chat_appearance"_qs, u"invite"_qs,
                                                 u"settings"_qs, u"mute"_qs, u"auto_delete"_qs}));
}

TEST_F(ChatAppearanceRouteTest, TheSheetChangesThisChatAloneAndSameAsTheAppTakesItBack) {
    // The title is compared with its English text, so the language must not depend on the machine.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    signIn(*session);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    // Gives bob a second private chat, needed to show that a change in one leaves the other alone.
    const qint64 cat = service.addAccount({.username = QStringLiteral("cat"), .email = QStringLiteral("cat@example.com"),
                                           .password = QStringLiteral("Correct-horse1"), .displayName = QStringLiteral("Cat")});
    const qint64 other = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, cat});
    // Set before the chat opens, so the sheet has an app background to start from that differs
    // from the colour picked later.
    look.update([](AppearanceSettings& s) {
        s.bg.type = ChatBackgroundType::solid;
        s.bg.color1 = QColor::fromRgba(kDefaultColor);
    });
    ChatScreen* screen = openChat(chat);
    ASSERT_NE(screen, nullptr);
    ChatAppearanceSheet* sheet = openSheet(screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("chatAppearanceTitle"))->text(), u"Chat appearance"_qs);
    EXPECT_EQ(sheet->editor()->background().color1.rgba(), kDefaultColor) << "a chat without its own starts from the app's";
    KeyboardSheetBody* body = nullptr;
    // findChild only searches downwards, so the enclosing body is found by climbing the parents.
    // The loop ends at the first match or at the window, leaving null for the assertion.
    for (QWidget* w = sheet; w && !body; w = w->parentWidget())
        body = qobject_cast<KeyboardSheetBody*>(w);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->height(), body->maxChildHeight()) << "the sheet takes its share of the window, not what its content asks";
    // The tolerance of one pixel allows for rounding: three quarters of 701 is 525.75, and both
    // 525 and 526 pass.
    EXPECT_NEAR(body->maxChildHeight(), 0.75 * body->offeredHeight(), 1);

    click(sheet, "chatBgSolidSwatch6");
    EXPECT_EQ(look.backgroundFor(chat).color1.rgba(), kChatColor);
    EXPECT_EQ(look.backgroundFor(other).color1.rgba(), kDefaultColor) << "other chats keep the default";
    EXPECT_EQ(look.settings().bg.color1.rgba(), kDefaultColor);
    EXPECT_EQ(sheet->editor()->background().color1.rgba(), kChatColor) << "the sheet follows the controller";
    // Looked up below the message feed, so it is the painter of the open chat. The pointer is used
    // again after the reset to see the default come back.
    auto* painter = screen->findChild<MessageFeed*>()->findChild<ChatBackgroundPainter*>();
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->background().color1.rgba(), kChatColor) << "the open chat shows it at once";
    {
        // A fresh controller shares no memory with look, so the colour can reach it only through
        // storage.
        AppearanceController restarted;
        testsupport::runTask(restarted.load());
        EXPECT_EQ(restarted.backgroundFor(chat).color1.rgba(), kChatColor) << "stored at once";
    }

    click(sheet, "chatAppearanceSameAsApp");
    // Checks that the entry is gone, not merely that the colour matches: a stored copy of the
    // default would pass a colour check.
    EXPECT_FALSE(look.settings().chatBgs.contains(chat));
    EXPECT_EQ(painter->background().color1.rgba(), kDefaultColor);
    // this-> is required because the local variable sheet hides the member function. The function
    // is asked again on each try, so the old pointer is never used after closing.
    EXPECT_TRUE(waitUntil([&] { return this->sheet() == nullptr; })) << "the button closes the sheet";
    // Loads once more from storage, since a removal kept only in memory would bring the chat's
    // colour back after a restart.
    AppearanceController restarted;
    testsupport::runTask(restarted.load());
    EXPECT_FALSE(restarted.settings().chatBgs.contains(chat));
}

TEST_F(ChatAppearanceRouteTest, Pictures) {
    // True for an unset variable and for an empty one, so an ordinary run skips the rendering.
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "set ZUNO_RENDER_DIR to render";
    signIn(*session);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    service.postMessage(chat, anna, QStringLiteral("hello"));
    // Two sizes, two languages and two brightnesses give eight pictures, plus one of the scrolled
    // end for each where a scroll area is found.
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the chat opens, so its texts are built in this language, and kept until
            // the app is dropped at the end of the round.
            testsupport::ScopedLocale locale(lang);
            ChatScreen* screen = openChat(chat, size);
            ASSERT_NE(screen, nullptr);
            ASSERT_NE(openSheet(screen), nullptr);
            for (const auto b : {kit::Brightness::light, kit::Brightness::dark}) {
                // The theme changes under the open sheet, so queued events are processed before
                // the picture is taken.
                kit::applyTheme(kit::buildTheme(b, look.accent(), false));
                processQueuedEvents();
                // The dark Russian picture at the small size is named
                // chat_appearance_dark_ru_800x600.
                const QString name = QStringLiteral("chat_appearance_%1_%2_%3x%4")
                                         .arg(b == kit::Brightness::dark ? u"dark"_qs : u"light"_qs, lang)
                                         .arg(size.width())
                                         .arg(size.height());
                testsupport::renderPng(app.get(), name, size.width(), size.height());
                // And its end, where the button that gives the chat back to the app's look is.
                QScrollArea* area = nullptr;
                // Climbs from the sheet to the scroll area around it, and stops with null if there
                // is none.
                for (QWidget* w = sheet(); w && !area; w = w->parentWidget())
                    area = qobject_cast<QScrollArea*>(w);
                if (area) {
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                    processQueuedEvents();
                    testsupport::renderPng(app.get(), name + u"_end"_qs, size.width(), size.height());
                    // Back to the top, or the dark picture of the same sheet would start at its
                    // end.
                    area->verticalScrollBar()->setValue(0);
                }
            }
            // Drops the app together with its open sheet, so the next round opens one of its own
            // in the next language or size.
            app.reset();
        }
    }
}

} // namespace
