/*
 * Puts the composer on a real upload path and replaces only the two places where a user would
 * choose something. AttachFixture routes the platform's hooks to stubDialog() and stubComposer(),
 * which record each question in a stub and answer from it. A test usually calls start(), then
 * attachThrough() and roadEnded(), and then reads the result with withAttachment() and
 * annaDownloads(). The platform hooks, the cache, the spool root and the transfers are shared by
 * the process, so the constructor points them at this fixture and the destructor takes them back.
 */
#pragma once

// Bob's composer with the real media pipeline against the development server,
// a stand-in for the file dialog (answering the path the test names, when the
// test lets it) and for the media composer, and Anna's side to read and
// download what arrived.
#include "composer_fixture.h"

#include "core/completer.h"
#include "kit/overlay.h"
#include "media/attachment_upload.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/media_fetch.h"
#include "media/media_transfers.h"
#include "media/upload_spool.h"
#include "protocol/connection.h"
#include "screens/conversation/attach_platform.h"
#include "screens/conversation/attach_sheet.h"
#include "screens/conversation/composer_attachments.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>

#include <vector>

namespace attachtest {

using namespace composertest;
using zuno::AttachEntry;
using zuno::attach::FileType;
using zuno::attach::PickSource;

// What the stand-in dialog was asked and what it answers.
struct DialogStub {
    // One entry per question, so a test can check the number of dialogs as well as their kind.
    std::vector<FileType> asked;
    std::vector<std::optional<QString>> folders;
    // Empty stands for a dialog closed without a file.
    std::optional<QString> answer;
    // While set, the dialog stays open until the test completes it.
    std::optional<core::Completer<bool>> held;
    // True from the question to the answer; roadEnded() reads it to tell whether a dialog is still
    // waiting.
    bool open = false;
};

// The coroutine keeps the pointer to the stub across its wait, so the stub has to outlive it. The
// folder is taken by value and lives in the coroutine's frame.
inline QCoro::Task<std::optional<QString>> stubDialog(DialogStub* stub, FileType type, std::optional<QString> folder) {
    stub->asked.push_back(type);
    stub->folders.push_back(folder);
    stub->open = true;
    if (stub->held) {
        // The task is held in a named local, so it stays alive in the frame while the coroutine is
        // suspended.
        auto waiting = stub->held->wait();
        co_await std::move(waiting);
    }
    stub->open = false;
    // The answer is read after the wait, so a test may still change it while the dialog is held.
    co_return stub->answer;
}

// What the stand-in media composer was offered; it answers `result`.
struct ComposerStub {
    std::vector<QString> captions;
    std::vector<zuno::MediaComposerPayload> payloads;
    // By default the composer accepts the file and gives no caption or edited bytes. An empty
    // optional means the user discarded it.
    std::optional<zuno::MediaComposerResult> result = zuno::MediaComposerResult{};
    bool offeredAsCaption = false; // answers the offered caption as the user's
};

inline QCoro::Task<std::optional<zuno::MediaComposerResult>> stubComposer(ComposerStub* stub, QString caption,
                                                                        zuno::MediaComposerPayload payload) {
    stub->captions.push_back(caption);
    stub->payloads.push_back(std::move(payload));
    // Works on a copy, so a caption filled in for one file does not remain in the stub for the
    // next.
    auto result = stub->result;
    if (result && stub->offeredAsCaption)
        result->caption = caption;
    co_return result;
}

inline QByteArray pngBytes(int w, int h, QColor color = QColor(40, 120, 200)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// The picture is lossy, but tests compare the encoded file byte for byte and not its pixels, so
// the loss does not matter.
inline QByteArray jpegBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 30));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

class AttachFixture : public ComposerFixture {
protected:
    AttachFixture() {
        // Transfers left by an earlier test in this process are dropped before this one starts its
        // own.
        zuno::MediaTransfers::I().dispose();
        // Upload leftovers go into the temporary directory, so one test cannot resume another's
        // upload.
        zuno::ResumeSpool::setRootForTests(files.filePath(QStringLiteral("resume_spool")));
        zuno::MediaCache::setInstance(&cache);
        auto& platform = zuno::AttachPlatform::I();
        // The hooks capture `this`, which is why the destructor resets the platform before the
        // stubs go away.
        platform.pickFile = [this](QWidget*, FileType type, std::optional<QString> folder) {
            return stubDialog(&dialog, type, std::move(folder));
        };
        // The source's number is put into the path, so a test can tell from the recorded folder
        // which source was asked for.
        platform.initialDirectory = [](PickSource source) {
            return std::optional(QStringLiteral("/folder/%1").arg(int(source)));
        };
        platform.composeMedia = [this](QWidget*, QString caption, zuno::MediaComposerPayload payload) {
            return stubComposer(&composer, std::move(caption), std::move(payload));
        };
    }
    // The order matters. A held dialog is released first, so that its coroutine can finish while
    // the stub still exists. The hooks go next, and the media pipeline is destroyed while the
    // cache is still registered.
    ~AttachFixture() override {
        if (dialog.held)
            dialog.held->complete(true);
        processQueuedEvents();
        zuno::AttachPlatform::I().reset();
        media.reset();
        zuno::MediaCache::setInstance(nullptr);
        zuno::ResumeSpool::setRootForTests({});
        zuno::MediaTransfers::I().dispose();
    }

    // Bob signed in with the media pipeline, his composer shown.
    void start(qint64 chatId = 0, int width = 1280, int height = 720) {
        // The media pipeline is built on *session, so the sign-in comes first, and it is attached
        // before the composer opens.
        signIn();
        media = std::make_unique<zuno::MediaAttachments>(*session);
        media->attach();
        open(chatId, width, height);
    }
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. A
    // failed write is reported and the path is returned all the same.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    // A file of `size` bytes that takes no room on disk.
    QString sparseFile(const QString& name, qint64 size) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }

    // A layer can still be a child of the window after it is hidden, so only a visible one counts
    // as open.
    kit::ModalOverlay* sheetLayer() const {
        for (auto* o : window->findChildren<kit::ModalOverlay*>())
            if (o->objectName() == QLatin1String("attachSheetLayer") && o->isVisible())
                return o;
        return nullptr;
    }
    // Returns null when the sheet does not appear, so callers assert on the result before using
    // it.
    zuno::AttachSheet* openSheet() {
        QTest::mouseClick(child<QToolButton>("composerAttach"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return sheetLayer() != nullptr; }));
        return sheetLayer() ? sheetLayer()->findChild<zuno::AttachSheet*>() : nullptr;
    }
    // The attach button, the entry, and the dialog answering `path`.
    void attachThrough(AttachEntry entry, const std::optional<QString>& path) {
        // Set before the click, because the dialog may ask for it as soon as the entry is chosen.
        dialog.answer = path;
        zuno::AttachSheet* sheet = openSheet();
        // A failed ASSERT leaves this helper but not the test that called it. On success the
        // helper returns right after the click, and the caller waits with roadEnded().
        ASSERT_NE(sheet, nullptr);
        QWidget* row = sheet->row(entry);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
    }
    // The end of the road is not the end of the upload: a file may be queued and not yet sent. It
    // reads `area`, so it is for a page that is still open.
    bool roadEnded() { return waitUntil([&] { return !area->sending() && !dialog.open; }); }
    // Bob's messages with an attachment as the server holds them.
    QList<v1::Message> withAttachment(qint64 chatId = 0) const {
        QList<v1::Message> out;
        for (const auto& m : serverMessages(chatId))
            if (m.has_attachment())
                out << m;
        return out;
    }
    // Anna's client downloads and decrypts it.
    QByteArray annaDownloads(const v1::Attachment& attachment) {
        // A separate connection with Anna's own token, so the file is fetched and decrypted from
        // what the server hands out and not from Bob's cache.
        zuno::ZunoConnection anna_(service.wsUrl());
        runTask(anna_.connect());
        runTask(anna_.tokenAuth(service.signIn(anna).accessToken));
        const QString fileId = QString::fromStdString(attachment.file_id());
        const v1::FileDownload d = runTask(anna_.requestDownload(fileId));
        const zuno::FetchedAttachment fetched =
            runTask(zuno::fetchAttachment(QString::fromStdString(d.download_url()), fileId,
                                          QString::fromStdString(attachment.key()), zuno::MediaKind::document,
                                          attachment.size() + 28),
                    std::chrono::seconds(60));
        // The fetch gives either bytes in memory or a file on disk, and both are accepted. If the
        // file cannot be opened the result is empty, which fails the comparison with a non-empty
        // original.
        if (fetched.bytes)
            return *fetched.bytes;
        QFile f(fetched.file.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before the cache, whose initializer asks it for a path. Members are destroyed in
    // reverse order, so the directory also outlives the cache.
    QTemporaryDir files;
    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(files.filePath(QStringLiteral("media_cache")))};
    std::unique_ptr<zuno::MediaAttachments> media;
    DialogStub dialog;
    ComposerStub composer;
};

} // namespace attachtest
