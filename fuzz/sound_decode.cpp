// Fuzzes the sound path with movie bytes: a sound definition with start
// parameters mixed for one round of buffers into any device format, and the same
// bytes read as a stream's records by the look-ahead producer.
#include <cstddef>
#include <cstdint>

#include "format/tag_reader.h"
#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "sound/sound_mixer.h"
#include "sound/stream_sound.h"

namespace {

// An eighth of the mixer's own buffer length: the instrumented decoding
// costs an eighth, and buffers still end inside decoder frames.
constexpr int32_t BUFFER_LENGTH = qvz::MIX_BUFFER_LENGTH / 8;

class FuzzSink final : public qvz::AudioSink {
public:
    uint32_t caps = qvz::WAVE_FORMATS_ALL;
    qvz::BufferDoneFn done = nullptr;
    void* user = nullptr;
    uint32_t Capabilities() override { return caps; }
    bool Open(const qvz::PcmFormat&, qvz::BufferDoneFn fn, void* u) override {
        done = fn;
        user = u;
        return true;
    }
    void Write(int32_t, const uint8_t* bytes, uint32_t length) override {
        volatile uint8_t touch = length ? bytes[length - 1] : 0;
        (void)touch;
    }
    void Reset() override {}
    void Close() override {}
    bool StartService(int32_t, qvz::ServiceFn, void*) override { return true; }
    void StopService() override {}
};

// One pass: every buffer handed back once and refilled. More passes only
// repeat the same decoding further into the sound.
void MixOnce(qvz::SoundMixer& mixer, FuzzSink& sink) {
    if (!sink.done || !mixer.deviceOpen.load()) return;
    for (int32_t i = 0; i < mixer.bufferCount; i++) sink.done(sink.user, i);
    mixer.ServiceBuffers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    FuzzSink sink;
    sink.caps = data[0] & 7;
    qvz::VirtualClock clock;
    qvz::SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    mixer.bufferLength = BUFFER_LENGTH;

    // Start parameters from the first part, the definition from the rest.
    size_t split = size < 40 ? size / 2 : 20;
    qvz::TagReader params;
    params.Attach(data + 1, int32_t(split - 1));
    qvz::SoundChannel* channel = qvz::NewSoundChannel();
    params.ReadSoundStart(&channel->params);
    uint16_t id = 0;
    if (qvz::ParseSoundDefinition(data + split, int32_t(size - split), &id, &channel->info)) {
        mixer.StartChannel(channel);
    }
    qvz::ReleaseChannel(channel);
    MixOnce(mixer, sink);

    // The same bytes as a record stream under a stream head taken from them.
    qvz::StreamSound stream;
    stream.data = data;
    stream.Publish(int32_t(size), data[0], (data[1] & 1) != 0);
    stream.streamInfo.format = data[1];
    stream.streamInfo.sampleCount = uint32_t(data[0]) * 16;
    qvz::StartStream(stream, mixer, data[0] & 3, 2, true);
    MixOnce(mixer, sink);
    qvz::StopStreamSound(stream, mixer, false);
    qvz::RunStreamActions(stream, *[] {
        struct Drop : qvz::StreamActionHandler {
            void StoreSoundDefinition(const uint8_t*, const qvz::StreamAction&) override {}
            void StartSoundRecord(const uint8_t*, const qvz::StreamAction&) override {}
        };
        static Drop drop;
        return &drop;
    }());
    mixer.Shutdown();
    return 0;
}
