// Palette conversion of span pixels. Every lookup goes through the 4096-cell
// inverse cube, so any lane value yields an index the colour list holds.
#include "render/dither.h"

#include <algorithm>
#include <utility>

namespace qvz {

// A recursive Bayer matrix: 0..63 scaled to 0..15.
const uint8_t ORDERED_DITHER_8X8[8][8] = {
    {0, 8, 2, 10, 0, 8, 2, 10},  {12, 4, 14, 6, 12, 4, 14, 6}, {3, 11, 1, 9, 3, 11, 1, 9},
    {15, 7, 13, 5, 15, 7, 13, 5}, {0, 8, 2, 10, 0, 8, 2, 10},  {12, 4, 14, 6, 12, 4, 14, 6},
    {3, 11, 1, 9, 3, 11, 1, 9},  {15, 7, 13, 5, 15, 7, 13, 5},
};

const uint8_t ORDERED_DITHER_4X4[4][4] = {
    {0, 4, 1, 5},
    {6, 2, 7, 3},
    {1, 5, 0, 4},
    {7, 3, 6, 2},
};

namespace {

uint32_t Lane(uint16_t v) { return v > 255 ? 255 : v; }

// The threshold is added before the low four bits are dropped, so the remainder decides how many
// matrix cells round up. Channel 40 is level 2 with remainder 8: thresholds 8 to 15 give 3, the
// others 2. The cap catches sums such as 250 + 15 = 265, which would be level 16.
uint32_t DitherLevel(uint32_t channel, uint32_t threshold) {
    uint32_t level = (channel + threshold) >> 4;
    return level > 15 ? 15 : level;
}

}  // namespace

bool PrepareErrorRows(ErrorDiffusionRows& rows, int32_t columns) {
    // Rows that already exist are kept whatever `columns` says, so the first call after a release
    // fixes the size for the pass.
    if (!rows.current.Empty()) return true;
    if (columns <= 0) return false;
    size_t values = size_t(columns) * 3;
    if (rows.current.Resize(values) && rows.next.Resize(values)) return true;  // zeroed
    // If the second row cannot be allocated, the first is given back too, because other code tests
    // `current` alone to learn whether both rows exist.
    ReleaseErrorRows(rows);
    return false;
}

void AdvanceErrorRows(ErrorDiffusionRows& rows) {
    if (rows.current.Empty()) return;
    // The swap has to come before the clearing: the other order would wipe the error just passed
    // down to the next pixel row.
    std::swap(rows.current, rows.next);
    std::fill(rows.next.begin(), rows.next.end(), 0);
}

void ReleaseErrorRows(ErrorDiffusionRows& rows) {
    rows.current.Free();
    rows.next.Free();
}

uint8_t OrderedIndex(const InverseColorCube& cube, uint32_t red, uint32_t green, uint32_t blue, int32_t row,
                     int32_t column) {
    uint32_t t = ORDERED_DITHER_8X8[row & 7][column & 7];
    return cube.cells[CubeCellOfLevels(DitherLevel(red, t), DitherLevel(green, t), DitherLevel(blue, t))];
}

void ColorToIndexNearest(const IndexTarget& target, int32_t x0, int32_t x1, const RenderColor* span,
                         uint8_t* indices) {
    for (int32_t x = x0; x < x1; ++x, ++span)
        *indices++ = target.cube->cells[CubeCellOfColor(Lane(span->red), Lane(span->green), Lane(span->blue))];
}

void ColorToIndexOrdered(const IndexTarget& target, int32_t x0, int32_t x1, const RenderColor* span,
                         uint8_t* indices) {
    for (int32_t x = x0; x < x1; ++x, ++span)
        *indices++ = OrderedIndex(*target.cube, Lane(span->red), Lane(span->green), Lane(span->blue), target.row,
                                  x + target.xOffset);
}

void ColorToIndexDiffused(const IndexTarget& target, int32_t x0, int32_t x1, const RenderColor* span,
                          uint8_t* indices) {
    ErrorDiffusionRows* rows = target.diffusion;
    if (!rows || rows->current.Empty()) {
        ColorToIndexOrdered(target, x0, x1, span, indices);
        return;
    }
    const int32_t slots = rows->Slots();
    for (int32_t x = x0; x < x1; ++x, ++span) {
        int32_t column = x + target.xOffset;
        int32_t slot = column + 1;
        uint32_t lanes[3] = {Lane(span->red), Lane(span->green), Lane(span->blue)};
        // A diffused pixel writes to slot - 1 and slot + 1, so both must lie inside the rows. With
        // 10 slots, columns 0 to 7 diffuse; a column outside that range is dithered by threshold
        // and neither takes nor leaves error.
        if (slot < 1 || slot + 1 >= slots) {
            *indices++ = OrderedIndex(*target.cube, lanes[0], lanes[1], lanes[2], target.row, column);
            continue;
        }
        int32_t t = ORDERED_DITHER_8X8[target.row & 7][column & 7];
        int32_t values[3];
        uint32_t levels[3];
        for (int c = 0; c < 3; ++c) {
            // The threshold goes into the level choice but stays out of `values`, so the error
            // measured below holds the colour difference and not the dither pattern.
            values[c] = int32_t(lanes[c]) + rows->current[slot * 3 + c];
            int32_t sum = values[c] + t;
            // The sign is tested before the cast, since accumulated error can make the sum
            // negative and an unsigned shift would turn that into a huge level.
            levels[c] = sum < 0 ? 0 : (sum > 255 ? 15 : uint32_t(sum) >> 4);
        }
        uint8_t index = target.cube->cells[CubeCellOfLevels(levels[0], levels[1], levels[2])];
        *indices++ = index;
        uint32_t entry = target.colors[index];
        int32_t chosen[3] = {int32_t(EntryRed(entry)), int32_t(EntryGreen(entry)), int32_t(EntryBlue(entry))};
        for (int c = 0; c < 3; ++c) {
            // The error is taken against the real list entry, not the cube level. Half goes to the
            // right, a quarter below-left and a quarter below: 100 is passed on as 50, 25 and 25.
            // The shifts round down, so 7 becomes 3, 1 and 1, and 2 is dropped.
            int32_t error = values[c] - chosen[c];
            rows->current[(slot + 1) * 3 + c] += error >> 1;
            rows->next[(slot - 1) * 3 + c] += error >> 2;
            rows->next[slot * 3 + c] += error >> 2;
        }
    }
}

const ColorToIndexFn COLOR_TO_INDEX[3] = {ColorToIndexNearest, ColorToIndexOrdered, ColorToIndexDiffused};

}  // namespace qvz
