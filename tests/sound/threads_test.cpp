// The three threads meeting in the mixer, in real time on SDL's
// file-writing driver: the player's thread starts, stops and reads streams
// and event sounds while the service thread mixes and produces and SDL's
// thread reports finished buffers. Run under ThreadSanitizer it checks the
// shared fields; on its own it checks that nothing is lost or left linked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

#include "authoring/movie_writer.h"
#include "format/record_codes.h"
#include "core/timeline_thread.h"
#include "platform/clock.h"
#include "platform/sdl_audio_sink.h"
#include "sound/stream_sound.h"
#include "sound/sound_mixer.h"

namespace qvz {
namespace {

struct Halve : SoundTransformSource {
    SoundTransform TransformFor(TimelineThread*) override { return {50, 100, 0, 0, 100}; }
};

TEST(SoundThreads, PlayerThreadAgainstServiceAndDeviceThreads) {
    // One file a process, so runs side by side do not share it.
    std::string path = testing::TempDir() + "sdl_threads-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    MovieWriter w;
    BitWriter head;
    head.WriteU8(DEFAULT_PLAYBACK_FORMAT);
    head.WriteU8(0x3E);
    head.WriteU16(1000);
    w.Record(TAG_STREAM_HEADER_FORM2, head);
    for (int f = 0; f < 40; f++) {
        BitWriter block;
        for (int i = 0; i < 1000; i++) block.WriteU16(uint32_t(f * 10));
        w.Record(TAG_STREAM_CHUNK, block);
        w.FrameEnd();
    }
    w.TimelineEnd();
    std::vector<uint8_t> movie = w.TakeRecords();

    MonotonicClock clock;
    SdlAudioSink sink;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    TimelineThread timeline;
    StreamSound stream;
    stream.timeline = &timeline;
    stream.data = movie.data();
    stream.Publish(int32_t(movie.size()), 16000, true);
    TagReader reader;
    reader.data = movie.data();
    reader.ReadRecordHeader(int32_t(movie.size()));
    ReadStreamHeader(stream, reader);
    if (!StartStream(stream, mixer, 0, reader.recordEnd, true)) GTEST_SKIP() << "no SDL audio driver";

    std::vector<int16_t> beep(500, 1000);
    SoundInfo info;
    info.format = 0x3E;
    info.sampleCount = 500;
    info.data = reinterpret_cast<const uint8_t*>(beep.data());
    info.dataLength = 1000;
    Halve halve;
    int32_t maxFrame = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int i = 0; std::chrono::steady_clock::now() < until; i++) {
        SoundChannel* c = NewSoundChannel();
        c->info = info;
        c->owner = &timeline;
        mixer.StartChannel(c);
        ReleaseChannel(c);
        if (i % 3 == 0) mixer.StopSoundInfo(info);
        mixer.RefreshTransforms(halve);
        // Up to 63 ms of interpolation may run ahead of the next completion.
        int32_t frame = StreamFrame(stream.streamChannel, mixer);
        EXPECT_LE(frame, stream.streamFrame.load() + 3);
        maxFrame = std::max(maxFrame, frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_GT(maxFrame, 4);
    StopStreamSound(stream, mixer, false);
    mixer.StopAllSounds();
    EXPECT_EQ(mixer.channels, nullptr);
    mixer.Shutdown();
}

}  // namespace
}  // namespace qvz
