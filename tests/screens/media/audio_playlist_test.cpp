// The chat playlist: its paging and merge rules, and the page over a
// signed-in session against the development server with a silent player.
// ZUNO_RENDER_DIR=… also writes its pictures.
#include "screens/media/audio_playlist_screen.h"

#include "kit/navigator.h"
#include "kit/tap_row.h"
#include "kit/theme.h"
#include "media/chat_audio_player.h"
#include "session/media/attachment_download.h"
#include "session/session.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/signed_in_env.h"

#include <QLabel>
#include <QPainter>
#include <QBuffer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zuno {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

constexpr qint64 kChat = 7;

// Builds a message whose fields all follow from `seq`: `audio(40)` has file id "f40" and a length
// of 40,000 ms. A test can therefore tell from a row which message it came from. The defaults give
// an audio message of `kChat`; another chat or kind has to be asked for.
v1::Message audio(qint64 seq, qint64 chat = kChat, v1::MessageKind kind = v1::MESSAGE_KIND_AUDIO) {
    v1::Message m;
    m.set_chat_id(chat);
    m.set_seq(seq);
    m.set_kind(kind);
    m.mutable_attachment()->set_file_id("f" + std::to_string(seq));
    m.mutable_attachment()->set_duration_ms(int(seq * 1000));
    return m;
}

// Newest first, the order in which the tests feed pages to the list. `page(75, 46)` gives 30
// messages and `page(15, 1)` gives 15. A `from` below `to` gives an empty page.
QList<v1::Message> page(qint64 from, qint64 to) { // from down to `to`, inclusive
    QList<v1::Message> out;
    for (qint64 s = from; s >= to; --s)
        out << audio(s);
    return out;
}

// Stands for a session that holds no copy of the message, so the list has to use the one it was
// handed. The change test below swaps in a lookup that does return a copy.
const AudioPlaylistList::Cached kNoCache = [](const v1::Message&) { return std::optional<v1::Message>(); };
// Accepts everything but deleted messages. The list learns of a deletion through this predicate,
// so a test that passes it can remove a row by sending the same seq with the deleted flag set.
const AudioPlaylistList::Available kAll = [](const v1::Message& m) { return !m.deleted(); };

std::vector<qint64> seqs(const AudioPlaylistList& list) {
    std::vector<qint64> out;
    for (const auto& m : list.items())
        out.push_back(m.seq());
    return out;
}

// Milliseconds are cut, not rounded: 247,999 ms is 247 whole seconds, which is 4:07 and not 4:08.
// Minutes get a leading zero only once there are hours, as 43,389 s = 12 h + 3 min + 9 s shows,
// and a negative time reads as zero.
TEST(PlaylistDurationText, MinutesUnpaddedUntilAnHourThenHours) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:00"}, {-20, "0:00"}, {247'999, "4:07"}, {3'599'999, "59:59"}, {3'600'000, "1:00:00"},
        {43'389'000, "12:03:09"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(playlistDurationText(ms), QString::fromLatin1(text)) << ms;
}

// The cursor is the lowest seq received so far, so it stands at 46 after 75 down to 46. Two pages
// of 30 leave `hasMore()` true, and the page of 15 turns it off. The list keeps its newest-first
// order across all three pages.
TEST(AudioPlaylistList, SeventyFiveTracksComeInPagesOfThirtyThirtyAndFifteen) {
    AudioPlaylistList list(kChat);
    list.addPage(page(75, 46), kNoCache, kAll);
    EXPECT_EQ(list.cursor(), 46);
    EXPECT_TRUE(list.hasMore());
    list.addPage(page(45, 16), kNoCache, kAll);
    EXPECT_TRUE(list.hasMore());
    list.addPage(page(15, 1), kNoCache, kAll);
    EXPECT_FALSE(list.hasMore());
    EXPECT_EQ(list.items().size(), 75u);
    EXPECT_EQ(list.items().front().seq(), 75);
    EXPECT_EQ(list.items().back().seq(), 1);
}

// The cursor follows what the server sent and not what was listed. If it stayed put when every
// message of a page is unavailable, the next request would bring the same page again.
TEST(AudioPlaylistList, UnavailablePagesStillMoveTheCursorAndAStuckPageEndsThePaging) {
    AudioPlaylistList list(kChat);
    const AudioPlaylistList::Available none = [](const v1::Message&) { return false; };
    list.addPage(page(90, 61), kNoCache, none);
    EXPECT_TRUE(list.items().empty());
    EXPECT_EQ(list.cursor(), 61) << "the next request asks for older messages";
    EXPECT_TRUE(list.hasMore());

    // A full page with nothing below the cursor (other chats, seq 0, repeats) does not move it.
    QList<v1::Message> stuck = page(70, 61);
    // Ten repeats and twenty messages of chat 8 make 30, the size of a full page, so its length
    // alone does not end the paging. The lowest seq of chat 7 in it is 61, which is the cursor
    // already, and seqs 100 to 119 belong to the other chat. Nothing moves the cursor down, so the
    // list stops asking instead of looping.
    for (int i = 0; i < 20; ++i)
        stuck << audio(100 + i, /*chat=*/8);
    list.addPage(stuck, kNoCache, kAll);
    EXPECT_EQ(list.cursor(), 61);
    EXPECT_FALSE(list.hasMore());
    EXPECT_TRUE(list.items().empty());
}

// `onMessage()` returns whether the list changed. The window here is 60 down to 31. The count goes
// to 31 with seq 61, stays there for the edit of 40, and drops to 30 when 45 is deleted.
TEST(AudioPlaylistList, ChangesInsertReplaceAndRemoveAndOlderOnesWaitForTheirPage) {
    AudioPlaylistList list(kChat);
    list.addPage(page(60, 31), kNoCache, kAll);
    EXPECT_TRUE(list.onMessage(audio(61), kNoCache, kAll));
    EXPECT_EQ(list.items().front().seq(), 61) << "a new one goes on top";
    // Listing 12 now would leave a gap between it and 31. It is left out because the page that
    // holds it is still to be loaded.
    EXPECT_FALSE(list.onMessage(audio(12), kNoCache, kAll)) << "older than the window while more remain";
    EXPECT_FALSE(list.onMessage(audio(50, /*chat=*/9), kNoCache, kAll));

    v1::Message edited = audio(40);
    edited.mutable_attachment()->set_name("renamed.mp3");
    // The same seq replaces its row and adds no second one, which the unchanged count of 31
    // confirms below.
    EXPECT_TRUE(list.onMessage(edited, kNoCache, kAll));
    const auto at40 = std::find_if(list.items().begin(), list.items().end(), [](auto& m) { return m.seq() == 40; });
    EXPECT_EQ(at40->attachment().name(), "renamed.mp3");
    EXPECT_EQ(list.items().size(), 31u);

    v1::Message deleted = audio(45);
    deleted.set_deleted(true);
    EXPECT_TRUE(list.onMessage(deleted, kNoCache, kAll));
    EXPECT_EQ(list.items().size(), 30u);
    EXPECT_FALSE(list.onMessage(deleted, kNoCache, kAll)) << "already gone";

    // The session's copy wins over what arrives.
    const AudioPlaylistList::Cached deletedInCache = [](const v1::Message& m) {
        v1::Message copy = m;
        copy.set_deleted(m.seq() == 33);
        return std::optional<v1::Message>(copy);
    };
    // The message that arrives is not deleted, but the copy from the lookup is. The row goes away
    // and the call reports a change, so availability is judged on the copy.
    EXPECT_TRUE(list.onMessage(audio(33), deletedInCache, kAll));
    const std::vector<qint64> listed = seqs(list);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 33), 0);

    // The predicate names the rows that stay: after the call only even seqs are left. The result
    // is true because odd ones were dropped.
    EXPECT_TRUE(list.prune([](const v1::Message& m) { return m.seq() % 2 == 0; }));
    for (const qint64 s : seqs(list))
        EXPECT_EQ(s % 2, 0);
}

// One member is changed at a time, and `b = a` restores equality in between, so each failure
// points at one member. The attachment is compared by its contents: the file id stays the same
// here and only the name differs. The page relies on this comparison to ignore signals that change
// nothing it shows.
TEST(PlayerSnapshot, EqualsWhenTheNineMembersAreEqual) {
    PlayerSnapshot a;
    a.seq = 3;
    a.attachment = audio(3).attachment();
    PlayerSnapshot b = a;
    EXPECT_EQ(a, b);
    b.attachment->set_name("x");
    EXPECT_FALSE(a == b);
    b = a;
    b.repeat = AudioRepeatMode::one;
    EXPECT_FALSE(a == b);
    b = a;
    b.loading = true;
    EXPECT_FALSE(a == b);
}

// ---- the page ----

class SilentEngine final : public AudioEngine {
public:
    // Each of these tasks finishes at once without a sound or a position report. `co_return` is
    // what makes an empty body a coroutine. Tests of the page therefore send the player's
    // `changed()` signal themselves when they need one.
    QCoro::Task<> play(MediaRef) override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    void dispose() override {}
};

// Answers every file lookup with a path, so a track counts as cached whatever its key. Nothing
// exists at that path, which is enough because the silent engine does not open what it is given.
class CachedMedia final : public AttachmentMedia {
public:
    QCoro::Task<std::optional<QString>> cachedFile(QString key) override { co_return QStringLiteral("/cache/") + key; }
    QCoro::Task<std::optional<QByteArray>> cachedBytes(QString) override { co_return std::nullopt; }
    QCoro::Task<FetchedMedia> fetch(AttachmentFetch) override {
        // The `co_return` after the throw is not reached, but it makes this function a coroutine.
        // The error is thereby kept in the task and thrown where the task is awaited, not at the
        // call.
        throw StateError(QStringLiteral("offline"));
        co_return FetchedMedia{};
    }
    bool isTagMismatch(std::exception_ptr) const override { return false; }
};

QByteArray jpeg(QColor color) {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(color);
    // The painter is a temporary that ends with this statement. Painting is thus finished before
    // the image is saved.
    QPainter(&image).fillRect(24, 24, 48, 48, color.darker(160));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 85);
    return out;
}

// Runs the page on a real session and player; only the sound engine and the media store are
// replaced. A test seeds the server, starts a track so that the player is in the page's chat, then
// opens the page and waits for its loads. The order matters because a page whose chat is not the
// player's closes at once.
class AudioPlaylistScreenTest : public ::testing::Test {
protected:
    testsupport::ScopedLocale locale{QStringLiteral("en")};
    AudioPlaylistScreenTest() {
        // Set before anything asks for the session's player, so that no test starts a real audio
        // engine. The lambda is a coroutine and captures nothing, so it has no captured state that
        // could be gone when it runs.
        ChatAudioPlayer::setEngineFactory([]() -> QCoro::Task<std::unique_ptr<AudioEngine>> {
            co_return std::make_unique<SilentEngine>();
        });
        env.signIn("mira");
        env.session->setAttachmentMedia(&media);
        chat = env.service.addChat(v1::CHAT_TYPE_PRIVATE, {mira, bob}, QStringLiteral("Bob Stone"));
        other = env.service.addChat(v1::CHAT_TYPE_PRIVATE, {mira, carol});
        nav.resize(800, 600);
        nav.setRoot(new QLabel(QStringLiteral("home")));
        nav.show();
    }
    ~AudioPlaylistScreenTest() override {
        // The pages go first because they hold a reference to the player. Popping only schedules
        // their deletion, and sending the DeferredDelete events carries it out here. Only then is
        // the player shut down and the engine factory cleared for the next test.
        nav.popToFirst();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runTask(ChatAudioPlayer::shutdownSession(*env.session));
        ChatAudioPlayer::setEngineFactory({});
        // The session holds a plain pointer to `media`. That member is declared after `env` and so
        // is destroyed before it, which would leave the session with a dangling pointer.
        env.session->setAttachmentMedia(nullptr);
    }
    // `count` audio messages of the chat on the server, voice messages and
    // audio files by turns, among text messages and a non-audio document.
    void seed(qint64 chatId, int count) {
        // Each round adds two messages, the track and then a text, so `seed(chat, 5)` puts ten
        // messages in the chat and the page must pick out five. The track is posted empty and then
        // edited on the server, which is how it gets its attachment.
        for (int i = 1; i <= count; ++i) {
            const v1::Message m = env.service.postHistoryOnly(chatId, i % 2 ? bob : mira, QString());
            env.service.editMessage(chatId, m.seq(), [i](v1::Message& e) {
                auto* a = e.mutable_attachment();
                a->set_file_id("track" + std::to_string(i));
                a->set_duration_ms(i * 61'000);
                // Odd rounds are voice messages by kind and carry no name. Even rounds are plain
                // documents that count as audio only through their MIME type, so the list has to
                // cover both routes.
                if (i % 2) {
                    e.set_kind(v1::MESSAGE_KIND_AUDIO);
                    a->set_mime("audio/ogg");
                } else {
                    e.set_kind(v1::MESSAGE_KIND_DOCUMENT);
                    a->set_name(QStringLiteral("Track %1 — a long title that does not fit one line of the row.mp3")
                                    .arg(i)
                                    .toStdString());
                    a->set_mime("audio/mpeg");
                    // Every fourth track has a cover, which leaves documents both with and without
                    // one. The remainder keeps the hue within 0 to 359: track 12 gives 480, which
                    // becomes 120.
                    if (i % 4 == 0)
                        a->set_thumb(jpeg(QColor::fromHsv((i * 40) % 360, 160, 200)).toStdString());
                }
            });
            env.service.postHistoryOnly(chatId, bob, QStringLiteral("text %1").arg(i));
        }
    }
    ChatAudioPlayer& player() { return ChatAudioPlayer::forSession(*env.session); }
    // An attachment for `playTrack()` that needs no message on the server. Tests use it to put the
    // player into a chat before the page opens.
    v1::Attachment track(const char* id) {
        v1::Attachment a;
        a.set_file_id(id);
        a.set_name("Morning walk.mp3");
        a.set_mime("audio/mpeg");
        a.set_duration_ms(245'000);
        return a;
    }
    // The page is always for `chat`. The navigator takes it over, and it is deleted after it
    // leaves the stack, so a test that looks at it later holds it in a QPointer.
    AudioPlaylistScreen* open() {
        auto* page = new AudioPlaylistScreen(*env.session, player(), chat);
        nav.pushDetached(page);
        return page;
    }

    testsupport::SignedInEnv env;
    const qint64 mira = env.addPerson("mira", "Mira");
    const qint64 bob = env.addPerson("bob", "Bob Stone");
    const qint64 carol = env.addPerson("carol", "Carol");
    qint64 chat = 0, other = 0;
    CachedMedia media;
    kit::Navigator nav;
};

TEST_F(AudioPlaylistScreenTest, ListsTheChatsAudioNewestFirstAndPlaysARow) {
    seed(chat, 5);
    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("Morning walk.mp3")));
    AudioPlaylistScreen* page = open();
    // Waiting for `hasMore()` to turn false as well ensures the counts below are taken from the
    // full list.
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->list().hasMore(); }));
    ASSERT_EQ(page->list().items().size(), 5u);
    EXPECT_GT(page->list().items().front().seq(), page->list().items().back().seq());
    // The title is waited for separately, since it may arrive after the list has loaded.
    EXPECT_TRUE(waitUntil([&] { return page->appBar()->title() == QStringLiteral("Bob Stone"); })) << page->appBar()->title().toStdString();

    const qint64 seq = page->list().items().front().seq();
    auto* row = page->findChild<kit::TapRow*>(QStringLiteral("playlistRow%1").arg(seq));
    ASSERT_NE(row, nullptr);
    page->select(seq);
    ASSERT_TRUE(waitUntil([&] { return player().seq() == seq; }));
    // The newest of five tracks is number 5, an odd one, so it is a voice message without a name
    // and the player has to supply the title.
    EXPECT_EQ(player().attachment()->file_id(), "track5");
    EXPECT_EQ(player().title(), QStringLiteral("🎤 Voice message")) << "a voice message without a name";
    ASSERT_TRUE(waitUntil([&] { return page->display().seq == seq; })) << "the page follows the player";
}

TEST_F(AudioPlaylistScreenTest, PagesLoadUntilTheListOutgrowsTheView) {
    seed(chat, 75);
    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("t")));
    AudioPlaylistScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->list().items().size() >= 30; }));
    // It asks for more while the view is not filled: until a pass asks for nothing.
    for (size_t seen = 0; seen != page->list().items().size();) {
        seen = page->list().items().size();
        testsupport::drainQueuedEvents();
        ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    }
    EXPECT_LT(page->list().items().size(), 75u) << "60 rows already reach far below an 800 × 600 view";
    EXPECT_TRUE(page->list().hasMore());
    auto* scroll = page->findChild<QAbstractScrollArea*>(QStringLiteral("playlistList"));
    // Jumping to the bottom is what makes the page ask for more. The limit of ten turns a list
    // that stops loading into a failed check below instead of an endless loop.
    for (int i = 0; i < 10 && page->list().hasMore(); ++i) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        waitUntil([&] { return !page->loading(); });
        testsupport::processQueuedEvents();
    }
    EXPECT_EQ(page->list().items().size(), 75u);
    EXPECT_FALSE(page->list().hasMore());
}

TEST_F(AudioPlaylistScreenTest, AFailedPageShowsRetryAndRetryLoadsIt) {
    seed(chat, 3);
    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("t")));
    // Set before the page opens, because the page sends its first request on opening. The retry
    // can succeed only if the fault has been used up by that request.
    env.service.setFault(v1::Envelope::kGetAudioMessages,
                         {testsupport::Reply::error(v1::ERROR_CODE_INTERNAL, QStringLiteral("boom")), 1});
    AudioPlaylistScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return page->error().has_value(); }));
    auto* retry = page->findChild<QWidget*>(QStringLiteral("playlistRetry"));
    EXPECT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->list().items().size() == 3; }));
    EXPECT_FALSE(page->error());
    EXPECT_FALSE(retry->isVisible());
}

TEST_F(AudioPlaylistScreenTest, PositionTicksDoNotRedrawThePage) {
    seed(chat, 2);
    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("t")));
    AudioPlaylistScreen* page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->list().items().size() == 2; }));
    // Counted after loading has ended, so that redraws caused by arriving rows do not mix with
    // those caused by the player.
    const int before = page->redraws();
    for (int i = 0; i < 5; ++i)
        Q_EMIT player().changed(); // what a position report looks like to the page
    EXPECT_EQ(page->redraws(), before);
    player().cycleRepeatMode();
    // The repeat mode is part of the compared snapshot, so changing it must redraw the page, and
    // exactly once.
    EXPECT_EQ(page->redraws(), before + 1);
    player().cycleRepeatMode();
    player().cycleRepeatMode();
}

TEST_F(AudioPlaylistScreenTest, ThePlayerMovingToAnotherChatRemovesThePageFromUnderTheOneAbove) {
    seed(chat, 2);
    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("t")));
    // A QPointer turns null when its object is deleted, which lets the test prove the page is gone
    // without touching freed memory.
    QPointer<AudioPlaylistScreen> page = open();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    auto* above = new QLabel(QStringLiteral("above"));
    nav.pushDetached(above);
    runTask(player().playTrack(track("y"), other, 1, QStringLiteral("elsewhere")));
    EXPECT_TRUE(page->closed());
    // The stack held three pages: home, the playlist and the label above. Two remain, so the
    // playlist was taken from the middle and not popped off the top.
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 2; }));
    EXPECT_TRUE(nav.isCurrent(above)) << "the page above stays";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST_F(AudioPlaylistScreenTest, SigningOutClosesThePageAndAPageForAnotherChatNeverOpens) {
    runTask(player().playTrack(track("x"), other, 1, QStringLiteral("t")));
    QPointer<AudioPlaylistScreen> page = open();
    // `closed()` is true as soon as the page is built, while its removal from the stack is waited
    // for on the next line.
    EXPECT_TRUE(page->closed()) << "the player is in another chat";
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 1; }));

    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("t")));
    page = open();
    // Makes sure the page is really open first. Otherwise the depth check after logout would pass
    // without showing anything.
    ASSERT_FALSE(page->closed());
    runTask(env.session->logout());
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 1; }));
}

TEST_F(AudioPlaylistScreenTest, Renders) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "renders only with ZUNO_RENDER_DIR";
    seed(chat, 9);
    runTask(player().playTrack(track("x"), chat, 1, QStringLiteral("Morning walk — a long title of the track that goes on.mp3")));
    // Theme and language are set before the page is built, so every round opens a new page and
    // deletes the old one at its end. Nine tracks fit in one page of the list.
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const char* language : {"en", "ru"}) {
            kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent), false));
            // Hides the fixture's locale for one round only. Its destructor ends the override
            // before the next language is set.
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            AudioPlaylistScreen* page = open();
            ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->list().hasMore(); }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(&nav, QStringLiteral("playlist_%1_%2").arg(
                                                  brightness == kit::Brightness::dark ? "dark" : "light", language));
            nav.popToFirst();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    // The theme belongs to the whole process, so the light one is put back for the tests that run
    // after this one.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
} // namespace zuno
