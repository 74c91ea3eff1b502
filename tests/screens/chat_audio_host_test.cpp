// The audio mini-player above the app's pages, over a signed-in session and
// engines the test drives. ZUNO_RENDER_DIR=… also renders the bar.
#include "screens/chat_audio_host.h"

#include "calls/call_service.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "media/chat_audio_player.h"
#include "session/media/attachment_download.h"

#include "support/recording_routes.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// Completes each call at once and reports nothing back, so a track that a test starts neither ends
// nor fails by itself.
class SilentEngine final : public AudioEngine {
public:
    QCoro::Task<> play(MediaRef) override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    void dispose() override {}
};

// Cached files, except those the test holds back.
class HeldMedia final : public AttachmentMedia {
public:
    // A held key reads as not cached, and as cachedBytes() has nothing either, only fetch() is
    // left, which throws. For other keys the path is made up, "a" giving "/cache/a". No such file
    // is written, which is enough because SilentEngine ignores the MediaRef it gets.
    QCoro::Task<std::optional<QString>> cachedFile(QString key) override {
        if (held.contains(key))
            co_return std::nullopt;
        co_return QStringLiteral("/cache/") + key;
    }
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString) override { co_return std::nullopt; }
    QCoro::Task<FetchedMedia> fetch(AttachmentFetch) override {
        throw StateError(QStringLiteral("held"));
        // Never reached, but a co_return in the body is what makes this a coroutine: the error is
        // kept in the task and comes out where the caller awaits it, not at the call itself.
        co_return FetchedMedia{};
    }
    bool isTagMismatch(std::exception_ptr) const override { return false; }
    QSet<QString> held;
};

// Routes whose playlist is a stand-in page on the test's navigator, open until
// the test pops it.
class PlaylistRoutes final : public testsupport::RecordingRoutes {
public:
    // The call is recorded before the page is pushed, so a test can read it while the page is
    // still open. The task then stays unfinished until that page is popped, which is how the
    // caller learns that the playlist has closed.
    QCoro::Task<> openAudioPlaylist(ChatAudioPlayer& player, qint64 chatId) override {
        auto visiting = RecordingRoutes::openAudioPlaylist(player, chatId);
        co_await std::move(visiting);
        auto showing = navigator->pushAny(new QLabel(QStringLiteral("playlist")));
        co_await std::move(showing);
    }
    kit::Navigator* navigator = nullptr;
};

class ChatAudioHostTest : public ::testing::Test {
protected:
    ChatAudioHostTest() {
        // The factory is static and so shared by the whole process. It is set before anything here
        // asks for a player, and the destructor clears it again.
        ChatAudioPlayer::setEngineFactory([]() -> QCoro::Task<std::unique_ptr<AudioEngine>> {
            co_return std::make_unique<SilentEngine>();
        });
        env.signIn("mira");
        env.session->setAttachmentMedia(&media);
        chat = env.service.addChat(v1::CHAT_TYPE_PRIVATE, {mira, bob});
        calls = std::make_unique<CallService>(*env.session);
        window.resize(800, 600);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The navigator shares its column with the bar, so pages are pushed and popped inside the
        // navigator while the bar keeps its place. The routes need this pointer before the first
        // tap on the title, as openAudioPlaylist() uses it unchecked.
        navigator = new kit::Navigator(&window);
        auto* home = new QLabel(QStringLiteral("home"));
        navigator->setRoot(home);
        column->addWidget(navigator);
        routes.navigator = navigator;
        routes.attachTo(&window);
        host = installChatAudioHost(*column, *env.session, *calls);
        window.show();
    }
    ~ChatAudioHostTest() override {
        // The player is shut down first, while the session, the media and the window it may touch
        // are all still alive; members are destroyed only after this body.
        runTask(ChatAudioPlayer::shutdownSession(*env.session));
        ChatAudioPlayer::setEngineFactory({});
        // env is declared before media and so outlives it. Without this reset the session would be
        // left pointing at a destroyed HeldMedia.
        env.session->setAttachmentMedia(nullptr);
    }
    // The id decides how a track loads: one listed in media.held has no file to play, any other
    // counts as cached. The length is one minute.
    v1::Attachment track(const char* id) {
        v1::Attachment a;
        a.set_file_id(id);
        a.set_name("Morning walk.mp3");
        a.set_mime("audio/ogg");
        a.set_duration_ms(60'000);
        return a;
    }
    ChatAudioPlayer& player() { return ChatAudioPlayer::forSession(*env.session); }
    // Null when the bar has no label of that name. The tests use the result unchecked, so renaming
    // an object in the bar crashes them instead of failing an expectation.
    QLabel* label(const char* name) { return host->findChild<QLabel*>(QString::fromLatin1(name)); }

    // Must stay the first member: the initializers of mira and bob call it, and both people have
    // to exist before the constructor signs in as "mira".
    testsupport::SignedInEnv env;
    const qint64 mira = env.addPerson("mira", "Mira");
    const qint64 bob = env.addPerson("bob", "Bob Stone");
    qint64 chat = 0;
    HeldMedia media;
    std::unique_ptr<CallService> calls;
    PlaylistRoutes routes; // outlives the window
    QWidget window;
    kit::Navigator* navigator = nullptr;
    ChatAudioHost* host = nullptr;
};

TEST_F(ChatAudioHostTest, ShowsWhileATrackIsSelectedWithTheChatsTitleAndHidesOnStop) {
    EXPECT_FALSE(host->isVisible());
    // The title has to be known before the track starts, as the subtitle is compared with it below
    // and the optional is dereferenced there.
    ASSERT_TRUE(waitUntil([&] { return env.session->chatTitle(chat).has_value(); }));
    runTask(player().playTrack(track("a"), chat, 1, QStringLiteral("Morning walk.mp3")));
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(label("miniPlayerTitle")->toolTip(), QStringLiteral("Morning walk.mp3"));
    EXPECT_EQ(label("miniPlayerSubtitle")->text(), *env.session->chatTitle(chat));
    testsupport::renderPngSizes(&window, QStringLiteral("mini_player_playing"));
    QTest::mouseClick(host->findChild<QWidget*>(QStringLiteral("miniPlayerStop")), Qt::LeftButton);
    // The click only starts the stop, so the bar is given time to hide before the player is
    // checked for a leftover track.
    ASSERT_TRUE(waitUntil([&] { return !host->isVisible(); }));
    EXPECT_FALSE(player().attachment());
}

TEST_F(ChatAudioHostTest, AChatWithoutATitleShowsThePlaylistNameAndLoadingDisablesPlay) {
    media.held.insert(QStringLiteral("b"));
    // The task is kept and not yet run to its end. QCoro starts a task at the call, so the bar is
    // seen here in its loading state. The id 987654 belongs to no chat the fixture adds, hence no
    // title and the fallback subtitle.
    auto start = player().playTrack(track("b"), 987654, 1, QStringLiteral("x"));
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(label("miniPlayerSubtitle")->text(), L::audioPlaylist());
    EXPECT_FALSE(host->findChild<QWidget*>(QStringLiteral("miniPlayerToggle"))->isEnabled());
    // Drives the started task to its end before the fixture takes the player down.
    runTask(std::move(start));
}

TEST_F(ChatAudioHostTest, TheTitleOpensOnePlaylistPageAtATime) {
    runTask(player().playTrack(track("a"), chat, 1, QStringLiteral("t")));
    auto* open = host->findChild<QWidget*>(QStringLiteral("miniPlayerOpen"));
    QTest::mouseClick(open, Qt::LeftButton);
    // The second click comes while the first page is still open and must add neither a route call
    // nor a page: depth 2 is the home page plus one playlist.
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(routes.chats(QStringLiteral("openAudioPlaylist")), std::vector<qint64>{chat});
    EXPECT_EQ(navigator->depth(), 2);
    navigator->popPage(navigator->currentWidget());
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    // Lets the coroutine that waits in openAudioPlaylist() finish, so that the host knows the page
    // has closed before the next click.
    testsupport::processQueuedEvents();
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(routes.chats(QStringLiteral("openAudioPlaylist")), (std::vector<qint64>{chat, chat}))
        << "after it closed, a tap opens it again";
}

TEST_F(ChatAudioHostTest, SigningOutHidesTheBar) {
    runTask(player().playTrack(track("a"), chat, 1, QStringLiteral("t")));
    ASSERT_TRUE(host->isVisible());
    runTask(env.session->logout());
    ASSERT_TRUE(waitUntil([&] { return !host->isVisible(); }));
}

TEST_F(ChatAudioHostTest, Renders) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "renders only with ZUNO_RENDER_DIR";
    runTask(player().playTrack(track("a"), 987654, 1, QStringLiteral("Morning walk.mp3")));
    // Gives four sets of pictures, from mini_player_light_en to mini_player_dark_ru. The chat has
    // no title, so the subtitle is the translated playlist name and changes with the language.
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const char* language : {"en", "ru"}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            // The bar was filled before this theme and locale were set, so it is filled again
            // before the picture is taken.
            host->refresh();
            testsupport::renderPngSizes(&window, QStringLiteral("mini_player_%1_%2")
                                                     .arg(brightness == kit::Brightness::dark ? "dark" : "light",
                                                          language));
        }
    // The theme belongs to the application, not to the fixture, and the loop ends on dark; light
    // is put back for the tests that follow.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace zuno
