#include "calls/call_ringtone.h"

#include "core/logging.h"

#include <QtEndian>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cmath>

namespace zuno {

namespace {

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// The audio output the first play found, for the rest of the process: each
// look of autoaudiosink probes every output library, and on a machine without
// a device each of them writes its failure to the log at every ring.
struct RingOutput {
    bool known = false;
    QByteArray factory; // empty: no device
};

RingOutput& ringOutput() {
    static RingOutput output;
    return output;
}

// The factory of the sink autoaudiosink `chooser` settled on; empty when it
// found none and stands in with a fakesink.
QByteArray chosenSink(GstElement* chooser) {
    QByteArray factory;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(chooser));
    GValue item = G_VALUE_INIT;
    while (factory.isEmpty() && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        if (GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item))))
            factory = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return factory == "fakesink" ? QByteArray() : factory;
}

// Plays a WAV held in memory through GStreamer; each play is a fresh pipeline,
// and the one before it is stopped first.
class GstRingPlayer final : public RingPlayer {
public:
    ~GstRingPlayer() override { _halt(); }

    void play(const QByteArray& wav) override {
        static const bool ready = [] {
            gst_init(nullptr, nullptr);
            return true;
        }();
        (void)ready;
        _halt();
        RingOutput& output = ringOutput();
        if (output.known && output.factory.isEmpty())
            return; // no device, and that was said
        const QByteArray description = "appsrc name=src ! wavparse ! audioconvert ! audioresample ! " +
                                       (output.known ? output.factory : QByteArray("autoaudiosink name=out"));
        GError* error = nullptr;
        _pipeline = gst_parse_launch(description.constData(), &error);
        if (!_pipeline) {
            qCWarning(lcCalls).noquote() << "звонок без звука:" << (error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        if (!output.known) {
            // autoaudiosink picks its sink on the way to READY.
            gst_element_set_state(_pipeline, GST_STATE_READY);
            GstElement* chooser = gst_bin_get_by_name(GST_BIN(_pipeline), "out");
            output.factory = chooser ? chosenSink(chooser) : QByteArray();
            if (chooser)
                gst_object_unref(chooser);
            output.known = true;
            if (output.factory.isEmpty()) {
                qCWarning(lcCalls).noquote() << "звонок без звука: устройства вывода звука нет";
                _halt();
                return;
            }
        }
        GstElement* src = gst_bin_get_by_name(GST_BIN(_pipeline), "src");
        gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(wav.constData(), gsize(wav.size())));
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        gst_object_unref(src);
        // After the end of the sound the pipeline idles until the next play or the stop.
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }

private:
    void _halt() {
        if (!_pipeline)
            return;
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _pipeline = nullptr;
    }

    GstElement* _pipeline = nullptr;
};

class FunctionPlayer final : public RingPlayer {
public:
    explicit FunctionPlayer(CallRingtone::Player play) : _play(std::move(play)) {}
    void play(const QByteArray& wav) override { _play(wav); }

private:
    CallRingtone::Player _play;
};

CallRingtone::PlayerFactory& factory() {
    static CallRingtone::PlayerFactory f = [] { return std::make_unique<GstRingPlayer>(); };
    return f;
}

} // namespace

QByteArray toneWav(const QList<Tone>& tones) {
    QByteArray samples;
    for (const Tone& t : tones) {
        const int n = int(std::lround(8000.0 * t.ms / 1000.0));
        for (int j = 0; j < n; ++j) {
            const double e = std::clamp(std::min(j / 80.0, (n - j) / 80.0), 0.0, 1.0);
            const double v = e * 12000.0 * std::sin(2 * M_PI * t.hz * j / 8000.0);
            put16(samples, quint16(qint16(std::lround(v))));
        }
        samples.append(QByteArray(800 * 2, '\0'));
    }
    QByteArray wav;
    wav.append("RIFF");
    put32(wav, quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, 8000);
    put32(wav, 16000);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data");
    put32(wav, quint32(samples.size()));
    wav.append(samples);
    return wav;
}

const QByteArray& beepWav() {
    static const QByteArray wav = toneWav({{425, 200}});
    return wav;
}

const QByteArray& chimeWav() {
    static const QByteArray wav = toneWav({{440, 300}, {560, 300}});
    return wav;
}

void CallRingtone::setPlayerFactory(PlayerFactory f) {
    factory() = f ? std::move(f) : PlayerFactory([] { return std::make_unique<GstRingPlayer>(); });
}

void CallRingtone::setPlayer(Player p) {
    if (!p) {
        setPlayerFactory(nullptr);
        return;
    }
    setPlayerFactory([p = std::move(p)] { return std::make_unique<FunctionPlayer>(p); });
}

CallRingtone::CallRingtone() = default;
CallRingtone::~CallRingtone() = default;

void CallRingtone::start(bool incoming) {
    _repeat.reset();
    const int generation = ++_generation;
    const QByteArray& wav = incoming ? chimeWav() : beepWav();
    // The first play goes through the loop too, so a stop right after the
    // start silences it.
    _first = core::Clock::I().singleShot(0, [this, &wav, generation] { _play(wav, generation); });
    _repeat = core::Clock::I().periodic(incoming ? 2000 : 4000, [this, &wav, generation] { _play(wav, generation); });
}

void CallRingtone::stop() {
    ++_generation;
    _repeat.reset();
    _first.reset();
    _player.reset(); // cuts a chime still sounding
}

void CallRingtone::armDeadline(std::function<void()> onExpired) {
    _deadline = core::Clock::I().singleShot(45000, std::move(onExpired));
}

void CallRingtone::_play(const QByteArray& wav, int generation) {
    if (generation != _generation)
        return;
    try {
        if (!_player)
            _player = factory()();
        _player->play(wav);
    } catch (const std::exception&) {
        // the next period plays again
    }
}

} // namespace zuno
