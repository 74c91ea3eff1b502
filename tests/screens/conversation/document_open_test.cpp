// Opening received documents end to end: the file comes from the server's
// media store, a private copy under the attachment's own name goes to the
// desktop stand-in, launchers and scripts are only ever offered for saving,
// and the feed's document tile opens once however often it is tapped.
#include "attach_fixture.h"

#include "kit/overlay.h"
#include "media/named_file.h"
#include "models/message_feed_model.h"
#include "screens/conversation/feed_media.h"
#include "screens/conversation/feed_view.h"
#include "screens/conversation/message_feed.h"
#include "ui/media/document_open.h"

#include "store/power_saver.h"

#include "support/gif_writer.h"
#include "support/scoped_locale.h"

#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

namespace attachtest {
namespace {

// Sends real attachments through Bob's session and opens them again, with the desktop replaced by
// a recorder that notes which paths, types and names it was handed. The document tests compare
// those records with the files on disk; some call the open function directly, one taps the tile in
// a feed. An open that ends in a dialog has to run in the background while the test presses a
// button. The last test leaves documents aside and steps a GIF through its frames on the test
// clock.
class FakeDocuments final : public zuno::DocumentSystem {
public:
    bool openFile(const QString& path, const std::optional<QString>& mime) override {
        opened << path;
        mimes << mime.value_or(QStringLiteral("<none>"));
        return opens;
    }
    bool showInFolder(const QString& path) override {
        shown << path;
        return true;
    }
    QCoro::Task<std::optional<QString>> chooseSavePath(QWidget*, QString suggestedName) override {
        suggested << suggestedName;
        std::optional<QString> answer = saveTo; // co_return moves out of what it is given
        co_return answer;
    }
    QStringList opened, mimes, shown, suggested;
    bool opens = true;
    // Left unset, the save prompt answers without a path; a test that wants a file written sets
    // this first.
    std::optional<QString> saveTo;
};

// Answers a probe with a default BatteryState and declines to watch, so the GIF test does not
// depend on the battery of the machine it runs on.
class FullBattery final : public zuno::BatteryProbe {
public:
    QCoro::Task<zuno::BatteryState> probe() override { co_return zuno::BatteryState{}; }
    bool watch() override { return false; }
    void unwatch() override {}
};

// Runs an open in the background, its answer kept in `out`.
QCoro::Task<> keep(QCoro::Task<bool> task, std::optional<bool>* out) { *out = co_await std::move(task); }

class DocumentOpenTest : public AttachFixture {
protected:
    // The members are built by the time this body runs, and the destructor's body runs before they
    // go, so the registered pointer is cleared while desktop still exists.
    DocumentOpenTest() { zuno::DocumentSystem::setInstance(&desktop); }
    ~DocumentOpenTest() override { zuno::DocumentSystem::setInstance(nullptr); }

    // Bob's sent document as his session holds it.
    zuno::ChatEntry sent(const QString& name, const QByteArray& bytes) {
        // The count is taken before sending, so an attachment sent earlier in the same test cannot
        // end the wait below.
        const qsizetype before = withAttachment().size();
        attachThrough(AttachEntry::document, writeFile(name, bytes));
        EXPECT_TRUE(roadEnded());
        EXPECT_TRUE(waitUntil([&] { return withAttachment().size() > before; }, std::chrono::seconds(30)));
        zuno::ChatEntry found;
        // The entry is usable once it has both a seq and a file id, so the search repeats until
        // one has. With several matches the last one in the list wins.
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& e : session->messagesOf(privateChat))
                if (e.seq && e.attachment && e.attachment->name() == name.toStdString() &&
                    !e.attachment->file_id().empty())
                    found = e;
            return found.seq.has_value();
        }));
        // On a timeout this is an empty entry. The checks above cannot stop the test, since ASSERT
        // needs a function returning void, so callers assert on the entry before they use it.
        return found;
    }
    // Runs the open to its end, which suits just those that need no dialog: nobody could press a
    // button while this call waits.
    bool open(const zuno::ChatEntry& entry) {
        return runTask(zuno::openReceivedDocument(window.get(), *session, *entry.attachment), std::chrono::seconds(60));
    }
    // Closed overlays are passed over, because they may still be children of the window; the save
    // button tells this dialog from other overlays. Null means that none is up.
    kit::ModalOverlay* dialogShown() {
        for (auto* o : window->findChildren<kit::ModalOverlay*>())
            if (!o->isClosed() && o->findChild<QWidget*>(QStringLiteral("documentSave")))
                return o;
        return nullptr;
    }
    // Waits for the dialog itself, so it can follow directly on starting an open. A failed ASSERT
    // leaves this function but not the calling test.
    void press(const char* name) {
        ASSERT_TRUE(waitUntil([&] { return dialogShown() != nullptr; }));
        auto* button = dialogShown()->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Counts the file requests that carry an opening time; those with zero there are left out.
    int openReports() const {
        int n = 0;
        for (const auto& r : requests(v1::Envelope::kGetFile))
            n += r.get_file().opened_at_ms() > 0 ? 1 : 0;
        return n;
    }
    // A file that cannot be read gives empty bytes, which fails the comparisons because the
    // expected contents are not empty.
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    testsupport::ScopedLocale en{QStringLiteral("en")};
    FakeDocuments desktop;
};

TEST_F(DocumentOpenTest, APrivateCopyUnderItsOwnNameOpensAndCountsOnce) {
    start();
    const QByteArray bytes = QByteArray("quarterly figures ").repeated(50);
    const zuno::ChatEntry entry = sent(QStringLiteral("report.txt"), bytes);
    ASSERT_TRUE(entry.attachment);
    EXPECT_TRUE(open(entry));
    ASSERT_EQ(desktop.opened.size(), 1);
    const QFileInfo copy(desktop.opened[0]);
    EXPECT_EQ(copy.fileName(), "report.txt");
    // The folder carries the file id, so two attachments with the same name but different ids do
    // not share a path.
    EXPECT_EQ(copy.dir().dirName(), QString::fromStdString(entry.attachment->file_id()));
    EXPECT_TRUE(copy.absoluteFilePath().startsWith(zuno::NamedFiles::defaultRoot()));
    EXPECT_EQ(contents(copy.absoluteFilePath()), bytes) << "the bytes as sent, decrypted";
    // The mask must come out as zero: nobody may execute the copy, and users outside owner and
    // group may not read it.
    EXPECT_EQ(copy.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOther), 0);
    EXPECT_TRUE(waitUntil([&] { return openReports() == 1; }, std::chrono::seconds(10)));

    // No program for the type: "Open with…" shows the copy in its folder.
    desktop.opens = false;
    // Declared before the task that writes to it through a pointer, and has to live until that
    // open has ended.
    std::optional<bool> opened;
    auto driven = keep(zuno::openReceivedDocument(window.get(), *session, *entry.attachment), &opened);
    press("documentOpenWith");
    ASSERT_TRUE(waitUntil([&] { return desktop.shown.size() == 1; }));
    // The path equals that of the first open, so opening the same attachment again leads to the
    // same copy.
    EXPECT_EQ(desktop.shown[0], copy.absoluteFilePath());
    EXPECT_TRUE(waitUntil([&] { return opened == true; }));
}

TEST_F(DocumentOpenTest, ScriptsAndLaunchersAreOnlyOfferedForSaving) {
    start();
    const QByteArray script("#!/bin/sh\necho gotcha\n");
    const zuno::ChatEntry entry = sent(QStringLiteral("invoice.desktop"), script);
    ASSERT_TRUE(entry.attachment);

    // The first round cancels: the open must end with false and leave the desktop's list empty.
    std::optional<bool> first;
    auto driveFirst = keep(zuno::openReceivedDocument(window.get(), *session, *entry.attachment), &first);
    press("documentOpenCancel");
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    EXPECT_TRUE(desktop.opened.isEmpty()) << "never handed to the desktop";

    desktop.saveTo = files.filePath(QStringLiteral("saved.desktop"));
    std::optional<bool> second;
    auto driveSecond = keep(zuno::openReceivedDocument(window.get(), *session, *entry.attachment), &second);
    press("documentSave");
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(*second);
    // One name in the list although the document was opened twice: the cancelled round never got
    // as far as asking for a path.
    EXPECT_EQ(desktop.suggested, QStringList{QStringLiteral("invoice.desktop")});
    EXPECT_EQ(contents(*desktop.saveTo), script);
    // Saving must not make the script executable, so none of the three execute bits may be set on
    // the written file.
    EXPECT_EQ(QFileInfo(*desktop.saveTo).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), 0);
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(DocumentOpenTest, TheFeedTileOpensOnceHoweverOftenItIsTapped) {
    start();
    const QByteArray bytes = QByteArray("minutes ").repeated(100);
    const zuno::ChatEntry entry = sent(QStringLiteral("minutes.txt"), bytes);
    ASSERT_TRUE(entry.seq);
    auto* feed = new zuno::MessageFeed(*session, privateChat, window.get());
    feed->resize(800, 500);
    feed->show();
    zuno::FeedView* view = feed->list();
    ASSERT_TRUE(waitUntil([&] { return feed->model().rowOfSeq(*entry.seq) >= 0; }));
    const int row = feed->model().rowOfSeq(*entry.seq);
    // Brings the row into the viewport, as the click further down goes to a point on the visible
    // area.
    view->centreRow(row);
    const auto top = view->rowTop(row);
    ASSERT_TRUE(top);
    QRectF tile;
    for (const auto& r : view->blockLayout(row).rows)
        if (r.seq == entry.seq && r.media.document) {
            tile = r.mediaRect;
            EXPECT_EQ(r.media.document->name, "minutes.txt");
            EXPECT_EQ(r.media.document->format.label, QStringLiteral("TXT"));
        }
    ASSERT_FALSE(tile.isEmpty());
    // The tile's rectangle is relative to its row, so the row's top is added: a centre at y 40 in
    // a row starting at 200 is clicked at 240.
    const QPoint at = (tile.center() + QPointF(0, *top)).toPoint();
    // Both taps land before the download has had a chance to run.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // Checked right after the first click with no events run in between, so the open is already
    // marked when the second tap arrives.
    EXPECT_TRUE(feed->media().opening(QString::fromStdString(entry.attachment->file_id())));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 1; }, std::chrono::seconds(30)));
    // A second open would still be under way, or would have handed its file over by now.
    ASSERT_TRUE(waitUntil([&] { return !feed->media().opening(QString::fromStdString(entry.attachment->file_id())); }));
    // Lets background work finish before counting, so that a late second open would still be seen.
    testsupport::finishWorkerJobs();
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(contents(desktop.opened[0]), bytes);
}

// A sent GIF plays once in its bubble when the power saver allows it, and
// rests on its first frame when it does not.
TEST_F(DocumentOpenTest, AGifInTheFeedPlaysOnceWhenAllowed) {
    zuno::PowerSaver saver(std::make_unique<FullBattery>());
    zuno::PowerSaver::setInstance(&saver);
    // Locals go in reverse order, so this clears the instance before saver is destroyed, also when
    // an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { zuno::PowerSaver::setInstance(nullptr); }
    } restore;
    start();
    const QByteArray gif = testsupport::writeGif(48, 32, {{5, 1}, {5, 60}, {5, 120}});
    attachThrough(AttachEntry::photo, writeFile(QStringLiteral("wave.gif"), gif));
    ASSERT_TRUE(roadEnded());
    zuno::ChatEntry sentGif;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : session->messagesOf(privateChat))
            if (e.seq && e.attachment && e.attachment->mime() == "image/gif" && !e.attachment->file_id().empty())
                sentGif = e;
        return sentGif.seq.has_value();
    }, std::chrono::seconds(30)));
    const QString fileId = QString::fromStdString(sentGif.attachment->file_id());

    auto* feed = new zuno::MessageFeed(*session, privateChat, window.get());
    feed->resize(800, 500);
    feed->show();
    feed->settleToBottom();
    // Repaints on each round so that the wait does not rely on a paint happening by itself; a
    // negative frame means the GIF is not showing yet.
    ASSERT_TRUE(waitUntil([&] {
        feed->list()->viewport()->repaint();
        return feed->media().gifFrame(fileId) >= 0;
    }, std::chrono::seconds(30)));
    // Each frame states 50 ms; the feed's clock is the test's.
    clock->advance(49);
    EXPECT_EQ(feed->media().gifFrame(fileId), 0);
    // The 50th millisecond moves on to frame 1 and the 100th to frame 2; at 150 the last frame's
    // time is up and the index stays at 2.
    clock->advance(1);
    EXPECT_EQ(feed->media().gifFrame(fileId), 1);
    clock->advance(50);
    EXPECT_EQ(feed->media().gifFrame(fileId), 2);
    clock->advance(50);
    EXPECT_EQ(feed->media().gifFrame(fileId), 2);
    EXPECT_FALSE(feed->media().gifPlaying(fileId)) << "once through, then it rests on the last frame";
    delete feed;

    // The setting changes after the first feed is gone, and a new feed is built to see it from the
    // start.
    saver.update([](zuno::PowerSettings& s) { s.gifAutoplay = false; });
    auto* still = new zuno::MessageFeed(*session, privateChat, window.get());
    still->resize(800, 500);
    still->show();
    still->settleToBottom();
    ASSERT_TRUE(waitUntil([&] {
        still->list()->viewport()->repaint();
        return still->media().gifFrame(fileId) >= 0;
    }, std::chrono::seconds(30)));
    // Ten frame times pass, more than enough for three frames, and the picture must still be on
    // frame 0.
    clock->advance(500);
    EXPECT_EQ(still->media().gifFrame(fileId), 0);
    EXPECT_FALSE(still->media().gifPlaying(fileId));
    delete still;
}

} // namespace
} // namespace attachtest
