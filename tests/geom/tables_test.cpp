// The committed tables: their anchors, and that they are exactly what the
// generator computes.
#include <gtest/gtest.h>

#include <cstdint>

#include "geom/geom_tables.h"
#include "tools/gen_geom_tables/table_math.h"

namespace qvz {
namespace {

// Guards the committed sine, length and arctangent tables with fixed anchors, a check for strict
// growth and a comparison with the generator's own functions. Sine entries are a quarter degree
// apart and scaled by 2^31; length entry i is √(1 + (i/64)²) scaled by 2^20. Changing the values
// on one side alone makes the comparison fail.
TEST(GeomTables, Anchors) {
    EXPECT_EQ(SINE_TABLE[0], 0u);
    EXPECT_EQ(SINE_TABLE[120], 1u << 30);       // sin 30°
    EXPECT_EQ(SINE_TABLE[180], 1518500250u);    // sin 45° · 2^31
    EXPECT_EQ(SINE_TABLE[360], 0x80000000u);    // exactly 2^31
    EXPECT_EQ(LENGTH_TABLE[0], 1 << 20);
    EXPECT_EQ(LENGTH_TABLE[32], 1172344);       // √1.25 · 2^20
    EXPECT_EQ(LENGTH_TABLE[48], 1310720);       // exactly 1.25 · 2^20
    EXPECT_EQ(LENGTH_TABLE[64], 1482910);       // √2 · 2^20
    // The arctangent interpolates at both ends: 0 → 0°, 1 → 45°.
    EXPECT_EQ(ATAN_NODES[0], 0);
    EXPECT_EQ(ATAN_COEFFICIENTS[0], 0);
}

TEST(GeomTables, AreMonotonic) {
    // Growth is strict, so a repeated entry fails too. Sine can pass only because the table stops
    // at 90°.
    for (int i = 1; i < SINE_TABLE_SIZE; ++i) EXPECT_GT(SINE_TABLE[i], SINE_TABLE[i - 1]) << i;
    for (int i = 1; i < LENGTH_TABLE_SIZE; ++i) EXPECT_GT(LENGTH_TABLE[i], LENGTH_TABLE[i - 1]) << i;
    for (int i = 1; i < ATAN_NODE_COUNT; ++i) EXPECT_GT(ATAN_NODES[i], ATAN_NODES[i - 1]) << i;
}

TEST(GeomTables, MatchTheGenerator) {
    for (int i = 0; i < SINE_TABLE_SIZE; ++i) EXPECT_EQ(SINE_TABLE[i], tables::SineEntry(i)) << i;
    for (int i = 0; i < LENGTH_TABLE_SIZE; ++i) {
        EXPECT_EQ(LENGTH_TABLE[i], tables::LengthEntry(i)) << i;
    }
    int32_t nodes[ATAN_NODE_COUNT];
    int32_t coefficients[ATAN_COEFFICIENT_COUNT];
    // Newton coefficients depend on the nodes, so one call fills both arrays.
    tables::AtanNewtonForm(nodes, coefficients);
    for (int i = 0; i < ATAN_NODE_COUNT; ++i) EXPECT_EQ(ATAN_NODES[i], nodes[i]) << i;
    for (int i = 0; i < ATAN_COEFFICIENT_COUNT; ++i) {
        EXPECT_EQ(ATAN_COEFFICIENTS[i], coefficients[i]) << i;
    }
}

}  // namespace
}  // namespace qvz
