/*
 * Opens media pages in a 1000 × 720 window and lets a test follow them to their end. open() starts
 * driveComposer, which waits on the page and fills an Outcome it shares with the test. settle()
 * comes next, before any widget is looked for, and the test then acts and polls Outcome::done.
 * Frame requests go through the shared VideoFrames hook to fakeFrame, which records them.
 */
#pragma once

// A navigator window for the media pages, with stand-ins for video frames and
// the file dialog, and the composer opened the way the chat opens it.
#include "media/photo_editor.h"
#include "screens/conversation/attach_media_composer.h"
#include "screens/conversation/attach_platform.h"
#include "screens/media/media_composer_screen.h"
#include "screens/media/video_frames.h"

#include "support/navigator_window.h"
#include "support/encoded_image.h"
#include "support/run_task.h"
#include "support/scoped_locale.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace mediatest {

inline QByteArray imageBytes(int w, int h, const char* format, QColor color = QColor(40, 120, 200)) {
    return testsupport::solidImage(w, h, color, format);
}

// A 1 × 1 GIF: Qt reads GIFs but cannot write them.
inline QByteArray tinyGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00,
                                        0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                        0x44, 0x01, 0x00, 0x3B};
    // The length is passed because the data has zero bytes in it, at which a plain C string would
    // end.
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

// done with an empty result means the page was closed without sending; without done, the page is
// still open.
struct Outcome {
    bool done = false;
    std::optional<zuno::MediaComposerResult> result;
};

// A coroutine outlives the call that starts it, so it takes its arguments by value, and the shared
// pointer keeps the Outcome alive even if the test has returned.
inline QCoro::Task<> driveComposer(QWidget* context, QString caption, zuno::MediaComposerPayload payload,
                                   std::shared_ptr<Outcome> out) {
    auto composing = zuno::openMediaComposer(context, std::move(caption), std::move(payload));
    out->result = co_await std::move(composing);
    // Set last, so whoever sees it can read the result.
    out->done = true;
}

class MediaFixture : public ::testing::Test, public testsupport::NavigatorWindow {
protected:
    void SetUp() override {
        openWindow(1000, 720);
        zuno::VideoFrames::I().frameAt = [this](QString path, std::optional<qint64> at) { return fakeFrame(path, at); };
    }
    void TearDown() override {
        nav.reset();
        testsupport::processQueuedEvents();
        zuno::VideoFrames::I().frameAt = zuno::pipelineVideoFrameAt;
        zuno::AttachPlatform::I().reset();
    }

    QCoro::Task<std::optional<zuno::VideoFrame>> fakeFrame(QString path, std::optional<qint64> at) {
        // Recorded before the path is checked, so a request without a source is counted too.
        frameAsks.push_back(at);
        if (path.isEmpty())
            co_return std::nullopt;
        co_return zuno::VideoFrame{imageBytes(640, 360, "JPEG", QColor(200, 60, 60)), std::chrono::milliseconds(75'000)};
    }

    std::shared_ptr<Outcome> open(zuno::MediaComposerPayload payload, QString caption = {}) {
        auto out = std::make_shared<Outcome>();
        driveComposer(nav->currentWidget(), std::move(caption), std::move(payload), out); // runs until the page closes
        testsupport::processQueuedEvents();
        return out;
    }
    zuno::MediaComposerScreen* screen() const { return find<zuno::MediaComposerScreen>(QStringLiteral("mediaComposer")); }
    // Widgets added to a shown layout appear one event-loop turn later, so the
    // queued shows run before anything is looked for.
    bool settle() {
        // screen() is looked up anew at each poll, since the page may not exist yet at the first.
        if (!testsupport::waitUntil([&] { return screen() && !screen()->photoLoading() && !screen()->coverLoading(); }))
            return false;
        testsupport::processQueuedEvents();
        return true;
    }

    static zuno::MediaComposerPayload photo(QByteArray bytes, QString mime, QString name = QStringLiteral("p.jpg")) {
        zuno::MediaComposerPayload p;
        p.kind = zuno::v1::MESSAGE_KIND_PHOTO;
        p.name = std::move(name);
        p.mime = std::move(mime);
        // Has to come before the move below, which may leave bytes empty.
        p.size = bytes.size();
        p.bytes = std::move(bytes);
        return p;
    }

    // In order of asking; an empty entry is a request for the middle frame.
    std::vector<std::optional<qint64>> frameAsks;
};

} // namespace mediatest
