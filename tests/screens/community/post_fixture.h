/*
 * Builds the channel and its group, points the global media cache at a folder of the test's own,
 * and turns uploaded files into posts and cards. A test calls start() first, since upload(),
 * post() and showCard() need its session; an attachment from upload() can then go through post()
 * to showCard(). The cache and the transfers are shared through singletons, so the fixture clears
 * them both before and after each test.
 */
#pragma once

// Bob and Anna with Bob's channel "Daily News" and its discussion group, the
// media cache in a temporary folder, and helpers that upload files and post
// them as the session then reads them.
#include "community_fixture.h"
#include "support/encoded_image.h"

#include "media/attachment_upload.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/media_transfers.h"
#include "screens/community/channel_post_card.h"
#include "screens/conversation/text_link_actions.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace communitytest {

using namespace std::chrono_literals;

inline QByteArray png(int w, int h) { return testsupport::solidImage(w, h, Qt::darkCyan); }

class PostFixture : public CommunityFixture {
protected:
    PostFixture() {
        // Transfers left from earlier are dropped before the new cache is installed, so they
        // cannot write into it.
        zuno::MediaTransfers::I().dispose();
        zuno::MediaCache::setInstance(&cache);
        channel = service.addChat(v1::CHAT_TYPE_CHANNEL, {bob, anna}, QStringLiteral("Daily News"));
        group = service.addChat(v1::CHAT_TYPE_GROUP, {bob, anna}, QStringLiteral("Daily News chat"));
        service.editChat(channel, [&](v1::Chat& c) { c.set_discussion_chat_id(group); });
    }
    ~PostFixture() override {
        // The pages and the attachment handling go first, while the cache they may use is still
        // installed; the singleton is then cleared because the cache is a member and dies with the
        // fixture.
        nav.reset();
        media.reset();
        zuno::MediaCache::setInstance(nullptr);
        zuno::MediaTransfers::I().dispose();
    }
    void start(const char* user) {
        signIn(user);
        media = std::make_unique<zuno::MediaAttachments>(*session);
        media->attach();
        openWindow(1280, 720);
    }
    // Blocks until the upload ends, for at most 30 seconds. Each upload carries a small PNG
    // thumbnail, even for audio or a PDF.
    v1::Attachment upload(const QByteArray& bytes, const QString& mime, const QString& name, qint32 durationMs = 0) {
        zuno::BytesUpload up;
        up.chatId = channel;
        up.bytes = bytes;
        up.mime = mime;
        up.name = name;
        up.thumb = png(32, 24);
        up.durationMs = durationMs;
        return testsupport::runTask(session->uploadMedia(std::move(up)), 30s);
    }
    // A post of the channel as the session reads it from the history.
    zuno::ChatEntry post(const QString& text, std::optional<v1::Attachment> attachment = std::nullopt,
                         v1::MessageKind kind = v1::MESSAGE_KIND_TEXT, std::vector<v1::Entity> entities = {}) {
        const v1::Message m = service.postHistoryOnly(channel, bob, text);
        service.editMessage(channel, m.seq(), [&](v1::Message& msg) {
            msg.set_kind(kind);
            if (attachment)
                *msg.mutable_attachment() = *attachment;
            for (const auto& e : entities)
                *msg.add_entities() = e;
        });
        testsupport::runTask(session->loadHistory(channel, m.seq() + 1));
        for (const auto& e : session->messagesOf(channel))
            if (e.seq == m.seq())
                return e;
        // ASSERT_ macros need a void function, so a missing post is recorded as a failure and an
        // empty entry is returned.
        ADD_FAILURE() << "the post is not in the read model";
        return {};
    }
    zuno::PostCard* showCard(const zuno::ChatEntry& entry) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* card = new zuno::PostCard(*session, entry, channel);
        column->addWidget(card);
        // The stretch takes the spare height, so the card keeps its natural size and a growing
        // card can be measured.
        column->addStretch(1);
        push(page);
        return card;
    }

    // Declared before cache, which uses its path when built and is destroyed before the folder is
    // removed.
    QTemporaryDir files;
    zuno::MediaCache cache{std::make_unique<zuno::IoMediaCache>(files.filePath(QStringLiteral("media_cache")))};
    std::unique_ptr<zuno::MediaAttachments> media;
    qint64 channel = 0, group = 0;
};

} // namespace communitytest
