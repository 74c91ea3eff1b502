/*
 * Tests when media may be downloaded automatically and how that policy is kept in the preferences.
 * The decision test runs a table of media kinds, sizes and networks through allows(), using
 * policies that differ in limit and rules. The storage tests replace the preferences with a scoped
 * set, run save() and load() to completion, and compare the stored text, the resulting rules and
 * the number of changed signals.
 */
#include "store/auto_download_policy.h"

#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::AutoDownloadPolicy;
using zuno::ConnectivityResult;
using zuno::MediaKind;
using zuno::NetworkSlice;
using zuno::SliceRules;
using R = ConnectivityResult;

// Decimal megabytes, so 12 * MB is 12,000,000 bytes.
constexpr qint64 MB = 1000 * 1000;

TEST(AutoDownloadPolicy, DecidesByNetworkKindAndSize) {
    AutoDownloadPolicy defaults;
    AutoDownloadPolicy unlimited;
    unlimited.maxBytes = 0;
    AutoDownloadPolicy everything;
    // The four flags stand in the order enabled, photos, videos, documents, as the stored form in
    // the next test shows.
    everything.rulesOf(NetworkSlice::wifi) = {true, true, true, true};
    everything.rulesOf(NetworkSlice::mobile) = {true, true, true, true};
    AutoDownloadPolicy wifiOff;
    wifiOff.rulesOf(NetworkSlice::wifi).enabled = false;

    struct Case {
        const char* name;
        // Held by reference because a policy is a QObject and cannot be copied; the policies above
        // must outlive the table.
        const AutoDownloadPolicy& policy;
        MediaKind kind;
        qint64 size;
        zuno::ConnectivityResults net;
        bool allowed;
    };
    // The size limit is inclusive, and a limit of 0 means none. Ethernet follows the wifi rules: a
    // 3 MB photo passes there with the defaults, although mobile photos are off. With both
    // networks present wifi decides, even when mobile is listed first. Stickers, voice, audio and
    // other kinds stay refused even with all four flags on.
    const Case cases[] = {
        {"ethernet photo 3 MB", defaults, MediaKind::photo, 3 * MB, {R::ethernet}, true},
        {"wifi photo 12 MB", defaults, MediaKind::photo, 12 * MB, {R::wifi}, false},
        {"photo at the limit", defaults, MediaKind::photo, AutoDownloadPolicy::kDefaultMaxBytes, {R::wifi}, true},
        {"photo one over", defaults, MediaKind::photo, AutoDownloadPolicy::kDefaultMaxBytes + 1, {R::wifi}, false},
        {"mobile photo", defaults, MediaKind::photo, 1, {R::mobile}, false},
        {"wifi video by default", defaults, MediaKind::video, 1, {R::wifi}, false},
        {"wifi document by default", defaults, MediaKind::document, 1, {R::wifi}, false},
        {"no limit", unlimited, MediaKind::photo, 5000 * MB, {R::wifi}, true},
        {"vpn uses mobile rules", everything, MediaKind::video, 1, {R::vpn}, true},
        {"vpn with mobile photos off", defaults, MediaKind::photo, 1, {R::vpn}, false},
        {"wifi wins over mobile", defaults, MediaKind::photo, 1, {R::mobile, R::wifi}, true},
        {"bluetooth only", everything, MediaKind::photo, 1, {R::bluetooth}, false},
        {"other only", everything, MediaKind::photo, 1, {R::other}, false},
        {"no network", everything, MediaKind::photo, 1, {}, false},
        {"slice disabled", wifiOff, MediaKind::photo, 1, {R::wifi}, false},
        {"gif never", everything, MediaKind::stickerEmoji, 1, {R::wifi}, false},
        {"voice never", everything, MediaKind::voice, 1, {R::wifi}, false},
        {"audio never", everything, MediaKind::audio, 1, {R::wifi}, false},
        {"other kind never", everything, MediaKind::other, 1, {R::wifi}, false},
        {"document when on", everything, MediaKind::document, 1, {R::ethernet}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.policy.allows(c.kind, c.size, c.net), c.allowed) << c.name;
}

TEST(AutoDownloadPolicy, SavesAndLoadsTheStoredForm) {
    testsupport::ScopedPreferences prefs;
    AutoDownloadPolicy policy;
    policy.maxBytes = 777;
    policy.rulesOf(NetworkSlice::mobile) = {false, true, true, false};
    runTask(policy.save());
    // The text is compared whole, which fixes the key names, their order and wifi before mobile; a
    // change here would affect how already stored settings read.
    EXPECT_EQ(prefs.prefs().getString(AutoDownloadPolicy::kKey).value_or(QString()),
              R"({"maxBytes":777,"slices":{"wifi":{"enabled":true,"photos":true,"videos":false,"documents":false},)"
              R"("mobile":{"enabled":false,"photos":true,"videos":true,"documents":false}}})");

    AutoDownloadPolicy fresh;
    QSignalSpy changed(&fresh, &AutoDownloadPolicy::changed);
    runTask(fresh.load());
    // One signal covers the whole load, although both the limit and the rules were replaced.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(fresh.maxBytes, 777);
    EXPECT_EQ(fresh.rules, policy.rules);
}

TEST(AutoDownloadPolicy, LoadingAppliesWhatReadsAndStopsAtTheFirstBadValue) {
    // The built-in rules: wifi takes photos, while mobile is enabled but has no kind switched on.
    const SliceRules wifiDefault{true, true, false, false}, mobileDefault{true, false, false, false};
    struct Case {
        const char* stored;
        qint64 maxBytes;
        SliceRules wifi, mobile;
    };
    // Values are applied in reading order until one has the wrong type. With "big" as the limit
    // the slices are not reached, so mobile stays enabled. In the row with limit 5, the limit and
    // wifi videos are kept, and the bad mobile photos value leaves the mobile rules as they were.
    // A null counts as absent, and an unknown slice such as "cable" is passed over without
    // stopping the load.
    const Case cases[] = {
        // Loading defaults, not the built-in mobile ones.
        {R"({"slices":{"mobile":{"enabled":true}}})", AutoDownloadPolicy::kDefaultMaxBytes, wifiDefault,
         {true, true, false, false}},
        {R"({"maxBytes":"big","slices":{"mobile":{"enabled":false}}})", AutoDownloadPolicy::kDefaultMaxBytes,
         wifiDefault, mobileDefault},
        {R"({"maxBytes":12.9})", 12, wifiDefault, mobileDefault},
        {R"({"maxBytes":null,"slices":null})", AutoDownloadPolicy::kDefaultMaxBytes, wifiDefault, mobileDefault},
        {R"({"maxBytes":5,"slices":{"wifi":{"videos":true},"mobile":{"photos":"yes"}}})", 5,
         {true, true, true, false}, mobileDefault},
        {R"({"slices":{"cable":{"enabled":false},"wifi":{"enabled":false,"photos":null}}})",
         AutoDownloadPolicy::kDefaultMaxBytes, {false, true, false, false}, mobileDefault},
        {"[1,2]", AutoDownloadPolicy::kDefaultMaxBytes, wifiDefault, mobileDefault},
        {"not json", AutoDownloadPolicy::kDefaultMaxBytes, wifiDefault, mobileDefault},
    };
    for (const Case& c : cases) {
        // A new set of preferences and a new policy per row keep one row's values from reaching
        // the next.
        testsupport::ScopedPreferences prefs;
        prefs.prefs().setString(AutoDownloadPolicy::kKey, QString::fromUtf8(c.stored));
        AutoDownloadPolicy policy;
        runTask(policy.load());
        EXPECT_EQ(policy.maxBytes, c.maxBytes) << c.stored;
        EXPECT_EQ(policy.rulesOf(NetworkSlice::wifi), c.wifi) << c.stored;
        EXPECT_EQ(policy.rulesOf(NetworkSlice::mobile), c.mobile) << c.stored;
    }
}

TEST(AutoDownloadPolicy, NothingStoredKeepsDefaultsAndStaysQuiet) {
    testsupport::ScopedPreferences prefs;
    AutoDownloadPolicy policy;
    QSignalSpy changed(&policy, &AutoDownloadPolicy::changed);
    runTask(policy.load());
    // With nothing stored, load() must not announce a change, or listeners would react to values
    // that are the same as before.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(policy.maxBytes, AutoDownloadPolicy::kDefaultMaxBytes);
    EXPECT_EQ(policy.rules[0].first, NetworkSlice::wifi);
    EXPECT_EQ(policy.rules[1].first, NetworkSlice::mobile);
}

} // namespace
