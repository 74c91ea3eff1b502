// The chat list of the demo world with the avatar pictures the development
// server holds: downloaded through the media pipeline that start-up hands the
// session, painted in the rows, and rendered for looking at.
#include "screens/home/chat_list_screen.h"
#include "screens/home/home_shell.h"

#include "devserver/loopback_media.h"
#include "kit/animations.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "media/received_media.h"
#include "models/chat_list_model.h"
#include "ui/avatars/avatar_pictures.h"
#include "ui/chat_list_delegate.h"

#include "support/render_png.h"
#include "support/scoped_locale.h"
#include "support/tab_stand_ins.h"
#include "support/signed_in_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// Signs Alice in to the demo world and checks that the rows of the chat list get their avatar
// pictures through the real media pipeline. One ReceivedMedia object serves the session for
// attachments and avatars, over a cache in a temporary directory that outlives each window. A test
// shows the home shell and polls until the pictures are loaded; a second window on the same
// session then shows whether the cache spares the downloads.
class ChatListAvatarsTest : public ::testing::Test, public testsupport::SignedInEnv {
protected:
    ChatListAvatarsTest() {
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
        // The instance is a plain pointer to this fixture's member, so it has to be cleared before
        // the member is destroyed.
        MediaCache::setInstance(&cache);
        service.seedDemo();
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
        media = std::make_unique<ReceivedMedia>(*session);
        // The media is attached before signing in, so it is in place when the first chats arrive.
        session->setAttachmentMedia(media.get());
        session->setAvatarSource(media.get());
        runTask(session->authenticate(QStringLiteral("alice@example.com"), QStringLiteral("alice-demo-pass"),
                                      service.wsUrl().toString()));
        // The demo chats arrive after sign-in has returned, so the tests would otherwise start on
        // a partly filled list.
        EXPECT_TRUE(waitUntil([&] { return session->chatsList().size() >= 4; }));
    }
    // Users go before what they use: the window before the session, the session before the media
    // it points to. Pending cache writes are then finished while the cache and its directory still
    // exist.
    ~ChatListAvatarsTest() override {
        nav.reset();
        endSession();
        media.reset();
        runTask(cache.flush());
        MediaCache::setInstance(nullptr);
        kit::AnimationPolicy::setSource({});
    }
    void show(int width = 1280, int height = 720) {
        nav = std::make_unique<kit::Navigator>();
        shell = new HomeShell(*session, testsupport::standInTabs());
        nav->setRoot(shell);
        nav->resize(width, height);
        nav->show();
        processQueuedEvents();
    }
    // Needs show() first, and its result changes with each new window.
    ChatListPage* page() const { return shell->chatList()->page(); }
    // Every row whose chat has an avatar file shows a loaded picture.
    bool picturesShown() {
        // The side is counted in device pixels and rounded up: a radius of 23 at a ratio of 1.25
        // gives 57.5, so 58 is asked for.
        const int side = qCeil(page()->delegate()->avatarRadius() * 2 * page()->devicePixelRatioF());
        int shown = 0;
        for (int row = 0; row < page()->model()->rowCount(); ++row) {
            const auto& view = page()->model()->viewAt(row);
            if (!view.avatarFileId || view.avatarFileId->isEmpty())
                continue;
            if (page()->pictures()->picture(*view.avatarFileId, side).isNull())
                return false;
            ++shown;
        }
        // A list without pictures does not count as done, or the wait would end before the rows
        // are filled.
        return shown > 0;
    }

    // Declared before the cache, so it is destroyed after it and the files keep their directory
    // until then.
    QTemporaryDir dir;
    MediaCache cache{std::make_unique<IoMediaCache>(dir.filePath(QStringLiteral("media_cache")))};
    std::unique_ptr<ReceivedMedia> media;
    testsupport::ScopedLocale english{QStringLiteral("en")};
    std::unique_ptr<kit::Navigator> nav;
    HomeShell* shell = nullptr;
};

TEST_F(ChatListAvatarsTest, RowsShowTheServersPicturesOnceDownloadedAndCachedForTheNextStart) {
    show();
    ASSERT_TRUE(waitUntil([&] { return picturesShown(); }));
    // Bob's private chat, the group and Alice's channel have pictures; Carol keeps her letter.
    int withFile = 0;
    for (int row = 0; row < page()->model()->rowCount(); ++row)
        withFile += page()->model()->viewAt(row).avatarFileId.value_or(QString()).isEmpty() ? 0 : 1;
    // The exact number guards the wait above, which is content with a single picture if only one
    // row has a file.
    EXPECT_EQ(withFile, 3);
    const int fetched = int(requests(v1::Envelope::kGetFile).size());
    EXPECT_EQ(fetched, 3) << "one request per picture";

    // A new list (the next start) reads the cache: no request at all.
    show(800, 600);
    ASSERT_TRUE(waitUntil([&] { return picturesShown(); }));
    EXPECT_EQ(int(requests(v1::Envelope::kGetFile).size()), fetched);
}

// For looking at: both themes, both languages, both sizes.
TEST_F(ChatListAvatarsTest, Renders) {
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(kit::buildTheme(brightness, QColor(kit::colors::defaultAccent)));
        for (const char* language : {"en", "ru"}) {
            testsupport::ScopedLocale locale{QString::fromLatin1(language)};
            show();
            // Each round builds a new window, whose pictures have to load again before it is
            // rendered.
            ASSERT_TRUE(waitUntil([&] { return picturesShown(); }));
            processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), QStringLiteral("chat_list_avatars_%1_%2")
                                                       .arg(brightness == kit::Brightness::light ? "light" : "dark",
                                                            language));
        }
    }
    // Puts back the theme shared by the process after the dark rounds.
    kit::applyTheme(kit::buildTheme(kit::Brightness::light, QColor(kit::colors::defaultAccent)));
}

} // namespace
