// The storage page: its size texts, what it measures on disk, the cleanup that
// really deletes cached media, the traffic reset, and the automatic download
// rules as they are stored.
#include "screens/settings/storage_page.h"

#include "kit/buttons.h"
#include "l10n/l10n.h"
#include "media/cache.h"
#include "media/cache_backend_io.h"
#include "screens/settings/storage_page_figures.h"
#include "screens/settings/storage_page_parts.h"
#include "store/auto_download_policy.h"
#include "store/traffic_meter.h"

#include "screens/account/account_fixture.h"
#include "support/open_popup.h"
#include "support/render_png.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

using namespace zuno;
using accounttest::AccountFixture;
using testsupport::runTask;
using testsupport::waitUntil;

// Runs one table of byte counts through formatBytes in both languages. The rows sit on either side
// of each rounding step and each change of unit, so a shift in either shows up as a named failure.
TEST(StorageFigures, SizesReadByTheTable) {
    struct Case {
        qint64 bytes;
        const char* en;
        const char* ru;
    };
    // The unit is chosen from the raw byte count before rounding: 1,048,575 bytes is 1023.999 KB
    // and reads "1024 KB", while one byte more reads "1.0 MB". Kilobytes are whole with halves
    // going up, so 511 bytes (0.499) gives 0 and 512 (0.5) gives 1. Megabytes and gigabytes show
    // one decimal when small and none at 150 MB or 12 GB. A negative count reads as zero.
    const Case cases[] = {
        {0, "0 KB", "0 КБ"},
        {-3, "0 KB", "0 КБ"},
        {511, "0 KB", "0 КБ"},
        {512, "1 KB", "1 КБ"},
        {1536, "2 KB", "2 КБ"},
        {1'048'575, "1024 KB", "1024 КБ"},
        {1'048'576, "1.0 MB", "1.0 МБ"},
        {1'572'864, "1.5 MB", "1.5 МБ"},
        {157'286'400, "150 MB", "150 МБ"},
        {1'073'741'824, "1.0 GB", "1.0 ГБ"},
        {12'884'901'888, "12 GB", "12 ГБ"},
    };
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        // The language is turned into a std::string so that the comparison is by text; comparing
        // two const char pointers would compare addresses.
        for (const Case& c : cases)
            EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf8(language == std::string("en") ? c.en : c.ru))
                << c.bytes << " in " << language;
    }
    // One third is 33.3 and loses its fraction. A total of zero, checked next, has to give "0 %"
    // instead of dividing by it.
    EXPECT_EQ(storageShare(1, 3), "33 %");
    EXPECT_EQ(storageShare(5, 0), "0 %");
}

TEST(StorageFigures, RingEntriesInKindOrderWithDatabaseAndOtherLast) {
    // The kinds are given out of order, and both the video slice and the "other" figure are zero.
    // Empty figures get no entry, so five possible slices come down to three: photos (10), voice
    // (30) and the database (5).
    const CacheStats stats{{MediaKind::voice, {30, 1}}, {MediaKind::photo, {10, 2}}, {MediaKind::video, {0, 0}}};
    const auto entries = storageRingEntries(stats, 5, 0, Qt::gray, Qt::darkGreen);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, L::catPhotos());
    EXPECT_EQ(entries[0].color, QColor(0x4F, 0xA3, 0xE3));
    EXPECT_EQ(entries[1].label, L::catVoice());
    EXPECT_EQ(entries[2].label, L::catDatabase());
    // The database slice takes the first of the two colours passed in, whereas photos have a fixed
    // colour of their own.
    EXPECT_EQ(entries[2].color, QColor(Qt::gray));
}

// Puts a real on-disk cache, a traffic meter and a download policy behind the global instances
// that the page works with. A test fills these first and then calls open(), because the page
// measures the disk while it loads.
class StoragePageTest : public AccountFixture {
protected:
    StoragePageTest() {
        // The cache lives in a folder inside appData, the same directory that open() hands to the
        // page, so files written by put() and writeFile() are both part of what the page measures.
        cache = std::make_unique<MediaCache>(std::make_unique<IoMediaCache>(cacheFolder()));
        MediaCache::setInstance(cache.get());
        TrafficMeter::setInstance(&meter);
        AutoDownloadPolicy::setInstance(&policy);
    }
    // The navigator belongs to the base class and would otherwise outlive this class's members.
    // Dropping it first takes the pages down while the cache, meter and policy still exist; the
    // global pointers are then cleared before those members are destroyed.
    ~StoragePageTest() override {
        nav.reset();
        MediaCache::setInstance(nullptr);
        TrafficMeter::setInstance(nullptr);
        AutoDownloadPolicy::setInstance(nullptr);
    }
    QString cacheFolder() const { return appData.filePath(QStringLiteral("media_cache")); }
    // Both tasks are run to their end before returning, so a page opened afterwards or a call to
    // mediaFiles() finds the item already on disk.
    void put(const QString& id, qint64 size, MediaKind kind) {
        runTask(cache->put(id, QByteArray(size, 'x'), kind));
        runTask(cache->flush());
    }
    // A failed ASSERT here leaves only this helper: the failure is recorded but the calling test
    // goes on. The QFile closes when the function ends, which puts all the bytes on disk before
    // the page looks.
    void writeFile(const QString& name, qint64 size) {
        QFile f(appData.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'd'));
    }
    // Returns a page that has finished measuring. The queued events are run after loading ends so
    // that labels and the ring show the new figures. The wait uses EXPECT because ASSERT can't be
    // used in a function that returns a value.
    StoragePage* open() {
        auto* page = show(new StoragePage(appData.path()));
        EXPECT_TRUE(waitUntil([&] { return !page->loading(); }));
        testsupport::processQueuedEvents();
        return page;
    }
    // Lists the cached items as files, leaving out the cache's own index.json. Each stored item is
    // expected to be one file, so the size of this list is the number of items.
    QStringList mediaFiles() const {
        QStringList out;
        QDirIterator it(cacheFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString path = it.next(); !path.endsWith(QStringLiteral("index.json")))
                out << path;
        return out;
    }

    // Members are destroyed in reverse order, so the cache goes before the temporary directory
    // that holds its files.
    QTemporaryDir appData;
    std::unique_ptr<MediaCache> cache;
    TrafficMeter meter;
    AutoDownloadPolicy policy;
};

TEST_F(StoragePageTest, MeasuresTheCacheTheDatabaseAndTheRest) {
    put(QStringLiteral("p1"), 40'000, MediaKind::photo);
    put(QStringLiteral("v1"), 90'000, MediaKind::video);
    writeFile(QStringLiteral("zuno-1001.db"), 20'000);
    writeFile(QStringLiteral("prefs.ini"), 3'000);
    StoragePage* page = open();
    EXPECT_EQ(page->stats().at(MediaKind::photo).bytes, 40'000);
    EXPECT_EQ(page->databaseBytes(), 20'000);
    // Only a lower bound can be given, since the size of the cache index is not fixed by the test.
    // The cache total below is bounded the same way at 40,000 + 90,000 = 130,000.
    EXPECT_GE(page->otherBytes(), 3'000) << "the index and the preferences";
    EXPECT_GE(page->cacheBytes(), 130'000);
    auto* ring = find<StorageRing>(QStringLiteral("storageRing"));
    ASSERT_TRUE(ring);
    // Two media kinds plus the database and the rest make four slices; kinds with nothing stored
    // add none.
    ASSERT_EQ(ring->entries().size(), 4u);
    EXPECT_EQ(ring->entries()[0].label, L::catPhotos());
    EXPECT_EQ(ring->entries()[2].label, L::catDatabase());
    auto* total = find<QLabel>(QStringLiteral("storageTotal"));
    ASSERT_TRUE(total);
    // The expected text is built from the page's own three figures because their exact sum is not
    // known here. What is checked is that the label adds up all three.
    EXPECT_EQ(total->text(), formatBytes(page->cacheBytes() + page->databaseBytes() + page->otherBytes()));
}

// Takes the cleanup dialog through cancel, nothing chosen and one kind chosen, and checks the
// files themselves as well as the figures on the page.
TEST_F(StoragePageTest, ClearingTheChosenKindsDeletesTheirFilesOnDisk) {
    put(QStringLiteral("p1"), 40'000, MediaKind::photo);
    put(QStringLiteral("p2"), 10'000, MediaKind::photo);
    put(QStringLiteral("d1"), 30'000, MediaKind::document);
    ASSERT_EQ(mediaFiles().size(), 3);
    StoragePage* page = open();

    // Cancelling frees nothing.
    ASSERT_TRUE(press(QStringLiteral("storageClearCache")));
    ASSERT_TRUE(answer(QStringLiteral("storageCleanupDialog"), QStringLiteral("storageCleanupCancel")));
    EXPECT_EQ(mediaFiles().size(), 3);
    EXPECT_FALSE(snack());

    // With every kind unticked the confirm button is off.
    ASSERT_TRUE(press(QStringLiteral("storageClearCache")));
    ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("storageCleanupDialog")) != nullptr; }));
    // The name of each tick box ends in the numeric value of its MediaKind, so the test builds it
    // from the enum and stays right if the values are renumbered.
    const QString photos = QStringLiteral("storageCleanupKind-%1").arg(int(MediaKind::photo));
    const QString documents = QStringLiteral("storageCleanupKind-%1").arg(int(MediaKind::document));
    // The kinds start out ticked, so one press on each unticks it. The confirm button going off
    // here also proves that starting state.
    ASSERT_TRUE(press(photos));
    ASSERT_TRUE(press(documents));
    EXPECT_FALSE(find(QStringLiteral("storageCleanupConfirm"))->isEnabled());
    // Ticking photos again leaves documents out, so the cleanup should free 40,000 + 10,000 =
    // 50,000 bytes, the amount the snack has to name.
    ASSERT_TRUE(press(photos));
    EXPECT_TRUE(find(QStringLiteral("storageCleanupConfirm"))->isEnabled());
    ASSERT_TRUE(press(QStringLiteral("storageCleanupConfirm")));

    ASSERT_TRUE(waitUntil([&] { return snack().has_value(); }));
    EXPECT_EQ(*snack(), L::clearCacheDone(formatBytes(50'000)));
    const QStringList left = mediaFiles();
    // This has to stop the test when the list is empty, because front() on the next line needs an
    // element.
    ASSERT_EQ(left.size(), 1) << "only the document stays on disk";
    EXPECT_EQ(QFileInfo(left.front()).size(), 30'000);
    // Waiting for loading to end is not enough, as the page may not have begun to measure again
    // when the snack appears. The photo entry has to be gone too; a cleared kind has no entry at
    // all, not one with zero bytes.
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->stats().count(MediaKind::photo); }));
    EXPECT_EQ(page->stats().at(MediaKind::document).bytes, 30'000);
}

// Fills two network slices, resets while only one of them is shown, and checks that both are
// emptied and the start date moves.
TEST_F(StoragePageTest, ResettingOneSliceClearsEverySliceAndStartsToday) {
    // The meter books traffic under the connection that was set last, so each updateConnectivity
    // call must come before the recordSync it applies to.
    meter.updateConnectivity({ConnectivityResult::wifi});
    meter.recordSync(TrafficCategory::photo, 3 * 1024 * 1024);
    meter.updateConnectivity({ConnectivityResult::mobile});
    meter.recordSync(TrafficCategory::messages, 1024 * 1024);
    StoragePage* page = open();
    ASSERT_TRUE(press(QStringLiteral("storageTrafficSlice-wifi")));
    ASSERT_TRUE(waitUntil([&] { return page->trafficCard()->slice() == TrafficSlice::wifi; }));
    testsupport::processQueuedEvents();
    auto* photoValue = find<QLabel>(QStringLiteral("storageTraffic-photoValue"));
    ASSERT_TRUE(photoValue);
    // The share is taken within the chosen slice. Wi-Fi carried only the 3 MB of photos, hence 100
    // %; measured against both slices together it would be 3 of 4 MB, or 75 %.
    EXPECT_EQ(photoValue->text(), QStringLiteral("3.0") + L::mb() + QStringLiteral("  ·  100 %"));

    // Three days pass so that the date shown after the reset can't be confused with the day the
    // counting began.
    clock->advance(3LL * 24 * 3600 * 1000);
    ASSERT_TRUE(press(QStringLiteral("storageTrafficReset")));
    ASSERT_TRUE(answer(QStringLiteral("storageTrafficResetDialog"), QStringLiteral("storageTrafficResetConfirm")));
    ASSERT_TRUE(waitUntil([&] { return meter.totalOf(TrafficSlice::total) == 0; }));
    EXPECT_EQ(meter.totalOf(TrafficSlice::mobile), 0);
    EXPECT_EQ(meter.totalOf(TrafficSlice::wifi), 0);
    testsupport::processQueuedEvents();
    // With nothing counted there is nothing to reset, so the button is off.
    EXPECT_FALSE(find(QStringLiteral("storageTrafficReset"))->isEnabled());
    EXPECT_EQ(find<QLabel>(QStringLiteral("storageTrafficSince"))->text(),
              L::trafficSince(clock->now().toLocalTime().date()));
    EXPECT_EQ(page->trafficCard()->slice(), TrafficSlice::wifi) << "the chosen slice stays";
}

// Changes one rule of each sort through the widgets and then reads the stored preferences back
// into a second policy, so values held only in memory would not pass.
TEST_F(StoragePageTest, AutoDownloadChangesAreStoredAtOnce) {
    open();
    ASSERT_TRUE(find<QWidget>(QStringLiteral("storageAutoDl-wifi-photos")));
    ASSERT_TRUE(press(QStringLiteral("storageAutoDl-wifiSwitch")));
    // This relies on the starting rules: Wi-Fi downloads are on, so one press turns them off and
    // removes the category switches. Videos over mobile start off, so one press further down turns
    // them on.
    ASSERT_TRUE(waitUntil([&] { return !find<QWidget>(QStringLiteral("storageAutoDl-wifi-photos")); }))
        << "the category switches go with the rules";
    ASSERT_TRUE(press(QStringLiteral("storageAutoDl-mobile-videosSwitch")));
    ASSERT_TRUE(press(QStringLiteral("storageAutoDlMaxSize")));
    ASSERT_TRUE(waitUntil([] { return testsupport::openPopupMenu() != nullptr; }));
    // The menu is a popup outside the page, so the item is looked up in the popup itself. The
    // number ending its name is the limit in bytes, and 0 means no limit.
    auto* unlimited = testsupport::openPopupMenu()->findChild<QWidget*>(QStringLiteral("storageAutoDlMaxSize-0"));
    ASSERT_TRUE(unlimited);
    QTest::mouseClick(unlimited, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return policy.maxBytes == 0; }));
    testsupport::processQueuedEvents();

    // What a restarted app reads back.
    AutoDownloadPolicy reread;
    // The policy loads through the global preferences, so a reopened copy is put in their place
    // for the one load. The earlier instance must be put back before the copy is destroyed at the
    // end of the test, or the global pointer would be left dangling.
    core::Preferences* previous = &prefs.prefs();
    auto reopened = prefs.reopen();
    core::Preferences::setInstance(reopened.get());
    runTask(reread.load());
    core::Preferences::setInstance(previous);
    EXPECT_FALSE(reread.rulesOf(NetworkSlice::wifi).enabled);
    EXPECT_TRUE(reread.rulesOf(NetworkSlice::mobile).videos);
    EXPECT_EQ(reread.maxBytes, 0);
    EXPECT_EQ(qobject_cast<kit::Button*>(find(QStringLiteral("storageAutoDlMaxSize")))->label(), L::autoDlUnlimited());
}

// Draws the page in two languages and two themes, four passes in all. No expectation looks at the
// images; the test fails when a widget or the dialog can't be found.
TEST_F(StoragePageTest, Renders) {
    put(QStringLiteral("p1"), 4'000'000, MediaKind::photo);
    put(QStringLiteral("v1"), 9'000'000, MediaKind::video);
    put(QStringLiteral("s1"), 700'000, MediaKind::stickerEmoji);
    writeFile(QStringLiteral("zuno-1001.db"), 2'500'000);
    meter.updateConnectivity({ConnectivityResult::wifi});
    meter.recordSync(TrafficCategory::photo, 12 * 1024 * 1024);
    meter.recordSync(TrafficCategory::messages, 800 * 1024);
    for (const char* language : {"en", "ru"}) {
        testsupport::ScopedLocale locale(QString::fromLatin1(language));
        for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
            // The theme and the locale are set before the page is opened, so each pass builds a
            // new page under them.
            kit::applyTheme(kit::buildTheme(b, QColor(kit::colors::defaultAccent), false));
            open();
            const QString name = QStringLiteral("storage_%1_%2").arg(b == kit::Brightness::light ? "light" : "dark",
                                                                      language);
            testsupport::renderPngSizes(nav.get(), name);
            for (int step : {1, 2}) {
                auto* list = find<QScrollArea>(QStringLiteral("storageList"));
                ASSERT_TRUE(list);
                // Multiplying before dividing gives the middle at step 1 and the exact end at step
                // 2. With a maximum of 301 the positions are 150 and 301.
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() * step / 2);
                testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_scrolled%1").arg(step));
                list->verticalScrollBar()->setValue(0);
            }
            ASSERT_TRUE(press(QStringLiteral("storageClearCache")));
            ASSERT_TRUE(waitUntil([&] { return overlay(QStringLiteral("storageCleanupDialog")) != nullptr; }));
            testsupport::processQueuedEvents();
            testsupport::renderPngSizes(nav.get(), name + QStringLiteral("_cleanup"));
            // The dialog is closed before the next pass, which would otherwise open its page with
            // this one still over it and could find the old dialog by name.
            overlay(QStringLiteral("storageCleanupDialog"))->dismiss();
            testsupport::processQueuedEvents();
        }
    }
}

} // namespace
