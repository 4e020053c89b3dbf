// The inverse colour cube: for each of 4096 cells of 4-bit red, green and
// blue levels, the index of the colour-list entry chosen for that cell.
// Invariant after building: every cell holds an index below the list's count
// (or 0 for an empty list).
#pragma once

#include <cstdint>

namespace qvz {

constexpr int32_t CUBE_CELLS = 4096;

struct InverseColorCube {
    uint8_t cells[CUBE_CELLS] = {};
};

// Colour-list entries are blue | green << 8 | red << 16 | flags << 24.
constexpr uint32_t EntryBlue(uint32_t e) { return e & 0xFF; }
constexpr uint32_t EntryGreen(uint32_t e) { return (e >> 8) & 0xFF; }
constexpr uint32_t EntryRed(uint32_t e) { return (e >> 16) & 0xFF; }
constexpr uint32_t EntryFlags(uint32_t e) { return e >> 24; }

// Channel value of 4-bit level k: k * 16, with the top level at 255.
constexpr uint32_t CubeLevelValue(uint32_t k) { return k < 15 ? k * 16 : 255; }

constexpr uint32_t CubeCellOfLevels(uint32_t r4, uint32_t g4, uint32_t b4) {
    return r4 << 8 | g4 << 4 | b4;
}
constexpr uint32_t CubeCellOfColor(uint32_t red, uint32_t green, uint32_t blue) {
    return (red >> 4) << 8 | (green & 0xF0) | blue >> 4;
}

// Grows the search radius from 3 until a pass leaves no cell unassigned; a
// cell takes the first entry, in pass and list order, with the smallest
// distance (sum of channel differences to the cell's level values, capped).
void BuildInverseColorCube(const uint32_t* colors, uint32_t count, InverseColorCube& cube);

}  // namespace qvz
