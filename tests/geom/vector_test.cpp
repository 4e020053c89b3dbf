// Vector lengths by table, the quick distance estimate, scaling,
// interpolation and polar conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "geom/vector.h"
#include "geom/geom_printers.h"

namespace qvz {
namespace {

// Checks vector lengths, the distance estimate, scaling, interpolation and polar conversion on
// integer points. Many expected values come from 3-4-5 triangles, axis directions and halves,
// which can be followed by hand. Points at the INT32 limits make sure that differences are taken
// in more than 32 bits and that lengths saturate at INT32_MAX.
constexpr int32_t ONE = 0x10000;
constexpr int32_t DEG = 0x10000;

TEST(VectorLength, HandComputedCases) {
    struct Case {
        const char* name;
        Point v;
        int32_t expected;
    };
    // The true length of (-5, 12) is 13.0, or 851968. The expected 851976 is slightly more because
    // a straight line between two table entries lies above the curve.
    const Case cases[] = {
        {"zero", {0, 0}, 0},
        {"along x", {12345, 0}, 12345},
        {"along negative y", {0, -12345}, 12345},
        {"3-4-5 on an exact table entry", {3 * ONE, 4 * ONE}, 5 * ONE},
        {"3-4-5 in twips", {3, -4}, 5},
        {"diagonal uses the last entry alone", {1000, 1000}, 1414},
        {"interpolated between entries", {-5 * ONE, 12 * ONE}, 851976},
        {"largest component", {INT32_MAX, 0}, INT32_MAX},
        {"minimum component has magnitude 2^31, saturates", {INT32_MIN, 0}, INT32_MAX},
        {"longer than 2^31 saturates rather than wraps", {INT32_MIN, INT32_MIN}, INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(VectorLength(c.v), c.expected) << c.name;
}

// The table gives about 17 significant bits: relative error below 2^-15.
TEST(VectorLength, WithinTablePrecision) {
    for (int32_t y = 0; y <= 4096; y += 7) {
        // The components run through ratios from 0 to 1. Table entries are 64 steps of y apart, so
        // steps of 7 land mostly between them.
        Point v{4096 * 16, y * 16};
        double exact = std::hypot(v.x, v.y);
        EXPECT_NEAR(VectorLength(v), exact, exact / 32768 + 1) << y;
    }
}

TEST(VectorLengthWide, DifferencesBeyond32Bits) {
    EXPECT_EQ(VectorLengthWide(int64_t{1} << 31, 0), INT32_MAX);
    // The low 32 bits of this value are 1, so cutting it down to 32 bits would give length 1.
    EXPECT_EQ(VectorLengthWide(-(int64_t{1} << 32) + 1, 0), INT32_MAX);
    EXPECT_EQ(VectorLengthWide(3, 4), 5);
}

TEST(QuickDistance, BothForms) {
    EXPECT_EQ(QuickDistance(Point{0, 0}, Point{3, -4}), 6);   // 3 + 4 - 3/2
    EXPECT_EQ(QuickDistance(Point{-10, 4}), 12);               // 10 + 4 - 4/2
    EXPECT_EQ(QuickDistance(Point{7, 0}), 7);
    EXPECT_EQ(QuickDistance(Point{INT32_MIN, INT32_MIN}, Point{INT32_MAX, INT32_MAX}), INT32_MAX);
}

TEST(ScaleAndNormalize, Cases) {
    Point v{100, -200};
    ScaleVector(v, 0x8000);
    EXPECT_EQ(v, (Point{50, -100}));

    Point w{3 * ONE, 4 * ONE};
    // The second argument is the wanted length, so a vector of length 5.0 doubles to reach 10.0.
    NormalizeVector(w, 10 * ONE);
    EXPECT_EQ(w, (Point{6 * ONE, 8 * ONE}));

    Point zero{0, 0};
    // A zero vector has no direction and stays as it is, with no division by its length.
    NormalizeVector(zero, 10 * ONE);
    EXPECT_EQ(zero, (Point{0, 0}));
}

TEST(LerpPoint, EndsMiddleAndFullRange) {
    const Point p0{0, 0};
    const Point p1{100, 200};
    // The end point comes first and the start second, so a fraction of 0 returns the second
    // argument.
    EXPECT_EQ(LerpPoint(p1, p0, 0), p0);
    EXPECT_EQ(LerpPoint(p1, p0, 0x10000), p1);
    EXPECT_EQ(LerpPoint(p1, p0, 0x8000), (Point{50, 100}));
    // The difference does not fit in 32 bits; the midpoint is still right.
    EXPECT_EQ(LerpPoint(Point{INT32_MAX, INT32_MIN}, Point{INT32_MIN, INT32_MAX}, 0x8000),
              (Point{0, 0}));
}

TEST(PolarToPoint, AxesAndOrigin) {
    EXPECT_EQ(PolarToPoint(1000, 0), (Point{1000, 0}));
    EXPECT_EQ(PolarToPoint(1000, 90 * DEG), (Point{0, 1000}));
    EXPECT_EQ(PolarToPoint(1000, 180 * DEG), (Point{-1000, 0}));
    EXPECT_EQ(PolarToPoint(1000, -90 * DEG, Point{10, 20}), (Point{10, -980}));
    // The sine of 30° is exactly half, but the cosine is not exact, so x is computed with the same
    // fixed-point steps.
    EXPECT_EQ(PolarToPoint(2000, 30 * DEG), (Point{FixedMul(2000, CosDeg(30 * DEG)), 1000}));
}

TEST(VectorAngle, FromOriginAndFarApart) {
    EXPECT_EQ(VectorAngle(Point{0, 10}), 90 * DEG);
    EXPECT_EQ(VectorAngle(Point{-10, 0}), 180 * DEG);
    // The angle is that of the first point seen from the second: (10, 10) lies straight along +y
    // from (10, 0).
    EXPECT_EQ(VectorAngle(Point{10, 10}, Point{10, 0}), 90 * DEG);
    EXPECT_EQ(VectorAngle(Point{0, 0}, Point{5, 5}), -135 * DEG);
    // Differences beyond 32 bits keep their direction.
    EXPECT_EQ(VectorAngle(Point{INT32_MAX, 0}, Point{INT32_MIN, 0}), 0);
    // Both differences are -(2^32 - 1), which would wrap to 1 and point to 45° instead.
    EXPECT_EQ(VectorAngle(Point{INT32_MIN, INT32_MIN}, Point{INT32_MAX, INT32_MAX}), -135 * DEG);
}

}  // namespace
}  // namespace qvz
