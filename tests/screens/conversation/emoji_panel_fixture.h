#pragma once

// The composer area with the media pipeline of a running app: custom emoji
// pictures download from the loopback service into a private media cache.
#include "composer_fixture.h"

#include "devserver/loopback_demo.h"
#include "devserver/loopback_media.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/received_media.h"

#include <QTemporaryDir>

#include <memory>

namespace composertest {

class EmojiPanelFixture : public ComposerFixture {
protected:
    EmojiPanelFixture() { zuno::MediaCache::setInstance(&cache); }
    void TearDown() override {
        ComposerFixture::TearDown();
        endSession();
        media.reset();
        runTask(cache.flush());
        zuno::MediaCache::setInstance(nullptr);
    }
    // Bob signed in with the media pipeline, then his composer shown.
    void openWithMedia(qint64 chatId = 0, int width = 1280, int height = 720) {
        signIn();
        media = std::make_unique<zuno::ReceivedMedia>(*session);
        session->setAttachmentMedia(media.get());
        open(chatId, width, height);
    }
    // A set of Bob's own with real pictures; the file ids in their order.
    QStringList ownSet(const QString& name, int count) {
        QList<testsupport::LoopbackService::NewEmoji> emoji;
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = service.mediaStore()->storePublic(bob, testsupport::demoEmojiPng(i, 48),
                                                                 QStringLiteral("image/png"));
            emoji.push_back({id, QStringLiteral("emoji %1").arg(i)});
            ids << id;
        }
        service.addEmojiSet(bob, name, emoji);
        return ids;
    }

    QTemporaryDir dir;
    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(dir.filePath(QStringLiteral("media_cache")))};
    std::unique_ptr<zuno::ReceivedMedia> media;
};

} // namespace composertest
