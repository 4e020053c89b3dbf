// ADPCM decoding: code reconstruction, index and sample clamps, block
// reloads, whole-block skipping and data shorter than its frames.
#include <gtest/gtest.h>

#include <vector>

#include "authoring/bit_writer.h"
#include "sound/adpcm_decoder.h"

namespace qvz {
namespace {

// A mono stream: width field, then for each block a header and codes.
struct AdpcmStream {
    BitWriter bits;
    explicit AdpcmStream(int width) { bits.WriteBits(uint32_t(width - 2), 2); }
    void Header(int16_t sample, uint32_t index) {
        bits.WriteBits(uint16_t(sample), 16);
        bits.WriteBits(index, 6);
    }
    void Code(uint32_t code, int width) { bits.WriteBits(code, uint32_t(width)); }
    std::vector<uint8_t> Take() {
        bits.FlushBits();
        return bits.TakeBytes();
    }
};

SoundInfo MonoAdpcm(const std::vector<uint8_t>& data, uint32_t count) {
    SoundInfo info;
    info.format = 0x10 | 0x0C | SOUND_16BIT;
    info.sampleCount = count;
    info.data = data.data();
    info.dataLength = int32_t(data.size());
    return info;
}

std::vector<int16_t> DecodeAll(const SoundInfo& info, int32_t frames) {
    AdpcmDecoder d;
    d.Open(info, true);
    std::vector<int16_t> out(size_t(frames) * (IsStereo(info.format) ? 2 : 1));
    d.Decode(reinterpret_cast<uint8_t*>(out.data()), frames);
    return out;
}

TEST(Adpcm, FourBitCodesFromOneStep) {
    // Step index 10 has step 19; each case is one code after a header.
    struct Case {
        const char* name;
        uint32_t code;
        int32_t expected;
    } cases[] = {
        {"zero adds step >> 3", 0x0, 1000 + (19 >> 3)},
        {"seven adds every halving", 0x7, 1000 + 19 + 9 + 4 + 2},
        {"fifteen subtracts the same", 0xF, 1000 - (19 + 9 + 4 + 2)},
        {"four adds step and the tail", 0x4, 1000 + 19 + 2},
    };
    for (const Case& c : cases) {
        AdpcmStream s(4);
        s.Header(1000, 10);
        s.Code(c.code, 4);
        std::vector<uint8_t> data = s.Take();
        std::vector<int16_t> out = DecodeAll(MonoAdpcm(data, 2), 2);
        EXPECT_EQ(out[0], 1000) << c.name;
        EXPECT_EQ(out[1], c.expected) << c.name;
    }
}

TEST(Adpcm, EveryWidthReadsItsOwnCodeSize) {
    // Width w: the largest positive code adds step * (2 - 2^-(w-1)), step 7.
    struct Case {
        int width;
        uint32_t code;
        int32_t diff;
    } cases[] = {{2, 0x1, 7 + 3}, {3, 0x3, 7 + 3 + 1}, {4, 0x7, 7 + 3 + 1 + 0}, {5, 0xF, 7 + 3 + 1 + 0 + 0}};
    for (const Case& c : cases) {
        AdpcmStream s(c.width);
        s.Header(0, 0);
        s.Code(c.code, c.width);
        s.Code(c.code | (1u << (c.width - 1)), c.width);
        std::vector<uint8_t> data = s.Take();
        std::vector<int16_t> out = DecodeAll(MonoAdpcm(data, 3), 3);
        EXPECT_EQ(out[1], c.diff) << "width " << c.width;
        // The index moved up by the table's largest entry before the second code.
        int index = AdpcmIndexTable(c.width)[(1 << (c.width - 1)) - 1];
        int32_t step = ADPCM_STEP_TABLE[index];
        int32_t diff = 0;
        for (int bit = c.width - 2; bit >= 0; bit--, step >>= 1) diff += step;
        diff += step;
        EXPECT_EQ(out[2], c.diff - diff) << "width " << c.width;
    }
}

TEST(Adpcm, IndexAndSampleClamp) {
    // From index 63, five largest codes raise the index to 71, 79, 87 and
    // then hold it at 88; the sample saturates at 32767 on the way and
    // decoding continues from there with the step of index 88.
    AdpcmStream s(4);
    s.Header(0, 63);
    for (int i = 0; i < 5; i++) s.Code(0x7, 4);
    s.Code(0x8, 4);  // subtracts step[88] >> 3, index drops to 87
    s.Code(0x8, 4);  // subtracts step[87] >> 3
    std::vector<uint8_t> data = s.Take();
    std::vector<int16_t> out = DecodeAll(MonoAdpcm(data, 8), 8);
    EXPECT_EQ(out[1], 3024 + 1512 + 756 + 378);
    EXPECT_EQ(out[2], 5670 + 6484 + 3242 + 1621 + 810);
    EXPECT_EQ(out[3], 32767);
    EXPECT_EQ(out[5], 32767);
    EXPECT_EQ(out[6], 32767 - (32767 >> 3));
    EXPECT_EQ(out[7], 32767 - (32767 >> 3) - (29794 >> 3));

    // Index 0 with a lowering code stays at 0: the step stays 7.
    AdpcmStream low(4);
    low.Header(0, 0);
    low.Code(0x1, 4);
    low.Code(0x1, 4);
    data = low.Take();
    out = DecodeAll(MonoAdpcm(data, 3), 3);
    EXPECT_EQ(out[1], 1);  // only bit 0 is set: (7 >> 2) + (7 >> 3)
    EXPECT_EQ(out[2], 2);
}

// A long mono 4-bit stream whose blocks start with distinct samples.
std::vector<uint8_t> LongStream(int blocks, int32_t framesInLast) {
    AdpcmStream s(4);
    for (int b = 0; b < blocks; b++) {
        int32_t frames = b == blocks - 1 ? framesInLast : ADPCM_BLOCK_FRAMES;
        s.Header(int16_t(-1000 * (b + 1)), uint32_t(20 + b));
        for (int32_t f = 1; f < frames; f++) s.Code(uint32_t((f * 7 + b) & 0xF), 4);
    }
    return s.Take();
}

TEST(Adpcm, BlocksReloadSampleAndIndex) {
    std::vector<uint8_t> data = LongStream(3, 100);
    int32_t frames = 2 * ADPCM_BLOCK_FRAMES + 100;
    std::vector<int16_t> out = DecodeAll(MonoAdpcm(data, uint32_t(frames)), frames);
    EXPECT_EQ(out[0], -1000);
    EXPECT_EQ(out[ADPCM_BLOCK_FRAMES], -2000);
    EXPECT_EQ(out[2 * ADPCM_BLOCK_FRAMES], -3000);
}

TEST(Adpcm, SkippingJumpsWholeBlocks) {
    std::vector<uint8_t> data = LongStream(3, 4000);
    SoundInfo info = MonoAdpcm(data, 2 * ADPCM_BLOCK_FRAMES + 4000);
    std::vector<int16_t> all = DecodeAll(info, 10100);

    AdpcmDecoder d;
    d.Open(info, true);
    d.Decode(nullptr, 10000);
    EXPECT_EQ(d.frameCounter(), 10000);
    // Two blocks of 4 x 4095 + 22 bits, then 1808 decoded frames.
    EXPECT_EQ(d.bitPosition(), 2 + 32804 + 22 + 1807 * 4);
    int16_t next[100];
    d.Decode(reinterpret_cast<uint8_t*>(next), 100);
    for (int i = 0; i < 100; i++) ASSERT_EQ(next[i], all[size_t(10000 + i)]) << i;
}

TEST(Adpcm, StereoInterleavesChannelsPerFrame) {
    BitWriter bits;
    bits.WriteBits(2, 2);  // width 4
    bits.WriteBits(uint16_t(int16_t(100)), 16);
    bits.WriteBits(0, 6);
    bits.WriteBits(uint16_t(int16_t(-100)), 16);
    bits.WriteBits(0, 6);
    bits.WriteBits(0x7, 4);  // left +11 (step 7)
    bits.WriteBits(0xF, 4);  // right -11
    bits.FlushBits();
    std::vector<uint8_t> data = bits.TakeBytes();
    SoundInfo info = MonoAdpcm(data, 2);
    info.format |= SOUND_STEREO;
    std::vector<int16_t> out = DecodeAll(info, 2);
    EXPECT_EQ(out, (std::vector<int16_t>{100, -100, 111, -111}));
}

TEST(Adpcm, DataShorterThanItsFramesReadsZeros) {
    // Three bytes hold the width and half a header; a huge skip and decode
    // stay inside the data.
    std::vector<uint8_t> data = {0x80, 0x12, 0x34};
    SoundInfo info = MonoAdpcm(data, 1u << 30);
    AdpcmDecoder d;
    d.Open(info, true);
    d.Decode(nullptr, 1 << 29);
    std::vector<int16_t> out(2048);
    d.Decode(reinterpret_cast<uint8_t*>(out.data()), 2048);
    EXPECT_EQ(out[0], 0);  // a block start read from zeros
    std::vector<int16_t> head = DecodeAll(info, 3);
    EXPECT_EQ(head[0], int16_t(0x0048));  // the 16 bits after the width field
}

}  // namespace
}  // namespace qvz
