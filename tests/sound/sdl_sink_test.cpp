// The SDL2 sink in real time on SDL's file-writing driver: the mixed sound
// reaches the device in order, buffers are reported back, and the device
// closes itself from the service thread once idle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sdl_audio_sink.h"
#include "sound/sound_mixer.h"

namespace qvz {
namespace {

TEST(SdlSink, PlaysThroughTheDriverAndClosesWhenIdle) {
    // One file a process, so runs side by side do not share it.
    std::string path = testing::TempDir() + "sdl_disk-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    MonotonicClock clock;
    SdlAudioSink sink;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);

    std::vector<int16_t> ramp(3000);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = int16_t(i + 1);
    SoundChannel* c = NewSoundChannel();
    c->info.format = 0x3E;
    c->info.sampleCount = 3000;
    c->info.data = reinterpret_cast<const uint8_t*>(ramp.data());
    c->info.dataLength = int32_t(ramp.size() * 2);
    if (!mixer.StartChannel(c)) {
        ReleaseChannel(c);
        GTEST_SKIP() << "no SDL audio driver";
    }
    ReleaseChannel(c);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixer.deviceOpen.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(mixer.deviceOpen.load());
    mixer.Shutdown();

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // The primed silence (more when a slow machine made the device wait),
    // then the whole ramp on both channels.
    auto first = std::find(samples.begin(), samples.end(), int16_t(1));
    ASSERT_NE(first, samples.end());
    size_t at = size_t(first - samples.begin());
    EXPECT_GE(at, size_t(2 * 4 * 2048));
    ASSERT_GE(samples.size(), at + 6000);
    for (size_t k = 0; k < 3000; k++) {
        ASSERT_EQ(samples[at + 2 * k], int16_t(k + 1)) << k;
        ASSERT_EQ(samples[at + 2 * k + 1], int16_t(k + 1)) << k;
    }
}

}  // namespace
}  // namespace qvz
