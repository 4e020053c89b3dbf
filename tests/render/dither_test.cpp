// Span pixels to palette indices in the three modes, and the error rows'
// life cycle and fallback.
#include <gtest/gtest.h>

#include <vector>

#include "geom/pool.h"
#include "render/color_cube.h"
#include "render/dither.h"
#include "render/palette_record.h"

namespace qvz {
namespace {

struct GreyPalette {
    uint32_t colors[2] = {0, 0xFFFFFF};
    InverseColorCube cube;
    GreyPalette() { BuildInverseColorCube(colors, 2, cube); }
};

std::vector<RenderColor> Flat(int n, uint16_t v) { return std::vector<RenderColor>(size_t(n), {v, v, v, 255}); }

TEST(Dither, NearestTakesTheCell) {
    GreyPalette p;
    IndexTarget target{p.colors, &p.cube, 0, 0, nullptr};
    std::vector<RenderColor> span = {{0, 0, 0, 255}, {255, 255, 255, 255}, {300, 900, 400, 255}, {100, 100, 100, 255}};
    std::vector<uint8_t> out(span.size());
    ColorToIndexNearest(target, 0, 4, span.data(), out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 1, 0}));
}

// 136 lies halfway between the greys 128 (index 8) and 144 (index 9).
TEST(Dither, OrderedAndDiffusedMixNeighbouringLevels) {
    uint32_t greys[16];
    DefaultPaletteColors(4, greys);
    InverseColorCube cube;
    BuildInverseColorCube(greys, 16, cube);
    std::vector<RenderColor> span = Flat(64, 136);
    ErrorDiffusionRows rows;
    ASSERT_TRUE(PrepareErrorRows(rows, 64 + 2));
    int upperOrdered = 0, diffusedSum = 0;
    for (int row = 0; row < 8; ++row) {
        std::vector<uint8_t> ordered(64), diffused(64);
        ColorToIndexOrdered({greys, &cube, row, 0, nullptr}, 0, 64, span.data(), ordered.data());
        ColorToIndexDiffused({greys, &cube, row, 0, &rows}, 0, 64, span.data(), diffused.data());
        AdvanceErrorRows(rows);
        for (int x = 0; x < 64; ++x) {
            ASSERT_TRUE(ordered[size_t(x)] == 8 || ordered[size_t(x)] == 9);
            upperOrdered += ordered[size_t(x)] == 9;
            diffusedSum += int(EntryRed(greys[diffused[size_t(x)]]));
        }
    }
    ReleaseErrorRows(rows);
    EXPECT_TRUE(rows.current.Empty());
    EXPECT_EQ(upperOrdered, 256);  // each threshold appears equally often
    // Diffusion carries each pixel's error on, so the average stays 136.
    EXPECT_NEAR(diffusedSum / 512.0, 136.0, 2.0);
}

TEST(Dither, DiffusionWithoutRowsFallsBackToOrdered) {
    GreyPalette p;
    std::vector<RenderColor> span = Flat(40, 77);
    std::vector<uint8_t> a(40), b(40);
    IndexTarget none{p.colors, &p.cube, 3, 5, nullptr};
    ErrorDiffusionRows empty;
    IndexTarget unallocated{p.colors, &p.cube, 3, 5, &empty};
    size_t budget = MemoryBudget();
    SetMemoryBudget(PlatformBytesInUse());
    EXPECT_FALSE(PrepareErrorRows(empty, 1000));
    SetMemoryBudget(budget);
    ColorToIndexOrdered(none, 0, 40, span.data(), a.data());
    ColorToIndexDiffused(unallocated, 0, 40, span.data(), b.data());
    EXPECT_EQ(a, b);
}

TEST(Dither, ErrorsStayInsideTheRows) {
    // Column 0 sends a quarter below-left; columns past the rows are dithered
    // without diffusion rather than written outside them.
    GreyPalette p;
    ErrorDiffusionRows rows;
    ASSERT_TRUE(PrepareErrorRows(rows, 4));
    IndexTarget t{p.colors, &p.cube, 0, 0, &rows};
    std::vector<RenderColor> span = Flat(8, 200);
    std::vector<uint8_t> out(8);
    ColorToIndexDiffused(t, 0, 8, span.data(), out.data());
    EXPECT_NE(rows.next[0], 0);  // below-left of column 0
    ReleaseErrorRows(rows);
}

}  // namespace
}  // namespace qvz
