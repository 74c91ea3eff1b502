// The reaction chips under the feed's bubbles and the reaction picker, against
// the development server: taps toggle, pushes repaint, failures keep the chips.
#include "message_menu_fixture.h"

#include "core/battery.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/reaction_picker_sheet.h"
#include "screens/conversation/reaction_pop.h"
#include "session/session.h"
#include "store/power_saver.h"
#include "ui/emoji_cells.h"

namespace {

using namespace chatscreentest;
using testsupport::runTask;
using testsupport::waitUntil;
namespace v1 = zuno::v1;

// Has Bob react through his own connection while Ann taps chips and uses the picker on the page,
// and compares the chip texts after each change. A power saver fed by a motionless battery probe
// is installed before the page opens, so the tap animation depends only on the settings a test
// makes. Chip texts read as reaction and count, with an asterisk for Ann's own.
class QuietBattery final : public zuno::BatteryProbe {
public:
    QCoro::Task<zuno::BatteryState> probe() override { co_return zuno::BatteryState{}; }
    bool watch() override { return false; }
    void unwatch() override {}
};

class ReactionChipsTest : public MessageMenuFixture {
protected:
    // Runs before SetUp, so the page already finds this instance when it opens. The destructor
    // body clears the pointer before the member it refers to is destroyed.
    ReactionChipsTest() : saver(std::make_unique<QuietBattery>()) { zuno::PowerSaver::setInstance(&saver); }
    ~ReactionChipsTest() override { zuno::PowerSaver::setInstance(nullptr); }
    void SetUp() override {
        group = service.addChat(v1::CHAT_TYPE_GROUP, {ann, bob, cat}, QStringLiteral("Team"));
        signInAnn(group);
        open(group);
        settle();
        bobClient = peerClient("bob");
    }
    QString me() const { return QString::number(ann); }

    zuno::PowerSaver saver;
    qint64 group = 0;
    std::unique_ptr<zuno::ZunoConnection> bobClient;
};

TEST_F(ReactionChipsTest, AnotherClientsReactionArrivesLiveAndAChipTapTogglesMine) {
    const qint64 seq = arrived(group, bob, QStringLiteral("lunch?"));
    EXPECT_TRUE(chipsOf(seq).isEmpty());
    EXPECT_FALSE(chipPoint(seq).has_value()) << "no reactions: no chips and no add button";

    runTask(bobClient->setReaction(group, seq, QStringLiteral("👍")));
    ASSERT_TRUE(waitUntil([&] { return chipsOf(seq) == QStringList{u"👍 1"_qs}; }))
        << "Bob's reaction repaints the feed from the push";

    tap(*chipPoint(seq, u"👍"_qs));
    // Checked straight after the tap, because the pop is short and could be over once the server's
    // answer has been awaited.
    EXPECT_TRUE(list()->reactionPop().running()) << "the chip pops while the effects are allowed";
    ASSERT_TRUE(waitUntil([&] { return chipsOf(seq) == QStringList{u"👍 2*"_qs}; })) << "mine is highlighted";

    tap(*chipPoint(seq, u"👍"_qs));
    ASSERT_TRUE(waitUntil([&] { return chipsOf(seq) == QStringList{u"👍 1"_qs}; })) << "a second tap takes it back";
}

TEST_F(ReactionChipsTest, WithReactionEffectsOffATapTogglesWithoutThePop) {
    // Changed before the tap, as the setting decides whether that tap starts a pop.
    saver.update([](zuno::PowerSettings& s) { s.reactionAnimations = false; });
    const qint64 seq = arrived(group, bob, QStringLiteral("quiet please"));
    runTask(bobClient->setReaction(group, seq, QStringLiteral("🔥")));
    ASSERT_TRUE(waitUntil([&] { return chipPoint(seq, u"🔥"_qs).has_value(); }));
    tap(*chipPoint(seq, u"🔥"_qs));
    // Looked at in the same moment as in the test with effects on, so a pop that had merely ended
    // cannot pass for one that never ran.
    EXPECT_FALSE(list()->reactionPop().running());
    EXPECT_TRUE(waitUntil([&] { return chipsOf(seq) == QStringList{u"🔥 2*"_qs}; }));
}

TEST_F(ReactionChipsTest, ATapWhileOfflineShowsTheErrorAndLeavesTheChips) {
    const qint64 seq = arrived(group, bob, QStringLiteral("offline soon"));
    runTask(bobClient->setReaction(group, seq, QStringLiteral("😮")));
    ASSERT_TRUE(waitUntil([&] { return chipPoint(seq, u"😮"_qs).has_value(); }));
    dropConnection();
    tap(*chipPoint(seq, u"😮"_qs));
    // A failed chip tap reports through the composer's error line, unlike a failed quick reaction
    // from the message menu, which uses a snack bar.
    EXPECT_TRUE(waitUntil([&] {
        return screen->composer()->errorText() == zuno::L::errServiceUnavailable();
    })) << "the page's error line says why";
    // Still Bob's one reaction and no asterisk, so nothing was added ahead of the server's answer
    // and left behind.
    EXPECT_EQ(chipsOf(seq), QStringList{u"😮 1"_qs});
}

TEST_F(ReactionChipsTest, TheAddButtonsPickerSendsABasicOrACustomReaction) {
    const qint64 seq = arrived(group, bob, QStringLiteral("pick one"));
    runTask(bobClient->setReaction(group, seq, QStringLiteral("👍")));
    ASSERT_TRUE(waitUntil([&] { return chipPoint(seq).has_value(); }));

    // Without a reaction given, the point is that of the add button, which is there only because
    // Bob's reaction already produced a chip.
    tap(*chipPoint(seq));
    kit::ModalOverlay* sheet = waitForOverlay(u"reactionPickerSheet"_qs);
    ASSERT_NE(sheet, nullptr);
    auto cells = sheet->findChildren<zuno::BasicEmojiCell*>();
    ASSERT_EQ(cells.size(), 10) << "the ten basic reactions";
    QTest::mouseClick(cells[9], Qt::LeftButton); // 🎉
    ASSERT_TRUE(waitUntil([&] { return chipsOf(seq) == (QStringList{u"👍 1"_qs, u"🎉 1*"_qs}); }));

    tap(*chipPoint(seq));
    sheet = waitForOverlay(u"reactionPickerSheet"_qs);
    ASSERT_NE(sheet, nullptr);
    auto* body = sheet->findChild<zuno::ReactionPickerBody*>();
    // The custom cells come from sets that load later than the basic ones, so looking for them
    // earlier could find none.
    ASSERT_TRUE(waitUntil([&] { return body->setsLoaded(); }));
    auto custom = sheet->findChildren<zuno::CustomEmojiCell*>();
    ASSERT_FALSE(custom.isEmpty()) << "the default set is everyone's";
    const QString fileId = custom.first()->thumb()->fileId();
    QTest::mouseClick(custom.first(), Qt::LeftButton);
    // A custom reaction is named by the prefix and the picture's file id, and the chip text
    // carries that whole name.
    const QString reaction = u"custom:"_qs + fileId;
    ASSERT_TRUE(waitUntil([&] { return chipsOf(seq) == (QStringList{u"👍 1"_qs, reaction + u" 1*"_qs}); }))
        << "one reaction per member: the custom one replaced the party popper";
    // A default-set emoji has its picture at hand for the chip.
    const auto chips = list()->blockLayout(screen->feed()->model().rowOfSeq(seq)).reactionChips();
    // This is the number of chip groups in the block and not of reactions: the single message has
    // one group that holds both chips.
    ASSERT_EQ(chips.size(), 1u);
    // The picture lookup is a callable that may be unset, so it is tested before it is called.
    ASSERT_TRUE(chips[0]->images);
    EXPECT_FALSE(chips[0]->images(fileId).isNull());
}

} // namespace
