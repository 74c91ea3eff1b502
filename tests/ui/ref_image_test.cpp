/*
 * Shows three images side by side, a corrupt file in the cache, a broken file outside it and a
 * good cached picture, and checks what each view displays and which files survive. The fixture
 * puts a cache in a temporary folder and installs it as the shared instance, which has to be in
 * place before a view is created. The test runs once in the light theme and once in the dark one.
 */
#include "ui/media/ref_image.h"

#include "core/clock.h"
#include "kit/theme.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"

#include "support/print_to.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::MediaRef;
using zuno::RefImage;
using zuno::RefImageOptions;

struct RefImageTest : ::testing::TestWithParam<kit::Brightness> {
    void SetUp() override {
        // Kept before the new theme is applied, so that TearDown can put it back for other tests.
        before = kit::theme();
        kit::applyTheme(kit::buildTheme(GetParam(), QColor(kit::colors::defaultAccent)));
        folder = root.filePath("media_cache");
        cache = std::make_unique<zuno::MediaCache>(std::make_unique<zuno::IoMediaCache>(folder));
        zuno::MediaCache::setInstance(cache.get());
    }
    void TearDown() override {
        // Lets the cache finish its work while it is still installed. The shared pointer is
        // cleared next, before the fixture destroys the cache it points to.
        runTask(cache->flush());
        zuno::MediaCache::setInstance(nullptr);
        kit::applyTheme(before);
    }
    QString suffix() const { return GetParam() == kit::Brightness::light ? "light" : "dark"; }

    kit::Theme before;
    testsupport::ScopedPreferences prefs;
    // Declared before the cache, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir root;
    QString folder;
    std::unique_ptr<zuno::MediaCache> cache;
};

TEST_P(RefImageTest, CorruptCacheFileShowsTheErrorViewOnceAndIsGone) {
    // The key becomes the file's name in the folder, which is how the view and the checks below
    // find it.
    runTask(cache->put("corrupt", "<b>x</b><img src=...> not a picture", zuno::MediaKind::photo));
    const QString own = root.filePath("own.png"); // a user's file outside the cache
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("broken too");
    f.close();

    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x3390EC));
    // The name has no extension to tell the format by, so PNG is named. Saving does not create
    // folders; the put above has already used this one.
    ASSERT_TRUE(picture.save(folder + "/good", "PNG"));

    QWidget window;
    auto* row = new QHBoxLayout(&window);
    RefImageOptions fixed;
    fixed.width = 200;
    fixed.height = 150;
    auto* broken = new RefImage(MediaRef(folder + "/corrupt"), fixed, &window);
    RefImageOptions custom = fixed;
    // Takes the place of the default stub. Plain text format makes the label show the tags as they
    // are instead of reading them as markup.
    custom.errorBuilder = [](QWidget* parent) {
        auto* label = new QLabel(QStringLiteral("<b>x</b><img src=...>"), parent);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName("customError");
        return label;
    };
    auto* ownView = new RefImage(MediaRef(own), custom, &window);
    RefImageOptions contain = fixed;
    contain.fit = zuno::ImageFit::contain;
    // Narrower than the 320 px source, so the loaded image must come out 100 px wide while the
    // view keeps its size.
    contain.cacheWidth = 100;
    auto* good = new RefImage(MediaRef(folder + "/good"), contain, &window);
    row->addWidget(broken);
    row->addWidget(ownView);
    row->addWidget(good);

    // Asked straight after construction with no events run, so loading and its failure must be
    // settled by then.
    EXPECT_TRUE(broken->failed());
    EXPECT_EQ(broken->findChildren<zuno::BrokenMediaStub*>().size(), 1);
    EXPECT_TRUE(ownView->failed());
    EXPECT_EQ(ownView->findChildren<zuno::BrokenMediaStub*>().size(), 0);
    ASSERT_NE(ownView->findChild<QLabel*>("customError"), nullptr);
    EXPECT_FALSE(good->failed());
    EXPECT_EQ(good->image().width(), 100);

    // The corrupt file is removed later than the failure is reported, so this has to wait for it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(folder + "/corrupt"); }));
    EXPECT_TRUE(QFile::exists(own)) << "a file outside the cache is never deleted";
    EXPECT_TRUE(QFile::exists(folder + "/good"));

    testsupport::renderPng(&window, "ref_image_" + suffix(), 640, 200);
}

INSTANTIATE_TEST_SUITE_P(Brightness, RefImageTest, ::testing::Values(kit::Brightness::light, kit::Brightness::dark));

} // namespace
