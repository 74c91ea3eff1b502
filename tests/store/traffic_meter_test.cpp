/*
 * Checks how traffic is sorted into categories, counted per network and stored. An envelope is
 * classified by its body and the media in it. A category and an amount go either to `recordSync`,
 * which counts against the last network the meter was told of and stays in memory, or to `record`,
 * which asks the connectivity service and saves. Both add to the total slice, and to wifi or
 * mobile when the network is known. The meter tests share a manual clock, a preferences store and
 * a settable connectivity service through one fixture.
 */
#include "store/traffic_meter.h"

#include "domain/media_kind.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using zuno::ConnectivityResult;
using zuno::TrafficCategory;
using zuno::TrafficMeter;
using zuno::TrafficSlice;
namespace v1 = zuno::v1;

v1::Message plain() { return v1::Message(); }

// One waveform sample is enough to make the list non-empty, which is what turns an attachment into
// voice; the value 3 plays no part in the expectations.
v1::Message withMedia(const char* mime, bool waveform = false) {
    v1::Message m;
    m.mutable_attachment()->set_mime(mime);
    if (waveform)
        m.mutable_attachment()->add_waveform(3);
    return m;
}

// An empty optional becomes a chat update, so a batch can hold updates that carry no message at
// all.
v1::Envelope batch(const std::vector<std::optional<v1::Message>>& updates) {
    v1::Envelope e;
    auto* b = e.mutable_update_batch();
    for (const auto& m : updates) {
        auto* u = b->add_updates();
        if (m)
            *u->mutable_message() = *m;
        else
            u->mutable_chat()->set_id(1);
    }
    return e;
}

TEST(TrafficClassify, EnvelopesByMember) {
    // The text is set in every case, so a photo sent with words still has to count as photo.
    auto send = [](std::optional<v1::Message> media) {
        v1::Envelope e;
        e.mutable_send_message()->set_text("hi");
        if (media)
            *e.mutable_send_message()->mutable_attachment() = media->attachment();
        return e;
    };
    // Calling a `mutable_` accessor is enough to select that body in the envelope, even when
    // nothing inside it is filled in.
    auto wrap = [](auto setter) {
        v1::Envelope e;
        setter(e);
        return e;
    };
    // Three plain messages come first, then a voice message, then a photo. The plain ones are in
    // the majority but must not decide; the voice message does, being the first with media.
    v1::Envelope page;
    for (int i = 0; i < 3; ++i)
        *page.mutable_message_page()->add_messages() = plain();
    *page.mutable_message_page()->add_messages() = withMedia("audio/ogg", true);
    *page.mutable_message_page()->add_messages() = withMedia("image/png");

    // In the tied batch two photos meet two videos, and the photo at the front settles it; the
    // three plain messages outnumber either kind but count only when no media is present. An empty
    // batch is `other`, whereas an empty page is still `messages`.
    const std::vector<std::tuple<const char*, v1::Envelope, TrafficCategory>> table = {
        {"send without attachment", send(std::nullopt), TrafficCategory::messages},
        {"send with a photo", send(withMedia("image/png")), TrafficCategory::photo},
        {"send with a GIF in capitals", send(withMedia("IMAGE/GIF")), TrafficCategory::stickers},
        {"audio without waveform", send(withMedia("audio/mpeg")), TrafficCategory::files},
        {"waveform whatever the type", send(withMedia("video/mp4", true)), TrafficCategory::voice},
        {"unknown type", send(withMedia("application/zip")), TrafficCategory::files},
        {"new message with video",
         wrap([](v1::Envelope& e) { *e.mutable_new_message()->mutable_message() = withMedia("video/mp4"); }),
         TrafficCategory::video},
        {"updated plain message",
         wrap([](v1::Envelope& e) { e.mutable_message_updated()->mutable_message(); }), TrafficCategory::messages},
        {"messageAccepted", wrap([](v1::Envelope& e) { e.mutable_message_accepted(); }), TrafficCategory::other},
        {"callbackQuery", wrap([](v1::Envelope& e) { e.mutable_callback_query(); }), TrafficCategory::calls},
        {"callRinging", wrap([](v1::Envelope& e) { e.mutable_call_ringing(); }), TrafficCategory::calls},
        {"callIceConfigRequest", wrap([](v1::Envelope& e) { e.mutable_call_ice_config_request(); }),
         TrafficCategory::calls},
        {"no body", v1::Envelope(), TrafficCategory::other},
        {"batch: photos and videos tie, the photo came first",
         batch({withMedia("image/jpeg"), plain(), withMedia("video/mp4"), withMedia("image/png"), plain(),
                withMedia("video/webm"), plain()}),
         TrafficCategory::photo},
        {"batch: the most frequent media wins", batch({withMedia("image/jpeg"), withMedia("video/mp4"),
                                                       withMedia("video/mp4")}),
         TrafficCategory::video},
        {"batch: no message updates", batch({std::nullopt, std::nullopt}), TrafficCategory::other},
        {"batch: plain messages only", batch({plain(), std::nullopt, plain()}), TrafficCategory::messages},
        {"batch: empty", batch({}), TrafficCategory::other},
        {"page: first media message decides", page, TrafficCategory::voice},
        {"page: empty", wrap([](v1::Envelope& e) { e.mutable_message_page(); }), TrafficCategory::messages},
    };
    for (const auto& [name, envelope, expected] : table)
        EXPECT_EQ(TrafficMeter::classifyEnvelope(envelope), expected) << name;
}

// These keys name the categories in the stored JSON, so renaming one would make counts saved
// earlier load as `other`.
TEST(TrafficClassify, CategoryKeysRoundTrip) {
    for (auto c : {TrafficCategory::messages, TrafficCategory::photo, TrafficCategory::video, TrafficCategory::files,
                   TrafficCategory::stickers, TrafficCategory::voice, TrafficCategory::calls, TrafficCategory::other})
        EXPECT_EQ(zuno::trafficCategoryFromKey(zuno::trafficCategoryKey(c)), c);
    EXPECT_EQ(zuno::trafficCategoryKey(TrafficCategory::files), "files");
    // Keys are matched with case, and whatever is not recognised falls back to `other`.
    EXPECT_EQ(zuno::trafficCategoryFromKey(QStringLiteral("Photo")), TrafficCategory::other);
    EXPECT_EQ(zuno::trafficCategoryFromKey(QString()), TrafficCategory::other);
}

// The connectivity service is installed process-wide by pointer, so `TearDown` clears it while the
// member is still alive. `meter` is built before `SetUp` runs, and is destroyed before the clock
// and preferences declared above it.
class TrafficMeterTest : public ::testing::Test {
protected:
    void SetUp() override { zuno::Connectivity::setInstance(&connectivity); }
    void TearDown() override { zuno::Connectivity::setInstance(nullptr); }

    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs;
    zuno::SettableConnectivity connectivity;
    TrafficMeter meter;
};

TEST_F(TrafficMeterTest, RecordSyncFollowsTheLastKnownNetwork) {
    QSignalSpy changed(&meter, &TrafficMeter::changed);
    meter.recordSync(TrafficCategory::photo, 100); // no network known yet: total only
    // Zero and negative amounts are dropped: they neither change a count nor emit `changed`.
    meter.recordSync(TrafficCategory::photo, 0);
    meter.recordSync(TrafficCategory::photo, -5);
    // Ethernet is counted in the wifi slice.
    meter.updateConnectivity({ConnectivityResult::ethernet});
    meter.recordSync(TrafficCategory::photo, 10);
    meter.updateConnectivity({ConnectivityResult::none}); // tells nothing: stays on wifi
    meter.recordSync(TrafficCategory::video, 20);
    // Bluetooth alone names no slice, so the VPN beside it decides, and that means mobile.
    meter.updateConnectivity({ConnectivityResult::bluetooth, ConnectivityResult::vpn});
    meter.recordSync(TrafficCategory::video, 5);

    // One signal for each of the amounts 100, 10, 20 and 5; network updates emit none.
    EXPECT_EQ(changed.count(), 4);
    // The first 100 stays in the total alone, even after a network becomes known: 100 + 10 = 110
    // in total against 10 on wifi.
    EXPECT_EQ(meter.countOf(TrafficSlice::total, TrafficCategory::photo), 110);
    EXPECT_EQ(meter.countOf(TrafficSlice::wifi, TrafficCategory::photo), 10);
    EXPECT_EQ(meter.countOf(TrafficSlice::wifi, TrafficCategory::video), 20);
    EXPECT_EQ(meter.countOf(TrafficSlice::mobile, TrafficCategory::video), 5);
    EXPECT_EQ(meter.totalOf(TrafficSlice::total), 135);
    // The start of counting is set by the first recorded amount; the clock has not moved in this
    // test.
    EXPECT_EQ(meter.since(), clock->now().toLocalTime());
    EXPECT_FALSE(prefs.prefs().contains(QStringLiteral("zuno.traffic.v1"))) << "recordSync never saves";
}

TEST_F(TrafficMeterTest, FreshMeterIsEmpty) {
    EXPECT_EQ(meter.totalOf(TrafficSlice::mobile), 0);
    EXPECT_FALSE(meter.since().has_value());
    // Slices without counts are left out of the JSON rather than written as zeros.
    EXPECT_EQ(meter.toJson(), R"({"since":null,"slices":{}})");
}

TEST_F(TrafficMeterTest, RecordProbesTheNetworkAndSaves) {
    struct Case {
        const char* name;
        zuno::ConnectivityResults results;
        std::chrono::milliseconds delay;
        bool failing;
        std::optional<TrafficSlice> slice; // besides total
    };
    const std::vector<Case> cases = {
        {"wifi", {ConnectivityResult::wifi}, {}, false, TrafficSlice::wifi},
        {"vpn counts as mobile", {ConnectivityResult::vpn}, {}, false, TrafficSlice::mobile},
        {"bluetooth only", {ConnectivityResult::bluetooth}, {}, false, std::nullopt},
        {"service failing", {ConnectivityResult::wifi}, {}, true, std::nullopt},
        {"service slower than 2 s", {ConnectivityResult::wifi}, std::chrono::milliseconds(2500), false, std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new meter per case starts from zero, provided the saved value is also removed at the
        // end of the loop; otherwise the 40 of one case could be loaded into the next.
        TrafficMeter fresh;
        connectivity.set(tc.results);
        connectivity.setAnswerDelay(tc.delay);
        connectivity.setFailing(tc.failing);
        // A QCoro task starts running when it is called, so the probe is already waiting when the
        // clock moves. At 2000 ms the answer due at 2500 ms is still missing and `record` has to
        // finish without it.
        auto recording = fresh.record(TrafficCategory::voice, 40);
        clock->advance(2000);
        runTask(std::move(recording));
        clock->advance(1000); // lets a slow probe finish in the background

        EXPECT_EQ(fresh.countOf(TrafficSlice::total, TrafficCategory::voice), 40);
        // An empty `tc.slice` equals neither value, so both slices are expected to be 0. For the
        // slow service this also shows that the answer arriving during the extra 1000 ms does not
        // move the 40 into wifi afterwards.
        for (TrafficSlice s : {TrafficSlice::wifi, TrafficSlice::mobile})
            EXPECT_EQ(fresh.countOf(s, TrafficCategory::voice), tc.slice == s ? 40 : 0);
        EXPECT_EQ(prefs.prefs().getString(QStringLiteral("zuno.traffic.v1")), fresh.toJson());
        prefs.prefs().remove(QStringLiteral("zuno.traffic.v1"));
    }
}

// Categories keep the order in which they were first counted, here video before messages, while
// slices are written as total, wifi, mobile although mobile was counted before wifi.
TEST_F(TrafficMeterTest, StoredFormRoundTripsInOrder) {
    meter.updateConnectivity({ConnectivityResult::mobile});
    meter.recordSync(TrafficCategory::video, 7);
    meter.recordSync(TrafficCategory::messages, 3);
    // `record` goes by the service's answer, not by the mobile network set above, so the 5 lands
    // in wifi. Its save writes the whole state, including the two amounts that `recordSync` had
    // left in memory.
    connectivity.set({ConnectivityResult::wifi});
    runTask(meter.record(TrafficCategory::photo, 5));

    const qint64 sinceMs = clock->now().toMSecsSinceEpoch();
    const QString expected = QStringLiteral(R"({"since":%1,"slices":{"total":{"video":7,"messages":3,"photo":5},)"
                                            R"("wifi":{"photo":5},"mobile":{"video":7,"messages":3}}})")
                                 .arg(sinceMs);
    EXPECT_EQ(prefs.prefs().getString(QStringLiteral("zuno.traffic.v1")), expected);

    TrafficMeter restarted;
    runTask(restarted._ensureLoaded());
    EXPECT_EQ(restarted.toJson(), expected);
    EXPECT_EQ(restarted.since()->toMSecsSinceEpoch(), sinceMs);
}

// Damaged values are handled in different ways. An unknown category key is added to `other`, and a
// fraction is cut, 3.9 to 3. A number too large for 64 bits is skipped and reading goes on to the
// next entry, but a value of the wrong type ends the reading: photo 4 is kept, voice 1 after the
// bad video is not.
TEST_F(TrafficMeterTest, LoadingAppliesWhatItCanRead) {
    const std::vector<std::tuple<const char*, QString, QString>> table = {
        {"zero skipped, unknown key is other",
         R"({"since":5,"slices":{"wifi":{"photo":0,"gifs":12,"video":3.9}}})",
         R"({"since":5,"slices":{"wifi":{"other":12,"video":3}}})"},
        {"unknown slice skipped", R"({"since":null,"slices":{"satellite":{"photo":1},"mobile":{"calls":2}}})",
         R"({"since":null,"slices":{"mobile":{"calls":2}}})"},
        {"stops at the first bad value", R"({"since":9,"slices":{"total":{"photo":4,"video":"x","voice":1}}})",
         R"({"since":9,"slices":{"total":{"photo":4}}})"},
        {"count beyond any 64-bit number skipped", R"({"since":2,"slices":{"wifi":{"photo":1e30,"video":7}}})",
         R"({"since":2,"slices":{"wifi":{"video":7}}})"},
        {"not JSON", "{oops", R"({"since":null,"slices":{}})"},
        {"no slices", R"({"since":1})", R"({"since":1,"slices":{}})"},
    };
    for (const auto& [name, stored, expected] : table) {
        SCOPED_TRACE(name);
        prefs.prefs().setString(QStringLiteral("zuno.traffic.v1"), stored);
        TrafficMeter loaded;
        runTask(loaded._ensureLoaded());
        EXPECT_EQ(loaded.toJson(), expected);
        // Loaded once: a later change of the store is not read again.
        prefs.prefs().setString(QStringLiteral("zuno.traffic.v1"), R"({"since":77,"slices":{}})");
        // The second call must leave the meter alone, or it would replace counts in memory with an
        // older or foreign state.
        runTask(loaded._ensureLoaded());
        EXPECT_EQ(loaded.toJson(), expected);
    }
}

TEST_F(TrafficMeterTest, ResetRestartsTheCountNow) {
    meter.recordSync(TrafficCategory::files, 50);
    // Moving the clock by a minute separates the time of the first count from the time of the
    // reset, so `since` can match only the latter.
    clock->advance(60'000);
    // The spy is created after `recordSync`, so the one signal it sees comes from the reset.
    QSignalSpy changed(&meter, &TrafficMeter::changed);
    runTask(meter.reset());
    EXPECT_EQ(changed.count(), 1);
    const QString expected = QStringLiteral(R"({"since":%1,"slices":{}})").arg(clock->now().toMSecsSinceEpoch());
    EXPECT_EQ(meter.toJson(), expected);
    // The reset saves an empty state with its new start time instead of removing the key, so a
    // restart keeps that time.
    EXPECT_EQ(prefs.prefs().getString(QStringLiteral("zuno.traffic.v1")), expected);
}

TEST(MediaKind, ByMimeTypeAndWaveform) {
    using zuno::MediaKind;
    // The waveform flag alone separates voice from audio of the same type. GIF is matched
    // regardless of case and is not a photo, and an empty type ends up as a document.
    const std::vector<std::tuple<const char*, bool, MediaKind>> table = {
        {"image/gif", false, MediaKind::stickerEmoji}, {"Image/GIF", false, MediaKind::stickerEmoji},
        {"image/webp", false, MediaKind::photo},       {"video/mp4", false, MediaKind::video},
        {"audio/mpeg", false, MediaKind::audio},       {"audio/mpeg", true, MediaKind::voice},
        {"application/pdf", false, MediaKind::document}, {"", false, MediaKind::document},
    };
    for (const auto& [mime, waveform, expected] : table)
        EXPECT_EQ(zuno::mediaKindOf(QString::fromLatin1(mime), waveform), expected) << mime;
}

} // namespace
