// Matrix transformation, composition, inversion, width scaling and
// interpolation.
#include <gtest/gtest.h>

#include <cstdint>

#include "geom/geom_printers.h"
#include "geom/matrix.h"

namespace qvz {
namespace {

// 1.0 in 16.16 fixed point, the format of the terms a to d. The translations tx and ty are whole
// units.
constexpr Fixed ONE = 0x10000;

TEST(MatrixTransform, PointsAndVectors) {
    // With the terms in the order a, b, c, d, tx, ty, a point maps to x' = a·x + c·y + tx and y' =
    // b·x + d·y + ty. Here that is 200 + 10 and 50 - 5. A vector is a direction or distance, so
    // the translation is left out.
    const Matrix m{2 * ONE, 0, 0, ONE / 2, 10, -5};
    EXPECT_EQ(MatrixTransformPoint(m, Point{100, 100}), (Point{210, 45}));
    EXPECT_EQ(MatrixTransformVector(m, Point{100, 100}), (Point{200, 50}));
    // Each product is rounded before the sum: 0.5 + 0.5 rounds to 1 + 1.
    const Matrix halves{ONE / 2, ONE / 2, ONE / 2, ONE / 2, 0, 0};
    EXPECT_EQ(MatrixTransformPoint(halves, Point{1, 1}), (Point{2, 2}));
    const Matrix rotate{0, ONE, -ONE, 0, 100, 0};  // (x, y) → (100 - y, x)
    EXPECT_EQ(MatrixTransformPoint(rotate, Point{3, 7}), (Point{93, 3}));
}

TEST(MatrixConcat, AppliesFirstThenSecond) {
    const Matrix scaleMove{2 * ONE, 0, 0, 3 * ONE, 10, 20};
    const Matrix move{ONE, 0, 0, ONE, 5, 7};
    EXPECT_EQ(MatrixConcat(scaleMove, move), (Matrix{2 * ONE, 0, 0, 3 * ONE, 15, 27}));

    const Matrix rotate{0, ONE, -ONE, 0, 100, 0};
    const Matrix scale2{2 * ONE, 0, 0, 2 * ONE, 1, 2};
    // Rotating first lets the scale act on the rotation's translation: tx = 100·2 + 1 = 201. The
    // loop below checks the same order on points, where the composed matrix must agree with
    // applying the two in turn.
    const Matrix both = MatrixConcat(rotate, scale2);
    EXPECT_EQ(both, (Matrix{0, 2 * ONE, -2 * ONE, 0, 201, 2}));
    for (Point p : {Point{0, 0}, Point{3, 7}, Point{-40, 15}}) {
        EXPECT_EQ(MatrixTransformPoint(both, p),
                  MatrixTransformPoint(scale2, MatrixTransformPoint(rotate, p)));
    }

    Matrix inPlace = rotate;
    // The same matrix serves as both inputs and as the destination, which the composition must
    // tolerate.
    inPlace = MatrixConcat(inPlace, inPlace);  // rotation by 180°
    EXPECT_EQ(inPlace, (Matrix{-ONE, 0, 0, -ONE, 100, 100}));
}

// Pairs whose every term takes part, so each of the twelve products shows
// its sign and its place in the sums.
TEST(MatrixConcat, HandComputedGeneralPairs) {
    struct Case {
        const char* name;
        Matrix first, second, expected;
    };
    const Case cases[] = {
        // a = 2·1.5 + 0.5·0.75, b = 2·-0.25 + 0.5·2, c = 0.25·1.5 + 3·0.75,
        // d = 0.25·-0.25 + 3·2, tx = 100·1.5 + 200·0.75 + 10, ty = 100·-0.25 + 200·2 - 20.
        {"all six terms non-zero", {2 * ONE, ONE / 2, ONE / 4, 3 * ONE, 100, 200},
         {3 * ONE / 2, -ONE / 4, 3 * ONE / 4, 2 * ONE, 10, -20},
         {27 * ONE / 8, ONE / 2, 21 * ONE / 8, 95 * ONE / 16, 310, 355}},
        // a = -1·0.5 + 2·-3, b = -1·4 + 2·0.25, c = 0.5·0.5 + -1·-3,
        // d = 0.5·4 + -1·0.25, tx = -40·0.5 + 60·-3 + 7, ty = -40·4 + 60·0.25 - 9.
        {"negative terms in both", {-ONE, 2 * ONE, ONE / 2, -ONE, -40, 60},
         {ONE / 2, 4 * ONE, -3 * ONE, ONE / 4, 7, -9},
         {-13 * ONE / 2, -7 * ONE / 2, 13 * ONE / 4, 7 * ONE / 4, -193, -154}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatrixConcat(c.first, c.second), c.expected) << c.name;
        // The coordinates are multiples of 16 and chosen so that each product in these cases is a
        // whole number. Rounding each product separately then cannot make the two paths differ.
        for (Point p : {Point{0, 0}, Point{16, -32}, Point{-48, 64}})
            EXPECT_EQ(MatrixTransformPoint(c.expected, p),
                      MatrixTransformPoint(c.second, MatrixTransformPoint(c.first, p)))
                << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(MatrixInvert, HandComputedCases) {
    struct Case {
        const char* name;
        Matrix m, expected;
    };
    // With determinant 3 the terms are 2/3 and -1/3, or 43690.67 and -21845.33 in 16.16, rounded
    // to 43691 and -21845. An upright matrix with a zero x scale saturates that term, but a
    // singular matrix with skew and the zero matrix return the identity and drop their translation
    // as well. The rows from 64.0 up to the largest terms, and the tiny ones, check that precision
    // and range hold across very different magnitudes.
    const Case cases[] = {
        {"scale and move", {2 * ONE, 0, 0, 4 * ONE, 100, -200}, {ONE / 2, 0, 0, ONE / 4, -50, 50}},
        {"zero x scale saturates", {0, 0, 0, ONE, 1, 0}, {0x7FFFFFFF, 0, 0, ONE, -32768, 0}},
        {"rotation by 90° gives its transpose", {0, ONE, -ONE, 0, 100, 200},
         {0, -ONE, ONE, 0, -200, 100}},
        {"zero matrix gives the identity", {0, 0, 0, 0, 5, 5}, MatrixIdentity()},
        {"singular with skew gives the identity", {ONE, ONE, ONE, ONE, 5, 5}, MatrixIdentity()},
        {"determinant 3", {2 * ONE, ONE, ONE, 2 * ONE, 0, 0}, {43691, -21845, -21845, 43691, 0, 0}},
        {"terms of 64.0 (k = 7)", {64 * ONE, 16 * ONE, 16 * ONE, 64 * ONE, 0, 0},
         {1092, -273, -273, 1092, 0, 0}},
        {"terms of 16384.0 (k = 0)", {0x40000000, 0x10000000, 0x10000000, 0x40000000, 0, 0},
         {4, -1, -1, 4, 0, 0}},
        {"largest terms", {INT32_MAX, -INT32_MAX, INT32_MAX, INT32_MAX, 0, 0}, {1, 1, -1, 1, 0, 0}},
        {"small terms (k >= 16)", {4, 1, 0, 4, 0, 0}, {0x40000000, -0x10000000, 0, 0x40000000, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(MatrixInvert(c.m), c.expected) << c.name;
}

TEST(MatrixInvert, ComposesToNearlyIdentity) {
    struct Case {
        const char* name;
        Matrix m;
        int roundTripTolerance;  // points are whole twips: a shrinking matrix loses detail
    };
    const Case cases[] = {
        {"translation", {ONE, 0, 0, ONE, 1234, -5678}, 0},
        {"rotation of about 30° with scale", {55000, 31000, -31000, 55000, 2000, 300}, 1},
        {"skew", {3 * ONE, ONE / 3, -ONE / 5, ONE / 2, -77, 99}, 2},
        {"large scale", {200 * ONE, 5 * ONE, -7 * ONE, 150 * ONE, 0, 0}, 1},
        {"small scale", {ONE / 40, ONE / 90, ONE / 70, ONE / 30, 40, 40}, 40},
    };
    // The terms of the product may be off by 64, about 0.001 in 16.16, since both the inverse and
    // the composition round. The point check is separate because the first transform already
    // rounds to whole units, and the inverse of a scale near 1/40 magnifies that error about 40
    // times.
    for (const auto& c : cases) {
        Matrix inverse = MatrixInvert(c.m);
        EXPECT_TRUE(MatrixNearlyEqual(MatrixConcat(c.m, inverse), MatrixIdentity(), 64)) << c.name;
        Point p{1000, -2000};
        Point back = MatrixTransformPoint(inverse, MatrixTransformPoint(c.m, p));
        EXPECT_NEAR(back.x, p.x, c.roundTripTolerance) << c.name;
        EXPECT_NEAR(back.y, p.y, c.roundTripTolerance) << c.name;
    }
}

TEST(MatrixTransformRect, CornersAndEmpty) {
    const Matrix rotate{0, ONE, -ONE, 0, 0, 0};
    // The result is the box around the transformed corners. This rotation sends (x, y) to (-y, x),
    // so y from 0 to 20 becomes x from -20 to 0, and x from 0 to 10 becomes y.
    EXPECT_EQ(MatrixTransformRect(rotate, Rect{0, 10, 0, 20}), (Rect{-20, 0, 0, 10}));
    const Matrix move{ONE, 0, 0, ONE, 5, 6};
    EXPECT_EQ(MatrixTransformRect(move, Rect{0, 10, 0, 20}), (Rect{5, 15, 6, 26}));
    // An empty rectangle must stay empty and not turn into a point or box at the translation.
    EXPECT_TRUE(MatrixTransformRect(move, Rect{}).IsEmpty());
}

TEST(MatrixPredicates, NearlyEqualAndUprightScale) {
    const Matrix m{ONE, 3, -3, ONE, 10, 10};
    // The largest difference is the 10 in tx and ty, so these two lines show that the tolerance is
    // inclusive and applies to the translation as well.
    EXPECT_TRUE(MatrixNearlyEqual(m, MatrixIdentity(), 10));
    EXPECT_FALSE(MatrixNearlyEqual(m, MatrixIdentity(), 9));
    // The true difference is 2^32 - 1. In 32 bits it would wrap to -1 and look as if it were
    // within 5.
    EXPECT_FALSE(MatrixNearlyEqual(Matrix{INT32_MAX, 0, 0, 0, 0, 0}, Matrix{INT32_MIN, 0, 0, 0, 0, 0}, 5));

    struct Case {
        const char* name;
        Matrix m;
        bool expected;
    };
    // Skew terms of up to 16 in either direction are accepted, while a zero a or a negative d is
    // not. The minimum b is tested because INT32_MIN has no positive counterpart in 32 bits, so a
    // plain absolute value would overflow.
    const Case cases[] = {
        {"identity", MatrixIdentity(), true},
        {"b of 16", {ONE, 16, -16, ONE, 0, 0}, true},
        {"b of 17", {ONE, 17, 0, ONE, 0, 0}, false},
        {"c of -17", {ONE, 0, -17, ONE, 0, 0}, false},
        {"zero a", {0, 0, 0, ONE, 0, 0}, false},
        {"mirrored d", {ONE, 0, 0, -ONE, 0, 0}, false},
        {"minimum b", {ONE, INT32_MIN, 0, ONE, 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatrixIsUprightScale(c.m), c.expected) << c.name;
}

TEST(MatrixScaleWidth, ScalesAndKeepsAMinimumOfOne) {
    EXPECT_EQ(MatrixScaleWidth(MatrixIdentity(), 20), 20);
    EXPECT_EQ(MatrixScaleWidth(MatrixScale(2 * ONE, 2 * ONE), 20), 40);
    // 3277 is just over 0.05, so the width comes to 1. At 655, about 0.01, it would round to 0 and
    // is raised to 1 so the line does not vanish, but a width that was 0 to begin with stays 0.
    EXPECT_EQ(MatrixScaleWidth(MatrixScale(3277, 3277), 20), 1);  // scale 0.05
    EXPECT_EQ(MatrixScaleWidth(MatrixScale(655, 655), 20), 1);    // 0 raised to 1
    EXPECT_EQ(MatrixScaleWidth(MatrixScale(655, 655), 0), 0);
    // A quarter turn has a and d at 0, yet the width is kept, so the scale cannot come from the
    // diagonal terms alone.
    EXPECT_EQ(MatrixScaleWidth(Matrix{0, ONE, -ONE, 0, 0, 0}, 20), 20);
}

TEST(MatrixLerp, TermByTerm) {
    const Matrix m0 = MatrixIdentity();
    const Matrix m1{3 * ONE, ONE, -ONE, 3 * ONE, 100, -101};
    EXPECT_EQ(MatrixLerp(m0, m1, 0), m0);
    EXPECT_EQ(MatrixLerp(m0, m1, ONE), m1);
    // Halfway, ty is -50.5 and the expected value is -50, so a half goes upward and not away from
    // zero.
    EXPECT_EQ(MatrixLerp(m0, m1, ONE / 2), (Matrix{2 * ONE, ONE / 2, -ONE / 2, 2 * ONE, 50, -50}));
}

}  // namespace
}  // namespace qvz
