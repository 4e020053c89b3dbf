// Span pixels to palette indices: nearest cell, ordered dither and error
// diffusion, chosen by the rasterizer's span mode through COLOR_TO_INDEX
// (mode 0 nearest, 1 ordered, 2 error diffusion), plus the threshold
// matrices the 16-bit writers and the direct samplers share. Span lanes
// above 255 are clamped, as the vector writers do.
#pragma once

#include <cstdint>

#include "geom/block_array.h"
#include "geom/types.h"
#include "render/color_cube.h"

namespace qvz {

// Thresholds 0..15 indexed [row & 7][column & 7].
extern const uint8_t ORDERED_DITHER_8X8[8][8];
// Thresholds 0..7 indexed [row & 3][column & 3], for the 16-bit writers.
extern const uint8_t ORDERED_DITHER_4X4[4][4];

// The two rows of accumulated red, green, blue error of one render pass.
// Entry e of a row belongs to column e - 1, so the pixel below-left of
// column 0 has a slot too.
// Both rows hold 3 values per slot, or both are empty (not prepared).
struct ErrorDiffusionRows {
    BlockArray<int32_t> current;
    BlockArray<int32_t> next;

    int32_t Slots() const { return int32_t(current.Count() / 3); }
};

// Allocates zeroed rows for `columns` columns (width + |x offset| + 2) on
// first use; false when memory is exhausted (callers then dither ordered).
bool PrepareErrorRows(ErrorDiffusionRows& rows, int32_t columns);
// At every new pixel row: the next row becomes current, a cleared one next.
void AdvanceErrorRows(ErrorDiffusionRows& rows);
// At the end of a render pass.
void ReleaseErrorRows(ErrorDiffusionRows& rows);

// What a conversion needs of the destination: its colour list and cube, the
// pixel row and the column of x = 0, and the diffusion rows (none: ordered).
struct IndexTarget {
    const uint32_t* colors = nullptr;
    const InverseColorCube* cube = nullptr;
    int32_t row = 0;
    int32_t xOffset = 0;
    ErrorDiffusionRows* diffusion = nullptr;
};

using ColorToIndexFn = void (*)(const IndexTarget& target, int32_t x0, int32_t x1,
                                const RenderColor* span, uint8_t* indices);

void ColorToIndexNearest(const IndexTarget& target, int32_t x0, int32_t x1, const RenderColor* span,
                         uint8_t* indices);
void ColorToIndexOrdered(const IndexTarget& target, int32_t x0, int32_t x1, const RenderColor* span,
                         uint8_t* indices);
// Falls back to the ordered dither when the target has no diffusion rows.
void ColorToIndexDiffused(const IndexTarget& target, int32_t x0, int32_t x1, const RenderColor* span,
                          uint8_t* indices);

extern const ColorToIndexFn COLOR_TO_INDEX[3];

// The ordered-dither cube index of one colour at (row, column).
uint8_t OrderedIndex(const InverseColorCube& cube, uint32_t red, uint32_t green, uint32_t blue,
                     int32_t row, int32_t column);

}  // namespace qvz
