// Inverse colour cubes for small and full colour lists, and the sharing of
// palette records across the process.
#include <gtest/gtest.h>

#include "render/color_cube.h"
#include "render/palette_record.h"

namespace qvz {
namespace {

// Colours are packed with blue in the low byte and red in the third. The cube tests build a table
// from a colour list and check that each cell, addressed by a level of 0 to 15 per channel, holds
// the index of the nearest entry. The record tests check that equal colour lists yield the same
// reference-counted record and that it goes away with its last reference.
constexpr uint32_t Bgr(uint32_t b, uint32_t g, uint32_t r) { return b | g << 8 | r << 16; }

TEST(PaletteCube, SingleAndEmptyListsFillEveryCell) {
    uint32_t black = 0;
    InverseColorCube one, none;
    // The stale 7 shows whether the build really writes every cell, even for an empty list.
    one.cells[100] = 7;
    none.cells[100] = 7;
    BuildInverseColorCube(&black, 1, one);
    BuildInverseColorCube(nullptr, 0, none);
    for (int c = 0; c < CUBE_CELLS; ++c) {
        ASSERT_EQ(one.cells[c], 0) << c;
        ASSERT_EQ(none.cells[c], 0) << c;
    }
}

TEST(PaletteCube, BlackAndWhiteSplitByDistance) {
    uint32_t colors[2] = {Bgr(0, 0, 0), Bgr(255, 255, 255)};
    InverseColorCube cube;
    BuildInverseColorCube(colors, 2, cube);
    // (15, 15, 0) is 254 (capped) from both: a tie goes to the earlier entry.
    struct Case {
        // Raising blue from level 0 to 9 is enough to break the tie in favour of white.
        uint32_t r4, g4, b4, index;
    } cases[] = {{0, 0, 0, 0}, {15, 15, 15, 1}, {3, 3, 3, 0}, {12, 12, 12, 1}, {15, 15, 0, 0}, {15, 15, 9, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(cube.cells[CubeCellOfLevels(c.r4, c.g4, c.b4)], c.index) << c.r4 << c.g4 << c.b4;
}

TEST(PaletteCube, ColourCubeMapsEachEntryToItself) {
    uint32_t colors[256];
    ASSERT_EQ(DefaultPaletteColors(8, colors), 216u);
    // An entry's index is 36 * red + 6 * green + blue, with six steps of 51 per channel, so steps
    // 1, 2, 3 give 51, 102, 153.
    EXPECT_EQ(colors[36 * 1 + 6 * 2 + 3], Bgr(51, 102, 153));
    InverseColorCube cube;
    BuildInverseColorCube(colors, 216, cube);
    // This can hold only if no two of the 216 entries fall into the same cell.
    for (uint32_t i = 0; i < 216; ++i)
        ASSERT_EQ(cube.cells[CubeCellOfColor(EntryRed(colors[i]), EntryGreen(colors[i]), EntryBlue(colors[i]))], i)
            << i;
}

TEST(PaletteCube, DefaultListsByDepth) {
    uint32_t colors[256];
    EXPECT_EQ(DefaultPaletteColors(1, colors), 2u);
    EXPECT_EQ(colors[1], Bgr(255, 255, 255));
    EXPECT_EQ(DefaultPaletteColors(4, colors), 16u);
    // The greys step by 16, so index 14 is 224, but the last is 255 rather than 240 to give true
    // white.
    EXPECT_EQ(colors[14], Bgr(224, 224, 224));
    EXPECT_EQ(colors[15], Bgr(255, 255, 255));
    EXPECT_EQ(DefaultPaletteColors(16, colors), 0u);
}

TEST(PaletteRecords, SameColoursShareOneRecord) {
    // Records are shared across the process, so counts are compared with this starting value.
    int32_t before = PaletteRecordCount();
    uint32_t a[2] = {Bgr(1, 2, 3), Bgr(4, 5, 6)};
    // Differs only in the high byte, which must not count as part of the colour.
    uint32_t sameButFlags[2] = {Bgr(1, 2, 3) | 0x01000000, Bgr(4, 5, 6)};
    uint32_t other[2] = {Bgr(1, 2, 3), Bgr(4, 5, 7)};
    PaletteRecord* first = AcquirePaletteRecord(a, 2);
    PaletteRecord* second = AcquirePaletteRecord(sameButFlags, 2);
    PaletteRecord* third = AcquirePaletteRecord(other, 2);
    PaletteRecord* shorter = AcquirePaletteRecord(a, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    EXPECT_NE(first, shorter);
    EXPECT_EQ(first->referenceCount, 2);
    // Four acquisitions made three records, because the second only added a reference.
    EXPECT_EQ(PaletteRecordCount(), before + 3);
    ReleasePaletteRecord(first);
    // The second reference still holds the shared record, so the count has not dropped.
    EXPECT_EQ(PaletteRecordCount(), before + 3);
    ReleasePaletteRecord(second);
    ReleasePaletteRecord(third);
    ReleasePaletteRecord(shorter);
    ReleasePaletteRecord(nullptr);
    EXPECT_EQ(PaletteRecordCount(), before);
}

}  // namespace
}  // namespace qvz
