// Pattern blocks of solid colours and the per-format solid painters. Patterns
// come from one 4 x 4 ordered ranking, so each density marks its pixels in a
// spread-out order and a denser pattern contains every sparser one.
#include "render/dither_pattern.h"

#include <cstring>

#include "render/bitmap_pixel_formats.h"
#include "render/color_cube.h"
#include "render/palette_record.h"

namespace qvz {

namespace {

constexpr uint8_t RANK_4X4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Pixels whose rank is at least k are marked: 16 - k of them.
constexpr uint16_t PatternWithDensity(int k) {
    // Bit 15 is the top left pixel and bit 0 the bottom right. k = 0 marks the whole block
    // (0xFFFF), k = 15 only the pixel of rank 15, at row 3, column 0 (0x0008), and k = 16 nothing.
    uint16_t bits = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (RANK_4X4[r][c] >= k) bits = uint16_t(bits | 1u << (15 - 4 * r - c));
    return bits;
}

constexpr SolidPatterns MakeSolidPatterns() {
    SolidPatterns p{};
    // The greys need a 17th entry for the block with no marked pixel. The mixes stop at k = 15, so
    // the nearer colour always keeps at least one pixel.
    for (int k = 0; k < 17; ++k) p.grey[k] = PatternWithDensity(k);
    for (int k = 0; k < 16; ++k) p.mix[k] = PatternWithDensity(k);
    return p;
}

uint32_t Lane(uint16_t v) { return v > 255 ? 255 : v; }

uint32_t Distance(uint32_t entry, uint32_t red, uint32_t green, uint32_t blue) {
    auto d = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
    return d(EntryRed(entry), red) + d(EntryGreen(entry), green) + d(EntryBlue(entry), blue);
}

// Mirrors the chosen value about the wanted one, giving a second colour that errs the other way:
// wanting 100 with 96 chosen gives 104, while wanting 200 with 0 chosen gives 400, clamped to 255.
uint32_t ClampedAway(uint32_t channel, uint32_t chosen) {
    int32_t v = 2 * int32_t(channel) - int32_t(chosen);  // channel - (chosen - channel)
    return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The two palette indices (e, d) and the pattern choosing between them.
struct Mix {
    uint32_t e = 0, d = 0;
    // With the full pattern, e covers the block, so an early return from PaletteMix paints a
    // single colour.
    uint16_t pattern = 0xFFFF;
};

Mix PaletteMix(int32_t format, uint32_t red, uint32_t green, uint32_t blue, const PaletteRecord& palette) {
    const uint8_t* cube = palette.cube.cells;
    Mix mix;
    if (format == DEVICE_INDEX1) {
        mix.e = cube[0];
        mix.d = cube[CUBE_CELLS - 1];
        // The channel sum of 0..765 maps to 0..16: black gives 3 / 48 = 0, all pixels marked with
        // the entry for cell 0; mid grey 128 gives 387 / 48 = 8, half of them; white gives 768 /
        // 48 = 16, none marked.
        mix.pattern = SOLID_PATTERNS.grey[(red + green + blue + 3) / 48];
        return mix;
    }
    mix.e = mix.d = cube[CubeCellOfColor(red, green, blue)];
    uint32_t chosen = palette.colors[mix.e];
    uint32_t f = Distance(chosen, red, green, blue);
    // A total difference below 8 is accepted without mixing. This return also guarantees that the
    // divisor f + f2 below is not zero.
    if (f < 8) return mix;
    uint32_t r2 = ClampedAway(red, EntryRed(chosen)), g2 = ClampedAway(green, EntryGreen(chosen)),
             b2 = ClampedAway(blue, EntryBlue(chosen));
    mix.d = cube[CubeCellOfColor(r2, g2, b2)];
    uint32_t f2 = Distance(palette.colors[mix.d], red, green, blue);
    // The smaller the error of e, the more pixels it gets. With f = 30 and f2 = 90, k = 480 / 120
    // = 4, so 12 of 16 pixels take e. If d matches exactly, f2 is 0 and k is 16, hence the cap at
    // 15.
    uint32_t k = 16 * f / (f + f2);
    mix.pattern = SOLID_PATTERNS.mix[k > 15 ? 15 : k];
    return mix;
}

void PackIndexRows(int32_t format, const Mix& mix, int32_t xOffset, PatternBlock& block) {
    uint32_t shift = uint32_t(xOffset) & 3;
    for (int r = 0; r < 4; ++r) {
        uint32_t bits = (mix.pattern >> (12 - 4 * r)) & 0xF;
        // Rotates the four bits left: 1000 with an offset of 1 becomes 0001. At shift 0 the second
        // term is bits >> 4, which is 0 for a 4-bit row, so the row is unchanged.
        bits = ((bits << shift) | (bits >> (4 - shift))) & 0xF;
        uint32_t px[4];
        // Bit 3 is the leftmost pixel. Marked pixels take e and the others d.
        for (int j = 0; j < 4; ++j) px[j] = (bits >> (3 - j)) & 1 ? mix.e : mix.d;
        uint8_t* row = block.rows[r];
        switch (format) {
            case DEVICE_INDEX1: {
                // A byte holds eight 1-bit pixels, so the four-pixel pattern is written twice into
                // it.
                uint32_t nibble = (px[0] & 1) << 3 | (px[1] & 1) << 2 | (px[2] & 1) << 1 | (px[3] & 1);
                std::memset(row, int(nibble << 4 | nibble), 4);
                break;
            }
            case DEVICE_INDEX2:
                std::memset(row, int((px[0] & 3) << 6 | (px[1] & 3) << 4 | (px[2] & 3) << 2 | (px[3] & 3)), 4);
                break;
            case DEVICE_INDEX4:
                // Two pixels fill a byte, so bytes 0 and 1 hold the whole pattern and bytes 2 and
                // 3 repeat it.
                row[0] = row[2] = uint8_t((px[0] & 15) << 4 | (px[1] & 15));
                row[1] = row[3] = uint8_t((px[2] & 15) << 4 | (px[3] & 15));
                break;
            default:
                for (int j = 0; j < 4; ++j) row[j] = uint8_t(px[j]);
                break;
        }
    }
}

// Pixels of `bytes` bytes each, the same in every cell of the block.
void FillUniform(PatternBlock& block, const uint8_t* pixel, int bytes) {
    for (auto& row : block.rows)
        for (int j = 0; j < 4; ++j) std::memcpy(row + j * bytes, pixel, size_t(bytes));
}

// Sub-byte formats: memory byte b of the row takes pattern byte (b & 3)
// within the span's bits, keeping the bits outside it.
template <int BITS>
void PaintSubByte(const PatternBlock& block, const SpanTarget& t, int32_t x0, int32_t x1) {
    if (x1 <= x0) return;
    const uint8_t* pattern = block.rows[t.pixelRow & 3];
    int64_t start = int64_t(x0 + t.xOffset) * BITS, end = int64_t(x1 + t.xOffset) * BITS;
    for (int64_t b = start >> 3; b <= (end - 1) >> 3; ++b) {
        int64_t lo = start > b * 8 ? start - b * 8 : 0;
        int64_t hi = end < b * 8 + 8 ? end - b * 8 : 8;
        // Selects the span's bits within this byte, counted from the high bit. For 4-bit pixels 1
        // to 3 without offset, the bit range is 4..16: byte 0 gets mask 0x0F, so pixel 0 survives,
        // and byte 1 gets 0xFF.
        uint32_t mask = (0xFFu >> lo) & (0xFFu << (8 - hi)) & 0xFF;
        uint8_t& dst = t.row[b];
        dst = uint8_t((dst & ~mask) | (pattern[b & 3] & mask));
    }
}

template <int BYTES>
void PaintBytes(const PatternBlock& block, const SpanTarget& t, int32_t x0, int32_t x1) {
    const uint8_t* pattern = block.rows[t.pixelRow & 3];
    for (int32_t x = x0; x < x1; ++x) {
        // The pattern is indexed by bitmap column rather than by distance from x0, so neighbouring
        // spans of one colour join without a visible step.
        int32_t c = x + t.xOffset;
        std::memcpy(t.row + int64_t(c) * BYTES, pattern + (c & 3) * BYTES, BYTES);
    }
}

}  // namespace

// Initialised at compile time, so the tables are ready before any dynamic initialiser runs.
constinit const SolidPatterns SOLID_PATTERNS = MakeSolidPatterns();

void BuildPatternBlock(int32_t format, const RenderColor& color, const PaletteRecord* palette, int32_t xOffset,
                       PatternBlock& block) {
    uint32_t red = Lane(color.red), green = Lane(color.green), blue = Lane(color.blue);
    // A palette format without a palette returns this cleared block, which paints index 0.
    block = PatternBlock();
    switch (format) {
        case DEVICE_INDEX1:
        case DEVICE_INDEX2:
        case DEVICE_INDEX4:
        case DEVICE_INDEX8:
            if (palette) PackIndexRows(format, PaletteMix(format, red, green, blue, *palette), xOffset, block);
            return;
        case DEVICE_RGB555:
        case DEVICE_RGB565: {
            // Drops the low bits of each channel. Red 255, green 128, blue 0 becomes 0x7E00 in 555
            // and 0xFC00 in 565, where green keeps six bits. The copy below stores it in the
            // machine's own byte order.
            uint16_t p = format == DEVICE_RGB555 ? uint16_t((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3)
                                                 : uint16_t((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
            uint8_t bytes[2];
            std::memcpy(bytes, &p, 2);
            FillUniform(block, bytes, 2);
            return;
        }
        case DEVICE_BGR24: {
            uint8_t bytes[3] = {uint8_t(blue), uint8_t(green), uint8_t(red)};
            FillUniform(block, bytes, 3);
            return;
        }
        default: {
            uint8_t bytes[4] = {uint8_t(blue), uint8_t(green), uint8_t(red), uint8_t(Lane(color.alpha))};
            FillUniform(block, bytes, 4);
            return;
        }
    }
}

// Indexed by format number, so the order must follow it. The painters copy prepared bytes, which
// is why formats 4 and 5 share one, as do 7 and 8.
const SolidPainterFn SOLID_PAINTERS[9] = {PaintSubByte<1>, PaintSubByte<2>, PaintSubByte<4>, PaintBytes<1>,
                                          PaintBytes<2>,    PaintBytes<2>,    PaintBytes<3>,    PaintBytes<4>,
                                          PaintBytes<4>};

}  // namespace qvz
