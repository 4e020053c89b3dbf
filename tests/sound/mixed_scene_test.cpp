// A longer mixed scene pinned by the hash of its headless WAV: an ADPCM
// sound looping with an envelope, a raw 8-bit sound at 11 kHz under a
// channel swap from its owner's transform, and a late 44 kHz stereo sound
// with an in-point. Spot checks tie the hash to what the parts do; beside
// it, the scene is checked against its parts played alone and the raw
// part against its source samples.
#include <gtest/gtest.h>

#include <vector>

#include "authoring/bit_writer.h"
#include "core/timeline_thread.h"
#include "format/sound_format.h"
#include "sound_fixtures.h"

namespace qvz {
namespace {

// Stereo 3-bit ADPCM whose codes follow a fixed pattern: 2 blocks + 1000.
std::vector<uint8_t> AdpcmData(int32_t frames) {
    BitWriter bits;
    bits.WriteBits(1, 2);
    for (int32_t f = 0; f < frames; f++) {
        for (int ch = 0; ch < 2; ch++) {
            if (f % 4096 == 0) {
                bits.WriteBits(uint16_t(int16_t(ch ? -2000 : 2000)), 16);
                bits.WriteBits(30, 6);
            } else {
                bits.WriteBits(uint32_t((f / 37 + ch) % 2 ? 0x3 : 0x7), 3);
            }
        }
    }
    bits.FlushBits();
    return bits.TakeBytes();
}

struct SwapAll : SoundTransformSource {
    SoundTransform TransformFor(TimelineThread*) override { return {80, 0, 100, 100, 0}; }
};

// The scene's parts, any of which a run may leave out.
enum ScenePart : unsigned { ADPCM_LOOP = 1, SWAPPED_8_BIT = 2, LATE_STEREO = 4, WHOLE_SCENE = 7 };

constexpr int32_t ADPCM_FRAMES = 2 * 4096 + 1000;
constexpr int32_t LATE_FRAMES = 20000;
constexpr int32_t LATE_IN_POINT = 4410;
constexpr int64_t LATE_START_MS = 700;

// Interleaved frames of the late 44 kHz stereo sound.
std::vector<int16_t> LateStereo() {
    std::vector<int16_t> stereo(2 * LATE_FRAMES);
    for (size_t i = 0; i < stereo.size(); i++) stereo[i] = int16_t((i % 2 ? -1 : 1) * int32_t(i % 3000));
    return stereo;
}

// The headless WAV's samples of the scene's `parts`, two seconds.
std::vector<int16_t> PlayScene(const char* name, unsigned parts) {
    std::vector<uint8_t> adpcm = AdpcmData(ADPCM_FRAMES);
    std::vector<uint8_t> tone8(6000);
    for (size_t i = 0; i < tone8.size(); i++) tone8[i] = uint8_t(128 + ((i / 10) % 2 ? 60 : -60));
    std::vector<int16_t> stereo = LateStereo();

    HeadlessMixer h(name);
    // Silence for the whole run keeps the device open from the start as the
    // whole scene does, so every part meets the same buffers.
    std::vector<int16_t> silence(2 * 88200, 0);
    EXPECT_TRUE(h.Start(RawSound(0x0F, silence.data(), silence.size() * 2, 88200)));
    if (parts & ADPCM_LOOP) {
        SoundInfo a;
        a.format = (SOUND_ADPCM << 4) | 0x0B;  // 22 kHz stereo
        a.sampleCount = uint32_t(ADPCM_FRAMES);
        a.data = adpcm.data();
        a.dataLength = int32_t(adpcm.size());
        SoundStartParams envelope;
        envelope.loopCount = 3;
        envelope.envelopeCount = 3;
        envelope.envelope[0] = {0, 0, 32768};
        envelope.envelope[1] = {22050, 32768, 0};
        envelope.envelope[2] = {66150, 16384, 16384};
        EXPECT_TRUE(h.Start(a, envelope));
    }
    TimelineThread clip;
    if (parts & SWAPPED_8_BIT) {
        SoundChannel* swapped = NewSoundChannel();
        swapped->info = RawSound(0x04, tone8.data(), tone8.size(), 6000);
        swapped->owner = &clip;
        EXPECT_TRUE(h.mixer.StartChannel(swapped));
        ReleaseChannel(swapped);
        SwapAll swap;
        h.mixer.RefreshTransforms(swap);
    }
    h.Run(LATE_START_MS);
    if (parts & LATE_STEREO) {
        SoundStartParams late;
        late.inPoint = LATE_IN_POINT;
        EXPECT_TRUE(h.Start(RawSound(0x0F, stereo.data(), stereo.size() * 2, LATE_FRAMES), late));
    }
    h.Run(2000 - LATE_START_MS);
    h.sink.Finish();
    return ReadWavSamples(h.path);
}

// A change detector: any change to what the mixer makes shows in the hash.
// The test after it checks the same output against its sources.
TEST(MixedScene, WavHashAndSpotChecks) {
    std::vector<int16_t> all = PlayScene("scene", WHOLE_SCENE);
    ASSERT_EQ(all.size(), size_t(2 * 88200));
    // First mixed frame: the 8-bit sound at 68 widens to -15360 on both
    // sides and the transform keeps 80 % of it; the ADPCM sound's first
    // frame (2000, -2000) meets its envelope's left level 0 and right 32768.
    size_t first = size_t(2 * PRIMED_FRAMES);
    int16_t eightBit = int16_t(-15360 * 80 / 100);
    EXPECT_EQ(all[first], eightBit);
    EXPECT_EQ(all[first + 1], int16_t(eightBit - 2000));
    EXPECT_EQ(Fnv1a(all), 4212076743185203155u);
}

// Independent of the hash: every mixed sample is the saturated sum of the
// parts played alone, and the late raw sound played alone is its source
// frames from the in-point on, then silence.
TEST(MixedScene, IsTheSumOfItsPartsAndTheRawPartIsItsSource) {
    std::vector<int16_t> all = PlayScene("whole", WHOLE_SCENE);
    std::vector<int16_t> adpcm = PlayScene("adpcm", ADPCM_LOOP);
    std::vector<int16_t> eightBit = PlayScene("eight-bit", SWAPPED_8_BIT);
    std::vector<int16_t> late = PlayScene("late", LATE_STEREO);
    ASSERT_EQ(all.size(), size_t(2 * 88200));
    ASSERT_EQ(adpcm.size(), all.size());
    ASSERT_EQ(eightBit.size(), all.size());
    ASSERT_EQ(late.size(), all.size());
    int mismatches = 0;
    for (size_t i = 0; i < all.size(); i++) {
        int32_t sum = int32_t(adpcm[i]) + eightBit[i] + late[i];
        int16_t expected = int16_t(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum);
        if (all[i] != expected && mismatches++ < 5) ADD_FAILURE() << "sample " << i << ": " << all[i] << " != " << expected;
    }
    EXPECT_EQ(mismatches, 0);

    // The late sound starts at a buffer's start, after it was asked for and
    // within the buffers already mixed ahead.
    size_t start = 0;
    while (start < late.size() && late[start] == 0) start++;
    EXPECT_EQ(start % size_t(2 * MIX_BUFFER_LENGTH), 0u);
    const size_t asked = size_t(2 * (LATE_START_MS * 44100 / 1000));
    EXPECT_GE(start, asked);
    EXPECT_LE(start, asked + size_t(2 * MIX_BUFFER_LENGTH * MAX_MIX_BUFFERS));
    std::vector<int16_t> stereo = LateStereo();
    std::vector<int16_t> expected(late.size(), 0);
    const size_t played = stereo.size() - size_t(2 * LATE_IN_POINT);
    for (size_t j = 0; j < played && start + j < expected.size(); j++) expected[start + j] = stereo[2 * LATE_IN_POINT + j];
    EXPECT_EQ(late, expected);
}

}  // namespace
}  // namespace qvz
