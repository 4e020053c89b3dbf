// Sample conversions, envelopes and sound transforms, exact per sample.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/envelope.h"
#include "sound/format_convert.h"
#include "format/sound_format.h"
#include "sound/sound_transform.h"

namespace qvz {
namespace {

std::vector<int16_t> As16(const std::vector<uint8_t>& bytes, size_t samples) {
    std::vector<int16_t> out(samples);
    std::memcpy(out.data(), bytes.data(), samples * 2);
    return out;
}

std::vector<uint8_t> From16(const std::vector<int16_t>& samples, size_t room) {
    std::vector<uint8_t> out(room);
    std::memcpy(out.data(), samples.data(), samples.size() * 2);
    return out;
}

constexpr uint32_t MONO8_22K = 0x08;
constexpr uint32_t STEREO16_44K = 0x0F;
constexpr uint32_t MONO16_44K = 0x0E;
constexpr uint32_t STEREO16_22K = 0x0B;
constexpr uint32_t MONO16_22K = 0x0A;

TEST(ConvertFormat, MonoEightBit22kToStereoSixteen44k) {
    // Each input sample becomes the average with its predecessor, then
    // itself; the first one's predecessor is the previous buffer's last.
    std::vector<uint8_t> buf(64);
    const uint8_t in[4] = {128, 200, 0, 255};
    std::memcpy(buf.data(), in, 4);
    uint8_t previous[4] = {100};
    ConvertFormat(buf.data(), 8, MONO8_22K, STEREO16_44K, previous);
    auto wide = [](int s) { return int16_t((s - 128) * 256); };
    std::vector<int16_t> expected;
    int before = 100;
    for (int s : in) {
        int avg = (before + s) >> 1;
        expected.insert(expected.end(), {wide(avg), wide(avg), wide(s), wide(s)});
        before = s;
    }
    EXPECT_EQ(As16(buf, 16), expected);
}

TEST(ConvertFormat, HalvingKeepsOrAveragesAndWidthsNarrow) {
    struct Case {
        const char* name;
        uint32_t from, to;
        std::vector<int16_t> in;
        std::vector<int16_t> out;
    } cases[] = {
        {"mono 44k to 22k keeps even samples", MONO16_44K, MONO16_22K, {10, 20, 30, 40}, {10, 30}},
        {"stereo 44k to 22k averages frames toward zero",
         STEREO16_44K,
         STEREO16_22K,
         {1, -1, 2, -4, 5, 7, 6, 8},
         {1, -2, 5, 7}},
        {"stereo to mono averages toward zero", STEREO16_44K, MONO16_44K, {3, 4, -3, -4}, {3, -3}},
        {"same format is untouched", STEREO16_44K, STEREO16_44K, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf = From16(c.in, 64);
        uint8_t previous[4] = {};
        int32_t length = int32_t(c.in.size() / (IsStereo(c.from) ? 2 : 1));
        ConvertFormat(buf.data(), length, c.from, c.to, previous);
        EXPECT_EQ(As16(buf, c.out.size()), c.out) << c.name;
    }
}

TEST(ConvertFormat, SixteenToEightBitAndFiveKilohertzUp) {
    // 16-bit to 8-bit: (s >> 8) + 128.
    std::vector<uint8_t> buf = From16({-32768, -1, 0, 32767}, 16);
    uint8_t previous[4] = {};
    ConvertFormat(buf.data(), 4, MONO16_44K, 0x0C, previous);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 4), (std::vector<uint8_t>{0, 127, 128, 255}));

    // 5.5 kHz doubles three times: 8 output frames per input frame.
    std::vector<uint8_t> slow(64);
    slow[0] = 136;
    uint8_t prev8[4] = {128};
    ConvertFormat(slow.data(), 8, 0x00, 0x0C, prev8);
    EXPECT_EQ(std::vector<uint8_t>(slow.begin(), slow.begin() + 8),
              (std::vector<uint8_t>{129, 130, 131, 132, 133, 134, 135, 136}));
}

TEST(Envelope, RampsAcrossOneSecondAndHoldsAfter) {
    // (0: silent) to (44100: full) on 16-bit stereo 44.1 kHz samples of
    // 10000: the gain at frame f is f * (32768 << 15) / 44100 >> 15.
    std::vector<int16_t> samples(2 * 2048, 10000);
    std::vector<uint8_t> buf = From16(samples, samples.size() * 2);
    EnvelopePoint points[2] = {{0, 0, 0}, {44100, 32768, 32768}};
    ApplyEnvelope(STEREO16_44K, buf.data(), 2048, 22050, points, 2);
    std::vector<int16_t> out = As16(buf, samples.size());
    int64_t slope = (int64_t(32768) << 15) / 44100;
    for (int f : {0, 1, 1000, 2047}) {
        int64_t g = 22050 * slope + f * slope;
        EXPECT_EQ(out[size_t(2 * f)], int16_t(10000 * (g >> 15) >> 15)) << f;
        EXPECT_EQ(out[size_t(2 * f + 1)], out[size_t(2 * f)]);
    }
    std::vector<uint8_t> after = From16(samples, samples.size() * 2);
    ApplyEnvelope(STEREO16_44K, after.data(), 2048, 50000, points, 2);
    EXPECT_EQ(As16(after, 4), (std::vector<int16_t>{10000, 10000, 10000, 10000}));
}

TEST(Envelope, PointInsideBufferStartsTheNextRamp) {
    // Full until 100, silent from 200: one buffer holds the flat part, the
    // falling ramp and the silent tail, mono 16-bit.
    std::vector<int16_t> samples(300, 8000);
    std::vector<uint8_t> buf = From16(samples, 600);
    EnvelopePoint points[3] = {{0, 32768, 32768}, {100, 32768, 32768}, {200, 0, 0}};
    ApplyEnvelope(MONO16_44K, buf.data(), 300, 0, points, 3);
    std::vector<int16_t> out = As16(buf, 300);
    EXPECT_EQ(out[99], 8000);
    EXPECT_EQ(out[100], 8000);
    int64_t slope = -(int64_t(32768) << 15) / 100;
    int64_t g = (int64_t(32768) << 15) + 50 * slope;
    EXPECT_EQ(out[150], int16_t(8000 * (g >> 15) >> 15));
    EXPECT_EQ(out[200], 0);
    EXPECT_EQ(out[299], 0);
}

TEST(Envelope, DegenerateSegmentsEndAndSaturate) {
    // Points closer than a frame at 11 kHz (shift 2) and points off the
    // frame grid: no division by zero, no endless loop.
    std::vector<uint8_t> buf(2048 * 2, 0);
    std::vector<int16_t> loud(512, 30000);
    std::memcpy(buf.data(), loud.data(), 1024);
    EnvelopePoint close[4] = {{0, 32768, 32768}, {1, 65535, 65535}, {2, 65535, 65535}, {7, 65535, 65535}};
    ApplyEnvelope(0x06, buf.data(), 2048, 0, close, 4);
    std::vector<int16_t> out = As16(buf, 512);
    // The first two segments span no whole frame, so frame 0 already lies in
    // the segment to 7, whose doubled gain saturates.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[511], 32767);

    // Eight-bit: (s - 128) scaled around the midpoint, saturated to 0..255.
    std::vector<uint8_t> b8 = {255, 0, 128, 200};
    EnvelopePoint twice[1] = {{0, 65535, 65535}};
    ApplyEnvelope(0x0C, b8.data(), 4, 0, twice, 1);
    EXPECT_EQ(b8, (std::vector<uint8_t>{255, 0, 128, 255}));
}

TEST(SoundTransform, CombineAndApply) {
    SoundTransform swap{100, 0, 100, 100, 0};
    std::vector<uint8_t> buf = From16({1000, -2000, 30000, 30000}, 8);
    ApplySoundTransform(buf.data(), 2, STEREO16_44K, swap);
    EXPECT_EQ(As16(buf, 4), (std::vector<int16_t>{-2000, 1000, 30000, 30000}));

    // Half volume both ways, and a sum that saturates.
    SoundTransform half{50, 100, 100, 0, 100};
    buf = From16({1000, 2000, 30000, 30000}, 8);
    ApplySoundTransform(buf.data(), 2, STEREO16_44K, half);
    EXPECT_EQ(As16(buf, 4), (std::vector<int16_t>{1500, 1000, 30000, 15000}));

    // Mono and 8-bit output are left alone.
    buf = From16({1000, 2000}, 4);
    ApplySoundTransform(buf.data(), 2, MONO16_44K, swap);
    EXPECT_EQ(As16(buf, 2), (std::vector<int16_t>{1000, 2000}));

    SoundTransform a{50, 100, 0, 0, 100};
    SoundTransform c = CombineSoundTransforms(a, swap);
    EXPECT_EQ(c.volume, 50);
    EXPECT_EQ(c.leftFromRight, 100);
    EXPECT_EQ(c.rightFromLeft, 100);
    EXPECT_EQ(c.leftFromLeft, 0);
    // Products beyond 32 bits saturate instead of wrapping.
    SoundTransform huge{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    SoundTransform h = CombineSoundTransforms(huge, huge);
    EXPECT_EQ(h.volume, INT32_MAX);
    EXPECT_EQ(h.leftFromLeft, INT32_MAX);
}

}  // namespace
}  // namespace qvz
