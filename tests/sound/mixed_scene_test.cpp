// A longer mixed scene pinned by the hash of its headless WAV: an ADPCM
// sound looping with an envelope, a raw 8-bit sound at 11 kHz under a
// channel swap from its owner's transform, and a late 44 kHz stereo sound
// with an in-point. Spot checks tie the hash to what the parts do.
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

TEST(MixedScene, WavHashAndSpotChecks) {
    const int32_t adpcmFrames = 2 * 4096 + 1000;
    std::vector<uint8_t> adpcm = AdpcmData(adpcmFrames);
    std::vector<uint8_t> tone8(6000);
    for (size_t i = 0; i < tone8.size(); i++) tone8[i] = uint8_t(128 + ((i / 10) % 2 ? 60 : -60));
    std::vector<int16_t> stereo(2 * 20000);
    for (size_t i = 0; i < stereo.size(); i++) stereo[i] = int16_t((i % 2 ? -1 : 1) * int32_t(i % 3000));

    HeadlessMixer h("scene");
    SoundInfo a;
    a.format = (SOUND_ADPCM << 4) | 0x0B;  // 22 kHz stereo
    a.sampleCount = uint32_t(adpcmFrames);
    a.data = adpcm.data();
    a.dataLength = int32_t(adpcm.size());
    SoundStartParams envelope;
    envelope.loopCount = 3;
    envelope.envelopeCount = 3;
    envelope.envelope[0] = {0, 0, 32768};
    envelope.envelope[1] = {22050, 32768, 0};
    envelope.envelope[2] = {66150, 16384, 16384};
    ASSERT_TRUE(h.Start(a, envelope));

    TimelineThread clip;
    SoundChannel* swapped = NewSoundChannel();
    swapped->info = RawSound(0x04, tone8.data(), tone8.size(), 6000);
    swapped->owner = &clip;
    ASSERT_TRUE(h.mixer.StartChannel(swapped));
    ReleaseChannel(swapped);
    SwapAll swap;
    h.mixer.RefreshTransforms(swap);

    h.Run(700);
    SoundStartParams late;
    late.inPoint = 4410;
    ASSERT_TRUE(h.Start(RawSound(0x0F, stereo.data(), stereo.size() * 2, 20000), late));
    h.Run(1300);
    h.sink.Finish();
    std::vector<int16_t> all = ReadWavSamples(h.path);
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

}  // namespace
}  // namespace qvz
