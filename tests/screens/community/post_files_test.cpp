// Audio and document posts and comments: the voice bubble and the document
// tile of the chat, playing and opening through the session against the
// loopback server, and the menu they hand on.
#include "player_post_fixture.h"

#include "l10n/l10n.h"
#include "media/chat_audio_player.h"
#include "screens/community/channel_comments_screen.h"
#include "screens/media/expired_attachment.h"
#include "session/friendly_error.h"
#include "ui/bubbles/chat_voice_or_document.h"
#include "ui/media/document_open.h"
#include "ui/media/transfer_overlay_view.h"

#include <QContextMenuEvent>
#include <QFile>

using namespace communitytest;
using zuno::ChatAudioPlayer;
using zuno::ChatVoiceOrDocument;

namespace {

// A file that cannot be opened gives an empty array, so a comparison with the expected non-empty
// content fails instead of crashing.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the session's player, the click helpers and the file contents. The tests check which bytes
// reach the player or the desktop, so the contents need not be playable or readable.
class PostFilesTest : public PlayerPostFixture {
protected:
    // The player belongs to the session, so start() must have run before this is called.
    ChatAudioPlayer& player() { return ChatAudioPlayer::forSession(*session); }
    static void click(QWidget* w, QPointF at) { QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint()); }
    // The voice bubble's play button is the circle at its left.
    static QPointF playButton(const ChatVoiceOrDocument& view) {
        // Works from the bubble's current rectangle, and voice() must not be null; a view with
        // just a document tile has no such point.
        return view.voice()->rect().topLeft() + QPointF(20, 20);
    }

    const QByteArray sound = QByteArray(6000, 's');
    // Nine bytes of header and 3000 of filler, 3009 in all. The length and content differ from the
    // sound's, so a mix-up of the two files would show in the comparisons.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(3000, 'p');
};

// The cases share one session, so played and desktop.opened keep growing through the test and the
// later counts include the earlier cases.
TEST_F(PostFilesTest, ThePostCardPlaysAudioInTheChatsVoiceBubbleAndOpensADocumentFromItsTile) {
    start("anna");
    const v1::Attachment voice = upload(sound, QStringLiteral("audio/ogg"), QStringLiteral("voice.ogg"), 3000);
    const zuno::ChatEntry audioPost = post(QStringLiteral("Listen"), voice, v1::MESSAGE_KIND_AUDIO);
    // A post of kind audio gets the voice bubble alone; the MP3 further down, sent as a document,
    // gets both the player and the tile.
    ChatVoiceOrDocument* bubble = showCard(audioPost)->file();
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(bubble->voice()) << "a voice message is the chat's voice bubble";
    EXPECT_FALSE(bubble->hasDocumentTile());
    EXPECT_EQ(bubble->voice()->inputs().chatId, channel);
    EXPECT_EQ(bubble->voice()->inputs().seq, *audioPost.seq);
    EXPECT_TRUE(bubble->voice()->inputs().showTransfer);

    // Play: the session downloads the file and the player plays it, as in the chat.
    click(bubble, playButton(*bubble));
    // The click just starts the work: the file has to be downloaded before playing() turns true,
    // hence the long timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player().playing(); }, 20s));
    // The player is matched by chat, seq and attachment together, so that the same file in another
    // message would not pass for this one.
    EXPECT_TRUE(player().matches(channel, *audioPost.seq, voice));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(fileBytes(played.front()), sound) << "the downloaded and decrypted file";
    EXPECT_EQ(bubble->voice()->view().playing, true);
    // The same point now pauses. played must stay at one entry, since a new entry would mean that
    // the file was started again.
    click(bubble, playButton(*bubble));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player().playing(); }));
    EXPECT_EQ(played.size(), 1) << "a pause, not a second play";

    // A PDF: the tile with its badge, name and size; a tap downloads and opens it once, however often tapped.
    const v1::Attachment report = upload(pdf, QStringLiteral("application/pdf"), QStringLiteral("Report.PDF"));
    ChatVoiceOrDocument* tile = showCard(post(QStringLiteral("Read"), report, v1::MESSAGE_KIND_DOCUMENT))->file();
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->hasDocumentTile());
    EXPECT_FALSE(tile->voice()) << "a PDF has no player";
    EXPECT_EQ(tile->tile()->format.label, QStringLiteral("PDF"));
    EXPECT_EQ(tile->tile()->name, QStringLiteral("Report.PDF"));
    EXPECT_EQ(tile->tile()->sizeText, zuno::formatDocumentSize(pdf.size()));
    ASSERT_TRUE(tile->overlay());
    EXPECT_EQ(tile->overlay()->transferKey(), QString::fromStdString(report.file_id())) << "the download's progress";
    click(tile, tile->tileRect().center());
    // opening() is already true when the click returns. That flag is what makes the second
    // openDocument() return false, so one download leads to one opened file.
    EXPECT_TRUE(tile->opening());
    EXPECT_FALSE(tile->openDocument()) << "a second tap while the first runs";
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tile->opening(); }, 20s));
    EXPECT_FALSE(tile->error()) << tile->error().value_or(QString()).toStdString();
    // Checked with ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(fileBytes(desktop.opened.front()), pdf);
    // Just the end of the path is checked, and without regard to case; the folder and anything put
    // before the name are left open.
    EXPECT_TRUE(desktop.opened.front().endsWith(QStringLiteral("Report.PDF"), Qt::CaseInsensitive));

    // An MP3 sent as a file: the tile, with the player above it that plays it as an audio file.
    const v1::Attachment song = upload(sound, QStringLiteral("audio/mpeg"), QStringLiteral("Song.mp3"), 3000);
    // The bytes are the same as the voice message's, but the upload, the MIME type and the message
    // kind differ, and these lead to the tile with a player.
    const zuno::ChatEntry songPost = post({}, song, v1::MESSAGE_KIND_DOCUMENT);
    ChatVoiceOrDocument* file = showCard(songPost)->file();
    // All three are required before going on, because the lines below use the voice and the tile's
    // rectangle without further checks.
    ASSERT_TRUE(file && file->hasDocumentTile() && file->voice());
    EXPECT_FALSE(file->voice()->inputs().mine);
    EXPECT_TRUE(file->voice()->inputs().elapsedClock);
    // The tile must begin at or below the player's lower edge, so a click on the play button
    // cannot land on the tile.
    EXPECT_GE(file->tileRect().top(), file->voice()->rect().bottom());
    click(file, playButton(*file));
    // The player was last used for the voice post, so the wait also requires that it has moved on
    // to this post and file.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player().matches(channel, *songPost.seq, song) && player().playing(); }, 20s));
    EXPECT_EQ(player().title(), QStringLiteral("Song.mp3"));

    // A file the server lost: the failure under the tile, nothing opened.
    v1::Attachment lost = report;
    // Everything but the id is copied from the report that opened above, so the unknown id is the
    // one difference that can make this fail.
    lost.set_file_id("no-such-file");
    ChatVoiceOrDocument* broken = showCard(post(QStringLiteral("Gone"), lost, v1::MESSAGE_KIND_DOCUMENT))->file();
    ASSERT_TRUE(broken);
    // Taken before the click, as the error line makes the view taller afterwards.
    const int before = broken->height();
    click(broken, broken->tileRect().center());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !broken->opening(); }, 20s));
    ASSERT_TRUE(broken->error());
    EXPECT_FALSE(broken->error()->isEmpty());
    EXPECT_GT(broken->height(), before) << "the error line is shown under the tile";
    // Still the one report from before: the failed download must not hand anything to the desktop.
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST_F(PostFilesTest, TheFilesMenuIsThePostsMenu) {
    start("bob");
    const v1::Attachment report = upload(pdf, QStringLiteral("application/pdf"), QStringLiteral("plan.pdf"));
    ChatVoiceOrDocument* tile = showCard(post(QStringLiteral("Plan"), report, v1::MESSAGE_KIND_DOCUMENT))->file();
    ASSERT_TRUE(tile);
    const QPoint at = tile->tileRect().center().toPoint();
    // The event carries the point twice, in the tile's own coordinates and on the screen, and is
    // sent straight to the tile, so the tile has to pass the menu on.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
    QApplication::sendEvent(tile, &menu);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The popup need not be a child of the card, so the whole application is searched.
        // Visibility is checked too, because a hidden popup would also match the name.
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == u"actionMenuPopup" && w->isVisible())
                return true;
        return false;
    })) << "the channel post's menu opened from the tile";
}

TEST_F(PostFilesTest, CommentsWithAudioPlayInTheVoiceBubbleOtherMediaShowNone) {
    const v1::Message live = service.postMessage(channel, bob, QStringLiteral("The post"));
    // The thread is a message of the discussion group, linked to the channel by the fixture; the
    // comments below reply to this seq.
    const qint64 threadSeq = live.post_meta().thread_seq();
    start("anna");
    const v1::Attachment voice = upload(sound, QStringLiteral("audio/ogg"), QStringLiteral("voice.ogg"), 3000);
    const v1::Attachment report = upload(pdf, QStringLiteral("application/pdf"), QStringLiteral("Report.pdf"));
    // The session remembers a file as expired by its id: the expired one is another upload.
    v1::Attachment gone = upload(sound, QStringLiteral("audio/ogg"), QStringLiteral("old.ogg"), 3000);
    gone.set_expired(true);
    // Writes a bare message into the group's history, then edits it into a reply with the given
    // kind and attachment, and returns its seq in the group.
    const auto comment = [&](const v1::Attachment& a, v1::MessageKind kind) {
        const v1::Message m = service.postHistoryOnly(group, bob, QString());
        service.editMessage(group, m.seq(), [&](v1::Message& msg) {
            msg.set_reply_to_seq(threadSeq);
            msg.set_kind(kind);
            *msg.mutable_attachment() = a;
        });
        return m.seq();
    };
    const qint64 spoken = comment(voice, v1::MESSAGE_KIND_AUDIO);
    comment(report, v1::MESSAGE_KIND_DOCUMENT);
    comment(gone, v1::MESSAGE_KIND_AUDIO);
    auto* page = new zuno::ChannelCommentsScreen(*session, {channel, live.seq(), group, threadSeq});
    push(page);
    // Waiting for all three comments matters: otherwise a missing PDF view could just mean that
    // its comment had not loaded yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page->loading() && page->comments().size() == 3; }));
    testsupport::processQueuedEvents();
    const auto views = page->findChildren<ChatVoiceOrDocument*>();
    ASSERT_EQ(views.size(), 1) << "only the audio comment shows a player; the PDF shows no media";
    ChatVoiceOrDocument* bubble = views.front();
    ASSERT_TRUE(bubble->voice());
    // The comment lives in the group, so the player is addressed by the group's id and seq and not
    // by the channel's.
    EXPECT_EQ(bubble->voice()->inputs().chatId, group);
    EXPECT_EQ(bubble->voice()->inputs().seq, spoken);
    EXPECT_EQ(page->findChildren<zuno::ExpiredAttachment*>().size(), 1) << "an expired file offers to bring it back";

    click(bubble, playButton(*bubble));
    ASSERT_TRUE(testsupport::waitUntil([&] { return player().playing(); }, 20s));
    EXPECT_TRUE(player().matches(group, spoken, voice));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(fileBytes(played.front()), sound);

    // A secondary click on the player is the comment's menu.
    const QPoint at = bubble->voice()->rect().center().toPoint();
    // Aimed at the player and not at the text beside it, since the player must leave a secondary
    // click to the comment.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, bubble->mapToGlobal(at));
    QApplication::sendEvent(bubble, &menu);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == u"actionMenuPopup" && w->isVisible())
                return true;
        return false;
    }));
}

} // namespace
