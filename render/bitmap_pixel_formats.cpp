// Per-format span conversion. Palette formats convert a whole chunk to
// indices before packing bits; sub-byte writers replace only their own bit
// fields, so neighbouring pixels outside the span are kept.
#include "render/bitmap_pixel_formats.h"

#include <cstring>

#include "render/bitmap_image.h"
#include "render/palette_record.h"

namespace qvz {

namespace {

// Bounds the index buffer on the stack in WriteIndexed; longer spans are converted in several
// pieces of at most this many pixels.
constexpr int32_t CHUNK = 256;

// Span lanes are 16 bits wide and may have accumulated past 255. Without this limit the extra bits
// would spill into the neighbouring channel when a pixel is packed.
uint32_t Lane(uint16_t v) { return v > 255 ? 255 : v; }

RenderColor FromEntry(uint32_t entry) {
    return {uint16_t(EntryBlue(entry)), uint16_t(EntryGreen(entry)), uint16_t(EntryRed(entry)),
            uint16_t(EntryFlags(entry))};
}

RenderColor Opaque(uint32_t red, uint32_t green, uint32_t blue) {
    return {uint16_t(blue), uint16_t(green), uint16_t(red), 255};
}

// Palette index of the pixel at column c for BITS bits per pixel, first pixel
// in the top bits of each byte.
template <int BITS>
uint32_t IndexAt(const uint8_t* row, int32_t c) {
    // With 2 bits per pixel, column 5 lies in byte 1 at shift 8 - 2 * (1 + 1) = 4, so its index is
    // bits 5 and 4 of that byte.
    constexpr int32_t perByte = 8 / BITS;
    int32_t shift = 8 - BITS * (1 + c % perByte);
    return (row[c / perByte] >> shift) & ((1u << BITS) - 1);
}

// Read-modify-write of one bit field. With 4 bits per pixel, storing index 5 at column 1 turns
// byte 0xAB into 0xA5: the shift is 0, the mask clears the low nibble and the high nibble stays.
template <int BITS>
void StoreIndex(uint8_t* row, int32_t c, uint32_t index) {
    constexpr int32_t perByte = 8 / BITS;
    constexpr uint32_t mask = (1u << BITS) - 1;
    int32_t shift = 8 - BITS * (1 + c % perByte);
    uint8_t& byte = row[c / perByte];
    byte = uint8_t((byte & ~(mask << shift)) | (index & mask) << shift);
}

// The palette is dereferenced without a check, so the caller must have set one. The read adapter
// tests for it before calling.
template <int BITS>
void ReadIndexed(const SpanTarget& t, int32_t x0, int32_t x1, RenderColor* span) {
    const uint32_t* colors = t.palette->colors;
    for (int32_t x = x0; x < x1; ++x) {
        int32_t c = x + t.xOffset;
        uint32_t index = BITS == 8 ? t.row[c] : IndexAt<BITS>(t.row, c);
        *span++ = FromEntry(colors[index]);
    }
}

// Colours become indices in ColorToIndex first, so that the dithering or diffusion chosen by the
// span mode sees a run of pixels; only then are the indices packed into the row.
template <int BITS>
void WriteIndexed(const SpanTarget& t, int32_t x0, int32_t x1, const RenderColor* span) {
    uint8_t indices[CHUNK];
    for (int32_t start = x0; start < x1; start += CHUNK) {
        int32_t end = x1 - start > CHUNK ? start + CHUNK : x1;
        // The span pointer advances with the chunk while x stays absolute, so a dither pattern
        // that depends on the column continues unbroken across chunk borders.
        ColorToIndex(t, start, end, span + (start - x0), indices);
        for (int32_t x = start; x < end; ++x) {
            int32_t c = x + t.xOffset;
            if (BITS == 8)
                t.row[c] = indices[x - start];
            else
                StoreIndex<BITS>(t.row, c, indices[x - start]);
        }
    }
}

// Goes through memcpy because row pointers are plain bytes and need not be aligned for a 16-bit
// load.
uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

void Read555(const SpanTarget& t, int32_t x0, int32_t x1, RenderColor* span) {
    for (int32_t x = x0; x < x1; ++x) {
        // Bit 15 is ignored; the result always has alpha 255.
        uint32_t p = Load16(t.row + 2 * (x + t.xOffset));
        *span++ = Opaque(EXPAND_5_TO_8[p >> 10 & 31], EXPAND_5_TO_8[p >> 5 & 31], EXPAND_5_TO_8[p & 31]);
    }
}

void Read565(const SpanTarget& t, int32_t x0, int32_t x1, RenderColor* span) {
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t p = Load16(t.row + 2 * (x + t.xOffset));
        // Widens six bits by filling the low two with ones, except that zero stays zero: 1 becomes
        // 7 and 63 becomes 255, so black and full green both survive.
        uint32_t g6 = p >> 5 & 63;
        *span++ = Opaque(EXPAND_5_TO_8[p >> 11], g6 ? (g6 << 2 | 3) : 0, EXPAND_5_TO_8[p & 31]);
    }
}

// The packing function is a template argument, so 555 and 565 share this loop without an indirect
// call per pixel. Alpha is dropped, as neither format stores it.
template <uint16_t (*PACK)(uint32_t, uint32_t, uint32_t, uint32_t)>
void Write16(const SpanTarget& t, int32_t x0, int32_t x1, const RenderColor* span) {
    // The threshold comes from the bitmap's own row and column, not from the span start, so spans
    // drawn separately join without a seam in the dither pattern.
    const uint8_t* thresholds = ORDERED_DITHER_4X4[t.pixelRow & 3];
    for (int32_t x = x0; x < x1; ++x, ++span) {
        int32_t c = x + t.xOffset;
        Store16(t.row + 2 * c, PACK(Lane(span->red), Lane(span->green), Lane(span->blue), thresholds[c & 3]));
    }
}

void Read24(const SpanTarget& t, int32_t x0, int32_t x1, RenderColor* span) {
    for (int32_t x = x0; x < x1; ++x) {
        const uint8_t* p = t.row + 3 * (x + t.xOffset);
        *span++ = Opaque(p[2], p[1], p[0]);
    }
}

// Bytes are stored blue first, the order Read24 expects. Alpha is discarded, and reading the pixel
// back gives 255.
void Write24(const SpanTarget& t, int32_t x0, int32_t x1, const RenderColor* span) {
    for (int32_t x = x0; x < x1; ++x, ++span) {
        uint8_t* p = t.row + 3 * (x + t.xOffset);
        p[0] = uint8_t(Lane(span->blue));
        p[1] = uint8_t(Lane(span->green));
        p[2] = uint8_t(Lane(span->red));
    }
}

void Read32(const SpanTarget& t, int32_t x0, int32_t x1, RenderColor* span) {
    for (int32_t x = x0; x < x1; ++x) {
        const uint8_t* p = t.row + 4 * (x + t.xOffset);
        *span++ = {p[0], p[1], p[2], p[3]};
    }
}

void Write32(const SpanTarget& t, int32_t x0, int32_t x1, const RenderColor* span) {
    for (int32_t x = x0; x < x1; ++x, ++span) {
        // On a little-endian machine this puts blue in byte 0 and alpha in byte 3, which is the
        // order Read32 takes them in.
        uint32_t v = Lane(span->blue) | Lane(span->green) << 8 | Lane(span->red) << 16 | Lane(span->alpha) << 24;
        std::memcpy(t.row + 4 * (x + t.xOffset), &v, 4);
    }
}

}  // namespace

// Indexed directly by DeviceFormat, so the entries must stay in the order of that enum.
// DeviceRowStride also takes its bit depths from here.
const PixelFormatOps PIXEL_FORMATS[PIXEL_FORMAT_COUNT] = {
    {1, ReadIndexed<1>, WriteIndexed<1>},
    {2, ReadIndexed<2>, WriteIndexed<2>},
    {4, ReadIndexed<4>, WriteIndexed<4>},
    {8, ReadIndexed<8>, WriteIndexed<8>},
    {16, Read555, Write16<Pack555>},
    {16, Read565, Write16<Pack565>},
    {24, Read24, Write24},
    {32, Read32, Write32},
    {32, Read32, Write32},
};

void ColorToIndex(const SpanTarget& target, int32_t x0, int32_t x1, const RenderColor* span, uint8_t* indices) {
    IndexTarget index{target.palette->colors, &target.palette->cube, target.pixelRow, target.xOffset,
                      target.diffusion};
    // A span mode outside 0..2 falls back to 0 rather than indexing past the converters.
    int32_t mode = target.spanMode >= 0 && target.spanMode < 3 ? target.spanMode : 0;
    COLOR_TO_INDEX[mode](index, x0, x1, span, indices);
}

// Returns 0 for an unknown format or a negative width. Five pixels of 24 bits are 120 bits: (120 +
// 31) >> 3 is 18, and clearing the low two bits gives 16, the 15 bytes rounded up to a multiple of
// four. The 64-bit product keeps large widths from overflowing.
int64_t DeviceRowStride(int32_t format, int32_t width) {
    if (format < 0 || format >= PIXEL_FORMAT_COUNT || width < 0) return 0;
    int64_t bits = int64_t(width) * PIXEL_FORMATS[format].bitsPerPixel;
    return ((bits + 31) >> 3) & ~int64_t(3);
}

}  // namespace qvz
