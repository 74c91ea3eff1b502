// The microphone's level measured on the capture side of the webrtcbin
// backend, with audiotestsrc standing in: a tone reads as speaking, a silent
// wave does not.
#include "calls/call_speaking.h"
#include "calls/gst_rtc_backend.h"
#include "support/log_capture.h"

#include <gst/gst.h>

#include <QTest>

#include <gtest/gtest.h>

using namespace zuno;

namespace {

// Sets a property on every audiotestsrc of the pipeline (the test microphone).
void setTestWave(GstElement* pipeline, int wave) {
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "audiotestsrc") == 0)
            g_object_set(element, "wave", wave, nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

TEST(GstCapture, TheMicrophoneLevelFollowsAToneAndSilence) {
    if (!rtc::GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    rtc::GstRtcBackend backend(rtc::GstBackendOptions{true});
    const QString mic = backend.openLocalSource(rtc::MediaKind::Audio, {});
    ASSERT_FALSE(mic.isEmpty());
    const QString camera = backend.openLocalSource(rtc::MediaKind::Video, {});
    EXPECT_FALSE(backend.localAudioLevel(camera)) << "a camera has no level";
    EXPECT_FALSE(backend.localAudioLevel(QStringLiteral("nope")));

    // The test tone: a sine at 0.3, an RMS of about 0.21.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend.localAudioLevel(mic).value_or(0) >= SpeakingDetector::threshold; }, 3000));
    EXPECT_LE(*backend.localAudioLevel(mic), 0.3);

    setTestWave(backend.pipeline(), 4); // silence
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto level = backend.localAudioLevel(mic);
            return level && *level < 0.001;
        },
        3000));

    setTestWave(backend.pipeline(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return backend.localAudioLevel(mic).value_or(0) >= SpeakingDetector::threshold; }, 3000));
    backend.closeLocalSource(mic);
    EXPECT_FALSE(backend.localAudioLevel(mic)) << "a closed microphone measures nothing";
    backend.closeLocalSource(camera);
}

// What a running source already streams is what a pair's encoder takes: a pair
// that links later must not make it renegotiate, since a buffer pushed in
// between fails the source's stream for good.
TEST(GstCapture, ASourceStreamsWhatThePairsEncoderTakesBeforeAnyPairLinks) {
    if (!rtc::GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    rtc::GstRtcBackend backend(rtc::GstBackendOptions{true});
    const struct {
        rtc::MediaKind kind;
        QString device;
        const char* encoder;
    } rows[] = {{rtc::MediaKind::Audio, {}, "opusenc"},
                {rtc::MediaKind::Video, {}, "vp8enc"},
                {rtc::MediaKind::Video, QString(rtc::idleVideoDevice), "vp8enc"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.encoder);
        const QString source = backend.openLocalSource(row.kind, row.device);
        ASSERT_FALSE(source.isEmpty());
        GstPad* in = gst_element_get_static_pad(backend.sourceTee(source), "sink");
        GstCaps* streamed = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (streamed = gst_pad_get_current_caps(in)) != nullptr; }, 3000));
        gst_object_unref(in);
        ASSERT_TRUE(streamed);
        GstElement* encoder = gst_element_factory_make(row.encoder, nullptr);
        ASSERT_TRUE(encoder);
        GstPad* takes = gst_element_get_static_pad(encoder, "sink");
        gchar* text = gst_caps_to_string(streamed);
        EXPECT_TRUE(gst_pad_query_accept_caps(takes, streamed)) << text;
        g_free(text);
        gst_object_unref(takes);
        gst_object_unref(encoder);
        gst_caps_unref(streamed);
        backend.closeLocalSource(source);
    }
}

TEST(GstCapture, AScreenIdGivesItsRegionAndAnythingElseTheWholeDisplay) {
    EXPECT_EQ(rtc::screenRegionOf(rtc::screenRegionId(1920, 0, 2560, 1440)), QRect(1920, 0, 2560, 1440));
    EXPECT_EQ(rtc::screenRegionOf(QStringLiteral("0,0,1,1")), QRect(0, 0, 1, 1));
    for (const char* id : {"", "1,2,3", "1,2,3,4,5", "a,0,10,10", "-1,0,10,10", "0,0,0,10", "0,0,10,-5",
                           "0,0,99999,10", "0,0,10,10;rm"})
        EXPECT_FALSE(rtc::screenRegionOf(QString::fromLatin1(id))) << id;
}

TEST(GstCapture, AChosenDeviceThatIsGoneFallsBackToTheDefaultAndSaysSo) {
    if (!rtc::GstRtcBackend::available())
        GTEST_SKIP() << "webrtcbin is not installed";
    testsupport::LogCapture log;
    rtc::GstRtcBackend backend(rtc::GstBackendOptions{false});
    const QString mic = backend.openLocalSource(rtc::MediaKind::Audio, QStringLiteral("zuno-no-such-mic"));
    const QString camera = backend.openLocalSource(rtc::MediaKind::Video, QStringLiteral("/dev/zuno-no-such-camera"));
    EXPECT_FALSE(mic.isEmpty()) << "the default microphone is taken";
    EXPECT_FALSE(camera.isEmpty()) << "the default camera is taken";
    EXPECT_TRUE(log.all().contains(u"микрофон не найден, берётся микрофон по умолчанию: zuno-no-such-mic"))
        << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(u"камера не найдена, берётся камера по умолчанию: /dev/zuno-no-such-camera"))
        << log.all().toStdString();
    backend.closeLocalSource(mic);
    backend.closeLocalSource(camera);
}

} // namespace
