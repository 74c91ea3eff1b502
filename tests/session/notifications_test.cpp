/*
 * Drives a session against a fake DesktopAlerts and checks which messages become toasts, with what
 * text, and whether silently. Messages come in by three routes: push() uses the push router,
 * fromCatchUp() the update applier inside a batch, and some tests call _maybeBackgroundNotify
 * directly. Preferences, per-chat rules and the fake's flags are set before the message arrives,
 * and the recorded toasts are compared afterwards. The last tests ask the session itself for
 * previews, decisions and member names. Some names carry markup, so that escaping or stripping
 * would show.
 */
#include "sync_test_peer.h"

#include "domain/wire_time.h"

#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using Peer = SyncTestPeer;

constexpr qint64 kMe = 1;
constexpr qint64 kBob = 2;
constexpr qint64 kDirect = 10;
constexpr qint64 kGroup = 11;
constexpr qint64 kChannel = 12;

// Field order matters: showMessage() fills a Toast by position from its own parameters. Swapping
// two QString fields would still compile and put the sender where the body belongs.
struct Toast {
    QString body;
    qint64 chatId = 0;
    QString sender;
    bool silent = false;
    QString title;
};

// The flags are set by a test before a message arrives, and toasts keeps the calls in order. The
// table tests reset it with alerts = {}, which assigns in place, so the session's pointer to it
// stays good.
class FakeAlerts final : public DesktopAlerts {
public:
    bool windowFocused() const override { return focused; }
    bool userSeesApp() const override { return seen; }
    bool callInProgress() const override { return inCall; }
    // A QCoro task starts at once and this one never suspends, so the flag is read at the moment
    // of the call.
    QCoro::Task<bool> hidePreview() override { co_return previewHidden; }
    void showMessage(const QString& body, qint64 chatId, const QString& sender, bool silent,
                     const QString& title) override {
        toasts.push_back({body, chatId, sender, silent, title});
    }

    bool focused = false;
    // Matters for catch-up pages: with this set, a message from a page gives no toast unless the
    // session is in wake mode.
    bool seen = false;
    bool inCall = false;
    bool previewHidden = false;
    std::vector<Toast> toasts;
};

// The defaults give sound and text and no hiding on the lock screen, so a test names just what it
// changes. The bools go by position: category(false, true, false, true) is disabled, with sound,
// without text, hidden on lock.
v1::NotificationCategoryPrefs category(bool enabled, bool sound = true, bool showText = true, bool hideLock = false) {
    v1::NotificationCategoryPrefs c;
    c.set_enabled(enabled);
    c.set_sound(sound);
    c.set_show_text(showText);
    c.set_hide_text_lock(hideLock);
    return c;
}

// Leaves inapp_when_open unset, which protobuf reads as false. The focused-window case in
// WhatNeverNotifies depends on that; the opposite case sets the flag itself.
v1::NotificationPrefs allOn() {
    v1::NotificationPrefs prefs;
    *prefs.mutable_private_() = category(true);
    *prefs.mutable_groups() = category(true);
    *prefs.mutable_channels() = category(true);
    prefs.set_inapp_sound(true);
    prefs.set_inapp_show_text(true);
    return prefs;
}

class NotificationsTest : public ::testing::Test {
protected:
    NotificationsTest() {
        auto& model = Peer::model(s);
        auto chat = [&](qint64 id, v1::ChatType type, const char* title) {
            model.chats[id].set_id(id);
            model.chats[id].set_type(type);
            model.chats[id].set_title(title);
        };
        // The private chat has no title of its own, so the title of its toast has to come from the
        // peer set below.
        chat(kDirect, v1::CHAT_TYPE_PRIVATE, "");
        chat(kGroup, v1::CHAT_TYPE_GROUP, "Team <i>");
        chat(kChannel, v1::CHAT_TYPE_CHANNEL, "News");
        model.peers[kDirect].set_id(kBob);
        model.peers[kDirect].set_display_name("Bob <b>&amp;");
        model.members[kGroup] = {ChatMemberInfo{.accountId = kBob, .username = "bob", .displayName = "Bob <b>&amp;", .avatarFileId = {}}};
        s.setDesktopAlerts(&alerts);
    }
    // Members are destroyed after this body, alerts before rig. Without the detach the session
    // would outlive the fake it points to.
    ~NotificationsTest() override { s.setDesktopAlerts(nullptr); }

    MessageNotifications& notifications() { return Peer::d(s).notifications; }
    // Takes the live route, which carries no update id, and runs the queued events so that the
    // toast can be checked on return.
    void push(const v1::Message& m) {
        v1::Envelope e;
        *e.mutable_new_message()->mutable_message() = m;
        Peer::d(s).pushes.route(e);
        testsupport::processQueuedEvents();
    }
    // The inner block closes the batch before the queued events run. updateId numbers the update
    // and is separate from the message's seq, even where a test uses the same number for both.
    void fromCatchUp(const v1::Message& m, qint64 updateId) {
        {
            UpdateApplier::Batch batch(Peer::d(s).applier);
            Peer::d(s).applier.applyUpdate(newMessage(updateId, m));
        }
        testsupport::processQueuedEvents();
    }
    // A rule with text but no sound, so a toast decided by it is silent while one decided by
    // allOn() is not. The offset counts from the clock's present: -60 gives a mute that ended a
    // minute ago, and leaving it out sets no end.
    v1::ChatNotifyRule rule(bool muted, std::optional<qint64> untilOffsetSecs = std::nullopt) {
        v1::ChatNotifyRule r;
        r.set_muted(muted);
        r.set_sound(false);
        r.set_show_text(true);
        if (untilOffsetSecs)
            *r.mutable_until() = toTimestamp(core::Clock::I().now().addSecs(*untilOffsetSecs));
        return r;
    }

    // Declaration order counts: the locale is in force before the session is built, and s is bound
    // to the session that rig has already created.
    testsupport::ScopedLocale english{QStringLiteral("en")};
    SessionRig rig{kMe};
    ZunoSession& s = *rig.session;
    FakeAlerts alerts;
};

// The body loses the two spaces at either end, while the tags and the entity stay as typed. The
// group toast names both sender and chat; the private one leaves the sender empty.
TEST_F(NotificationsTest, ToastsCarryPeerTextVerbatimAsPlainText) {
    push(message(kGroup, 1, kBob, "  <b>hi</b> &amp; bye  "));
    push(message(kDirect, 1, kBob, "x"));
    ASSERT_EQ(alerts.toasts.size(), 2u);
    const Toast& group = alerts.toasts[0];
    EXPECT_EQ(group.body, QStringLiteral("<b>hi</b> &amp; bye"));
    EXPECT_EQ(group.sender, QStringLiteral("Bob <b>&amp;"));
    EXPECT_EQ(group.title, QStringLiteral("Team <i>"));
    EXPECT_FALSE(group.silent);
    const Toast& direct = alerts.toasts[1];
    EXPECT_EQ(direct.sender, QString());
    EXPECT_EQ(direct.title, QStringLiteral("Bob <b>&amp;")); // a private chat is titled by its peer
}

// A repeat is recognised without comparing content: the second copy has the same chat and seq but
// other text, and adds no toast. Seq 2 then shows that a new message in the same chat still gets
// through.
TEST_F(NotificationsTest, AMessageAppliedByPushAndAgainByCatchUpNotifiesOnce) {
    auto m = message(kDirect, 1, kBob);
    push(m);
    m.set_text("a copy that differs"); // the page's copy need not be identical
    fromCatchUp(m, 1);
    push(m);
    EXPECT_EQ(alerts.toasts.size(), 1u);
    fromCatchUp(message(kDirect, 2, kBob), 2);
    EXPECT_EQ(alerts.toasts.size(), 2u);
}

// The applier receives a temporary update, whose message may be moved into the model. A toast
// built from the emptied source would lose its text, so both the toast and the stored copy are
// checked.
TEST_F(NotificationsTest, AMessageMovedInFromAPageToastsWithItsTextAndStaysInTheModel) {
    fromCatchUp(message(kGroup, 3, kBob, "from the page"), 3);
    ASSERT_EQ(alerts.toasts.size(), 1u);
    EXPECT_EQ(alerts.toasts[0].body, QStringLiteral("from the page"));
    EXPECT_EQ(alerts.toasts[0].sender, QStringLiteral("Bob <b>&amp;"));
    const auto& bySeq = Peer::model(s).messages[kGroup];
    ASSERT_TRUE(bySeq.contains(3));
    EXPECT_EQ(bySeq.at(3).text(), "from the page");
}

// With a limit of N, messages 1 to N + 1 are notified, which pushes seq 1 out of the memory.
// Repeating N + 1 adds no toast; repeating 1 adds one, which makes N + 2.
TEST_F(NotificationsTest, TheMemoryOfNotifiedMessagesIsBounded) {
    const auto limit = qint64(MessageNotifications::kRememberedMessages);
    for (qint64 seq = 1; seq <= limit + 1; ++seq)
        notifications()._maybeBackgroundNotify(message(kDirect, seq, kBob));
    // No events are processed before this check, so it relies on the toasts being shown before
    // _maybeBackgroundNotify returns.
    ASSERT_EQ(alerts.toasts.size(), size_t(limit + 1));
    notifications()._maybeBackgroundNotify(message(kDirect, limit + 1, kBob));
    EXPECT_EQ(alerts.toasts.size(), size_t(limit + 1)) << "the newest are remembered";
    notifications()._maybeBackgroundNotify(message(kDirect, 1, kBob));
    EXPECT_EQ(alerts.toasts.size(), size_t(limit + 2)) << "the oldest was forgotten";
}

TEST_F(NotificationsTest, WhatNeverNotifies) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        v1::Message message;
    };
    // This call and the missed one in the next test share kind, chat and sender. The text is what
    // differs, so the text decides whether a call notifies.
    auto call = message(kDirect, 1, kBob, "Исходящий звонок");
    call.set_kind(v1::MESSAGE_KIND_CALL);
    const Case cases[] = {
        {"my own message", [] {}, message(kDirect, 1, kMe)},
        {"a call summary that is not a missed call", [] {}, call},
        {"during a call", [&] { alerts.inCall = true; }, message(kDirect, 1, kBob)},
        {"window focused, not wanted when open", [&] {
             alerts.focused = true;
             notifications().setNotificationPrefs(allOn());
         }, message(kDirect, 1, kBob)},
        {"locally muted, whatever the rule", [&] {
             Peer::model(s).mutedChats.insert(kDirect);
             notifications().setNotificationPrefs(allOn());
             notifications().setNotifyRule(kDirect, rule(false));
         }, message(kDirect, 1, kBob)},
        {"a rule muted for ever", [&] {
             notifications().setNotificationPrefs(allOn());
             notifications().setNotifyRule(kDirect, rule(true));
         }, message(kDirect, 1, kBob)},
        {"a disabled category", [&] {
             auto prefs = allOn();
             *prefs.mutable_channels() = category(false);
             notifications().setNotificationPrefs(prefs);
         }, message(kChannel, 1, kBob)},
        {"a catch-up page while the user sees the app", [&] { alerts.seen = true; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts = {};
        // Several cases reuse seq 1 of kDirect. Forgetting the account between them makes sure
        // that silence comes from the arranged reason and not from the check for repeats.
        notifications().forgetAccount();
        Peer::model(s).mutedChats.clear();
        c.arrange();
        // An empty message marks the case that must arrive through a catch-up page; its chat_id is
        // 0, which is no chat of the fixture.
        if (c.message.chat_id() == 0)
            fromCatchUp(message(kDirect, 99, kBob), 99);
        else
            notifications()._maybeBackgroundNotify(c.message);
        testsupport::processQueuedEvents();
        EXPECT_TRUE(alerts.toasts.empty());
    }
}

// The counterpart of the table above: one toast for each case, with silent telling whose sound
// setting won. A mute that has ended stops blocking, yet its rule still applies and has sound off,
// so that toast is silent.
TEST_F(NotificationsTest, MissedCallsPastMutesEnabledRulesAndOpenWindowsDoNotify) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        v1::Message message;
        bool silent;
    };
    auto missed = message(kDirect, 1, kBob, "Пропущенный аудиозвонок");
    missed.set_kind(v1::MESSAGE_KIND_CALL);
    const Case cases[] = {
        {"a missed call", [] {}, missed, false},
        {"a mute that has ended", [&] {
             notifications().setNotificationPrefs(allOn());
             notifications().setNotifyRule(kDirect, rule(true, -60));
         }, message(kDirect, 1, kBob), true},
        {"an unmuted rule over a disabled category", [&] {
             auto prefs = allOn();
             *prefs.mutable_private_() = category(false);
             notifications().setNotificationPrefs(prefs);
             notifications().setNotifyRule(kDirect, rule(false));
         }, message(kDirect, 1, kBob), true},
        {"focused, wanted when open", [&] {
             alerts.focused = true;
             auto prefs = allOn();
             prefs.set_inapp_when_open(true);
             notifications().setNotificationPrefs(prefs);
         }, message(kDirect, 1, kBob), false},
        {"headless: a catch-up page notifies though the app is seen", [&] {
             alerts.seen = true;
             s.setWakeMode(true);
         }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts = {};
        // Without this the second case would count as a repeat of the first, since both use seq 1
        // of kDirect, and the soundless rule of the third case would silence the fourth.
        notifications().forgetAccount();
        s.setWakeMode(false);
        c.arrange();
        if (c.message.chat_id() == 0)
            fromCatchUp(message(kDirect, 99, kBob), 99);
        else
            notifications()._maybeBackgroundNotify(c.message);
        testsupport::processQueuedEvents();
        ASSERT_EQ(alerts.toasts.size(), 1u);
        EXPECT_EQ(alerts.toasts[0].silent, c.silent);
    }
}

// Four messages with different seqs, so none is dropped as a repeat. The first has blank text and
// falls back to its kind; the others have their text hidden by the desktop, by the category's
// hide-on-lock, and by the in-app text switch.
TEST_F(NotificationsTest, TheBodyFallsBackToTheKindOrToNewMessage) {
    auto photo = message(kDirect, 1, kBob, "   ");
    photo.set_kind(v1::MESSAGE_KIND_PHOTO);
    notifications()._maybeBackgroundNotify(photo);
    alerts.previewHidden = true;
    notifications()._maybeBackgroundNotify(message(kDirect, 2, kBob));
    // Set back with no events processed in between, so the answer for message 2 must already have
    // been read.
    alerts.previewHidden = false;
    auto prefs = allOn();
    *prefs.mutable_private_() = category(true, true, true, /*hideLock*/ true);
    notifications().setNotificationPrefs(prefs);
    notifications()._maybeBackgroundNotify(message(kDirect, 3, kBob));
    prefs.set_inapp_show_text(false);
    *prefs.mutable_private_() = category(true);
    notifications().setNotificationPrefs(prefs);
    notifications()._maybeBackgroundNotify(message(kDirect, 4, kBob));
    testsupport::processQueuedEvents();
    ASSERT_EQ(alerts.toasts.size(), 4u);
    EXPECT_EQ(alerts.toasts[0].body, QStringLiteral("📷 Photo"));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(alerts.toasts[i].body, QStringLiteral("New message")) << i;
}

TEST_F(NotificationsTest, PreviewsByKind) {
    const std::pair<v1::MessageKind, const char*> rows[] = {
        {v1::MESSAGE_KIND_PHOTO, "📷 Photo"},          {v1::MESSAGE_KIND_VIDEO, "🎬 Video"},
        {v1::MESSAGE_KIND_AUDIO, "🎤 Voice message"},  {v1::MESSAGE_KIND_VIDEO_NOTE, "⭕ Video message"},
        {v1::MESSAGE_KIND_DOCUMENT, "📄 File"},        {v1::MESSAGE_KIND_CALL, "Call"},
        {v1::MESSAGE_KIND_POLL, "📊 Poll"},            {v1::MESSAGE_KIND_TASK_LIST, "✅ Task list"},
        {v1::MESSAGE_KIND_LOCATION, "📍 Location"},    {v1::MESSAGE_KIND_TEXT, "New message"},
    };
    for (const auto& [kind, text] : rows) {
        auto m = message(kDirect, 1, kBob, "");
        m.set_kind(kind);
        EXPECT_EQ(ZunoSession::messagePreview(m), QString::fromUtf8(text)) << text;
    }
    // Replaces the fixture's English for the rest of the test. The same kind now gives the Russian
    // label, so the wording follows the locale in force at the call.
    testsupport::ScopedLocale russian{QStringLiteral("ru")};
    auto m = message(kDirect, 1, kBob, "");
    m.set_kind(v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(ZunoSession::messagePreview(m), QStringLiteral("📷 Фото"));
}

// Without a rule the decision copies the chat's category. A rule then takes over enabled, sound
// and text, but it cannot lift the category's hide-on-lock: the rule says false, the category
// true, and the result stays true.
TEST_F(NotificationsTest, DecisionsFollowTheCategoryAndTheRule) {
    EXPECT_FALSE(s.notifyDecisionFor(kGroup)) << "none until the preferences are loaded";
    auto prefs = allOn();
    *prefs.mutable_groups() = category(false, true, false, true);
    notifications().setNotificationPrefs(prefs);
    const auto group = *s.notifyDecisionFor(kGroup);
    EXPECT_FALSE(group.enabled);
    EXPECT_TRUE(group.sound);
    EXPECT_TRUE(group.hideTextOnLock);
    EXPECT_FALSE(group.showText);
    EXPECT_TRUE(s.notifyDecisionFor(777)->enabled) << "an unknown chat follows the private category";

    auto r = rule(false);
    r.set_hide_text(false);
    notifications().setNotifyRule(kGroup, r);
    const auto ruled = *s.notifyDecisionFor(kGroup);
    EXPECT_TRUE(ruled.enabled);
    EXPECT_FALSE(ruled.sound);
    EXPECT_TRUE(ruled.hideTextOnLock) << "the category's hide-on-lock still holds";
    EXPECT_TRUE(ruled.showText);
}

// The private chat's member has a username but no display name. The peer's display name wins over
// that username, and once it is empty the peer's own username, bobby, still wins over bob. An id
// known to neither source gives an empty string.
TEST_F(NotificationsTest, MemberNamesComeFromTheMembersThenThePeer) {
    Peer::model(s).members[kDirect] = {ChatMemberInfo{.accountId = kBob, .username = "bob", .displayName = {}, .avatarFileId = {}}};
    EXPECT_EQ(s.memberName(kDirect, kBob), QStringLiteral("Bob <b>&amp;"));
    Peer::model(s).peers[kDirect].set_display_name("");
    Peer::model(s).peers[kDirect].set_username("bobby");
    EXPECT_EQ(s.memberName(kDirect, kBob), QStringLiteral("bobby"));
    EXPECT_EQ(s.memberName(kGroup, kBob), QStringLiteral("Bob <b>&amp;"));
    EXPECT_EQ(s.memberName(kGroup, 99), QString());
}

// The rig signs in as account 1, so setting account 5 is a change of account and must drop the
// loaded preferences.
TEST_F(NotificationsTest, AnotherAccountStartsWithoutTheOldPreferences) {
    notifications().setNotificationPrefs(allOn());
    v1::Account other;
    other.set_id(5);
    Peer::d(s).setAccount(other);
    EXPECT_FALSE(s.notificationPrefs());
}

} // namespace
} // namespace zuno
