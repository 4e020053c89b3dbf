// Solid colours in the destination formats other than 32-bit: the 4 x 4
// PatternBlock that mixes two palette colours (or one grey density in the
// 1-bit format) to approximate a colour the palette lacks, and the solid
// painters that repeat a block row over a span. Sub-byte painters replace
// only their own bit fields.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

struct PaletteRecord;
struct SpanTarget;

// Four rows of four destination pixels in memory order. For the 1-, 2- and
// 4-bit formats a row is 4 bytes repeating its 4-pixel pattern, for 8 bits
// 4 index bytes, for 16 bits 4 pixels of 2 bytes, for 24 bits 4 pixels of 3.
struct PatternBlock {
    uint8_t rows[4][16] = {};
};

// 4 x 4 bit patterns, the top row in bits 12-15 and the leftmost pixel in
// the highest bit of a row: grey densities for the 1-bit format (entry k
// marks 16 - k black pixels) and the mixes of the palette formats (entry k
// marks 16 - k pixels of the nearer colour).
struct SolidPatterns {
    uint16_t grey[17];
    uint16_t mix[16];
};
extern const SolidPatterns SOLID_PATTERNS;

// The block for an opaque colour in `format`; the palette formats take their
// colours from `palette`. Each pattern row is rotated by the bitmap's x
// offset so that it stays attached to the bitmap's columns.
void BuildPatternBlock(int32_t format, const RenderColor& color, const PaletteRecord* palette,
                       int32_t xOffset, PatternBlock& block);

// Paints pixels x0..x1 - 1 of the target row with block row (pixelRow & 3).
using SolidPainterFn = void (*)(const PatternBlock& block, const SpanTarget& target, int32_t x0, int32_t x1);
extern const SolidPainterFn SOLID_PAINTERS[9];

}  // namespace qvz
