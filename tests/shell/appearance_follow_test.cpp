// The appearance page's changes show in an open chat and in the app's theme at
// once, without a restart, and come back after one.
#include "kit/navigator.h"
#include "kit/slider.h"
#include "kit/theme.h"
#include "models/appearance_controller.h"
#include "screens/conversation/chat_screen.h"
#include "screens/conversation/message_feed.h"
#include "screens/settings/appearance_page.h"
#include "screens/settings/color_swatch.h"
#include "shell_fixture.h"
#include "store/power_saver.h"
#include "ui/chat_background_painter.h"

#include "support/slider_drag.h"

#include <QTest>

using namespace zuno;
using testsupport::processQueuedEvents;

namespace {

// Installs a controller owned by the test as the process-wide one, so the test and the app's pages
// work on the same settings.
class AppearanceFollowTest : public shelltest::AppFixture<> {
protected:
    // The controller goes in before the base sets up, so whatever the base builds already finds
    // it.
    void SetUp() override {
        AppearanceController::setInstance(&look);
        AppFixture::SetUp();
    }
    // Reverse order of SetUp: the base is torn down while the controller is still installed, and
    // only then is the pointer cleared. Animations and theme are process-wide too, so they are put
    // back for the next test.
    void TearDown() override {
        AppFixture::TearDown();
        AppearanceController::setInstance(nullptr);
        PowerSaver::setInterfaceAnimations(true);
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
    }
    // Returns the first visible match under the app, or null when the name is unknown or all its
    // widgets are hidden.
    template <typename T>
    T* find(const QString& name) const {
        for (auto* w : app->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    AppearanceController look;
};

TEST_F(AppearanceFollowTest, AnOpenChatFollowsThePageAtOnce) {
    signIn(*session);
    const qint64 chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {bob, anna});
    service.postMessage(chat, anna, QStringLiteral("hello"));
    show({1280, 720}, true);
    app->openChat(chat);
    processQueuedEvents();
    // This one feed is kept for the whole test, so later checks show that an already open chat
    // changes, not a newly built one.
    auto* feed = app->findChild<MessageFeed*>();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->look().bubbleRadius, 16);

    openAppearancePage(&app->navigator(), theme); // completes when the page closes
    processQueuedEvents();
    ASSERT_TRUE(find<AppearancePage>(QStringLiteral("appearancePage")));

    auto* green = find<ColorSwatch>(QStringLiteral("appearanceAccent1"));
    ASSERT_TRUE(green);
    QTest::mouseClick(green, Qt::LeftButton);
    processQueuedEvents();
    EXPECT_EQ(kit::theme().color(kit::ColorRole::primary).rgba(), 0xFF3FB269u) << "the accent is the kit's primary";

    std::vector<qreal> radii;
    testsupport::dragSlider(find<kit::Slider>(QStringLiteral("appearanceRadius")), 2,
                            [&](int) { radii.push_back(feed->look().bubbleRadius); });
    // Each callback reads the feed in the middle of the drag, giving 16, 14 and 12; the final 10
    // is there once the drag has returned.
    EXPECT_EQ(radii, (std::vector<qreal>{16, 14, 12})) << "the chat follows the thumb";
    EXPECT_EQ(feed->look().bubbleRadius, 10);
    testsupport::dragSlider(find<kit::Slider>(QStringLiteral("appearanceScale")), 8);
    EXPECT_DOUBLE_EQ(feed->look().chatTextScale, 1.25);

    // The type is clicked first, and the swatch is looked up only afterwards, because `find` skips
    // hidden widgets.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("chatBgType_solid")), Qt::LeftButton);
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("chatBgSolidSwatch6")), Qt::LeftButton);
    processQueuedEvents();
    auto* painter = feed->findChild<ChatBackgroundPainter*>();
    ASSERT_TRUE(painter);
    EXPECT_EQ(painter->background().type, ChatBackgroundType::solid);
    EXPECT_EQ(painter->background().color1.rgba(), 0xFF2B2420u);

    // A chat with its own background keeps it; the default goes elsewhere.
    look.setChatBackground(chat, ChatBackground{});
    // No events are processed after the setter, so the painter must have followed within the call
    // itself.
    EXPECT_EQ(painter->background().type, ChatBackgroundType::standard);

    // After a restart everything is back.
    AppearanceController restarted;
    // A second controller starts with nothing from `look` in memory, so the values below can only
    // come from what was stored.
    testsupport::runTask(restarted.load());
    EXPECT_EQ(restarted.accent().rgba(), 0xFF3FB269u);
    EXPECT_EQ(restarted.settings().bubbleRadius, 10);
    EXPECT_DOUBLE_EQ(restarted.settings().chatTextScale, 1.25);
    // The default is still the solid colour although this chat was set to standard: the two are
    // stored separately.
    EXPECT_EQ(restarted.settings().bg.color1.rgba(), 0xFF2B2420u);
    EXPECT_EQ(restarted.backgroundFor(chat).type, ChatBackgroundType::standard);
}

} // namespace
