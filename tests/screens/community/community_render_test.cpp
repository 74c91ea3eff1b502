/*
 * Renders the community screens to PNG files in both themes and two languages, for people to look
 * at; the tests compare no pixels. Work is done only when ZUNO_RENDER_DIR is set: without it the
 * fixture creates no chats and each test skips. The fixture's constructor fills the service, a
 * test signs in and adds media where needed, and renderEveryLook() then builds, pushes and
 * pictures a fresh page for each look. The ids and seqs stored in the fixture link a channel post
 * to its discussion thread, so the seeding order matters. Media tests must sign in before
 * attachMedia(), which needs the session.
 */
#include "community_fixture.h"

#include "kit/fields.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "screens/community/channel_catalog_screen.h"
#include "screens/community/channel_comments_screen.h"
#include "screens/community/community_preview_screen.h"
#include "screens/community/post_editor_screen.h"
#include "media/attachment_upload.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/chat_audio_player.h"
#include "media/media_transfers.h"
#include "screens/conversation/composer_area.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "support/render_png.h"
#include "support/encoded_image.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QLineEdit>

using namespace communitytest;

namespace {

// Sound output that says it plays, 12 s into a 37 s track.
class PlayingEngine final : public zuno::AudioEngine {
public:
    // Duration and position go out before playing, so a listener already knows them when playback
    // is reported. The position then stays put, because nothing else emits it, and the pictures
    // come out the same each time.
    QCoro::Task<> play(zuno::MediaRef) override {
        Q_EMIT duration(std::chrono::seconds(37));
        Q_EMIT position(std::chrono::seconds(12));
        Q_EMIT playing(true);
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    void dispose() override {}
};

class CommunityRender : public CommunityFixture {
protected:
    // Runs before a test body can skip, so it checks the variable itself. Without it the ids below
    // stay 0 and must not be used.
    CommunityRender() {
        if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
            return;
        channel = publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Weekend Kitchen"), QStringLiteral("kitchen"));
        service.addMember(channel, anna, 0);
        // A second channel with "kitchen" in its title and address, so the catalog search has more
        // than one candidate. It also takes join requests, unlike the first.
        publicCommunity(v1::CHAT_TYPE_CHANNEL, bob, QStringLiteral("Kitchen Garden Notes"), QStringLiteral("garden_kitchen"), true);
        group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Weekend Kitchen chat"));
        // The discussion group is linked before the first post, because the thread_seq of that
        // post is read right after posting.
        service.editChat(channel, [&](v1::Chat& c) { c.set_discussion_chat_id(group); });
        const v1::Message post = service.postMessage(
            channel, bob, QStringLiteral("Pumpkin soup in 30 minutes: pumpkin, carrot, ginger and a little cream."));
        postSeq = post.seq();
        threadSeq = post.post_meta().thread_seq();
        // Comments are group messages that reply into the thread. They are posted plain and get
        // their reply_to_seq by an edit: the first points at the thread's own message, the answer
        // at the first comment.
        const v1::Message first = service.postHistoryOnly(group, anna, QStringLiteral("Made it yesterday, delicious!"));
        service.editMessage(group, first.seq(), [&](v1::Message& m) { m.set_reply_to_seq(threadSeq); });
        const v1::Message answer = service.postHistoryOnly(group, bob, QStringLiteral("Thank you! Try coconut milk next time."));
        service.editMessage(group, answer.seq(), [&](v1::Message& m) { m.set_reply_to_seq(first.seq()); });
        service.postMessage(channel, bob, QStringLiteral("Cheesecakes on Saturday. Which cottage cheese do you use?"));
    }
    // Calls make() four times, for two brightnesses times two languages. Each call must return a
    // new page, since the previous one goes away with its window. Anything make() does to the
    // service or to shared state is also repeated four times.
    template <typename Make>
    void renderEveryLook(const QString& name, Make make) {
        for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            // Theme and locale are set before make(), so the page is built with them from the
            // start.
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
                zuno::setLocale(lang);
                openWindow(1280, 720);
                QWidget* page = make();
                push(page);
                // The condition is never true, so this is a plain 300 ms of event processing in
                // which loads, layout and short timers can finish before the picture is taken.
                testsupport::waitUntil([&] { return false; }, std::chrono::milliseconds(300));
                // The file name joins screen, theme and language, for example "catalog_dark_ru".
                testsupport::renderPngSizes(nav.get(), name + (b == kit::Brightness::dark ? QStringLiteral("_dark_") : QStringLiteral("_light_")) + lang);
                nav.reset();
            }
        }
    }
    // Pages go first because they may still use the media objects. The cache instance is cleared
    // next, since it points at a member of this fixture that is about to be destroyed.
    ~CommunityRender() override {
        nav.reset();
        media.reset();
        zuno::MediaCache::setInstance(nullptr);
        zuno::MediaTransfers::I().dispose();
    }
    // Needs a signed-in session. The cache is installed first, so it is in place when the
    // attachments start to work.
    void attachMedia() {
        zuno::MediaCache::setInstance(&cache);
        media = std::make_unique<zuno::MediaAttachments>(*session);
        media->attach();
    }
    // A sunset-coloured picture, as a PNG.
    static QByteArray picture(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(0xFFF4A261u));
        g.setColorAt(1, QColor(0xFF2A9D8Fu));
        p.fillRect(image.rect(), g);
        // The painter must let go of the image before the image is encoded.
        p.end();
        return testsupport::encodedImage(image);
    }
    // A photo post with formatted text and a link, its thread and one comment with a link.
    void mediaPost() {
        // Needs a session with attachMedia() done, and the channel and group from the constructor.
        // The upload comes first because the post's attachment is the value it returns.
        zuno::BytesUpload up;
        up.chatId = channel;
        up.bytes = picture(640, 400);
        up.mime = QStringLiteral("image/png");
        up.name = QStringLiteral("soup.png");
        up.thumb = picture(32, 20);
        const v1::Attachment photo = testsupport::runTask(session->uploadMedia(std::move(up)), std::chrono::seconds(30));
        const QString text = QStringLiteral("Recipe of the week: the full list at https://example.org/soup");
        const v1::Message post = service.postMessage(channel, bob, text);
        mediaSeq = post.seq();
        mediaThread = post.post_meta().thread_seq();
        service.editMessage(channel, post.seq(), [&](v1::Message& m) {
            m.set_kind(v1::MESSAGE_KIND_PHOTO);
            *m.mutable_attachment() = photo;
            auto* bold = m.add_entities();
            bold->set_type("bold");
            bold->set_offset(0);
            // Covers "Recipe of the week", which is 18 characters from offset 0.
            bold->set_length(18);
        });
        const v1::Message c = service.postHistoryOnly(group, anna, QStringLiteral("**Great**! Same idea on https://example.org/pumpkin"));
        service.editMessage(group, c.seq(), [&](v1::Message& m) {
            m.set_reply_to_seq(mediaThread);
            auto* italic = m.add_entities();
            italic->set_type("italic");
            italic->set_offset(0);
            // Covers "**Great**" with its four asterisks: 2 + 5 + 2 = 9.
            italic->set_length(9);
        });
        // Loaded after the edits, with a bound one past the post, so that the session holds the
        // post with its photo and formatting.
        testsupport::runTask(session->loadHistory(channel, mediaSeq + 1));
    }
    qint64 channel = 0, group = 0, postSeq = 0, threadSeq = 0, mediaSeq = 0, mediaThread = 0;
    // Declared before the cache, whose path lies inside this directory. Members are destroyed in
    // reverse order, so the cache is gone before the directory is removed.
    QTemporaryDir files;
    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(files.filePath(QStringLiteral("media_cache")))};
    std::unique_ptr<zuno::MediaAttachments> media;
};

TEST_F(CommunityRender, EveryScreen) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    signIn("anna");
    // The comments page is opened by the post's seqs, so the session is first given time to
    // receive the post and its meta.
    testsupport::waitUntil([&] { return session->postMeta(channel, postSeq) != nullptr; });
    renderEveryLook(QStringLiteral("catalog"), [&] {
        auto* page = new zuno::ChannelCatalogScreen(*session);
        page->field()->editor()->setText(QStringLiteral("kitchen"));
        // The search waits for typing to pause. Moving the test clock by the debounce time starts
        // it at once, within each round.
        clock->advance(zuno::ChannelCatalogScreen::kDebounceMs);
        return page;
    });
    renderEveryLook(QStringLiteral("preview"), [&] {
        return new zuno::CommunityPreviewScreen(*session, {.address = QStringLiteral("@kitchen")}, {});
    });
    renderEveryLook(QStringLiteral("preview_failed"), [&] {
        // No community has this address, so the load fails and the page is pictured in its error
        // state.
        return new zuno::CommunityPreviewScreen(*session, {.address = QStringLiteral("@nobody")}, {});
    });
    renderEveryLook(QStringLiteral("comments"), [&] {
        return new zuno::ChannelCommentsScreen(*session, {channel, postSeq, group, threadSeq});
    });
    renderEveryLook(QStringLiteral("post_suggest"), [&] {
        // No post to edit, and the last flag set: the editor as a reader sees it when suggesting a
        // post.
        return new zuno::PostEditorScreen(*session, channel, std::nullopt, true);
    });
    // The remaining pages belong to the channel's owner, so bob takes over from anna.
    endSession();
    signIn("bob");
    testsupport::waitUntil([&] { return !session->messagesOf(channel).empty(); });
    renderEveryLook(QStringLiteral("post_new"), [&] { return new zuno::PostEditorScreen(*session, channel); });
    renderEveryLook(QStringLiteral("post_edit"), [&] {
        auto* page = new zuno::PostEditorScreen(*session, channel, postSeq);
        return page;
    });
}

TEST_F(CommunityRender, MediaPostsAndThePublishButton) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    signIn("bob");
    attachMedia();
    mediaPost();
    // Who may post is known with the members, as in the chat screen.
    testsupport::waitUntil([&] { return session->chatOf(channel) != nullptr; });
    testsupport::runTask(session->loadMembers(channel));
    renderEveryLook(QStringLiteral("comments_media"), [&] {
        return new zuno::ChannelCommentsScreen(*session, {channel, mediaSeq, group, mediaThread});
    });
    renderEveryLook(QStringLiteral("post_edit_media"), [&] { return new zuno::PostEditorScreen(*session, channel, mediaSeq); });
    renderEveryLook(QStringLiteral("channel_composer"), [&] {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free height and pushes the composer to the bottom edge, where a
        // chat has it.
        column->addStretch(1);
        column->addWidget(new zuno::ComposerArea(*session, channel));
        return page;
    });
    // The busy editor while its upload runs: the request waits, the transfer stands at 40 %.
    const QString path = files.filePath(QStringLiteral("big.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(picture(800, 500));
    }
    // Stands in for the file dialog and answers with the prepared file at once. The platform
    // object is shared, so it is reset after the pictures.
    zuno::PostEditorPlatform::I().pickFile = [path](QWidget*, bool) -> QCoro::Task<std::optional<QString>> { co_return path; };
    // The order inside matters. The picked file must be in place before publish(), and the delay
    // must be set before the upload request goes out. The delay covers one request, so each look
    // sets it anew. The progress is written last, over whatever publish() has reported: 2516582 of
    // 6291456 bytes is 40 %.
    renderEveryLook(QStringLiteral("post_busy"), [&] {
        auto* page = new zuno::PostEditorScreen(*session, channel);
        testsupport::runTask(page->pickMedia(false));
        service.setReplyDelay(Body::kUploadFile, std::chrono::seconds(30), 1);
        page->publish(); // not awaited: it waits on the held request
        const QString key = QString::fromLatin1(zuno::PostEditorScreen::kProgressKey);
        zuno::MediaTransfers::I().begin(key, 6 * 1048576);
        zuno::MediaTransfers::I().update(key, 2516582, 6 * 1048576);
        return page;
    });
    zuno::PostEditorPlatform::I().reset();
}

TEST_F(CommunityRender, FilePostsAndAChannelPostSpoiler) {
    if (qEnvironmentVariableIsEmpty("ZUNO_RENDER_DIR"))
        GTEST_SKIP() << "pictures only when ZUNO_RENDER_DIR is set";
    signIn("anna");
    attachMedia();
    // Uploads bytes as a file of the given type. A positive duration adds a waveform of 40 bars; a
    // duration of 0, as for the PDF, leaves it empty.
    const auto upload = [&](const QByteArray& bytes, const char* mime, const char* name, qint32 ms) {
        zuno::BytesUpload up;
        up.chatId = channel;
        up.bytes = bytes;
        up.mime = QString::fromLatin1(mime);
        up.name = QString::fromLatin1(name);
        up.durationMs = ms;
        // Bar heights run from 4 to 29 in a fixed pattern: 4, 11, 18, 25, 6 and so on, since (4 *
        // 7) % 26 is 2.
        for (int i = 0; ms > 0 && i < 40; ++i)
            up.waveform.push_back(quint32(4 + (i * 7) % 26));
        return testsupport::runTask(session->uploadMedia(std::move(up)), std::chrono::seconds(30));
    };
    // Posts the text, then turns the post into a file post by an edit. The returned message is the
    // one from before the edit; callers use only its seq and thread_seq.
    const auto filePost = [&](const QString& text, const v1::Attachment& a, v1::MessageKind kind) {
        const v1::Message post = service.postMessage(channel, bob, text);
        service.editMessage(channel, post.seq(), [&](v1::Message& m) {
            m.set_kind(kind);
            *m.mutable_attachment() = a;
        });
        return post;
    };
    // 754000 ms is 12 minutes 34 seconds, long enough to show a two-digit minute count.
    const v1::Message audio = filePost(QStringLiteral("Tonight's episode: how to roast pumpkin seeds"),
                                       upload(QByteArray(9000, 'a'), "audio/ogg", "episode.ogg", 754000),
                                       v1::MESSAGE_KIND_AUDIO);
    const v1::Message spoken = service.postHistoryOnly(group, bob, QStringLiteral("And a short answer to the questions"));
    const v1::Attachment answer = upload(QByteArray(4000, 'b'), "audio/ogg", "answer.ogg", 37000);
    service.editMessage(group, spoken.seq(), [&](v1::Message& m) {
        // Replying to the thread of the audio post makes this recording a comment under it.
        m.set_reply_to_seq(audio.post_meta().thread_seq());
        m.set_kind(v1::MESSAGE_KIND_AUDIO);
        *m.mutable_attachment() = answer;
    });
    const v1::Message pdf = filePost(QStringLiteral("The full menu for the autumn festival"),
                                     upload(QByteArray(254000, 'p'), "application/pdf", "Autumn festival menu.pdf", 0),
                                     v1::MESSAGE_KIND_DOCUMENT);
    const v1::Message secret = service.postMessage(channel, bob, QStringLiteral("The prize goes to Anna, congratulations!"));
    service.editMessage(channel, secret.seq(), [](v1::Message& m) {
        auto* e = m.add_entities();
        e->set_type("spoiler");
        // Offset 18 is just after "The prize goes to ", so the four hidden characters are "Anna".
        e->set_offset(18);
        e->set_length(4);
    });
    testsupport::runTask(session->loadHistory(channel, secret.seq() + 1));
    renderEveryLook(QStringLiteral("comments_audio"), [&] {
        return new zuno::ChannelCommentsScreen(*session, {channel, audio.seq(), group, audio.post_meta().thread_seq()});
    });
    // The answer playing, a third of the way in.
    zuno::ChatAudioPlayer::setEngineFactory([]() -> QCoro::Task<std::unique_ptr<zuno::AudioEngine>> {
        // The factory must be in place before playTrack(), so that the player gets this silent
        // engine.
        co_return std::make_unique<PlayingEngine>();
    });
    // The track is started as the group's message with this seq, the same one the comments page
    // lists, so the page can show that comment as the playing one.
    testsupport::runTask(zuno::ChatAudioPlayer::forSession(*session).playTrack(answer, group, spoken.seq(),
                                                                                QStringLiteral("answer.ogg")));
    renderEveryLook(QStringLiteral("comments_audio_playing"), [&] {
        return new zuno::ChannelCommentsScreen(*session, {channel, audio.seq(), group, audio.post_meta().thread_seq()});
    });
    // The player is shut down while the engine factory is still set. The factory is cleared
    // afterwards, and the document pictures have no track playing.
    testsupport::runTask(zuno::ChatAudioPlayer::shutdownSession(*session));
    zuno::ChatAudioPlayer::setEngineFactory({});
    renderEveryLook(QStringLiteral("comments_document"), [&] {
        return new zuno::ChannelCommentsScreen(*session, {channel, pdf.seq(), group, pdf.post_meta().thread_seq()});
    });
    for (const bool reveal : {false, true}) {
        renderEveryLook(reveal ? QStringLiteral("feed_spoiler_revealed") : QStringLiteral("feed_spoiler_hidden"), [&] {
            auto* feed = new zuno::MessageFeed(*session, channel);
            const qint64 seq = secret.seq();
            // The feed needs a moment to load, so this runs 100 ms later, inside the 300 ms that
            // renderEveryLook() waits. With the feed as context object, the timer dies with it.
            // The signal names the post whose spoiler is to open, and jumpToEnd() brings that
            // post, the channel's last, into view.
            QTimer::singleShot(100, feed, [feed, seq, reveal] {
                auto* view = feed->findChild<zuno::FeedView*>();
                if (reveal)
                    Q_EMIT view->spoilersRevealed({seq});
                view->jumpToEnd();
            });
            return feed;
        });
    }
}

} // namespace
