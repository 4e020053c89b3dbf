// Sound benchmarks: microseconds per mixed buffer against the buffer's own
// duration with eight worst-case channels; ADPCM frames per second by code
// width; and MPEG decoding through the adapter against the library alone on
// the same file.
#include <benchmark/benchmark.h>

#include <mpg123.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "authoring/bit_writer.h"
#include "core/timeline_thread.h"
#include "geom/pool.h"
#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "sound/adpcm_decoder.h"
#include "sound/mp3_decoder.h"
#include "sound/sound_mixer.h"

namespace qvz {
namespace {

// Takes buffers and never finishes them: the benchmark mixes by hand.
class NullSink final : public AudioSink {
public:
    uint32_t Capabilities() override { return WAVE_FORMATS_ALL; }
    // Returning true lets Initialise go on as with a working device. The callback is dropped, so
    // no buffer is ever reported as finished.
    bool Open(const PcmFormat&, BufferDoneFn, void*) override { return true; }
    void Write(int32_t, const uint8_t*, uint32_t) override {}
    void Reset() override {}
    void Close() override {}
    bool StartService(int32_t, ServiceFn, void*) override { return true; }
    void StopService() override {}
};

// Writes a two-bit code width (width - 2, so width must be 2 to 5), then the frames with their
// channels interleaved. Every 4096th frame, starting with frame 0, carries a 16-bit and a 6-bit
// starting value per channel in place of a code.
std::vector<uint8_t> AdpcmStream(int width, bool stereo, int32_t frames) {
    BitWriter bits;
    bits.WriteBits(uint32_t(width - 2), 2);
    for (int32_t f = 0; f < frames; f++) {
        for (int ch = 0; ch < (stereo ? 2 : 1); ch++) {
            if (f % 4096 == 0) {
                bits.WriteBits(uint16_t(int16_t(1000 * (ch + 1))), 16);
                bits.WriteBits(20, 6);
            } else {
                // The mask keeps the code within its width, since a wider value would not fit the
                // field. For width 3, frame 5, channel 0: 35 & 7 gives 3.
                bits.WriteBits(uint32_t((f * 7 + ch) & ((1 << width) - 1)), uint32_t(width));
            }
        }
    }
    // The bit total need not be a multiple of eight, so the last partial byte has to be flushed
    // before the bytes are taken.
    bits.FlushBits();
    return bits.TakeBytes();
}

// Answers with the same five constants whichever thread asks, so all the channels get equal
// treatment.
struct Identity : SoundTransformSource {
    SoundTransform TransformFor(TimelineThread*) override { return {90, 70, 30, 30, 70}; }
};

// Eight channels that take the longest paths: 5.5 kHz mono 8-bit raw (three
// rate doublings, widening, channel duplication) and 22 kHz stereo 5-bit
// ADPCM, each with a three-point envelope and an owner transform.
void BM_MixBuffer(benchmark::State& state) {
    NullSink sink;
    MonotonicClock clock;
    SoundMixer mixer;
    // The sink accepts the setup but ignores both callbacks, so no mixing is set off from its side
    // and the timed loop stays in control.
    mixer.Initialise(&sink, &clock);
    std::vector<uint8_t> raw(300000);
    // The cast wraps at 256, which gives a varied signal rather than silence: i = 20 gives 260,
    // stored as 4.
    for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i * 13);
    std::vector<uint8_t> adpcm = AdpcmStream(5, true, 200000);
    TimelineThread owner;
    for (int i = 0; i < 8; i++) {
        SoundChannel* c = NewSoundChannel();
        // Odd channels are raw and even ones ADPCM, four of each. All share the two vectors
        // through bare pointers, so these must stay alive and unresized while the mixer plays.
        if (i % 2) {
            c->info.format = 0x30;
            c->info.sampleCount = uint32_t(raw.size());
            c->info.data = raw.data();
            c->info.dataLength = int32_t(raw.size());
        } else {
            c->info.format = (SOUND_ADPCM << 4) | 0x0B;
            // Must agree with the frame count given to AdpcmStream above, or the channel would
            // describe a different length than the data holds.
            c->info.sampleCount = 200000;
            c->info.data = adpcm.data();
            c->info.dataLength = int32_t(adpcm.size());
        }
        // A high count keeps the channels sounding however many iterations run. One that ended
        // would make the later buffers cheaper and lower the average.
        c->params.loopCount = 65535;
        c->params.envelopeCount = 3;
        c->params.envelope[0] = {0, 0, 32768};
        c->params.envelope[1] = {1000000, 32768, 0};
        c->params.envelope[2] = {2000000, 20000, 20000};
        c->owner = &owner;
        mixer.StartChannel(c);
        // Gives up this function's hold on the channel once the mixer has been handed it; c must
        // not be used afterwards.
        ReleaseChannel(c);
    }
    Identity transforms;
    mixer.RefreshTransforms(transforms);
    {
        // MixBuffer is called with the mixer's lock held, here and in the timed loop. The mutex is
        // recursive, so the same thread may lock it again further in.
        std::lock_guard<std::recursive_mutex> guard(mixer.lock);
        mixer.MixBuffer(0);  // warm-up: scratch buffers are made here
    }
    // Read after the warm-up, so the counter shows just the growth during the timed loop; zero
    // means that mixing left no new memory in use.
    size_t before = PlatformBytesInUse();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> guard(mixer.lock);
        mixer.MixBuffer(0);
        benchmark::DoNotOptimize(mixer.buffers[0][0]);
    }
    double spentUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    double perBuffer = spentUs / double(state.iterations());
    // The playing time of one buffer at 44100 frames per second: a length of 4096 would give about
    // 92,880 microseconds. A fraction below 1 means mixing is faster than playback.
    double budgetUs = double(MIX_BUFFER_LENGTH) * 1e6 / 44100.0;
    state.counters["us_per_buffer"] = perBuffer;
    state.counters["budget_us"] = budgetUs;
    state.counters["fraction_of_budget"] = perBuffer / budgetUs;
    state.counters["bytes_allocated_after_warmup"] = double(PlatformBytesInUse() - before);
    // The mixer is declared before the sample vectors and so destroyed after them. Shutting down
    // here ends its work while the channels' data still exists.
    mixer.Shutdown();
}
BENCHMARK(BM_MixBuffer)->Unit(benchmark::kMicrosecond);

void BM_AdpcmDecode(benchmark::State& state) {
    int width = int(state.range(0));
    // Eight whole blocks of 4096 frames, 32768 in all, so the cost of the block starts is part of
    // the measured rate.
    const int32_t frames = 8 * 4096;
    std::vector<uint8_t> data = AdpcmStream(width, false, frames);
    SoundInfo info;
    info.format = (SOUND_ADPCM << 4) | 0x0E;
    info.sampleCount = frames;
    info.data = data.data();
    info.dataLength = int32_t(data.size());
    std::vector<int16_t> out(frames);
    AdpcmDecoder d;
    for (auto _ : state) {
        // Each iteration reopens the stream, because decoding moves through it and the next pass
        // has to start from frame 0 again.
        d.Open(info, true);
        // The pointer is to bytes but the length is in frames: out has room for one 16-bit sample
        // per mono frame.
        d.Decode(reinterpret_cast<uint8_t*>(out.data()), frames);
        benchmark::DoNotOptimize(out[frames - 1]);
    }
    // kIsRate divides the total number of decoded frames by the elapsed time when the result is
    // reported.
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * frames, benchmark::Counter::kIsRate);
}
// Runs widths 2, 3, 4 and 5, all that the stream's two-bit width field can express.
BENCHMARK(BM_AdpcmDecode)->DenseRange(2, 5)->Unit(benchmark::kMicrosecond);

// The path is relative to the working directory. A file that can't be opened yields an empty
// vector, which the caller checks.
std::vector<uint8_t> Soundtrack() {
    std::ifstream in("examples/sound/soundtrack.mp3", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The library alone: feed everything, drain into one buffer.
int64_t DecodeWithLibrary(const std::vector<uint8_t>& mp3, std::vector<int16_t>& out) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Without gapless trimming the library keeps the encoder's delay and padding samples in its
    // output.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // Clears the list of allowed formats first, so that the one added next is the sole output the
    // library may choose.
    mpg123_format_none(h);
    mpg123_format(h, 22050, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, mp3.data(), mp3.size());
    int64_t total = 0;
    for (;;) {
        size_t done = 0;
        // Each read overwrites out from its start, as just the byte count is kept. The size is
        // doubled because the library counts bytes, not samples.
        int status = mpg123_read(h, out.data(), out.size() * 2, &done);
        total += int64_t(done);
        // A new-format status is an announcement and reading goes on. Everything else ends the
        // loop, including the request for more input once the fed data is used up. The count is
        // added first because such a read may still deliver data.
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(h);
    return total;
}

// Sixty seconds of 22 kHz stereo: the ten-second soundtrack six times,
// through the adapter in mixer-sized pieces, against the library alone.
void BM_Mp3SixtySeconds(benchmark::State& state) {
    std::vector<uint8_t> mp3 = Soundtrack();
    if (mp3.empty()) {
        state.SkipWithError("run from the project folder: examples/sound/soundtrack.mp3 not found");
        return;
    }
    mpg123_init();
    SoundInfo info;
    info.format = (SOUND_MP3 << 4) | 0x0B;
    info.data = mp3.data();
    info.dataLength = int32_t(mp3.size());
    std::vector<int16_t> piece(2 * 1024);
    // Eleven seconds of stereo samples, one more than the soundtrack needs.
    std::vector<int16_t> whole(2 * 22050 * 11);
    double ours = 0, library = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < 6; k++) {
            // A fresh decoder per pass puts setup into the measured time, matching
            // DecodeWithLibrary, which makes a new handle on each call.
            Mp3Decoder d;
            d.Open(info, true);
            // The last piece runs past ten seconds: 220500 / 1024 rounds up to 216 calls, or
            // 221184 frames.
            for (int32_t done = 0; done < 22050 * 10; done += 1024) d.Decode(reinterpret_cast<uint8_t*>(piece.data()), 1024);
            benchmark::DoNotOptimize(piece[0]);
        }
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < 6; k++) benchmark::DoNotOptimize(DecodeWithLibrary(mp3, whole));
        auto t2 = std::chrono::steady_clock::now();
        // The framework's own time covers both halves of an iteration, so each half is summed
        // separately for the counters.
        ours += std::chrono::duration<double>(t1 - t0).count();
        library += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["adapter_ms"] = ours * 1000 / double(state.iterations());
    state.counters["library_ms"] = library * 1000 / double(state.iterations());
    state.counters["ratio_to_library"] = library > 0 ? ours / library : 0;
}
BENCHMARK(BM_Mp3SixtySeconds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qvz
