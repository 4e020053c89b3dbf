// Segments to EdgeRecords: orientation, y-monotone splitting, height limit,
// far coordinates; strokes checked both as edges and as covered pixels.
#include <cmath>

#include "render_fixture.h"

namespace qvz::test {
namespace {

// Feeds fill and stroke segments to an EdgeBuilder and checks the result at two levels. Fill and
// path-output tests hang the records on an EdgeList, copy them out with All, and compare fields or
// run ExpectInvariant. Stroke tests collect edges in a StrokeScene's object, render them through
// the rasterizer and compare pixels, because a stroke's outline is easier to judge by what it
// covers. In both cases the builder holds the address of a list head and pushes new records there,
// so the list or scene has to outlive the builder.
struct EdgeList {
    RenderPools pools;
    EdgeRecord* head = nullptr;
    // The temporary object exists because ReleaseRenderObject takes a whole RenderObject, here one
    // with edges and no fills. This body runs before the members are destroyed, so the pools are
    // still alive to take the records.
    ~EdgeList() {
        RenderObject o{head, nullptr};
        ReleaseRenderObject(pools, o);
    }
    // Copies the records in list order, newest first, so index 0 is the edge added last.
    std::vector<EdgeRecord> All() const {
        std::vector<EdgeRecord> v;
        for (EdgeRecord* e = head; e; e = e->next) v.push_back(*e);
        return v;
    }
};

// The rule for edges meant for rasterizing: strictly downward, with the control point's y between
// the ends, so y never turns back along the edge. Path output does not follow it.
void ExpectInvariant(const std::vector<EdgeRecord>& edges) {
    for (const EdgeRecord& e : edges) {
        EXPECT_LT(e.y0, e.y1);
        EXPECT_LE(e.y0, e.cy);
        EXPECT_LE(e.cy, e.y1);
    }
}

TEST(EdgeBuilder, SegmentsBecomeOrientedMonotoneEdges) {
    // The expected count covers splitting and dropping together. With the control at y -40 the
    // curve peaks at -20 and needs two edges; at y -2 the control is pulled level with the ends,
    // which leaves a horizontal segment and no edge.
    struct Case {
        const char* name;
        CurveSegment segment;
        size_t edges;
    };
    const Case cases[] = {
        {"downward line", MakeLine({0, 0}, {10, 20}), 1},
        {"horizontal line dropped", MakeLine({0, 5}, {30, 5}), 0},
        {"curve over its start y split in two", MakeCurve({0, 0}, {50, -40}, {100, 0}), 2},
        {"control within 3 of the ends snaps, then dropped", MakeCurve({0, 0}, {50, -2}, {100, 0}), 0},
        {"nearly straight tall curve kept whole", CurveSegment{{0, 0}, {0, 500}, {0, 1000}, true}, 1},
    };
    for (const Case& c : cases) {
        EdgeList list;
        EdgeBuilder b(list.pools, &list.head);
        AddFillEdge(b, c.segment);
        std::vector<EdgeRecord> edges = list.All();
        EXPECT_EQ(edges.size(), c.edges) << c.name;
        ExpectInvariant(edges);
    }
}

// The line runs up from (7, 30) to (3, 10). Its ends are swapped so that y0 is the smaller, and
// direction -1 keeps the original sense, which the winding rule needs.
TEST(EdgeBuilder, UpwardSegmentIsStoredDownwardWithDirectionMinusOne) {
    EdgeList list;
    EdgeBuilder b(list.pools, &list.head);
    AddFillEdge(b, MakeLine({7, 30}, {3, 10}));
    ASSERT_NE(list.head, nullptr);
    const EdgeRecord& e = *list.head;
    EXPECT_EQ(e.x0, 3);
    EXPECT_EQ(e.y0, 10);
    EXPECT_EQ(e.x1, 7);
    EXPECT_EQ(e.y1, 30);
    EXPECT_EQ(e.direction, -1);
    EXPECT_EQ(e.straight, 1);
}

// The extreme is at t = 1/2: x = 50/2 + 100/4 = 50 and y = -40/2 = -20. Halving there gives the
// controls (25, -20) and (75, -20), level with the peak, so each half is monotone. The first half
// climbs from (0, 0), so it is stored reversed with direction -1.
TEST(EdgeBuilder, CurveSplitsAtItsExtremeIntoTwoHalves) {
    EdgeList list;
    EdgeBuilder b(list.pools, &list.head);
    AddFillEdge(b, MakeCurve({0, 0}, {50, -40}, {100, 0}));
    std::vector<EdgeRecord> edges = list.All();
    ASSERT_EQ(edges.size(), 2u);
    // Pushed on the front: the second half comes first.
    EXPECT_EQ((std::vector<int>{edges[0].x0, edges[0].y0, edges[0].cx, edges[0].cy, edges[0].x1, edges[0].y1,
                                edges[0].direction}),
              (std::vector<int>{50, -20, 75, -20, 100, 0, 1}));
    EXPECT_EQ((std::vector<int>{edges[1].x0, edges[1].y0, edges[1].cx, edges[1].cy, edges[1].x1, edges[1].y1,
                                edges[1].direction}),
              (std::vector<int>{50, -20, 25, -20, 0, 0, -1}));
}

// A height of 1000 in pieces of at most 256 takes at least four, since three reach only 768. The
// straight 1000-high curve in the cases above stays whole, so the limit applies only to curves
// that really bend.
TEST(EdgeBuilder, TallCurveIsCutToPiecesOf256) {
    EdgeList list;
    EdgeBuilder b(list.pools, &list.head);
    AddFillEdge(b, MakeCurve({0, 0}, {400, 500}, {0, 1000}));
    std::vector<EdgeRecord> edges = list.All();
    EXPECT_GE(edges.size(), 4u);
    for (const EdgeRecord& e : edges) EXPECT_LE(e.y1 - e.y0, 256);
    ExpectInvariant(edges);
}

TEST(EdgeBuilder, FarCoordinatesStayWithin32000) {
    struct Case {
        const char* name;
        bool large;
        CurveSegment segment;
        size_t minEdges;
    };
    const Case cases[] = {
        {"far left becomes vertical", true, MakeLine({-100000, -40000}, {-90000, 100}), 1},
        {"far right becomes vertical", true, MakeLine({90000, 0}, {100000, 9000}), 1},
        {"below the view dropped", true, MakeLine({0, 20000}, {10, 50000}), 0},
        {"long line without the flag is still kept in range", false, MakeLine({0, 0}, {200000, 300}), 1},
        {"huge curve without the flag", false, MakeCurve({-5000000, 0}, {0, 4000000}, {5000000, 10}), 1},
    };
    for (const Case& c : cases) {
        EdgeList list;
        EdgeBuilder b(list.pools, &list.head);
        b.largeCoordinates = c.large;
        AddFillEdge(b, c.segment);
        std::vector<EdgeRecord> edges = list.All();
        EXPECT_GE(edges.size(), c.minEdges) << c.name;
        // A minimum of zero means exactly none; the size check above would pass for any count.
        if (c.minEdges == 0) {
            EXPECT_TRUE(edges.empty()) << c.name;
        }
        ExpectInvariant(edges);
        for (const EdgeRecord& e : edges) {
            // The control point is checked as well as the ends. 32000 leaves some room below
            // 32767, the signed 16-bit maximum.
            for (int v : {e.x0, e.y0, e.cx, e.cy, e.x1, e.y1}) {
                EXPECT_LE(std::abs(v), 32000) << c.name;
            }
        }
    }
}

// Both x values lie left of -32000, so x is clamped and the slope vanishes. The top is cut from
// -40000 to -32000, the bottom stays at 100, and direction is -1 because the line was given
// running upward.
TEST(EdgeBuilder, FarLeftPieceIsAVerticalAtTheLimit) {
    EdgeList list;
    EdgeBuilder b(list.pools, &list.head);
    b.largeCoordinates = true;
    AddFillEdge(b, MakeLine({-90000, 100}, {-100000, -40000}));
    ASSERT_EQ(list.All().size(), 1u);
    const EdgeRecord& e = *list.head;
    EXPECT_EQ((std::vector<int>{e.x0, e.y0, e.x1, e.y1, e.direction}),
              (std::vector<int>{-32000, -32000, -32000, 100, -1}));
}

// The segment rises from y 10 to 0 with its control outside that range, at -3. It is neither
// swapped, split nor widened into an outline: one record keeps the given point order, direction 1
// and the stroke width 7.
TEST(EdgeBuilder, PathOutputKeepsSegmentsAsGiven) {
    EdgeList list;
    list.pools.pathOutput = true;
    EdgeBuilder b(list.pools, &list.head);
    BeginStroke(b, 7, nullptr);
    AddStrokeSegment(b, MakeCurve({0, 10}, {5, -3}, {9, 0}));
    EndStroke(b);
    ASSERT_EQ(list.All().size(), 1u);
    const EdgeRecord& e = *list.head;
    EXPECT_EQ((std::vector<int>{e.x0, e.y0, e.cx, e.cy, e.x1, e.y1, e.strokeWidth, e.direction}),
              (std::vector<int>{0, 10, 5, -3, 9, 0, 7, 1}));
}

// The curve is dropped for its control point alone, as its ends fit. The last line uses both
// extremes of the 16-bit range and has to survive, which pins the limit exactly.
TEST(EdgeBuilder, PathOutputDropsSegmentsBeyond16Bits) {
    EdgeList list;
    list.pools.pathOutput = true;
    EdgeBuilder b(list.pools, &list.head);
    AddFillEdge(b, MakeLine({0, 0}, {40000, 10}));
    AddFillEdge(b, MakeCurve({0, 0}, {5, -33000}, {9, 0}));
    AddFillEdge(b, MakeLine({-32768, 0}, {32767, 10}));
    ASSERT_EQ(list.All().size(), 1u);
    EXPECT_EQ((std::vector<int>{list.head->x0, list.head->x1}), (std::vector<int>{-32768, 32767}));
}

// Strokes rasterized at factor 1 into a scene and read back as coverage.
struct StrokeScene : RenderScene {
    // Declared before red because members are initialised in declaration order and the fill is
    // created in this object.
    RenderObject& object;
    FillStyle* red;
    StrokeScene(int32_t w, int32_t h, int32_t aa = 1)
        : RenderScene(w, h, aa), object(NewObject()), red(Solid(object, 255, 0, 0)) {}
    // Width and points are in sub-pixels, so at factor 4 a width of 8 is two pixels. Consecutive
    // points form the segments, and a path of n points gives n - 1. This only collects edges;
    // nothing is drawn until QueueAllAndRender.
    void Stroke(int32_t width, std::initializer_list<Point> path) {
        EdgeBuilder b(pools, &object.edges, rasterizer.aa);
        BeginStroke(b, width, red);
        std::vector<Point> p(path);
        for (size_t i = 1; i < p.size(); ++i) AddStrokeSegment(b, MakeLine(p[i - 1], p[i]));
        EndStroke(b);
    }
    // An exact match: a partly covered pixel counts as not covered.
    bool Covered(int32_t x, int32_t y) const { return Pixel(x, y) == OPAQUE_RED_PIXEL; }
};

TEST(EdgeBuilder, OnePixelStrokeCoversOneRowEitherWay) {
    for (bool reversed : {false, true}) {
        StrokeScene s(110, 20);
        if (reversed) s.Stroke(1, {{100, 10}, {0, 10}}); else s.Stroke(1, {{0, 10}, {100, 10}});
        // Only the two caps survive as edges; the sides are horizontal.
        int32_t edges = 0;
        for (EdgeRecord* e = s.object.edges; e; e = e->next) ++edges;
        EXPECT_EQ(edges, 2);
        s.QueueAllAndRender();
        for (int32_t y = 8; y < 13; ++y) {
            for (int32_t x = 0; x < 110; ++x) {
                // The right end is exclusive: the cap at x = 100 closes the span after column 99.
                EXPECT_EQ(s.Covered(x, y), y == 10 && x < 100) << x << "," << y << " reversed " << reversed;
            }
        }
    }
}

TEST(EdgeBuilder, ThinBandWidthsCoverTheirRows) {
    struct Case {
        int32_t width;
        int32_t firstRow, lastRow;
    };
    // Width 2 around y = 10 spans 9 to 11, which is rows 9 and 10. Width 3 spans 8.5 to 11.5,
    // which rounds to rows 9 to 11.
    for (const Case& c : {Case{2, 9, 10}, Case{3, 9, 11}}) {
        StrokeScene s(30, 20);
        s.Stroke(c.width, {{5, 10}, {25, 10}});
        s.QueueAllAndRender();
        for (int32_t y = 5; y < 15; ++y) {
            EXPECT_EQ(s.Covered(15, y), y >= c.firstRow && y <= c.lastRow) << c.width << " row " << y;
        }
    }
}

TEST(EdgeBuilder, WideStrokeHasRoundCapsAndSides) {
    StrokeScene s(60, 140);
    s.Stroke(20, {{30, 20}, {30, 120}});
    s.QueueAllAndRender();
    struct Probe {
        int32_t x, y;
        bool covered;
    };
    // The radius is 10, so the sides are at x 20 and 40 and the caps reach y 10 and 130. The
    // corner probes are 8 across and 7 down from a path end, about 10.6 away: outside the circle
    // but inside a square cap.
    const Probe probes[] = {
        {30, 70, true},  {21, 70, true},  {38, 70, true},  {18, 70, false}, {42, 70, false},
        {30, 12, true},  {30, 127, true}, {30, 8, false},  {30, 132, false},
        {22, 13, false}, {38, 127, false},  // corners outside the round caps
    };
    for (const Probe& p : probes) EXPECT_EQ(s.Covered(p.x, p.y), p.covered) << p.x << "," << p.y;
}

TEST(EdgeBuilder, WideStraightStrokesSnapToWholePixels) {
    // Factor 4: a 2-pixel (8 unit) vertical stroke at x = 13 units snaps to
    // x = 12 and covers pixels 2 and 3 fully; a 1-pixel (4 unit) one at
    // x = 13 snaps to the pixel centre 14 and covers pixel 3 alone.
    struct Case {
        int32_t width;
        int32_t covered0, covered1;
    };
    for (const Case& c : {Case{8, 2, 3}, Case{4, 3, 3}}) {
        StrokeScene s(8, 12, 4);
        s.Stroke(c.width, {{13, 8}, {13, 40}});
        s.QueueAllAndRender();
        for (int32_t x = 0; x < 8; ++x) {
            bool inside = x >= c.covered0 && x <= c.covered1;
            // Uncovered pixels have to be exactly 0, so a band left unsnapped at 9 to 17 units
            // would fail on its partly covered outer pixels.
            EXPECT_EQ(s.Pixel(x, 5), inside ? OPAQUE_RED_PIXEL : 0u) << "width " << c.width << " x " << x;
        }
    }
}

TEST(EdgeBuilder, ThinCurvedStrokeFollowsTheCurve) {
    // A circle of radius 20 from eight quadratic pieces, stroked 2 wide at
    // factor 1 (the thin-curve band).
    StrokeScene s(60, 60);
    EdgeBuilder b(s.pools, &s.object.edges, 1);
    BeginStroke(b, 2, s.red);
    // Each piece spans 45 degrees. Its control lies where the end tangents meet, at 20 /
    // cos(22.5°), about 21.6 from the centre, so neighbouring pieces join smoothly.
    const double r = 20, k = r / std::cos(M_PI / 8);
    Point pen{50, 30};
    for (int i = 1; i <= 8; ++i) {
        double a = i * M_PI / 4, m = a - M_PI / 8;
        Point end{int32_t(std::lround(30 + r * std::cos(a))), int32_t(std::lround(30 + r * std::sin(a)))};
        Point control{int32_t(std::lround(30 + k * std::cos(m))), int32_t(std::lround(30 + k * std::sin(m)))};
        AddStrokeSegment(b, MakeCurve(pen, control, end));
        pen = end;
    }
    EndStroke(b);
    s.QueueAllAndRender();
    for (int deg = 0; deg < 360; deg += 15) {
        double a = deg * M_PI / 180;
        auto at = [&](double radius) {
            return s.Covered(int32_t(std::floor(30 + radius * std::cos(a))),
                             int32_t(std::floor(30 + radius * std::sin(a))));
        };
        EXPECT_FALSE(at(15)) << deg;
        EXPECT_FALSE(at(24)) << deg;
        // The band is displaced along one axis only, so diagonals run
        // thinner: look for it around the point on the circle.
        int32_t px = int32_t(std::floor(30 + 20 * std::cos(a))), py = int32_t(std::floor(30 + 20 * std::sin(a)));
        bool near = false;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) near |= s.Covered(px + dx, py + dy);
        EXPECT_TRUE(near) << deg;
    }
    EXPECT_FALSE(s.Covered(30, 30));
}

TEST(EdgeBuilder, ClosedStrokeJoinsAndLeavesItsInsideEmpty) {
    StrokeScene s(100, 100);
    // Repeating the first point closes the path. With half the width at 5, the band's inner edge
    // is at 25, far from the probe at (50, 50).
    s.Stroke(10, {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}});
    s.QueueAllAndRender();
    EXPECT_TRUE(s.Covered(50, 20));
    EXPECT_TRUE(s.Covered(20, 50));
    EXPECT_TRUE(s.Covered(18, 18));  // rounded outer corner still covers near the corner
    EXPECT_FALSE(s.Covered(50, 50));
    EXPECT_FALSE(s.Covered(13, 13));  // but not the square corner's tip
}

TEST(EdgeBuilder, RectEdgesFillOrOutline) {
    for (bool stroked : {false, true}) {
        StrokeScene s(20, 20);
        Matrix m;  // identity: the rect is in device units
        // The order is x min, x max, y min, y max: columns 4 to 12, rows 5 to 15.
        Rect r{4, 12, 5, 15};
        EdgeBuilder stroke(s.pools, &s.object.edges, 1);
        // A null stroke builder selects filling, where only the two vertical sides become edges.
        // Otherwise the outline goes through the given builder into the same edge list.
        AddRectEdges(r, m, s.red, s.pools, &s.object.edges, stroked ? &stroke : nullptr);
        if (!stroked) {
            int32_t edges = 0;
            for (EdgeRecord* e = s.object.edges; e; e = e->next) ++edges;
            EXPECT_EQ(edges, 2);
        }
        s.QueueAllAndRender();
        // The centre tells the modes apart; the left side at x = 4 is covered in both.
        EXPECT_EQ(s.Covered(8, 10), !stroked);
        EXPECT_TRUE(s.Covered(4, 10));
        EXPECT_FALSE(s.Covered(2, 10));
    }
}

}  // namespace
}  // namespace qvz::test
