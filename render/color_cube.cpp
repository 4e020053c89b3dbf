// Building the inverse colour cube by growing neighbourhoods around each
// colour-list entry's own cell.
#include "render/color_cube.h"

#include <cstdlib>

namespace qvz {

namespace {

constexpr uint8_t UNASSIGNED = 255;
// One below the unassigned mark, so a capped distance still beats an empty cell. Without the cap,
// sums as large as 765 would not fit in the byte array.
constexpr uint32_t MAX_DISTANCE = 254;

uint32_t LevelDistance(uint32_t level, uint32_t channel) {
    int32_t d = int32_t(CubeLevelValue(level)) - int32_t(channel);
    return uint32_t(d < 0 ? -d : d);
}

// The top four bits select one of 16 levels: channel 200 belongs to level 12.
int32_t OwnLevel(uint32_t channel) { return int32_t(channel >> 4); }

// One entry's neighbourhood of radius `radius`.
void AssignAround(uint32_t entry, uint8_t index, int32_t radius, uint8_t* cells, uint8_t* distances) {
    uint32_t red = EntryRed(entry), green = EntryGreen(entry), blue = EntryBlue(entry);
    // Ranges are cut at the edge of the cube: level 1 with radius 3 covers 0 to 4.
    auto low = [radius](int32_t own) { return own - radius < 0 ? 0 : own - radius; };
    auto high = [radius](int32_t own) { return own + radius > 15 ? 15 : own + radius; };
    int32_t r0 = OwnLevel(red), g0 = OwnLevel(green), b0 = OwnLevel(blue);
    for (int32_t r = low(r0); r <= high(r0); ++r)
        for (int32_t g = low(g0); g <= high(g0); ++g)
            for (int32_t b = low(b0); b <= high(b0); ++b) {
                uint32_t d = LevelDistance(uint32_t(r), red) + LevelDistance(uint32_t(g), green) +
                             LevelDistance(uint32_t(b), blue);
                if (d > MAX_DISTANCE) d = MAX_DISTANCE;
                uint32_t cell = CubeCellOfLevels(uint32_t(r), uint32_t(g), uint32_t(b));
                // The strict comparison leaves a tied cell with the entry that claimed it first.
                if (d < distances[cell]) {
                    distances[cell] = uint8_t(d);
                    cells[cell] = index;
                }
            }
}

}  // namespace

// Indices are bytes, so entries past 256 are ignored.
void BuildInverseColorCube(const uint32_t* colors, uint32_t count, InverseColorCube& cube) {
    if (count > 256) count = 256;
    uint8_t distances[CUBE_CELLS];
    for (int32_t c = 0; c < CUBE_CELLS; ++c) {
        distances[c] = UNASSIGNED;
        cube.cells[c] = 0;  // what an empty list leaves
    }
    // Growth stops at the first radius that leaves no cell unassigned. Radius 15 spans the whole
    // cube from any level, so a non-empty list always completes. An entry outside the final radius
    // is not considered for a cell, even if it is closer.
    for (int32_t radius = 3; radius <= 15 && count > 0; ++radius) {
        for (uint32_t j = 0; j < count; ++j) AssignAround(colors[j], uint8_t(j), radius, cube.cells, distances);
        bool complete = true;
        for (int32_t c = 0; c < CUBE_CELLS && complete; ++c) complete = distances[c] != UNASSIGNED;
        if (complete) break;
    }
}

}  // namespace qvz
