// Rectangle algebra with the empty marker and inclusive bounds.
#include <gtest/gtest.h>

#include <cstdint>

#include "geom/geom_printers.h"
#include "geom/rect.h"

namespace qvz {
namespace {

// Checks rectangle functions on inclusive integer bounds, where {5, 5, 5, 5} is a single point and
// touching rectangles overlap. Emptiness is a marker, not a zero width, and functions have to test
// for it before doing arithmetic on the fields. Results are compared exactly, so an empty result
// must carry the marker in all four fields. Cases near the INT32 limits need sums and differences
// wider than 32 bits.
constexpr Rect EMPTY{};
constexpr Rect R10{0, 10, 0, 10};  // xmin, xmax, ymin, ymax

TEST(RectBuild, FromPointCornersAndPlatform) {
    EXPECT_TRUE(RectSetEmpty().IsEmpty());
    Rect r = R10;
    RectSetEmpty(r);
    EXPECT_EQ(r, EMPTY);  // the marker goes into all four fields
    EXPECT_EQ(RectFromPoint(Point{3, -4}), (Rect{3, 3, -4, -4}));
    EXPECT_EQ(RectFromCorners(5, -1, -3, 7), (Rect{-3, 5, -1, 7}));
    // Like the corners above, the values come as x, y, x, y and are sorted on each axis, so 10 and
    // 0 become xmin 0 and xmax 10.
    EXPECT_EQ(RectFromPlatform(10, 20, 0, 5), (Rect{0, 10, 5, 20}));
}

TEST(RectToPlatform, UprightFlippedAndEmpty) {
    const Rect r{1, 2, 3, 4};
    PlatformRect up = RectToPlatform(r, true);
    EXPECT_EQ(up.left, 1);
    EXPECT_EQ(up.top, 3);
    EXPECT_EQ(up.right, 2);
    EXPECT_EQ(up.bottom, 4);
    // Without the upright flag, top and bottom trade places while left and right stay.
    PlatformRect down = RectToPlatform(r, false);
    EXPECT_EQ(down.top, 4);
    EXPECT_EQ(down.bottom, 3);
    PlatformRect none = RectToPlatform(EMPTY, true);
    // The OR is zero only if all four fields are zero, so the marker does not leak into platform
    // coordinates.
    EXPECT_EQ(none.left | none.top | none.right | none.bottom, 0);
}

TEST(RectOffsetInsetValidate, Cases) {
    struct Case {
        const char* name;
        Rect r;
        int32_t inset;
        Rect expected;
    };
    // Insetting 0..10 by 5 leaves 5..5, still a valid point, while 6 gives 6..4 and empties the
    // rectangle. One collapsed axis is enough: in the last case x would still be 6..94.
    const Case insets[] = {
        {"shrinks", R10, 2, {2, 8, 2, 8}},
        {"to a single point", R10, 5, {5, 5, 5, 5}},
        {"more than half the width empties", R10, 6, EMPTY},
        {"negative grows", R10, -3, {-3, 13, -3, 13}},
        {"empty stays empty", EMPTY, -3, EMPTY},
        {"only y collapses", Rect{0, 100, 0, 10}, 6, EMPTY},
    };
    for (const auto& c : insets) {
        Rect r = c.r;
        RectInset(r, c.inset);
        EXPECT_EQ(r, c.expected) << c.name;
    }

    Rect moved = R10;
    RectOffset(moved, 5, -5);
    EXPECT_EQ(moved, (Rect{5, 15, -5, 5}));
    Rect empty = EMPTY;
    // Moving the marker like a number would turn an empty rectangle into a real one.
    RectOffset(empty, 5, 5);
    EXPECT_EQ(empty, EMPTY);

    Rect inverted{10, 0, 0, 10};
    RectValidate(inverted);
    EXPECT_EQ(inverted, EMPTY);
    // Equal bounds are valid; only a minimum above its maximum makes the rectangle empty.
    Rect flat{0, 10, 5, 5};
    RectValidate(flat);
    EXPECT_EQ(flat, (Rect{0, 10, 5, 5}));
}

TEST(RectAnchor, AllIndices) {
    const Rect r{0, 10, 20, 41};
    // Indices 0 to 3 are corners, 4 to 7 edge midpoints and 8 the center, which also serves for
    // any index out of range. The middle of 20 and 41 is 30.5 and floors to 30.
    const Point expected[] = {{0, 41}, {10, 41}, {10, 20}, {0, 20}, {5, 41},
                              {10, 30}, {5, 20}, {0, 30}, {5, 30}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(RectAnchor(r, i), expected[i]) << i;
    EXPECT_EQ(RectAnchor(r, -1), (Point{5, 30}));
    EXPECT_EQ(RectAnchor(r, 99), (Point{5, 30}));
    // The midpoint of the widest Rect does not overflow; negative sums floor.
    EXPECT_EQ(RectAnchor(Rect{INT32_MIN + 1, INT32_MAX, -3, 0}, 8), (Point{0, -2}));
}

TEST(RectUnionIntersect, WithEmptyDisjointAndTouching) {
    struct Case {
        const char* name;
        Rect a, b, unionExpected, intersectExpected;
    };
    // Empty is neutral for the union but wins in the intersection. A shared edge intersects as
    // 10..10, which has no width yet is not empty, and a disjoint union covers the gap as well.
    const Case cases[] = {
        {"empty and r", EMPTY, R10, R10, EMPTY},
        {"r and empty", R10, EMPTY, R10, EMPTY},
        {"both empty", EMPTY, EMPTY, EMPTY, EMPTY},
        {"overlapping", R10, {5, 15, -5, 5}, {0, 15, -5, 10}, {5, 10, 0, 5}},
        {"disjoint", R10, {20, 30, 20, 30}, {0, 30, 0, 30}, EMPTY},
        {"sharing an edge", R10, {10, 20, 0, 10}, {0, 20, 0, 10}, {10, 10, 0, 10}},
        {"contained", R10, {2, 3, 4, 5}, R10, {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RectUnion(c.a, c.b), c.unionExpected) << c.name;
        EXPECT_EQ(RectIntersect(c.a, c.b), c.intersectExpected) << c.name;
    }
}

TEST(RectAddPoint, GrowsFromEmpty) {
    Rect r = EMPTY;
    // The first point replaces the marker in all four fields instead of being merged with it.
    RectAddPoint(r, Point{5, 5});
    EXPECT_EQ(r, (Rect{5, 5, 5, 5}));
    RectAddPoint(r, Point{-1, 9});
    EXPECT_EQ(r, (Rect{-1, 5, 5, 9}));
    RectAddPoint(r, Point{7, 0});
    EXPECT_EQ(r, (Rect{-1, 7, 0, 9}));
    RectAddPoint(r, Point{3, 3});
    EXPECT_EQ(r, (Rect{-1, 7, 0, 9}));
}

TEST(RectTests, OverlapAndContainment) {
    EXPECT_TRUE(RectsOverlap(R10, Rect{10, 20, 10, 20}));  // one shared corner
    EXPECT_FALSE(RectsOverlap(R10, Rect{11, 20, 0, 10}));
    EXPECT_FALSE(RectsOverlap(R10, Rect{0, 10, -5, -1}));
    EXPECT_FALSE(RectsOverlap(EMPTY, R10));
    EXPECT_FALSE(RectsOverlap(R10, EMPTY));
    // Empty is decided by xmin alone, whatever the other fields hold.
    EXPECT_FALSE(RectsOverlap(R10, Rect{RECT_EMPTY, 100, 0, 100}));

    EXPECT_TRUE(RectContainsPoint(R10, Point{0, 10}));
    EXPECT_TRUE(RectContainsPoint(R10, Point{10, 0}));
    EXPECT_FALSE(RectContainsPoint(R10, Point{11, 0}));
    EXPECT_FALSE(RectContainsPoint(R10, Point{5, -1}));
    EXPECT_FALSE(RectContainsPoint(EMPTY, Point{INT32_MIN, INT32_MIN}));
}

TEST(RectNearlyEqual, ToleranceAndEmptiness) {
    // All four edges are off by exactly the tolerance, which still passes.
    EXPECT_TRUE(RectNearlyEqual(R10, Rect{1, 9, -1, 11}, 1));
    EXPECT_FALSE(RectNearlyEqual(R10, Rect{2, 10, 0, 10}, 1));
    EXPECT_TRUE(RectNearlyEqual(EMPTY, EMPTY, 0));
    // An empty rectangle matches only another empty one, however large the tolerance.
    EXPECT_FALSE(RectNearlyEqual(EMPTY, R10, 1000));
    EXPECT_FALSE(RectNearlyEqual(R10, EMPTY, 1000));
    // The xmin values differ by 2^31, which would wrap to a negative number in 32 bits and slip
    // under the tolerance.
    EXPECT_FALSE(RectNearlyEqual(Rect{INT32_MAX - 1, INT32_MAX, 0, 0}, Rect{-2, INT32_MAX, 0, 0}, 5));
}

TEST(RectDistances, DiagonalAndGap) {
    EXPECT_EQ(RectDiagonal(Rect{0, 3, 0, 4}), 5);
    // The width is 2^32 - 2, so the result saturates.
    EXPECT_EQ(RectDiagonal(Rect{INT32_MIN + 1, INT32_MAX, 0, 0}), INT32_MAX);
    struct Case {
        const char* name;
        Rect b;
        int32_t expected;
    };
    // The gap on each axis is the distance between facing edges, or 0 where the ranges meet. In
    // the first case 13 - 10 = 3 and 14 - 10 = 4 give 5.
    const Case gaps[] = {
        {"right and above", {13, 20, 14, 20}, 5},
        {"left and below", {-20, -3, -20, -4}, 5},
        {"right only", {17, 20, 0, 10}, 7},
        {"overlapping", {5, 20, 5, 20}, 0},
        {"touching", {10, 20, 10, 20}, 0},
    };
    for (const auto& c : gaps) EXPECT_EQ(RectGapDistance(R10, c.b), c.expected) << c.name;
}

TEST(RectLerp, FieldByField) {
    const Rect r0{0, 100, 0, 100};
    const Rect r1{100, 300, 50, 151};
    EXPECT_EQ(RectLerp(r0, r1, 0), r0);
    EXPECT_EQ(RectLerp(r0, r1, 0x10000), r1);
    EXPECT_EQ(RectLerp(r0, r1, 0x8000), (Rect{50, 200, 25, 126}));  // 125.5 rounds up
}

}  // namespace
}  // namespace qvz
