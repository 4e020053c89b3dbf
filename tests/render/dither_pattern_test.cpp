// Solid colours in the palette, 16-, 24- and 32-bit formats: which palette
// colours a block mixes, how its rows follow the x offset, and painters that
// touch only the span.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "render/bitmap_pixel_formats.h"
#include "render/dither_pattern.h"
#include "render/palette_record.h"

namespace qvz {
namespace {

struct Palette {
    PaletteRecord* record;
    explicit Palette(int32_t bits) {
        uint32_t colors[256];
        record = AcquirePaletteRecord(colors, DefaultPaletteColors(bits, colors));
    }
    ~Palette() { ReleasePaletteRecord(record); }
};

// Index counts over the 16 pixels of an 8-bit block.
std::map<uint8_t, int> Histogram(const PatternBlock& block) {
    std::map<uint8_t, int> counts;
    for (const auto& row : block.rows)
        for (int j = 0; j < 4; ++j) counts[row[j]]++;
    return counts;
}

TEST(DitherPattern, DensitiesMarkSixteenMinusKPixels) {
    for (int k = 0; k <= 16; ++k) EXPECT_EQ(std::popcount(SOLID_PATTERNS.grey[k]), 16 - k) << k;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(SOLID_PATTERNS.mix[k], SOLID_PATTERNS.grey[k]) << k;
    for (int k = 1; k <= 16; ++k)  // each sparser pattern lies inside the denser one
        EXPECT_EQ(SOLID_PATTERNS.grey[k] & ~SOLID_PATTERNS.grey[k - 1], 0) << k;
}

TEST(DitherPattern, PaletteColoursMixOnlyWhenFarFromThePalette) {
    Palette cube(8);
    struct Case {
        const char* name;
        RenderColor color;  // blue, green, red, alpha
        size_t indices;
    } cases[] = {
        {"exact", {153, 102, 51, 255}, 1},
        {"within 7", {155, 104, 54, 255}, 1},
        {"off by 8 or more", {153, 102, 76, 255}, 2},
        {"between levels", {25, 25, 25, 255}, 2},
    };
    for (const Case& c : cases) {
        PatternBlock block;
        BuildPatternBlock(DEVICE_INDEX8, c.color, cube.record, 0, block);
        EXPECT_EQ(Histogram(block).size(), c.indices) << c.name;
    }
    PatternBlock exact;
    BuildPatternBlock(DEVICE_INDEX8, {153, 102, 51, 255}, cube.record, 0, exact);
    EXPECT_EQ(exact.rows[2][3], 36 * 3 + 6 * 2 + 1);
}

TEST(DitherPattern, OneBitGreysAndOffsetRotation) {
    Palette bw(1);
    PatternBlock black, white, grey, shifted;
    BuildPatternBlock(DEVICE_INDEX1, {0, 0, 0, 255}, bw.record, 0, black);
    BuildPatternBlock(DEVICE_INDEX1, {255, 255, 255, 255}, bw.record, 0, white);
    BuildPatternBlock(DEVICE_INDEX1, {128, 128, 128, 255}, bw.record, 0, grey);
    BuildPatternBlock(DEVICE_INDEX1, {128, 128, 128, 255}, bw.record, 1, shifted);
    int whiteBits = 0;
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(black.rows[r][0], 0x00) << r;  // index 0 is black
        EXPECT_EQ(white.rows[r][0], 0xFF) << r;
        EXPECT_EQ(grey.rows[r][0] >> 4, grey.rows[r][0] & 15) << r;  // 4 pixels repeated
        whiteBits += std::popcount(uint32_t(grey.rows[r][0] >> 4));
        uint32_t nibble = grey.rows[r][0] >> 4, rotated = shifted.rows[r][0] >> 4;
        EXPECT_EQ(rotated, ((nibble << 1) | (nibble >> 3)) & 15) << r;
    }
    EXPECT_EQ(whiteBits, 8);  // (3 * 128 + 3) / 48 = 8 of 16 pixels black
}

TEST(DitherPattern, PaintersTouchOnlyTheSpan) {
    Palette bw(1);
    struct Case {
        int32_t format;
        uint8_t expected[3];
    } cases[] = {
        // pixels 3..12 (x 2..11 with x offset 1) painted index 1 into zeros
        {DEVICE_INDEX1, {0x1F, 0xF8, 0x00}},
        {DEVICE_INDEX2, {0x01, 0x55, 0x55}},
        {DEVICE_INDEX4, {0x00, 0x01, 0x11}},
    };
    for (const Case& c : cases) {
        PatternBlock block;
        BuildPatternBlock(c.format, {255, 255, 255, 255}, bw.record, 0, block);
        uint8_t row[8] = {};
        SpanTarget target;
        target.row = row;
        target.xOffset = 1;
        target.pixelRow = 6;
        SOLID_PAINTERS[c.format](block, target, 2, 12);
        EXPECT_EQ(row[0], c.expected[0]) << c.format;
        EXPECT_EQ(row[1], c.expected[1]) << c.format;
        EXPECT_EQ(row[2], c.expected[2]) << c.format;
    }

    // Direct formats: every pixel of the span is the packed colour.
    for (int32_t format : {DEVICE_RGB555, DEVICE_RGB565, DEVICE_BGR24, DEVICE_BGRA32}) {
        PatternBlock block;
        RenderColor color{10, 200, 250, 255};
        BuildPatternBlock(format, color, nullptr, 0, block);
        std::vector<uint8_t> painted(64, 0xEE), written(64, 0xEE);
        SpanTarget target;
        target.row = painted.data();
        target.xOffset = 2;
        SOLID_PAINTERS[format](block, target, 1, 7);
        std::vector<RenderColor> span(6, color);
        target.row = written.data();
        if (format == DEVICE_RGB555 || format == DEVICE_RGB565) {
            // The writers dither; the solid block is the plain top bits.
            uint16_t p = format == DEVICE_RGB555 ? Pack555(250, 200, 10, 0) : Pack565(250, 200, 10, 0);
            for (int i = 3; i < 9; ++i) std::memcpy(written.data() + 2 * i, &p, 2);
        } else {
            PIXEL_FORMATS[format].write(target, 1, 7, span.data());
        }
        EXPECT_EQ(painted, written) << format;
    }
}

}  // namespace
}  // namespace qvz
