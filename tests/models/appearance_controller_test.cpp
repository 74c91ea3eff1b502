/*
 * Tests how appearance settings are changed, announced, stored as JSON and read back. Changes go
 * through a controller that applies them in memory, emits a signal and writes to the preferences.
 * To check storage, a second controller loads the same preferences, as a restarted program would.
 * Damaged texts are written straight into the store to show what a load rescues and when the
 * original is kept aside. The interface animation switch lives outside the controller as a
 * process-wide flag, so tests check it separately. The last test follows the picture files that
 * backgrounds refer to.
 */
#include "models/appearance_controller.h"

#include "store/power_saver.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::runTask;

namespace {

// The temporary home and preferences are declared before the controller, so they exist when it is
// built and outlive it when the members are destroyed in reverse order.
struct AppearanceControllerTest : ::testing::Test {
    testsupport::ScopedHome home;
    testsupport::ScopedPreferences prefs;
    AppearanceController controller;

    void SetUp() override {
        AppearanceController::setInstance(&controller);
        PowerSaver::setInterfaceAnimations(true);
    }
    void TearDown() override {
        AppearanceController::setInstance(nullptr);
        // The flag belongs to the process, so a test that turned it off would otherwise pass that
        // on to the next one.
        PowerSaver::setInterfaceAnimations(true);
    }
    // Writes raw text past the controller, which lets a test store forms that the controller would
    // not write itself.
    void store(const QString& text) { prefs.prefs().setString(AppearanceController::key, text); }
    // Reads through a reopened store, so the answer shows what was saved and not merely what is
    // held in memory.
    QString stored() const { return prefs.reopen()->getString(AppearanceController::key).value_or(QString()); }
    // A fresh controller reading what is stored now, as after a restart.
    std::unique_ptr<AppearanceController> reloaded() const {
        // This controller is not made the shared instance; it only loads. It starts from the
        // defaults, so any other value must have come from the stored text.
        auto c = std::make_unique<AppearanceController>();
        runTask(c->load());
        return c;
    }
};

// Leaves the picture path and blur alone; the image background in the restart test covers those
// two.
ChatBackground gradient() {
    ChatBackground bg;
    bg.type = ChatBackgroundType::gradient;
    bg.color1 = QColor::fromRgba(0xFF202B38u);
    bg.color2 = QColor::fromRgba(0xFFE3F2E8u);
    bg.dim = 0.35;
    bg.motion = true;
    return bg;
}

} // namespace

TEST_F(AppearanceControllerTest, NothingStoredKeepsTheDefaultsWithoutNotifying) {
    QSignalSpy changed(&controller, &AppearanceController::changed);
    runTask(controller.load());
    // A first start without stored text is not a change, so listeners hear nothing. A damaged
    // text, by contrast, does notify.
    EXPECT_EQ(changed.count(), 0);
    const AppearanceSettings& s = controller.settings();
    EXPECT_EQ(s.accent.rgba(), 0xFF3390ECu);
    EXPECT_EQ(s.bg, ChatBackground{});
    EXPECT_FALSE(s.ownBubble);
    EXPECT_EQ(s.bubbleRadius, 16);
    EXPECT_EQ(s.chatTextScale, 1);
    EXPECT_FALSE(s.groupMessages);
    EXPECT_TRUE(s.uiAnimations);
    EXPECT_EQ(AppearanceController::defaultAccent().rgba(), 0xFF3390ECu);
}

TEST_F(AppearanceControllerTest, EverySettingSurvivesARestart) {
    controller.update([](AppearanceSettings& s) {
        s.accent = QColor::fromRgba(0xFF8B6CE7u);
        s.bg = gradient();
        s.ownBubble = QColor::fromRgba(0xFF123456u);
        s.bubbleRadius = 22;
        s.chatTextScale = 1.15;
        s.groupMessages = true;
        s.uiAnimations = false;
    });
    ChatBackground image;
    image.type = ChatBackgroundType::image;
    image.imagePath = QStringLiteral("/pictures/sea.jpg");
    image.blur = true;
    controller.setChatBackground(42, image);
    // Chat ids may be negative, so the minus sign has to survive being turned into a JSON member
    // name and back.
    controller.setChatBackground(-7, gradient());
    EXPECT_FALSE(PowerSaver::interfaceAnimations());

    // The update above already cleared the flag. Setting it again makes sure that the later check
    // can pass only if the load clears it.
    PowerSaver::setInterfaceAnimations(true);
    const auto again = reloaded();
    const AppearanceSettings& s = again->settings();
    EXPECT_EQ(s.accent.rgba(), 0xFF8B6CE7u);
    EXPECT_EQ(s.bg, gradient());
    EXPECT_EQ(s.ownBubble->rgba(), 0xFF123456u);
    EXPECT_DOUBLE_EQ(s.bubbleRadius, 22);
    EXPECT_DOUBLE_EQ(s.chatTextScale, 1.15);
    EXPECT_TRUE(s.groupMessages);
    EXPECT_FALSE(s.uiAnimations);
    EXPECT_FALSE(PowerSaver::interfaceAnimations()) << "loading sets the process-wide flag";
    EXPECT_EQ(again->backgroundFor(42), image);
    EXPECT_EQ(again->backgroundFor(-7), gradient());
    EXPECT_EQ(again->backgroundFor(5), gradient()) << "a chat without its own follows the default";
}

TEST_F(AppearanceControllerTest, StoredFormKeepsItsMembersInOrder) {
    controller.update([](AppearanceSettings& s) { s.ownBubble = QColor::fromRgba(0xFFEFFDDEu); });
    const QString text = stored();
    QStringList order;
    // Collects the position of each member in the text. The quotes and colon in the search keep a
    // name from matching inside a longer one or in a value.
    for (const char* m : {"accent", "bg", "ownBubble", "bubbleRadius", "chatTextScale", "groupMessages",
                          "uiAnimations", "chatBgs"})
        order << QString::number(text.indexOf(QStringLiteral("\"%1\":").arg(QLatin1String(m))));
    QStringList sorted = order;
    // The positions are held as text and must be compared as numbers: as strings, "100" would sort
    // before "20".
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    EXPECT_EQ(order, sorted) << text.toStdString();
    // A missing member gives -1, which could still pass the order check if it stood first, so
    // absence is ruled out on its own.
    EXPECT_FALSE(order.contains(QStringLiteral("-1"))) << text.toStdString();
    // This is 0xFF3390EC as an unsigned number. Written as a signed 32-bit value the same colour
    // would be negative, and a negative colour is refused on load.
    EXPECT_TRUE(text.contains(QStringLiteral("\"accent\":4281569516"))) << "colours are unsigned ARGB";
    // A standard background writes no picture members, and reads them back empty.
    EXPECT_FALSE(text.contains(QStringLiteral("imagePath")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"chatBgs\":{}")));
}

TEST_F(AppearanceControllerTest, MissingMembersFollowTheirRules) {
    // Gives the controller values that differ from the defaults before the short text is loaded
    // into it. Only so can the test tell members that go back to the default from those that keep
    // their current value.
    controller.update([](AppearanceSettings& s) {
        s.bg = gradient();
        s.ownBubble = QColor(Qt::red);
        s.bubbleRadius = 10;
        s.chatBgs[1] = gradient();
    });
    // The single member is 0xFF3FB269 in decimal.
    store(QStringLiteral(R"({"accent":4282364521})"));
    runTask(controller.load());
    const AppearanceSettings& s = controller.settings();
    EXPECT_EQ(s.accent.rgba(), 0xFF3FB269u);
    EXPECT_EQ(s.bg, ChatBackground{}) << "no bg: the default background";
    EXPECT_FALSE(s.ownBubble) << "no ownBubble: none";
    EXPECT_EQ(s.bubbleRadius, 10) << "no bubbleRadius: the current one stays";
    EXPECT_TRUE(s.chatBgs.empty()) << "no chatBgs: no per-chat backgrounds";
    // A member that is absent is not damage, so no copy of the text is set aside.
    EXPECT_FALSE(prefs.prefs().contains(AppearanceController::unreadableKey)) << "nothing was unreadable";
}

// Each member and each background reads on its own: one bad value costs only itself.
TEST_F(AppearanceControllerTest, MalformedStoredTextsLoseOnlyTheBadParts) {
    // The name labels a failure, the text goes into the store as it stands, and check receives the
    // settings that came out of the load.
    struct Case {
        const char* name;
        QString stored;
        std::function<void(const AppearanceSettings&)> check;
    };
    const ChatBackground solidRed = [] {
        ChatBackground bg;
        bg.type = ChatBackgroundType::solid;
        // The same colour as 4292893531 in the texts below.
        bg.color1 = QColor::fromRgba(0xFFE05B5Bu);
        return bg;
    }();
    const std::vector<Case> cases = {
        {"not JSON", QStringLiteral("{\"accent\": 42"),
         [](const AppearanceSettings& s) { EXPECT_EQ(s.accent.rgba(), 0xFF3390ECu); }},
        {"not an object", QStringLiteral("[1,2,3]"),
         [](const AppearanceSettings& s) { EXPECT_EQ(s.bubbleRadius, 16); }},
        {"accent as text, the rest reads",
         QStringLiteral(R"({"accent":"blue","bubbleRadius":20,"groupMessages":true})"),
         [](const AppearanceSettings& s) {
             // A text in place of the colour number leaves the default accent, while the two
             // members after it still take effect.
             EXPECT_EQ(s.accent.rgba(), 0xFF3390ECu);
             EXPECT_EQ(s.bubbleRadius, 20);
             EXPECT_TRUE(s.groupMessages);
         }},
        {"negative and oversized colours", QStringLiteral(R"({"accent":-1,"ownBubble":4294967296,"chatTextScale":1.2})"),
         [](const AppearanceSettings& s) {
             // A colour must fit in 32 unsigned bits: -1 lies below the range, and 4294967296 is
             // one past its largest value, 4294967295.
             EXPECT_EQ(s.accent.rgba(), 0xFF3390ECu);
             EXPECT_FALSE(s.ownBubble);
             EXPECT_DOUBLE_EQ(s.chatTextScale, 1.2);
         }},
        {"bad default background keeps the chats",
         QStringLiteral(R"({"bg":{"type":"solid","color1":"red"},"chatBgs":{"5":{"type":"solid","color1":4292893531}}})"),
         [solidRed](const AppearanceSettings& s) {
             // The colour given as text costs the whole default background, not just that colour,
             // yet the chat's own background in the same text is kept.
             EXPECT_EQ(s.bg, ChatBackground{});
             ASSERT_EQ(s.chatBgs.size(), 1u);
             EXPECT_EQ(s.chatBgs.at(5), solidRed);
         }},
        {"one bad chat background among good ones",
         QStringLiteral(R"({"chatBgs":{"1":{"type":"solid","color1":4292893531},"2":{"dim":"dark"},"abc":{},"3":7,"4":{"type":"solid","color1":4292893531}},"uiAnimations":false})"),
         [solidRed](const AppearanceSettings& s) {
             // Two of five entries survive. Chat 2 has text for its dim, "abc" is not a chat id,
             // and 3 holds a number where an object belongs.
             EXPECT_EQ(s.chatBgs.size(), 2u);
             EXPECT_EQ(s.chatBgs.at(1), solidRed);
             EXPECT_EQ(s.chatBgs.at(4), solidRed);
             EXPECT_FALSE(s.uiAnimations) << "members after chatBgs still read";
         }},
        {"wrong kinds of flags and numbers",
         QStringLiteral(R"({"groupMessages":"yes","uiAnimations":1,"bubbleRadius":"big","chatTextScale":null,"accent":4282364521})"),
         [](const AppearanceSettings& s) {
             // None of these values is converted: "yes" does not count as true, "big" and null do
             // not count as numbers, and the defaults stay.
             EXPECT_FALSE(s.groupMessages);
             EXPECT_TRUE(s.uiAnimations);
             EXPECT_EQ(s.bubbleRadius, 16);
             EXPECT_EQ(s.chatTextScale, 1);
             EXPECT_EQ(s.accent.rgba(), 0xFF3FB269u);
         }},
        {"chatBgs not an object", QStringLiteral(R"({"chatBgs":[1],"bubbleRadius":8})"),
         [](const AppearanceSettings& s) {
             EXPECT_TRUE(s.chatBgs.empty());
             EXPECT_EQ(s.bubbleRadius, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy left by the previous case, so that the text found later must come from
        // this load.
        prefs.prefs().remove(AppearanceController::unreadableKey);
        store(c.stored);
        // A new controller for each case, because members that cannot be read would otherwise keep
        // values from the case before.
        AppearanceController fresh;
        QSignalSpy changed(&fresh, &AppearanceController::changed);
        runTask(fresh.load());
        EXPECT_EQ(changed.count(), 1) << "listeners hear of a damaged load too";
        c.check(fresh.settings());
        // The text as it was is kept aside before any save can write over it.
        EXPECT_EQ(prefs.prefs().getString(AppearanceController::unreadableKey), c.stored);
        // This update saves and so replaces the damaged text under the main key. The copy set
        // aside must come through that save unchanged.
        fresh.update([](AppearanceSettings& s) { s.groupMessages = true; });
        EXPECT_EQ(prefs.reopen()->getString(AppearanceController::unreadableKey), c.stored);
        EXPECT_NE(stored(), c.stored);
    }
}

TEST_F(AppearanceControllerTest, AnUnreadableTextIsNeverOverwrittenWithoutACopy) {
    // A store that refuses every write: the copy cannot be kept, so nothing is saved.
    core::Preferences readOnly(QString{});
    // Controllers find their preferences through the shared instance, so the refusing store has to
    // take its place before one is created.
    core::Preferences::setInstance(&readOnly);
    readOnly.setString(AppearanceController::key, QStringLiteral("{broken"));
    // The store still answers from memory although it cannot write, so the load below does meet
    // the broken text.
    ASSERT_EQ(readOnly.getString(AppearanceController::key), QStringLiteral("{broken"));
    AppearanceController fresh;
    runTask(fresh.load());
    // Without a copy, a save would destroy the only remaining text, so the controller blocks its
    // saves.
    EXPECT_FALSE(fresh.savesAllowed());
    fresh.update([](AppearanceSettings& s) { s.bubbleRadius = 20; });
    EXPECT_EQ(readOnly.getString(AppearanceController::key), QStringLiteral("{broken"));
    EXPECT_EQ(fresh.settings().bubbleRadius, 20) << "the change holds in memory";
    // The refusing store is local to this test, so the fixture's own is put back before the local
    // one is destroyed and the instance would point at nothing.
    core::Preferences::setInstance(&prefs.prefs());
}

TEST_F(AppearanceControllerTest, ChatBackgroundsComeAndGo) {
    QSignalSpy changed(&controller, &AppearanceController::changed);
    controller.setChatBackground(9, gradient());
    EXPECT_EQ(controller.backgroundFor(9), gradient());
    // An empty value removes the chat's entry instead of storing a blank background, so the chat
    // follows the default again.
    controller.setChatBackground(9, std::nullopt);
    EXPECT_EQ(controller.backgroundFor(9), controller.settings().bg);
    // One signal for setting the background and one for removing it.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(reloaded()->settings().chatBgs.empty());
}

TEST_F(AppearanceControllerTest, LiveChangesNotifyWithoutStoring) {
    QSignalSpy changed(&controller, &AppearanceController::changed);
    controller.updateLive([](AppearanceSettings& s) { s.bubbleRadius = 24; });
    EXPECT_EQ(changed.count(), 1);
    // The live change is in force and announced, but nothing reaches the store until save is
    // called. Whoever uses updateLive must therefore finish with save, or the value is lost on
    // restart.
    EXPECT_FALSE(prefs.prefs().contains(AppearanceController::key));
    controller.save();
    EXPECT_DOUBLE_EQ(reloaded()->settings().bubbleRadius, 24);
}

TEST_F(AppearanceControllerTest, ResetReturnsEverythingToTheDefaults) {
    controller.update([](AppearanceSettings& s) {
        s.accent = QColor(Qt::red);
        s.bg = gradient();
        s.chatBgs[3] = gradient();
        s.ownBubble = QColor(Qt::blue);
        s.bubbleRadius = 6;
        s.chatTextScale = 1.3;
        s.groupMessages = true;
        s.uiAnimations = false;
    });
    controller.resetToDefaults();
    // Resetting must also put the process-wide flag back, not just the controller's own setting.
    EXPECT_TRUE(PowerSaver::interfaceAnimations());
    // Loading anew shows that the reset was stored too and not only applied in memory.
    const auto again = reloaded();
    const AppearanceSettings& s = again->settings();
    EXPECT_EQ(s.accent.rgba(), 0xFF3390ECu);
    EXPECT_EQ(s.bg, ChatBackground{});
    EXPECT_TRUE(s.chatBgs.empty());
    EXPECT_FALSE(s.ownBubble);
    EXPECT_EQ(s.bubbleRadius, 16);
    EXPECT_EQ(s.chatTextScale, 1);
    EXPECT_FALSE(s.groupMessages);
    EXPECT_TRUE(s.uiAnimations);
}

TEST_F(AppearanceControllerTest, ReplacedPictureCopiesAreDeleted) {
    const auto dir = chatBackgroundsDir();
    ASSERT_TRUE(dir);
    ASSERT_TRUE(QDir().mkpath(*dir));
    // Uses EXPECT, since a failed ASSERT returns without a value and cannot be used in a lambda
    // that returns a path. The file's content does not matter here, only whether it exists.
    const auto copy = [&](const QString& name) {
        const QString path = *dir + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        return path;
    };
    const QString first = copy(QStringLiteral("bg_1.jpg")), second = copy(QStringLiteral("bg_2.jpg"));
    const QString shared = copy(QStringLiteral("bg_3.jpg"));
    const QString outside = home.path() + QStringLiteral("/mine.jpg");
    // Copied now, while the first picture still exists; it is deleted a few steps later.
    QFile(first).copy(outside);
    const auto picture = [](const QString& path) {
        ChatBackground bg;
        bg.type = ChatBackgroundType::image;
        bg.imagePath = path;
        return bg;
    };
    controller.update([&](AppearanceSettings& s) { s.bg = picture(first); });
    controller.setChatBackground(1, picture(shared));
    // Two chats share one file, so the file may go only when the last of them stops using it.
    controller.setChatBackground(2, picture(shared));
    controller.update([&](AppearanceSettings& s) { s.bg = picture(second); });
    EXPECT_FALSE(QFile::exists(first)) << "replaced";
    EXPECT_TRUE(QFile::exists(second));
    // Switching the type keeps the picture for a switch back.
    controller.update([&](AppearanceSettings& s) { s.bg.type = ChatBackgroundType::solid; });
    EXPECT_TRUE(QFile::exists(second));
    controller.setChatBackground(1, std::nullopt);
    EXPECT_TRUE(QFile::exists(shared)) << "still used by chat 2";
    // Nothing refers to the second picture any more once the outside file takes its place as
    // default background.
    controller.update([&](AppearanceSettings& s) { s.bg = picture(outside); });
    // Drops chat 2's background, the last use of the shared file, and the default background that
    // points outside the folder. The former file must go and the latter must stay.
    controller.resetToDefaults();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(QFile::exists(shared));
    EXPECT_TRUE(QFile::exists(outside)) << "only the app's own copies are ever deleted";
}
