// The session's chat audio player over engines the test drives, with the
// playlist, files and expiry coming from the development server.
#include "media/chat_audio_player.h"
#include "media/playback_speed.h"

#include "session/sync_test_peer.h"

#include "core/preferences.h"
#include "l10n/l10n.h"
#include "session/media/attachment_download.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using namespace synctest;
using namespace std::chrono_literals;
using testsupport::LoopbackService;
using Peer = SyncTestPeer;
using Duration = ChatAudioPlayer::Duration;

// An engine whose streams the test plays by hand; it logs every command.
class FakeEngine final : public AudioEngine {
public:
    explicit FakeEngine(std::vector<QString>& log) : _log(log) {}
    QCoro::Task<> play(MediaRef ref) override {
        _log.push_back(QStringLiteral("play ") + QFileInfo(ref.path()).fileName());
        if (failPlay)
            throw StateError(QStringLiteral("cannot open"));
        co_return;
    }
    QCoro::Task<> pause() override {
        _log.push_back(QStringLiteral("pause"));
        co_return;
    }
    QCoro::Task<> resume() override {
        _log.push_back(QStringLiteral("resume"));
        co_return;
    }
    QCoro::Task<> seek(std::chrono::microseconds p) override {
        _log.push_back(QStringLiteral("seek %1").arg(p.count() / 1000));
        co_return;
    }
    QCoro::Task<> setRate(double rate) override {
        _log.push_back(QStringLiteral("rate ") + PlaybackSpeed::label(rate));
        co_return;
    }
    void dispose() override {
        if (!disposed)
            _log.push_back(QStringLiteral("dispose"));
        disposed = true;
    }
    bool disposed = false;
    static inline bool failPlay = false;

private:
    std::vector<QString>& _log;
};

// Another audible player, such as a round video.
struct OtherHolder : PlaybackHolder {
    int yields = 0;
    void yieldPlayback() override { ++yields; }
};

// Every attachment is in the cache already, under its cache key, unless the
// test makes a key fail.
class CachedMedia final : public AttachmentMedia {
public:
    QCoro::Task<std::optional<QString>> cachedFile(QString key) override {
        if (failing.contains(key))
            co_return std::nullopt;
        co_return QStringLiteral("/cache/") + key;
    }
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString) override { co_return std::nullopt; }
    QCoro::Task<FetchedMedia> fetch(AttachmentFetch) override {
        throw StateError(QStringLiteral("download refused"));
        co_return FetchedMedia{};
    }
    bool isTagMismatch(std::exception_ptr) const override { return false; }
    QSet<QString> failing;
};

v1::Attachment audio(const char* fileId, qint64 durationMs = 10'000) {
    v1::Attachment a;
    a.set_file_id(fileId);
    a.set_mime("audio/ogg");
    a.set_size(100);
    a.set_duration_ms(durationMs);
    a.add_waveform(3);
    return a;
}

class ChatAudioPlayerTest : public ::testing::Test {
protected:
    ChatAudioPlayerTest() {
        core::Preferences::setInstance(&prefs);
        PlaybackSpeed::I()._reset();
        FakeEngine::failPlay = false;
        ChatAudioPlayer::setEngineFactory([this]() -> QCoro::Task<std::unique_ptr<AudioEngine>> {
            auto engine = std::make_unique<FakeEngine>(log);
            engines.push_back(engine.get());
            log.push_back(QStringLiteral("engine"));
            co_return std::move(engine);
        });
        s.setAttachmentMedia(&media);
        v1::AuthResult result;
        result.mutable_account()->set_id(me);
        Peer::d(s).signIn.adopt(result, QStringLiteral("wss://zuno.test/ws"), QStringLiteral("epoch-1"));
        Peer::d(s).modelState.bindAccount(me);
        chat = service.addChat(v1::CHAT_TYPE_PRIVATE, {me, bob});
        connection = &rig.adoptSignedIn(service);
    }
    ~ChatAudioPlayerTest() override {
        testsupport::runTask(ChatAudioPlayer::shutdownSession(s));
        testsupport::processQueuedEvents();
        ChatAudioPlayer::setEngineFactory({});
        s.setAttachmentMedia(nullptr);
        core::Preferences::setInstance(nullptr);
    }

    // Sends messages in order; returns their seqs.
    qint64 send(v1::Attachment a, v1::MessageKind kind = v1::MESSAGE_KIND_AUDIO) {
        const auto accepted = runTask(connection->sendMessage(chat, QUuid::createUuid().toString(), QString(), a, {},
                                                              kind));
        return accepted.seq();
    }
    ChatAudioPlayer& player() { return ChatAudioPlayer::forSession(s); }
    FakeEngine& engine() { return *engines.back(); }
    void play(const v1::Attachment& a, qint64 seq) { runTask(player().playTrack(a, chat, seq, QStringLiteral("t"))); }
    // The engine reports playing and sound moving.
    void sound(Duration at) {
        Q_EMIT engine().playing(true);
        Q_EMIT engine().position(at);
    }
    bool settled() { return !player().loading(); }
    std::vector<QString> take() { return std::exchange(log, {}); }

    QTemporaryDir prefsDir;
    core::Preferences prefs{prefsDir.filePath(QStringLiteral("p.ini"))};
    std::vector<QString> log;
    std::vector<FakeEngine*> engines;
    CachedMedia media;
    LoopbackService service;
    const qint64 me = service.addAccount({"mira", "mira@example.com", "Str0ng!password", "Mira"});
    const qint64 bob = service.addAccount({"bob", "bob@example.com", "Str0ng!password", "Bob"});
    SessionRig rig{me};
    ZunoSession& s = *rig.session;
    ZunoConnection* connection = nullptr;
    qint64 chat = 0;
};

TEST_F(ChatAudioPlayerTest, PlayOpensAFreshEngineAtTheRateAndReportsTheOpenOnceSoundMoves) {
    PlaybackSpeed::I().set(1.5);
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    int opened = 0;
    runTask(player().playTrack(a, chat, seq, QStringLiteral("t"), [&] { ++opened; }));
    EXPECT_EQ(take(), (std::vector<QString>{"engine", "play v-1", "rate 1.5"}));
    EXPECT_FALSE(player().loading());
    EXPECT_TRUE(player().wantsPlay());
    EXPECT_EQ(player().duration(), 10s) << "the attachment's duration until the engine knows better";
    EXPECT_EQ(PlayerShare::current(), &player());
    Q_EMIT engine().playing(true);
    EXPECT_EQ(opened, 0);
    Q_EMIT engine().position(200ms);
    Q_EMIT engine().position(400ms);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(player().playing());
    EXPECT_EQ(player().position(), 400ms);
    // A rate change reaches the running engine and is saved.
    PlaybackSpeed::I().set(2.0);
    testsupport::processQueuedEvents();
    EXPECT_EQ(take(), (std::vector<QString>{"rate 2"}));
    EXPECT_EQ(prefs.getString(QStringLiteral("playback.rate")), QStringLiteral("2"));
}

TEST_F(ChatAudioPlayerTest, SeekIsClampedAndIgnoredWhileLoading) {
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    play(a, seq);
    take();
    runTask(player().seek(-3s));
    EXPECT_EQ(player().position(), 0s);
    runTask(player().seek(99s));
    EXPECT_EQ(player().position(), 10s);
    EXPECT_EQ(take(), (std::vector<QString>{"seek 0", "seek 10000"}));

    // While a download is under way nothing seeks.
    media.failing.insert(QStringLiteral("v-2"));
    const auto slow = audio("v-2");
    auto task = player().playTrack(slow, chat, send(slow), QStringLiteral("t"));
    EXPECT_TRUE(player().loading());
    runTask(player().seek(1s));
    EXPECT_EQ(player().position(), 0s);
    runTask(std::move(task));
}

TEST_F(ChatAudioPlayerTest, PausingWhileLoadingAbandonsTheStartAndTheNextResumeLoadsAgain) {
    OtherHolder other;
    PlayerShare::activate(&other);
    media.failing.insert(QStringLiteral("v-1")); // the download runs until the server refuses
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    auto start = player().playTrack(a, chat, seq, QStringLiteral("t"));
    EXPECT_EQ(other.yields, 1) << "starting takes the audible slot";
    EXPECT_TRUE(player().loading());
    runTask(player().pause());
    EXPECT_FALSE(player().loading());
    EXPECT_EQ(PlayerShare::current(), nullptr);
    runTask(std::move(start));
    EXPECT_FALSE(player().error()) << "the abandoned start reports nothing";
    media.failing.clear();
    runTask(player().resume());
    EXPECT_EQ(take(), (std::vector<QString>{"engine", "play v-1", "rate 1"}));
}

TEST_F(ChatAudioPlayerTest, ResumeAfterCompletionStartsOverAndAfterAFailureFromTheKeptPosition) {
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    play(a, seq);
    sound(3s);
    Q_EMIT engine().completed();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_TRUE(player().completed());
    EXPECT_EQ(player().position(), 10s);
    take();
    runTask(player().resume());
    EXPECT_EQ(take(), (std::vector<QString>{"dispose", "engine", "play v-1", "rate 1"}));

    runTask(player().seek(4s));
    Q_EMIT engine().errors(QStringLiteral("device lost"));
    EXPECT_EQ(player().error(), L::doesNotPlay());
    EXPECT_FALSE(player().wantsPlay());
    testsupport::processQueuedEvents();
    take();
    runTask(player().toggleTrack(a, chat, seq, QStringLiteral("t")));
    EXPECT_EQ(take(), (std::vector<QString>{"engine", "play v-1", "rate 1", "seek 4000"}));
    EXPECT_FALSE(player().error());
}

TEST_F(ChatAudioPlayerTest, AnotherPlayerTakingTheSlotPausesThisOne) {
    const auto a = audio("v-1");
    play(a, send(a));
    sound(1s);
    take();
    OtherHolder video;
    PlayerShare::activate(&video);
    testsupport::processQueuedEvents();
    EXPECT_FALSE(player().wantsPlay());
    EXPECT_EQ(take(), (std::vector<QString>{"pause"}));
    runTask(player().resume());
    EXPECT_EQ(video.yields, 1) << "and the other way round";
    PlayerShare::deactivate(&player());
}

TEST_F(ChatAudioPlayerTest, RepeatOneReplaysAndRepeatAllLoopsASingleTrack) {
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    play(a, seq);
    player().cycleRepeatMode();
    player().cycleRepeatMode();
    EXPECT_EQ(player().repeatMode(), AudioRepeatMode::one);
    sound(9s);
    take();
    Q_EMIT engine().completed();
    ASSERT_TRUE(waitUntil([&] { return settled() && !log.empty() && log.back().startsWith("rate"); }));
    EXPECT_EQ(take(), (std::vector<QString>{"dispose", "engine", "play v-1", "rate 1"}));
    EXPECT_EQ(player().position(), 0s);

    player().cycleRepeatMode();
    player().cycleRepeatMode(); // off, then all
    EXPECT_EQ(audioRepeatModeText(player().repeatMode()), QStringLiteral("AudioRepeatMode.all"));
    runTask(player().next());
    EXPECT_EQ(take(), (std::vector<QString>{"dispose", "engine", "play v-1", "rate 1"}));
}

TEST_F(ChatAudioPlayerTest, NextWalksTheServersPlaylistAndStopsAtItsEnd) {
    const auto a = audio("v-1"), b = audio("v-2");
    const qint64 first = send(a);
    send(v1::Attachment(), v1::MESSAGE_KIND_TEXT); // no audio in between
    const qint64 second = send(b);
    play(b, second);
    runTask(player().next());
    EXPECT_EQ(player().seq(), first) << "next goes to the older message";
    EXPECT_EQ(player().title(), pick(u"🎤 Голосовое сообщение", u"🎤 Voice message"));
    runTask(player().previous());
    EXPECT_EQ(player().seq(), second);
    // At the end, a completion finds no successor: the slot is given back.
    runTask(player().next());
    sound(1s);
    Q_EMIT engine().completed();
    ASSERT_TRUE(waitUntil([&] { return PlayerShare::current() == nullptr; }));
    EXPECT_EQ(player().seq(), first);
    EXPECT_TRUE(player().completed());
}

TEST_F(ChatAudioPlayerTest, NavigationIgnoresUnsentTracksAndEndsAtDeletedOrExpiredOnes) {
    auto a = audio("v-1");
    a.set_expired(true);
    send(a);
    const auto b = audio("v-2");
    const qint64 newer = send(b);
    play(b, 0); // not sent yet: no playlist position
    take();
    runTask(player().next());
    EXPECT_EQ(player().seq(), 0);
    EXPECT_TRUE(take().empty());

    play(b, newer);
    runTask(player().next());
    EXPECT_EQ(player().seq(), newer) << "an expired successor plays nothing";
}

TEST_F(ChatAudioPlayerTest, AShuffledCycleEndsWhereItBeganAndCannotGoBackPastIt) {
    const qint64 one = send(audio("v-1"));
    send(audio("v-2"));
    send(audio("v-3"));
    player().toggleShuffle();
    ASSERT_TRUE(player().shuffle());
    play(audio("v-1"), one);
    runTask(player().previous());
    EXPECT_EQ(player().seq(), one) << "the origin is the start of the cycle";
    std::set<qint64> seen{one};
    for (int i = 0; i < 2; ++i) {
        runTask(player().next());
        seen.insert(*player().seq());
    }
    EXPECT_EQ(seen.size(), 3u) << "every track once";
    const qint64 last = *player().seq();
    runTask(player().next());
    EXPECT_EQ(player().seq(), last) << "the cycle is complete";
}

TEST_F(ChatAudioPlayerTest, ChangingTheModeWhileAnAdvanceWaitsRestartsItUnderTheNewMode) {
    send(audio("v-1"));
    const auto b = audio("v-2");
    const qint64 newer = send(b);
    play(b, newer);
    sound(1s);
    // The server holds the playlist request back.
    service.setReplyDelay(v1::Envelope::kGetAudioMessages, 300ms, 1);
    Q_EMIT engine().completed();
    player().cycleRepeatMode();
    player().cycleRepeatMode(); // repeat one now
    ASSERT_TRUE(waitUntil([&] { return settled() && player().wantsPlay(); }));
    EXPECT_EQ(player().seq(), newer) << "repeat one replays instead of moving on";
}

TEST_F(ChatAudioPlayerTest, NormalisingThePlayingTrackContinuesOnTheOtherVariantWhereItWas) {
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    play(a, seq);
    sound(2500ms);
    take();
    runTask(player().normalizeTrack(a));
    EXPECT_TRUE(player().isNormalized(a));
    EXPECT_FALSE(player().isNormalizing(a));
    EXPECT_EQ(take(), (std::vector<QString>{"dispose", "engine", "play norm_v2_v-1", "rate 1", "seek 2500"}));

    // Paused: the next resume plays the variant as sent.
    runTask(player().pause());
    take();
    runTask(player().normalizeTrack(a));
    EXPECT_FALSE(player().isNormalized(a));
    testsupport::processQueuedEvents();
    EXPECT_EQ(take(), (std::vector<QString>{"dispose"}));
    runTask(player().resume());
    EXPECT_EQ(take(), (std::vector<QString>{"engine", "play v-1", "rate 1", "seek 2500"}));

    // A failed switch keeps its error for that attachment only; playback carries on.
    media.failing.insert(QStringLiteral("norm_v2_v-1"));
    service.setFault(v1::Envelope::kGetFile, {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, "busy")});
    runTask(player().normalizeTrack(a));
    EXPECT_EQ(player().normalizeError(a), L::normalizeFailed());
    EXPECT_FALSE(player().isNormalized(a));
    EXPECT_TRUE(player().wantsPlay());
    EXPECT_FALSE(player().normalizeError(audio("v-9")));
}

TEST_F(ChatAudioPlayerTest, DeletingTheMessageOrAnotherAccountStopsThePlayer) {
    const auto a = audio("v-1");
    const qint64 seq = send(a);
    play(a, seq);
    v1::Message deleted;
    deleted.set_chat_id(chat);
    deleted.set_seq(seq);
    deleted.set_deleted(true);
    Peer::model(s).messages[chat][seq] = deleted;
    Q_EMIT s.changed();
    ASSERT_TRUE(waitUntil([&] { return !player().attachment(); }));

    play(a, seq);
    player().cycleRepeatMode();
    // Signing in elsewhere: the scope changes and everything resets.
    v1::AuthResult other;
    other.mutable_account()->set_id(bob);
    Peer::d(s).signIn.adopt(other, QStringLiteral("wss://zuno.test/ws"), QStringLiteral("epoch-1"));
    Q_EMIT s.changed();
    ASSERT_TRUE(waitUntil([&] { return !player().attachment(); }));
    EXPECT_EQ(player().repeatMode(), AudioRepeatMode::off);
    EXPECT_EQ(PlayerShare::current(), nullptr);
}

TEST(PlaybackSpeed, CyclesAndLoadsOnlyAllowedRates) {
    QTemporaryDir dir;
    core::Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    core::Preferences::setInstance(&prefs);
    EXPECT_EQ(PlaybackSpeed::next(1.0), 1.5);
    EXPECT_EQ(PlaybackSpeed::next(1.5), 2.0);
    EXPECT_EQ(PlaybackSpeed::next(2.0), 1.0);
    EXPECT_EQ(PlaybackSpeed::next(1.25), 1.0);
    EXPECT_EQ(PlaybackSpeed::label(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(PlaybackSpeed::label(2.0), QStringLiteral("2"));
    for (const auto& [saved, loaded] : std::vector<std::pair<QString, double>>{
             {QStringLiteral("1.5"), 1.5}, {QStringLiteral("3"), 1.0}, {QStringLiteral("fast"), 1.0}}) {
        PlaybackSpeed::I()._reset();
        prefs.setString(QStringLiteral("playback.rate"), saved);
        PlaybackSpeed::I().load();
        EXPECT_EQ(PlaybackSpeed::I().rate(), loaded) << saved.toStdString();
    }
    PlaybackSpeed::I().set(0.5);
    EXPECT_EQ(PlaybackSpeed::I().rate(), 1.0);
    PlaybackSpeed::I()._reset();
    core::Preferences::setInstance(nullptr);
}

} // namespace
} // namespace zuno
