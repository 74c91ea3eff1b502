// From the attach button to Anna's decrypted copy: the sheet, the dialog, the
// checks before anything is stored, the media composer's part, the composer's
// text as a caption, and what is left when the road is cut short.
#include "attach_fixture.h"

#include "session/media/attachment_uploads.h"
#include "kit/action_menu.h"
#include "l10n/l10n.h"
#include "support/scoped_locale.h"

#include <QFileDialog>
#include <QImage>

#include <gtest/gtest.h>

namespace attachtest {
namespace {

namespace L = zuno::L;

// Fills the array with a repeatable pattern: with seed 3 the bytes are 3, 34, 65 and so on,
// wrapping at 256. Different seeds give different files, so a mixed-up download would not compare
// equal. The array starts uninitialized, and the loop writes each byte of it.
QByteArray someBytes(int n, char seed) {
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = char(seed + i * 31);
    return out;
}

class AttachRoadTest : public AttachFixture {
protected:
    // Counts what the server holds in the chat, not what came since the last call, so a test that
    // sends several files passes a growing count. The limit of 30 seconds leaves time for a real
    // upload.
    bool arrived(int count, qint64 chatId = 0) {
        return waitUntil([&] { return withAttachment(chatId).size() >= count; }, std::chrono::seconds(30));
    }
};

TEST_F(AttachRoadTest, APhotoPickedFromTheSheetReachesAnnaDecrypted) {
    start();
    const QByteArray photo = jpegBytes(1200, 800);
    const QString path = writeFile(QStringLiteral("SEA.JPG"), photo);
    attachThrough(AttachEntry::photo, path);
    ASSERT_TRUE(roadEnded());
    // The whole vector is compared, so a second dialog would fail the check as well as a wrong
    // kind.
    ASSERT_EQ(dialog.asked, std::vector<FileType>{FileType::images});
    EXPECT_EQ(dialog.folders.front(), QStringLiteral("/folder/%1").arg(int(PickSource::photos)));
    ASSERT_EQ(composer.payloads.size(), 1u);
    EXPECT_EQ(composer.payloads[0].kind, v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(composer.payloads[0].size, photo.size());

    // roadEnded() covers the way into the queue; the upload runs on after it and needs a wait of
    // its own.
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    EXPECT_EQ(sent.kind(), v1::MESSAGE_KIND_PHOTO);
    // The type is found although the extension is in capitals, and the name below keeps them.
    EXPECT_EQ(sent.attachment().mime(), "image/jpeg");
    EXPECT_EQ(sent.attachment().name(), "SEA.JPG");
    EXPECT_EQ(sent.attachment().size(), photo.size());
    EXPECT_EQ(sent.attachment().width(), 1200);
    EXPECT_EQ(sent.attachment().height(), 800);
    // A preview within its budget, its longer side at 480.
    const QImage thumb = QImage::fromData(QByteArray::fromStdString(sent.attachment().thumb()));
    EXPECT_LE(sent.attachment().thumb().size(), 65536u);
    // 1200x800 is scaled by 0.4 so that the longer side is 480, which makes the shorter one 320.
    EXPECT_EQ(thumb.size(), QSize(480, 320));
    // The bytes equal the picked file, so the photo was not encoded again on the way.
    EXPECT_EQ(annaDownloads(sent.attachment()), photo);
    EXPECT_TRUE(QFile::exists(path)) << "the picked file stays where it was";
    EXPECT_TRUE(area->errorText().isEmpty());
    // The message leaves the outbox once it is sent; one that stayed there would still count as
    // waiting.
    EXPECT_TRUE(waitUntil([&] { return session->outbox().empty(); }));
}

TEST_F(AttachRoadTest, EachEntryPicksItsFilesAndSendsItsKind) {
    start();
    struct Row {
        AttachEntry entry;
        const char* name;
        QByteArray bytes;
        FileType asked;
        v1::MessageKind kind;
        const char* mime;
    };
    // The kind sent follows the file and not the entry: a PNG picked through the video entry goes
    // as a photo. The PNG holds a real picture, while the other files are plain patterns, so their
    // types cannot come from their contents. A name without an extension falls back to
    // "application/octet-stream".
    const Row rows[] = {
        {AttachEntry::video, "cat.png", pngBytes(64, 48), FileType::videos, v1::MESSAGE_KIND_PHOTO, "image/png"},
        {AttachEntry::video, "clip.mp4", someBytes(5000, 3), FileType::videos, v1::MESSAGE_KIND_VIDEO, "video/mp4"},
        {AttachEntry::audio, "song.MP3", someBytes(7000, 5), FileType::audio, v1::MESSAGE_KIND_AUDIO, "audio/mpeg"},
        {AttachEntry::document, "Makefile", someBytes(300, 7), FileType::any, v1::MESSAGE_KIND_DOCUMENT,
         "application/octet-stream"},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Adds the file's name to any failure in this pass, since the same checks run for each
        // row.
        SCOPED_TRACE(row.name);
        attachThrough(row.entry, writeFile(QString::fromLatin1(row.name), row.bytes));
        ASSERT_TRUE(roadEnded());
        EXPECT_EQ(dialog.asked.back(), row.asked);
        // Earlier files stay in the chat, so the expected count grows by one with each row.
        // Waiting here also makes the last message the one that belongs to this row.
        ASSERT_TRUE(arrived(++n));
        const v1::Message sent = withAttachment().back();
        EXPECT_EQ(sent.kind(), row.kind);
        EXPECT_EQ(sent.attachment().mime(), row.mime);
        EXPECT_EQ(sent.attachment().name(), row.name);
        EXPECT_EQ(annaDownloads(sent.attachment()), row.bytes);
    }
}

TEST_F(AttachRoadTest, WhileTheDialogIsOpenAProgressCircleStandsInForSendAndCancellingLeavesNothing) {
    start();
    // An old error is put in place first, so the empty error line further down shows that it was
    // cleared and not that there was none.
    area->showError(QStringLiteral("an old failure"));
    dialog.held.emplace();
    attachThrough(AttachEntry::document, std::nullopt);
    // The checks below describe the middle of the road, so the dialog must really be open before
    // they run.
    ASSERT_TRUE(waitUntil([&] { return dialog.open; }));
    EXPECT_TRUE(area->sending());
    EXPECT_TRUE(visible("composerSendingProgress"));
    EXPECT_FALSE(visible("composerSend"));
    EXPECT_FALSE(child("composerAttach")->isEnabled());
    EXPECT_TRUE(area->errorText().isEmpty()) << "a new road clears the error line";

    dialog.held->complete(true); // the user closes the dialog without a file
    ASSERT_TRUE(roadEnded());
    // Without a file the road stops before the media composer, and closing the dialog is not
    // reported as an error.
    EXPECT_TRUE(composer.payloads.empty());
    EXPECT_TRUE(session->outbox().empty());
    EXPECT_TRUE(area->errorText().isEmpty());
    EXPECT_FALSE(visible("composerSendingProgress"));
    // The input is empty: the record button stands in the send button's place.
    EXPECT_TRUE(visible("recordButton"));
    EXPECT_TRUE(child("composerAttach")->isEnabled());
}

TEST_F(AttachRoadTest, EmptyOversizedAndVanishedFilesAreRefusedBeforeTheComposerOpens) {
    // Set before the rows are built, because the last one takes its text from the language in
    // force at that moment.
    testsupport::ScopedLocale english(QStringLiteral("en"));
    start();
    struct Row {
        QString path;
        QString text;
    };
    // 104857601 bytes are one more than 100 MiB, the smallest size that is refused. With one
    // decimal both numbers print as 100.0 MiB, which is why the text seems to compare equal sizes.
    // The third file is never created, so it fails when it is looked at and not by its size.
    const Row rows[] = {
        {sparseFile(QStringLiteral("empty.pdf"), 0), QStringLiteral("the file is empty")},
        {sparseFile(QStringLiteral("huge.mkv"), 104857601),
         QStringLiteral("the 100.0 MiB file exceeds the 100.0 MiB limit")},
        {files.filePath(QStringLiteral("gone.txt")), L::errServiceUnavailable()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        attachThrough(AttachEntry::document, row.path);
        ASSERT_TRUE(roadEnded());
        // Each row replaces the error of the row before it, so the comparison also shows that no
        // old text is left.
        EXPECT_EQ(area->errorText(), row.text);
        EXPECT_TRUE(visible("composerError"));
        EXPECT_TRUE(child("composerAttach")->isEnabled());
    }
    // Checked after all three rows: none of the files got as far as the media composer, the outbox
    // or the server.
    EXPECT_TRUE(composer.payloads.empty());
    EXPECT_TRUE(session->outbox().empty());
    EXPECT_TRUE(withAttachment().isEmpty());
}

TEST_F(AttachRoadTest, TheCameraEntrySendsTheShotAsAJpegPhotoAndAClosedCameraNothing) {
    start();
    std::optional<core::Completer<bool>> shutter;
    std::optional<zuno::CameraShot> shot;
    int opened = 0;
    zuno::AttachPlatform::I().takePhoto = [&](QWidget*) -> QCoro::Task<std::optional<zuno::CameraShot>> {
        ++opened;
        // A fresh completer for each opening, since the one before it has already been completed.
        shutter.emplace();
        auto waiting = shutter->wait();
        co_await std::move(waiting);
        co_return shot;
    };
    const auto takeThroughSheet = [&](std::optional<zuno::CameraShot> taken) {
        zuno::AttachSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        // The count is taken before the click, so the wait sees this opening of the camera and not
        // an earlier one.
        const int before = opened;
        QTest::mouseClick(sheet->row(AttachEntry::camera), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return opened > before; }));
        EXPECT_FALSE(area->sending()) << "the camera page can still be left: nothing is busy yet";
        // Set before the shutter completes, because the coroutine reads `shot` when it resumes.
        shot = std::move(taken);
        shutter->complete(true);
    };

    takeThroughSheet(std::nullopt);
    // Lets the road run on after the camera closes, so the checks for "nothing happened" are not
    // merely made too early.
    processQueuedEvents();
    EXPECT_TRUE(composer.payloads.empty()) << "closed without a shot";
    EXPECT_FALSE(area->sending());
    EXPECT_TRUE(dialog.asked.empty()) << "no file dialog on the camera's road";

    const QByteArray jpeg = jpegBytes(640, 480);
    takeThroughSheet(zuno::CameraShot{jpeg, QStringLiteral("photo-20261229-101500.jpg")});
    ASSERT_TRUE(roadEnded());
    ASSERT_EQ(composer.payloads.size(), 1u);
    EXPECT_EQ(composer.payloads[0].kind, v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(composer.payloads[0].mime, QStringLiteral("image/jpeg"));
    EXPECT_FALSE(composer.payloads[0].path.has_value()) << "the shot lives in memory only";
    EXPECT_EQ(composer.payloads[0].size, jpeg.size());
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    EXPECT_EQ(sent.kind(), v1::MESSAGE_KIND_PHOTO);
    EXPECT_EQ(sent.attachment().mime(), "image/jpeg");
    EXPECT_EQ(sent.attachment().name(), "photo-20261229-101500.jpg");
    EXPECT_EQ(sent.attachment().width(), 640);
    // The shot reaches Anna byte for byte, although there was no file on disk to read it from.
    EXPECT_EQ(annaDownloads(sent.attachment()), jpeg);
}

TEST_F(AttachRoadTest, PlainTextGoesAsTheCaptionAndLeavesTheComposer) {
    start();
    composer.offeredAsCaption = true;
    // The spaces around the text show that the caption is trimmed before the media composer is
    // offered it.
    type(QStringLiteral("  the sea today  "));
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("sea.png"), pngBytes(30, 20)));
    ASSERT_TRUE(roadEnded());
    ASSERT_EQ(composer.captions, std::vector<QString>{QStringLiteral("the sea today")});
    ASSERT_TRUE(arrived(1));
    EXPECT_EQ(withAttachment().front().text(), "the sea today");
    // The text went out with the photo, so it leaves the input, and the saved draft goes with it.
    // Otherwise it could be sent a second time.
    EXPECT_TRUE(waitUntil([&] { return input()->text().isEmpty(); })) << input()->text().toStdString();
    EXPECT_FALSE(drafts().state(privateChat).draft.has_value());
}

TEST_F(AttachRoadTest, AReplyTargetKeepsTheTextOfferedAsCaptionInTheComposer) {
    start();
    composer.offeredAsCaption = true;
    const auto asked = post(privateChat, anna, QStringLiteral("Where are you?"));
    // The reply needs a message the client already knows, so the test waits until Anna's post is
    // in the session's cache.
    ASSERT_TRUE(waitUntil([&] { return session->cachedMessage(privateChat, asked.seq()) != nullptr; }));
    area->startReply(asked.seq());
    type(QStringLiteral("here"));
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("here.png"), pngBytes(30, 20)));
    ASSERT_TRUE(roadEnded());
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    // The text is sent as the caption and also stays in the input below, because the reply it was
    // typed for has not been sent.
    EXPECT_EQ(sent.text(), "here");
    EXPECT_EQ(sent.reply_to_seq(), 0) << "a picked file never carries the reply";
    // Queued work is run before the input is read, so a late clearing of the text would be
    // noticed.
    processQueuedEvents();
    EXPECT_EQ(input()->text(), QStringLiteral("here"));
    EXPECT_EQ(area->replyTo(), asked.seq());
}

TEST_F(AttachRoadTest, WithoutACaptionFromTheMediaComposerTheTypedTextStays) {
    start();
    type(QStringLiteral("not a caption"));
    attachThrough(AttachEntry::document, writeFile(QStringLiteral("a.txt"), QByteArrayLiteral("hello")));
    ASSERT_TRUE(roadEnded());
    ASSERT_EQ(composer.captions, std::vector<QString>{QStringLiteral("not a caption")});
    ASSERT_TRUE(arrived(1));
    EXPECT_EQ(withAttachment().front().text(), "");
    processQueuedEvents();
    EXPECT_EQ(input()->text(), QStringLiteral("not a caption"));
}

TEST_F(AttachRoadTest, AnEditedPhotoGoesAsItsBytesUnderItsBaseName) {
    start();
    const QByteArray edited = pngBytes(90, 60, QColor(10, 200, 10));
    // The result carries the caption, the new bytes and their type. The picked file is a JPEG of
    // 300x200 and the edit a PNG of 90x60, so name, type and width all show which of the two was
    // sent.
    composer.result = zuno::MediaComposerResult{QStringLiteral("cropped"), edited, QStringLiteral("image/png"), {}};
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("trip.jpeg"), jpegBytes(300, 200)));
    ASSERT_TRUE(roadEnded());
    ASSERT_TRUE(arrived(1));
    const v1::Message sent = withAttachment().front();
    // The base name "trip" is kept and the extension follows the type of the edited bytes.
    EXPECT_EQ(sent.attachment().name(), "trip.png");
    EXPECT_EQ(sent.attachment().mime(), "image/png");
    EXPECT_EQ(sent.attachment().width(), 90);
    EXPECT_EQ(sent.text(), "cropped");
    EXPECT_EQ(annaDownloads(sent.attachment()), edited);
}

TEST_F(AttachRoadTest, DiscardingInTheMediaComposerOrClosingThePageQueuesNothing) {
    start();
    // An empty result is the user discarding the file in the media composer.
    composer.result.reset();
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("a.png"), pngBytes(10, 10)));
    ASSERT_TRUE(roadEnded());
    EXPECT_EQ(composer.payloads.size(), 1u);
    EXPECT_TRUE(area->errorText().isEmpty());

    // An accepting result is put back, so in the second half nothing but the closed page can stop
    // the file.
    composer.result = zuno::MediaComposerResult{};
    dialog.held.emplace();
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("b.png"), pngBytes(10, 10)));
    ASSERT_TRUE(waitUntil([&] { return dialog.open; }));
    window.reset(); // the page closes while the dialog is open
    // The dialog still answers with a real path, so the road resumes with a file in hand and no
    // page to go on with.
    dialog.held->complete(true);
    // roadEnded() would read `area`, which went with the window, so only the dialog's own flag is
    // watched here.
    ASSERT_TRUE(waitUntil([&] { return !dialog.open; }));
    processQueuedEvents();
    // Still the one payload from the first half: the second file never reached the media composer.
    EXPECT_EQ(composer.payloads.size(), 1u);
    EXPECT_TRUE(session->outbox().empty());
    EXPECT_TRUE(withAttachment().isEmpty());
}

TEST_F(AttachRoadTest, OfflineTheMediaMessageWaitsInTheFeedAsSending) {
    start();
    // The endpoint stops listening before its sockets are closed, so the client stays offline for
    // the rest of the test.
    service.endpoint().stopListening();
    service.endpoint().closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return session->state() != zuno::SessionState::online; }));
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("later.png"), pngBytes(40, 30)));
    ASSERT_TRUE(roadEnded());
    EXPECT_TRUE(area->errorText().isEmpty());
    // The file was accepted without a connection: it waits in the outbox, and the error line stays
    // empty.
    ASSERT_EQ(session->outbox().size(), 1u);
    const QString id = session->outbox().front().clientMsgId;
    EXPECT_EQ(session->statusOf(id), zuno::SendStatus::sending);
    const auto& rows = session->messagesOf(privateChat);
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(rows.back().pendingMedia.has_value());
    EXPECT_EQ(rows.back().pendingMedia->name, QStringLiteral("later.png"));
    // The size and the preview are known before anything is uploaded, so the feed can show the
    // photo while it waits.
    EXPECT_EQ(rows.back().pendingMedia->width, 40);
    EXPECT_FALSE(rows.back().pendingMedia->thumb.isEmpty());
    EXPECT_TRUE(withAttachment().isEmpty());
}

TEST_F(AttachRoadTest, TheSheetHasCameraAndFileEntriesAndOutsideDiscussionGroupsPollTaskListAndLocations) {
    testsupport::ScopedLocale english(QStringLiteral("en"));
    const qint64 channel = chat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("News"));
    const qint64 discussion = chat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("News chat"));
    service.editChat(channel, [&](v1::Chat& c) { c.set_discussion_chat_id(discussion); });
    service.announceChat(channel);
    signIn();
    // The sheet's entries depend on this link between channel and group, so the client has to know
    // it before the sheet opens.
    ASSERT_TRUE(waitUntil([&] { return session->isDiscussionOfChannel(discussion); }));
    // In this test the name hides the fixture's temporary directory, which is also called `files`.
    const std::vector<AttachEntry> files{AttachEntry::camera, AttachEntry::photo, AttachEntry::video,
                                         AttachEntry::audio, AttachEntry::document};
    std::vector<AttachEntry> all = files;
    all.push_back(AttachEntry::poll);
    all.push_back(AttachEntry::taskList);
    all.push_back(AttachEntry::location);
    all.push_back(AttachEntry::liveLocation);
    struct Row {
        qint64 chatId;
        std::vector<AttachEntry> entries;
    };
    for (const Row& row : {Row{privateChat, all}, Row{discussion, files}}) {
        open(row.chatId);
        zuno::AttachSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        // Vectors compare in order, so this checks the sequence of the entries as well as which
        // ones are there.
        EXPECT_EQ(sheet->entries(), row.entries);
        QStringList texts;
        for (auto* r : sheet->findChildren<kit::MenuRow*>())
            texts << r->label();
        // One list serves both chats: it is cut to the number of entries expected, all nine in the
        // private chat and the first five in the discussion group.
        const QStringList expected = QStringList{QStringLiteral("Camera"), L::chatsKindPhoto(), QStringLiteral("Video"), L::audio(),
                                                 L::document(), L::poll(), L::taskList(), L::myLocation(),
                                                 L::shareLiveLocation()}
                                         .mid(0, int(row.entries.size()));
        EXPECT_EQ(texts, expected);
        QTest::keyClick(sheet, Qt::Key_Escape);
        // The layer has to be gone before the next pass opens its own sheet.
        EXPECT_TRUE(waitUntil([&] { return sheetLayer() == nullptr; }));
        EXPECT_FALSE(area->sending());
    }
}

TEST_F(AttachRoadTest, TheFileDialogOffersTheKindsFilesFromItsFolderAndAnswersThePickOrNothing) {
    start();
    zuno::AttachPlatform::I().reset();
    const QString folder = files.path();
    const QString path = writeFile(QStringLiteral("sea.jpg"), jpegBytes(20, 20));
    // The dialog is looked up by its object name among the visible top-level widgets, and the cast
    // relies on that name alone.
    const auto dialogShown = [&]() -> QFileDialog* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("attachFileDialog") && w->isVisible())
                return static_cast<QFileDialog*>(w);
        return nullptr;
    };
    for (const bool choose : {false, true}) {
        // The task is kept and not awaited yet, because the dialog has to be answered while it is
        // still open.
        auto asking = zuno::AttachPlatform::I().pickFile(area, FileType::images, folder);
        ASSERT_TRUE(waitUntil([&] { return dialogShown() != nullptr; }));
        QFileDialog* d = dialogShown();
        ASSERT_EQ(d->nameFilters().size(), 1);
        EXPECT_TRUE(d->nameFilters().front().contains(QStringLiteral("*.jpg")));
        EXPECT_FALSE(d->nameFilters().front().contains(QStringLiteral("*.mp4")));
        // A temporary directory can be reached through symbolic links, so both paths are resolved
        // before they are compared.
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(folder).canonicalPath());
        if (choose) {
            d->selectFile(path);
            // accept() is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(d, "accept");
        } else {
            d->reject();
        }
        const std::optional<QString> picked = runTask(std::move(asking));
        // A rejected dialog gives an empty optional and not an empty path, so a cancelled pick
        // cannot be taken for a file.
        EXPECT_EQ(picked.has_value(), choose);
        if (picked) {
            EXPECT_EQ(QFileInfo(*picked).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
        }
    }
}

} // namespace
} // namespace attachtest
