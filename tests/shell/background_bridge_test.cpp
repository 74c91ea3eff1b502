/*
 * Drives the static BackgroundBridge against a scripted fake channel and checks both directions:
 * the method name and argument that go out, and the value each kind of reply turns into. A table
 * row pairs a Reaction, which scripts the fake or removes it, with the expected result, and
 * runTask runs the returned task to its end. The bridge holds its channel, keyguard and foreground
 * state statically, so the fixture resets it around each test. In the table tests the channel must
 * be set before the reaction runs, because one reaction works by clearing it. The last tests need
 * no replies and exercise the stored state alone.
 */
#include "shell/background_bridge.h"

#include "support/run_task.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string_view>

using namespace zuno;
using namespace Qt::StringLiterals;
using testsupport::runTask;

// QString lives in the global namespace, so this overload must too: googletest finds PrintTo by
// argument-dependent lookup. Failed comparisons, also those of an optional QString, then show
// quoted text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zuno {
// Stands in the namespace of InstallerAnswer for the same lookup. An answer without detail prints
// as {unsupported, none}, so a missing detail and an empty one look different in a failure.
inline void PrintTo(const InstallerAnswer& a, std::ostream* out) {
    *out << '{' << a.status.toStdString() << ", " << (a.detail ? a.detail->toStdString() : "none") << '}';
}
} // namespace zuno

namespace {

// A native side that records every call and answers what the test scripts:
// no reply scripted behaves like nothing being there.
class FakeNativeSide final : public MethodChannel {
public:
    // Stays in place after a call, so one scripted reply serves as many calls as a test makes.
    std::optional<ChannelReply> reply;
    // Checked before the reply, so it wins when both are set.
    bool crashes = false;
    // Filled before anything can throw, so calls that fail are counted as well.
    QList<std::pair<QString, QVariant>> calls;

    // This is a coroutine, so its exceptions are stored in the task and come out where the task is
    // awaited, not at the call. The parameters are taken by value, which keeps them alive in the
    // coroutine frame.
    QCoro::Task<ChannelReply> invokeMethod(QString method, QVariant argument) override {
        calls.append({method, argument});
        // A plain runtime_error, unlike the MissingChannelError below: the bridge has to cope with
        // an exception type that is not about channels.
        if (crashes)
            throw std::runtime_error("native side crashed");
        if (!reply)
            throw MissingChannelError(BackgroundBridge::channelName);
        // A copy: QCoro moves out of a non-const lvalue given to co_return.
        co_return ChannelReply(*reply);
    }
};

// Gives each test a bridge in its reset state with a fake connected. Tests that need a new fake
// per table row put their own in its place.
class BackgroundBridgeTest : public ::testing::Test {
protected:
    // The channel is set after the reset, so the fake is connected whatever the reset clears.
    void SetUp() override {
        BackgroundBridge::resetForTests();
        BackgroundBridge::setChannel(&native);
    }
    // Runs before the member fake is destroyed, while the pointer given to the bridge in SetUp
    // still refers to a live object.
    void TearDown() override { BackgroundBridge::resetForTests(); }

    FakeNativeSide native;
};

// How the native side reacts, for tables over every way an answer can go.
struct Reaction {
    // Appears in the failure trace. The name of kNoSide is also compared, to tell when the fake is
    // never reached.
    const char* name;
    // Must run after setChannel(&side). In the other order kNoSide would clear the channel and the
    // row would then connect the fake again, testing a missing reply instead of a missing channel.
    std::function<void(FakeNativeSide&)> script;
};

// Leaves the fake untouched and takes the channel away, so no call is recorded for this reaction.
const Reaction kNoSide{"no native side", [](FakeNativeSide&) { BackgroundBridge::setChannel(nullptr); }};
const Reaction kCrash{"native side throws", [](FakeNativeSide& n) { n.crashes = true; }};
const Reaction kError{"error answer", [](FakeNativeSide& n) { n.reply = ChannelReply::failure(u"E"_s, u"no"_s); }};
const Reaction kNotImpl{"not implemented", [](FakeNativeSide& n) { n.reply = ChannelReply::notImplemented(); }};
const Reaction kNull{"null answer", [](FakeNativeSide& n) { n.reply = ChannelReply::ok(); }};
// Unlike an invalid QVariant, one made from nullptr is valid and has a type, yet isNull() is true
// for it. A null check built on isValid() alone would miss this case.
const Reaction kNullptr{"nullptr answer",
                        [](FakeNativeSide& n) { n.reply = ChannelReply::ok(QVariant::fromValue(nullptr)); }};

// The value is captured by copy because the script runs long after this function returns. The name
// is kept as a bare pointer, so pass string literals.
Reaction answers(const char* name, QVariant value) {
    return {name, [value](FakeNativeSide& n) { n.reply = ChannelReply::ok(value); }};
}

} // namespace

// ---- Outgoing calls ---------------------------------------------------------------

TEST_F(BackgroundBridgeTest, BooleanAnswersAndTheirDefaults) {
    // One bridge call with its two fallback values. They are kept apart because a side that
    // answers null and a side that gives no usable answer can lead to different results.
    struct Method {
        QString name;
        std::function<QCoro::Task<bool>()> call;
        // Expected when the reply succeeds but carries null.
        bool onNull;
        // Expected when there is no side, it throws, it answers an error or not implemented, or
        // the value is not a boolean.
        bool onNoAnswer;
    };
    // The two fallbacks differ only for the two ensure calls: null means false, no answer means
    // true. setScreenShare and canUseFullScreenIntent fall back to true both ways, the others to
    // false.
    const Method methods[] = {
        {u"setScreenShare"_s, [] { return BackgroundBridge::setScreenShare(true); }, true, true},
        {u"requestUnlock"_s, [] { return BackgroundBridge::requestUnlock(); }, false, false},
        {u"isKeyguardLocked"_s, [] { return BackgroundBridge::isKeyguardLocked(); }, false, false},
        {u"canRequestPackageInstalls"_s, [] { return BackgroundBridge::canRequestPackageInstalls(); }, false, false},
        {u"openAppSettings"_s, [] { return BackgroundBridge::openAppSettings(); }, false, false},
        {u"openInstallSourceSettings"_s, [] { return BackgroundBridge::openInstallSourceSettings(); }, false, false},
        {u"openAutostartSettings"_s, [] { return BackgroundBridge::openAutostartSettings(); }, false, false},
        {u"openFullScreenIntentSettings"_s, [] { return BackgroundBridge::openFullScreenIntentSettings(); }, false,
         false},
        {u"openNotificationSettings"_s, [] { return BackgroundBridge::openNotificationSettings(); }, false, false},
        {u"canUseFullScreenIntent"_s, [] { return BackgroundBridge::canUseFullScreenIntent(); }, true, true},
        {u"ensureCallPermissions"_s, [] { return BackgroundBridge::ensureCallPermissions(); }, false, true},
        {u"ensureNotificationPermission"_s, [] { return BackgroundBridge::ensureNotificationPermission(); }, false,
         true},
    };
    // An enum and not a bool, since the two fallback cases depend on the method and can be
    // resolved only inside the loop.
    enum class Expect { onNull, onNoAnswer, isTrue, isFalse };
    // Text "true" and integer 1 count as no answer, although QVariant::toBool() would make both
    // true. With 12 methods and 10 reactions the loops below check 120 pairs; for requestUnlock
    // the integer 1 must give false.
    const std::pair<Reaction, Expect> reactions[] = {
        {kNoSide, Expect::onNoAnswer},
        {kCrash, Expect::onNoAnswer},
        {kError, Expect::onNoAnswer},
        {kNotImpl, Expect::onNoAnswer},
        {kNull, Expect::onNull},
        {kNullptr, Expect::onNull},
        {answers("text", u"true"_s), Expect::onNoAnswer},
        {answers("integer 1", 1), Expect::onNoAnswer},
        {answers("true", true), Expect::isTrue},
        {answers("false", false), Expect::isFalse},
    };
    for (const Method& method : methods) {
        for (const auto& [reaction, expect] : reactions) {
            SCOPED_TRACE(method.name.toStdString() + " / " + reaction.name);
            FakeNativeSide side;
            BackgroundBridge::setChannel(&side);
            reaction.script(side);
            // Traced for ensureCallPermissions: a null answer picks onNull, false; an error answer
            // picks onNoAnswer, true. For the real booleans the last comparison gives true for
            // isTrue and false for isFalse, whatever the method.
            const bool expected = expect == Expect::onNull       ? method.onNull
                                  : expect == Expect::onNoAnswer ? method.onNoAnswer
                                                                 : expect == Expect::isTrue;
            EXPECT_EQ(runTask(method.call()), expected);
            // Without a channel the fake sees nothing, so there is no call to check. string_view
            // compares the characters, not the pointers.
            if (std::string_view(reaction.name) != kNoSide.name) {
                // Fatal, because the next line reads the first element.
                ASSERT_EQ(side.calls.size(), 1);
                EXPECT_EQ(side.calls[0].first, method.name);
            }
        }
    }
}

TEST_F(BackgroundBridgeTest, WithoutANativeSideEveryCallGivesItsDefault) {
    // Takes away the fake that SetUp connected, for the whole test.
    BackgroundBridge::setChannel(nullptr);
    EXPECT_EQ(runTask(BackgroundBridge::installUpdateApk(u"/tmp/u.apk"_s)), (InstallerAnswer{u"unsupported"_s, {}}));
    EXPECT_EQ(runTask(BackgroundBridge::installProviderApk(u"/tmp/p.apk"_s)), (InstallerAnswer{u"unsupported"_s, {}}));
    // isEmpty() accepts a null string as well as an empty one; callers get a plain text here, not
    // an optional.
    const QString source = runTask(BackgroundBridge::installSource());
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(runTask(BackgroundBridge::sdkInt()), 0);
    // These calls return an optional, so "not known" stays distinct from a real answer such as
    // false or an empty map.
    EXPECT_EQ(runTask(BackgroundBridge::queryPermissions()), std::nullopt);
    EXPECT_EQ(runTask(BackgroundBridge::isIgnoringBatteryOptimizations()), std::nullopt);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingConference()), std::nullopt);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingInvite()), std::nullopt);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingProfileUsername()), std::nullopt);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingLoginToken()), std::nullopt);
    EXPECT_EQ(runTask(BackgroundBridge::takePendingEmojiSetToken()), std::nullopt);
    // Calls without a result have no default to return; what counts is that the missing channel
    // does not surface as an exception.
    EXPECT_NO_THROW(runTask(BackgroundBridge::start()));
    EXPECT_NO_THROW(runTask(BackgroundBridge::updateCall({})));
    EXPECT_NO_THROW(runTask(BackgroundBridge::wakeEngineDone()));
}

// Every call with its name and exact argument; the native side answers errors,
// which calls without a result ignore.
TEST_F(BackgroundBridgeTest, EveryCallSendsItsNameAndArgument) {
    native.reply = ChannelReply::failure(u"E"_s, u"no"_s);
    // 2^40 needs more than 32 bits, and its lower 32 bits are all zero: a chat id narrowed to int
    // on the way would arrive as 0 and fail the row.
    const qint64 big = 1LL << 40;
    // The call runs its task itself and drops the result, so calls with different return types fit
    // one table.
    struct Row {
        QString method;
        std::function<void()> call;
        QVariant argument; // null for none
    };
    // Several rows pin default arguments. notifyMessage gets three arguments yet must send seven
    // keys, with an empty sender, silent false, sound and vibrate true. ensureCallPermissions()
    // must send camera false, and updateCall({}) the idle phase with zero ids. Ids are written as
    // 4LL and the like because the type is compared too.
    const Row rows[] = {
        {u"start"_s, [] { runTask(BackgroundBridge::start()); }, {}},
        {u"stop"_s, [] { runTask(BackgroundBridge::stop()); }, {}},
        {u"ready"_s, [] { runTask(BackgroundBridge::ready()); }, {}},
        {u"replyEngineDone"_s, [] { runTask(BackgroundBridge::replyEngineDone()); }, {}},
        {u"wakeEngineDone"_s, [] { runTask(BackgroundBridge::wakeEngineDone()); }, {}},
        {u"notifyMessage"_s, [&] { runTask(BackgroundBridge::notifyMessage(big, u"Chat"_s, u"hi"_s)); },
         QVariantMap{{u"chatId"_s, big}, {u"title"_s, u"Chat"_s}, {u"sender"_s, u""_s}, {u"body"_s, u"hi"_s},
                     {u"silent"_s, false}, {u"sound"_s, true}, {u"vibrate"_s, true}}},
        {u"notifyReplyDone"_s, [] { runTask(BackgroundBridge::notifyReplyDone(4)); }, QVariantMap{{u"chatId"_s, 4LL}}},
        {u"cancelMessageNotif"_s, [] { runTask(BackgroundBridge::cancelMessageNotif(5)); },
         QVariantMap{{u"chatId"_s, 5LL}}},
        {u"updateCall"_s,
         [] {
             runTask(BackgroundBridge::updateCall({7, 8, NativeCallPhase::incoming, true, false, u"Ann"_s}));
         },
         QVariantMap{{u"callId"_s, 7LL}, {u"chatId"_s, 8LL}, {u"phase"_s, u"incoming"_s}, {u"isVideo"_s, true},
                     {u"cameraOn"_s, false}, {u"peer"_s, u"Ann"_s}}},
        {u"updateCall"_s, [] { runTask(BackgroundBridge::updateCall({})); },
         QVariantMap{{u"callId"_s, 0LL}, {u"chatId"_s, 0LL}, {u"phase"_s, u"idle"_s}, {u"isVideo"_s, false},
                     {u"cameraOn"_s, false}, {u"peer"_s, u""_s}}},
        {u"setSecureScreen"_s, [] { runTask(BackgroundBridge::setSecureScreen(true)); }, QVariantMap{{u"on"_s, true}}},
        {u"setProximity"_s, [] { runTask(BackgroundBridge::setProximity(false)); }, QVariantMap{{u"on"_s, false}}},
        {u"setHidePreview"_s, [] { runTask(BackgroundBridge::setHidePreview(true)); },
         QVariantMap{{u"value"_s, true}}},
        {u"requestIgnoreBatteryOptimizations"_s, [] { runTask(BackgroundBridge::requestIgnoreBatteryOptimizations()); },
         {}},
        {u"setScreenShare"_s, [] { runTask(BackgroundBridge::setScreenShare(false)); }, QVariantMap{{u"on"_s, false}}},
        {u"ensureCallPermissions"_s, [] { runTask(BackgroundBridge::ensureCallPermissions()); },
         QVariantMap{{u"camera"_s, false}}},
        {u"ensureCallPermissions"_s, [] { runTask(BackgroundBridge::ensureCallPermissions(true)); },
         QVariantMap{{u"camera"_s, true}}},
        {u"requestUnlock"_s, [] { runTask(BackgroundBridge::requestUnlock()); }, {}},
        {u"sdkInt"_s, [] { runTask(BackgroundBridge::sdkInt()); }, {}},
        {u"queryPermissions"_s, [] { runTask(BackgroundBridge::queryPermissions()); }, {}},
        {u"installProviderApk"_s, [] { runTask(BackgroundBridge::installProviderApk(u"/a.apk"_s)); },
         QVariantMap{{u"path"_s, u"/a.apk"_s}}},
        {u"installUpdateApk"_s, [] { runTask(BackgroundBridge::installUpdateApk(u"/b.apk"_s)); },
         QVariantMap{{u"path"_s, u"/b.apk"_s}}},
        {u"takePendingInvite"_s, [] { runTask(BackgroundBridge::takePendingInvite()); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method.toStdString());
        // The rows share the fixture's fake; without clearing, the count below would include the
        // earlier rows.
        native.calls.clear();
        ASSERT_NO_THROW(row.call());
        ASSERT_EQ(native.calls.size(), 1);
        EXPECT_EQ(native.calls[0].first, row.method);
        const QVariant& sent = native.calls[0].second;
        // A row with {} holds an invalid QVariant. The sent argument must be invalid as well, so
        // an empty map would fail.
        if (!row.argument.isValid()) {
            EXPECT_FALSE(sent.isValid()) << "a call without arguments sends none";
            continue;
        }
        // Checked before toMap(), which also converts from other types and gives an empty map for
        // those it cannot convert.
        ASSERT_EQ(sent.typeId(), QMetaType::QVariantMap);
        const QVariantMap expected = row.argument.toMap();
        const QVariantMap actual = sent.toMap();
        // QMap keeps its keys sorted, so insertion order does not matter. This also catches extra
        // keys, which the loop below would miss because it walks only the expected ones.
        EXPECT_EQ(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // The kind matters to the codec: integers go as 64-bit, texts as texts.
            EXPECT_EQ(actual.value(it.key()).typeId(), it.value().typeId());
            // QVariant equality converts between number types, so int 4 equals 4LL here. Only the
            // type check before it tells them apart.
            EXPECT_EQ(actual.value(it.key()), it.value());
        }
    }
}

TEST_F(BackgroundBridgeTest, TextAnswers) {
    // The integer 5 must not become "5", though QVariant could convert it. An empty text is a real
    // answer and stays apart from nullopt.
    const std::pair<Reaction, std::optional<QString>> reactions[] = {
        {kNoSide, std::nullopt},
        {kError, std::nullopt},
        {kNull, std::nullopt},
        {answers("integer", 5), std::nullopt},
        {answers("empty text", u""_s), u""_s},
        {answers("text", u"tok-1"_s), u"tok-1"_s},
    };
    const std::function<QCoro::Task<std::optional<QString>>()> takes[] = {
        [] { return BackgroundBridge::takePendingConference(); },
        [] { return BackgroundBridge::takePendingInvite(); },
        [] { return BackgroundBridge::takePendingProfileUsername(); },
        [] { return BackgroundBridge::takePendingLoginToken(); },
        [] { return BackgroundBridge::takePendingEmojiSetToken(); },
    };
    for (const auto& [reaction, expected] : reactions) {
        SCOPED_TRACE(reaction.name);
        FakeNativeSide side;
        BackgroundBridge::setChannel(&side);
        reaction.script(side);
        for (const auto& take : takes)
            EXPECT_EQ(runTask(take()), expected);
        // The install source is a text either way: "" stands for every missing one.
        EXPECT_EQ(runTask(BackgroundBridge::installSource()), expected.value_or(u""_s));
    }
}

TEST_F(BackgroundBridgeTest, NumberAndOptionalBooleanAnswers) {
    // Columns are the reaction, the expected sdkInt and the expected battery answer. Both integer
    // widths are accepted, but 33.0 and "33" give 0, and so does true, which a plain QVariant
    // conversion would turn into 1.
    const std::tuple<Reaction, qint64, std::optional<bool>> reactions[] = {
        {kNoSide, 0, std::nullopt},
        {kNull, 0, std::nullopt},
        {answers("int 33", 33), 33, std::nullopt},
        {answers("int64 34", 34LL), 34, std::nullopt},
        {answers("double 33.0", 33.0), 0, std::nullopt},
        {answers("text", u"33"_s), 0, std::nullopt},
        {answers("true", true), 0, true},
        {answers("false", false), 0, false},
    };
    for (const auto& [reaction, level, ignoring] : reactions) {
        SCOPED_TRACE(reaction.name);
        FakeNativeSide side;
        BackgroundBridge::setChannel(&side);
        reaction.script(side);
        // Both calls read the same reply, so a value that suits one is the wrong kind for the
        // other: 33 gives level 33 and no battery answer.
        EXPECT_EQ(runTask(BackgroundBridge::sdkInt()), level);
        EXPECT_EQ(runTask(BackgroundBridge::isIgnoringBatteryOptimizations()), ignoring);
    }
}

TEST_F(BackgroundBridgeTest, PermissionsCountAsGrantedOnlyWhenExactlyTrue) {
    // A value that is not the boolean true turns into false but keeps its key, so 1, "true" and
    // null are all listed as not granted.
    native.reply = ChannelReply::ok(QVariantMap{
        {u"camera"_s, true}, {u"microphone"_s, false}, {u"location"_s, 1}, {u"contacts"_s, u"true"_s}, {u"sms"_s, {}}});
    const QMap<QString, bool> expected{
        {u"camera"_s, true}, {u"microphone"_s, false}, {u"location"_s, false}, {u"contacts"_s, false}, {u"sms"_s, false}};
    EXPECT_EQ(runTask(BackgroundBridge::queryPermissions()), expected);

    // A reply that is not a map gives nullopt, even a list that holds true. The empty map at the
    // end is a valid answer with no entries, hence an empty result and not nullopt.
    native.reply = ChannelReply::ok(QVariantList{true});
    EXPECT_EQ(runTask(BackgroundBridge::queryPermissions()), std::nullopt);
    native.reply = ChannelReply::ok();
    EXPECT_EQ(runTask(BackgroundBridge::queryPermissions()), std::nullopt);
    native.reply = ChannelReply::ok(QVariantMap{});
    EXPECT_EQ(runTask(BackgroundBridge::queryPermissions()), (QMap<QString, bool>{}));
}

TEST_F(BackgroundBridgeTest, InstallerAnswersAreShapedToStatusAndDetail) {
    // "unsupported" means no successful reply came; "error" means one came without a text as
    // status. The two fields are judged separately: status 3 with detail "d" gives error and keeps
    // "d", while detail 7 is dropped and oldVersion stays.
    const std::pair<Reaction, InstallerAnswer> reactions[] = {
        {kNoSide, {u"unsupported"_s, {}}},
        {kCrash, {u"unsupported"_s, {}}},
        {kError, {u"unsupported"_s, {}}},
        {kNotImpl, {u"unsupported"_s, {}}},
        {kNull, {u"error"_s, {}}},
        {answers("text", u"started"_s), {u"error"_s, {}}},
        {answers("started", QVariantMap{{u"status"_s, u"started"_s}}), {u"started"_s, {}}},
        {answers("with detail", QVariantMap{{u"status"_s, u"badPackage"_s}, {u"detail"_s, u"sig"_s}}),
         {u"badPackage"_s, u"sig"_s}},
        {answers("status not a text", QVariantMap{{u"status"_s, 3}, {u"detail"_s, u"d"_s}}), {u"error"_s, u"d"_s}},
        {answers("detail not a text", QVariantMap{{u"status"_s, u"oldVersion"_s}, {u"detail"_s, 7}}),
         {u"oldVersion"_s, {}}},
        {answers("empty map", QVariantMap{}), {u"error"_s, {}}},
    };
    for (const auto& [reaction, expected] : reactions) {
        SCOPED_TRACE(reaction.name);
        FakeNativeSide side;
        BackgroundBridge::setChannel(&side);
        reaction.script(side);
        EXPECT_EQ(runTask(BackgroundBridge::installUpdateApk(u"/u.apk"_s)), expected);
        EXPECT_EQ(runTask(BackgroundBridge::installProviderApk(u"/p.apk"_s)), expected);
    }
}

// ---- State ---------------------------------------------------------------------

TEST_F(BackgroundBridgeTest, KeyguardNotifiesOnlyOnChange) {
    // Attached before the first setter call, so that a signal sent for an unchanged value would be
    // counted.
    QSignalSpy spy(&BackgroundBridge::keyguard(), &KeyguardNotifier::changed);
    EXPECT_FALSE(BackgroundBridge::keyguardLocked());
    BackgroundBridge::setKeyguardLocked(false);
    EXPECT_EQ(spy.count(), 0);
    BackgroundBridge::setKeyguardLocked(true);
    // The repeat is deliberate: the count must stay at 1 after two calls with true.
    BackgroundBridge::setKeyguardLocked(true);
    // Fatal, because the next line reads the first recorded signal, whose argument is the new
    // state.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_TRUE(BackgroundBridge::keyguardLocked());
}

TEST_F(BackgroundBridgeTest, UserSeesAppOnlyInTheForegroundAndUnlocked) {
    // After a reset the app counts as being in the foreground, before anything has reported it.
    EXPECT_TRUE(BackgroundBridge::appInForeground());
    // All four combinations of foreground and locked, with the expected result last; only
    // foreground and unlocked gives true. Each row sets both values, so nothing carries over from
    // the row before.
    const std::tuple<bool, bool, bool> rows[] = {
        {true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const auto& [foreground, locked, sees] : rows) {
        BackgroundBridge::setAppInForeground(foreground);
        BackgroundBridge::setKeyguardLocked(locked);
        EXPECT_EQ(BackgroundBridge::userSeesApp(), sees) << foreground << locked;
    }
}
