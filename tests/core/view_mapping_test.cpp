// View matrices for each scale mode, alignment and quality; dirty rectangle
// sequences; the disjoint split always covering the union of its input.
#include <gtest/gtest.h>

#include <random>

#include "core/view_mapping.h"
#include "geom/fixed.h"

namespace qvz {
namespace {

// Checks how ViewMapping turns a movie rectangle into a device matrix and how DirtyList keeps,
// merges and splits changed areas. A table drives SetView and compares the finished viewMatrix and
// factor, while two further tests cover the change result and the pixel conversions. The DirtyList
// tests take two paths: the sequences go through AddDirty, and the split tests fill dirtyRects,
// dirtyAreas and dirtyCount by hand before calling PrepareForRedraw. Rect values are listed as
// xmin, xmax, ymin, ymax throughout.
struct ViewCase {
    const char* name;
    Rect view;    // twips
    Rect client;  // pixels
    int quality;
    int scaleMode;
    Matrix expected;
};

TEST(ViewMapping, ScaleModesAlignmentsAndQualities) {
    const Rect stage{0, 11000, 0, 8000};  // 550 x 400 pixels
    // The scale is device pixels per twip in 16.16. At quality 2 the factor is 4, so 550 pixels
    // become 2200 device pixels and 2200 / 11000 = 0.2 gives 13107; at quality 0, 550 / 11000 =
    // 0.05 gives 3277. Centring puts the middle of the view on the middle of the client:
    // letterboxed in 1100 pixels, tx is 550 - 275 = 275.
    const ViewCase cases[] = {
        {"show all at quality 2", stage, {0, 550, 0, 400}, 2, SCALE_SHOW_ALL, {13107, 0, 0, 13107, 0, 0}},
        {"show all at quality 0", stage, {0, 550, 0, 400}, 0, SCALE_SHOW_ALL, {3277, 0, 0, 3277, 0, 0}},
        {"no scale at quality 2", stage, {0, 550, 0, 400}, 2, SCALE_NO_SCALE, {13107, 0, 0, 13107, 0, 0}},
        {"show all letterboxed", stage, {0, 1100, 0, 400}, 0, SCALE_SHOW_ALL,
         {3277, 0, 0, 3277, 550 - FixedMul(3277, 5500), 200 - FixedMul(3277, 4000)}},
        {"show all left aligned", stage, {0, 1100, 0, 400}, 0, SCALE_SHOW_ALL | ALIGN_LEFT,
         {3277, 0, 0, 3277, 0, 200 - FixedMul(3277, 4000)}},
        {"show all right aligned", stage, {0, 1100, 0, 400}, 0, SCALE_SHOW_ALL | ALIGN_RIGHT,
         {3277, 0, 0, 3277, 1100 - FixedMul(3277, 11000), 200 - FixedMul(3277, 4000)}},
        {"no border crops", stage, {0, 1100, 0, 400}, 0, SCALE_NO_BORDER,
         {6554, 0, 0, 6554, 550 - FixedMul(6554, 5500), 200 - FixedMul(6554, 4000)}},
        {"exact fit stretches", stage, {0, 1100, 0, 400}, 0, SCALE_EXACT_FIT,
         {6554, 0, 0, 3277, 550 - FixedMul(6554, 5500), 200 - FixedMul(3277, 4000)}},
        {"top bottom alignment", stage, {0, 550, 0, 800}, 1, SCALE_SHOW_ALL | ALIGN_BOTTOM,
         {6554, 0, 0, 6554, 550 - FixedMul(6554, 5500), 1600 - FixedMul(6554, 8000)}},
        {"tiny view is clamped to 16", {0, 0, 0, 0}, {0, 100, 0, 100}, 0, SCALE_EXACT_FIT,
         {FixedDiv(100, 16), 0, 0, FixedDiv(100, 16), 50, 50}},
    };
    for (const ViewCase& c : cases) {
        ViewMapping view;
        view.SetView(c.view, c.client, c.quality, c.scaleMode);
        const Matrix& m = view.viewMatrix;
        EXPECT_EQ(m.a, c.expected.a) << c.name;
        EXPECT_EQ(m.d, c.expected.d) << c.name;
        // With no rotation or skew both off-diagonal terms are zero, and the OR tests them
        // together.
        EXPECT_EQ(m.b | m.c, 0) << c.name;
        EXPECT_EQ(m.tx, c.expected.tx) << c.name;
        EXPECT_EQ(m.ty, c.expected.ty) << c.name;
        EXPECT_EQ(view.factor, 1 << c.quality) << c.name;
    }
}

TEST(ViewMapping, SecondIdenticalSetViewChangesNothing) {
    ViewMapping view;
    view.SetBitmapSize(550, 400);
    EXPECT_TRUE(view.SetView({0, 11000, 0, 8000}, {0, 550, 0, 400}, 2, SCALE_SHOW_ALL));
    EXPECT_FALSE(view.SetView({0, 11000, 0, 8000}, {0, 550, 0, 400}, 2, SCALE_SHOW_ALL));
    EXPECT_EQ(view.deviceRect.xmax, 2200);
    EXPECT_EQ(view.deviceRect.ymax, 1600);
    EXPECT_TRUE(view.smoothing);
    view.suppressSmoothing = true;
    // The arguments are the same as before, yet the call must report a change because
    // suppressSmoothing now alters the resulting smoothing state.
    EXPECT_TRUE(view.SetView({0, 11000, 0, 8000}, {0, 550, 0, 400}, 2, SCALE_SHOW_ALL));
    EXPECT_FALSE(view.smoothing);
}

TEST(ViewMapping, PixelConversionsRoundTowardZero) {
    ViewMapping view;
    view.SetView({0, 11000, 0, 8000}, {0, 550, 0, 400}, 2, SCALE_SHOW_ALL);
    // The factor is 4, so -7 / 4 becomes -1 where a floor would give -2, and 1601 / 4 becomes 400.
    // The upper edges are cut in the same way and not rounded outward.
    Rect pixels = view.DeviceToPixels({-7, 9, 3, 1601});
    EXPECT_EQ(pixels.xmin, -1);
    EXPECT_EQ(pixels.xmax, 2);
    EXPECT_EQ(pixels.ymin, 0);
    EXPECT_EQ(pixels.ymax, 400);
    Point p = view.PixelsToDevice({10, -3});
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, -12);
}

TEST(DirtyList, Sequences) {
    const Rect device{0, 2200, 0, 1600};
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> expected;
    };
    // With factor 4 a rectangle grows by 8 on each side before clipping, so 100..120 becomes
    // 92..128, and -50..10 becomes 0..18. In the last case the first two grown rectangles have
    // areas 324 and 468, and their union has 118 * 18 = 2124. That adds 1332 pixels, far less than
    // joining any other pair, so those two merge and three entries remain.
    const Case cases[] = {
        {"grown by twice the factor", {{100, 120, 100, 120}}, {{92, 128, 92, 128}}},
        {"clipped to the device", {{-50, 10, 1590, 1700}}, {{0, 18, 1582, 1600}}},
        {"outside changes nothing", {{3000, 3100, 0, 10}}, {}},
        {"overlapping pair merges at once",
         {{0, 100, 0, 100}, {50, 150, 0, 100}},
         {{0, 158, 0, 108}}},
        {"far apart pair stays", {{0, 10, 0, 10}, {1000, 1010, 1000, 1010}},
         {{0, 18, 0, 18}, {992, 1018, 992, 1018}}},
        {"fourth disjoint rectangle forces the cheapest merge",
         {{0, 10, 0, 10}, {100, 110, 0, 10}, {1000, 1010, 1000, 1010}, {2000, 2010, 0, 10}},
         {{0, 118, 0, 18}, {992, 1018, 992, 1018}, {1992, 2018, 0, 18}}},
    };
    for (const Case& c : cases) {
        DirtyList dirty;
        for (const Rect& r : c.added) dirty.AddDirty(r, device, 4);
        // An assertion, since the loop below indexes c.expected by dirtyCount and would run past
        // its end if the list came out longer.
        ASSERT_EQ(dirty.dirtyCount, int(c.expected.size())) << c.name;
        for (int i = 0; i < dirty.dirtyCount; i++) {
            const Rect& r = dirty.dirtyRects[i];
            const Rect& e = c.expected[size_t(i)];
            EXPECT_TRUE(r.xmin == e.xmin && r.xmax == e.xmax && r.ymin == e.ymin && r.ymax == e.ymax)
                << c.name << " entry " << i << ": " << r.xmin << " " << r.xmax << " " << r.ymin
                << " " << r.ymax;
            // The stored area has to follow its rectangle through growth, clipping and merging.
            EXPECT_EQ(dirty.dirtyAreas[i], DirtyArea(r)) << c.name;
        }
    }
}

// Upper edges are exclusive, so rectangles that share an edge have no pixel in common, and an
// empty rectangle contains none.
bool Inside(const Rect& r, int32_t x, int32_t y) {
    return !r.IsEmpty() && x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
}

TEST(DirtyList, DisjointSplitCoversTheUnionOfItsInput) {
    // The fixed seed repeats the same trials on every run with the same standard library, so a
    // reported trial number can be replayed.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> coordinate(0, 60);
    for (int trial = 0; trial < 400; trial++) {
        DirtyList dirty;
        std::vector<Rect> inputs;
        for (int k = 0; k < 3; k++) {
            int32_t x0 = coordinate(random), x1 = coordinate(random);
            int32_t y0 = coordinate(random), y1 = coordinate(random);
            // Adding 1 to the upper edge keeps the rectangle non-empty when both draws are equal:
            // 7 and 7 give 7..8. The largest edge is 61, so the 64 by 64 scan below sees all input
            // pixels.
            Rect r{std::min(x0, x1), std::max(x0, x1) + 1, std::min(y0, y1), std::max(y0, y1) + 1};
            // Place directly (no growth) so that the coverage check is exact.
            dirty.dirtyRects[dirty.dirtyCount] = r;
            dirty.dirtyAreas[dirty.dirtyCount] = DirtyArea(r);
            dirty.dirtyCount++;
            inputs.push_back(r);
        }
        dirty.PrepareForRedraw();
        for (int32_t y = 0; y < 64; y++)
            for (int32_t x = 0; x < 64; x++) {
                bool wanted = false, covered = false;
                for (const Rect& r : inputs) wanted |= Inside(r, x, y);
                for (int i = 0; i < dirty.dirtyCount; i++) covered |= Inside(dirty.dirtyRects[i], x, y);
                // The test is one-sided: a pixel of the input must survive the split, while extra
                // covered pixels are accepted.
                ASSERT_TRUE(!wanted || covered) << "trial " << trial << " lost " << x << "," << y;
            }
    }
}

TEST(DirtyList, ContainedYRangeKeepsTheWholeArea) {
    // One y-range inside the other: the tall rectangle must stay covered.
    DirtyList dirty;
    dirty.dirtyRects[0] = {0, 10, 0, 100};
    dirty.dirtyRects[1] = {5, 50, 20, 50};
    dirty.dirtyAreas[0] = DirtyArea(dirty.dirtyRects[0]);
    dirty.dirtyAreas[1] = DirtyArea(dirty.dirtyRects[1]);
    dirty.dirtyCount = 2;
    dirty.PrepareForRedraw();
    int64_t covered = 0;
    for (int i = 0; i < dirty.dirtyCount; i++) covered += DirtyArea(dirty.dirtyRects[i]);
    // The union is 1000 + 1350 - 150 = 2200 pixels. If the tall rectangle were cut down to the
    // shared y-range 20..50, its other 70 rows of 10 pixels would be lost and the sum would drop
    // to 1500.
    EXPECT_GE(covered, 10 * 100 + 45 * 30 - 5 * 30);
}

}  // namespace
}  // namespace qvz
