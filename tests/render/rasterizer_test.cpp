// Exact pixels of the scanline rasterizer: coverage, fill rules, layering,
// translucency, clip chains, anti-aliasing runs and the vector/scalar blend.
#include <algorithm>
#include <cstring>
#include <random>

#include "render_fixture.h"

namespace qvz::test {
namespace {

// The backdrop is created first and so queued first, which puts the square on the layer above it.
// Right and bottom bounds are exclusive: the box from (2, 3) to (5, 6) colours columns 2 to 4 of
// rows 3 to 5, nine pixels, and the other 55 stay blue.
TEST(Rasterizer, OpaqueSquareCoversRoundedCrossingsAndRows) {
    RenderScene s(8, 8, 1);
    RenderObject& back = s.NewObject();
    s.Box(back, s.Solid(back, 0, 0, 255), 0, 0, 8, 8);
    RenderObject& square = s.NewObject();
    s.Box(square, s.Solid(square, 255, 0, 0), 2, 3, 5, 6);
    s.QueueAllAndRender();
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 3 && y < 6;
            EXPECT_EQ(s.Pixel(x, y), inside ? OPAQUE_RED_PIXEL : OPAQUE_BLUE_PIXEL) << x << "," << y;
        }
    }
}

TEST(Rasterizer, HalfCoveredPixelAtFactorFourHasAlpha127) {
    RenderScene s(16, 4, 4);
    RenderObject& o = s.NewObject();
    // Left edge at x = 10.5 pixels (42 sub-pixels) through the whole row.
    s.Polygon(o, s.Solid(o, 255, 0, 0), {{42, 0}, {64, 0}, {64, 16}, {42, 16}});
    // Pixel 10 spans sub-columns 40 to 43, of which 42 and 43 lie inside. Over four sub-rows that
    // is 8 of 16 samples, so red and alpha average (8 * 255) >> 4 = 127. The white below is scaled
    // by 256 - 127 = 129, giving (255 * 129) >> 8 = 128 in blue and green and 127 + 128 = 255 in
    // red.
    s.QueueAllAndRender();
    // Average (red 127, alpha 127) blended over white of alpha 0.
    EXPECT_EQ(s.Pixel(10, 1), Bgra(128, 128, 255, 127));
    EXPECT_EQ(s.Pixel(11, 1), OPAQUE_RED_PIXEL);
    EXPECT_EQ(s.Pixel(9, 1), 0u);  // untouched
}

// A red rectangle with edges inside pixels over opaque black, at 2×2 and 4×4
// samples a pixel, in each fill kind: every pixel's red is 255 times its
// covered samples divided by the samples a pixel, rounded down, counted here
// sample by sample. Gradients and bitmaps take the per-pixel colour path of
// the partly covered pixels, solid fills the running sums.
TEST(Rasterizer, PartlyCoveredPixelsShowTheirCoveredShareInEveryFillKind) {
    enum Kind { SOLID, GRADIENT, BITMAP };
    struct Rectangle {
        const char* name;
        int32_t x0, y0, x1, y1;  // sub-pixels of an 8 x 3 pixel scene
    };
    struct Case {
        int32_t aa;
        std::vector<Rectangle> rectangles;
    };
    const Case cases[] = {
        {2, {{"left and right edges inside pixels", 3, 0, 11, 6},
             {"top and bottom edges inside rows", 4, 1, 12, 5},
             {"a sliver inside one pixel", 5, 0, 6, 5},
             {"every side inside a pixel", 1, 1, 15, 5}}},
        {4, {{"left and right edges inside pixels", 9, 0, 23, 12},
             {"top and bottom edges inside rows", 8, 2, 24, 11},
             {"a sliver inside one pixel", 13, 1, 15, 11},
             {"every side inside a pixel", 5, 3, 27, 10},
             {"each side one sample into the outer pixels", 1, 1, 31, 11}}},
    };
    const char* const kindNames[] = {"solid", "gradient", "bitmap"};
    for (const Case& c : cases) {
        const int32_t shift = c.aa == 4 ? 4 : 2;
        for (const Rectangle& rect : c.rectangles) {
            for (Kind kind : {SOLID, GRADIENT, BITMAP}) {
                RenderScene s(8, 3, c.aa);
                RenderObject& back = s.NewObject();
                s.Box(back, s.Solid(back, 0, 0, 0), 0, 0, 8, 3);
                RenderObject& o = s.NewObject();
                FillStyle* red = kind == SOLID      ? s.Solid(o, 255, 0, 0)
                                 : kind == GRADIENT ? s.UniformGradient(o, 255, 0, 0)
                                                    : s.UniformBitmap(o, 255, 0, 0);
                s.Polygon(o, red, {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}});
                s.QueueAllAndRender();
                for (int32_t py = 0; py < 3; ++py) {
                    for (int32_t px = 0; px < 8; ++px) {
                        int32_t covered = 0;
                        for (int32_t y = py * c.aa; y < (py + 1) * c.aa; ++y)
                            for (int32_t x = px * c.aa; x < (px + 1) * c.aa; ++x)
                                covered += x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
                        EXPECT_EQ(s.Pixel(px, py), Bgra(0, 0, (255 * uint32_t(covered)) >> shift, 255))
                            << kindNames[kind] << " at " << c.aa << "x" << c.aa << ", " << rect.name << ": pixel "
                            << px << "," << py;
                    }
                }
            }
        }
    }
}

// Both squares run in the same direction. Along row 5 the crossings lie at 0, 3, 7 and 10: winding
// counts 1, 2, 1, 0 and stays filled in the middle, while toggle goes on, off, on, off and leaves
// columns 3 to 6 empty.
TEST(Rasterizer, WindingFillsNestedSquareWhileToggleLeavesItEmpty) {
    struct Case {
        const char* name;
        uint8_t rule;
        uint32_t inner;
    };
    const Case cases[] = {{"winding", EDGE_WINDING, OPAQUE_RED_PIXEL}, {"toggle", EDGE_TOGGLE, 0u}};
    for (const Case& c : cases) {
        RenderScene s(10, 10, 1);
        RenderObject& o = s.NewObject();
        FillStyle* red = s.Solid(o, 255, 0, 0);
        // Both outlines share one fill on one object. With separate fills the inner square would
        // be a shape of its own and the rule could not combine the two.
        s.Polygon(o, red, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, c.rule);
        s.Polygon(o, red, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}, c.rule);
        s.QueueAllAndRender();
        EXPECT_EQ(s.Pixel(1, 1), OPAQUE_RED_PIXEL) << c.name;
        EXPECT_EQ(s.Pixel(5, 5), c.inner) << c.name;
    }
}

TEST(Rasterizer, TranslucentLaterShapeBlendsOverEarlierOne) {
    RenderScene s(10, 4, 1);
    RenderObject& a = s.NewObject();
    s.Box(a, s.Solid(a, 0, 0, 255), 0, 0, 6, 4);
    RenderObject& b = s.NewObject();
    // The boxes overlap in columns 4 and 5, so the three pixels read below cover blue alone, red
    // over blue, and red over the untouched background.
    s.Box(b, s.Solid(b, 255, 0, 0, 128), 4, 0, 10, 4);
    s.QueueAllAndRender();
    // Premultiplied red (129 * 255) >> 8 = 128 over blue: 128 + (255 * 128) >> 8.
    EXPECT_EQ(s.Pixel(2, 1), OPAQUE_BLUE_PIXEL);
    // Blue is scaled by 256 - 128: (255 * 128) >> 8 = 127. Alpha becomes 128 + 127 = 255, so a
    // translucent layer over an opaque one ends up opaque again.
    EXPECT_EQ(s.Pixel(5, 1), Bgra(127, 0, 128, 255));
    // Over nothing it blends over white of alpha 0.
    EXPECT_EQ(s.Pixel(8, 1), Bgra(127, 127, 255, 128));
}

TEST(Rasterizer, LaterOpaqueObjectHidesEarlierOne) {
    RenderScene s(4, 4, 1);
    RenderObject& top = s.NewObject();
    RenderObject& bottom = s.NewObject();
    s.Box(top, s.Solid(top, 255, 0, 0), 0, 0, 4, 4);
    s.Box(bottom, s.Solid(bottom, 0, 0, 255), 0, 0, 4, 4);
    // Layers follow the order of queueing, not of creation. The object created second is queued
    // first here, so QueueAllAndRender, which goes by creation order, would give blue instead.
    s.Queue(bottom);
    s.Queue(top);
    s.rasterizer.RenderQueued();
    EXPECT_EQ(s.Pixel(1, 1), OPAQUE_RED_PIXEL);
}

// A render leaves no fill on the active list: a fill freed between frames
// (its instance removed) is never touched by the next frame.
TEST(Rasterizer, NoFillStaysActiveAfterARender) {
    RenderScene s(4, 4, 1);
    RenderObject& broken = s.NewObject();
    FillStyle* fill = s.Solid(broken, 255, 0, 0);
    // One edge and no edge back, as a broken shape gives: the fill is still
    // on at the end of the last row.
    EdgeBuilder edges(s.pools, &broken.edges, 1);
    edges.fill0 = fill;
    edges.rule = EDGE_TOGGLE;
    // The line runs down to y = 8 in a bitmap four rows high, so the edge does not end inside the
    // frame and nothing switches the fill off before the last row is done.
    AddFillEdge(edges, MakeLine({0, 0}, {0, 8}));
    s.Queue(broken);
    s.rasterizer.RenderQueued();
    EXPECT_EQ(fill->activeCount, 0);
    // The value is a marker. If the fill were still on the active list, the reset of that list in
    // PrepareFrame would write to its count and 57 would be lost.
    fill->activeCount = 57;  // stands for the bytes of a freed and reused fill
    s.rasterizer.PrepareFrame();
    EXPECT_EQ(fill->activeCount, 57);
}

// The mask covers columns 4 to 7, so pixels 2 and 9 fall on either side of it and pixel 5 inside.
// Running at factors 1 and 4 checks clipping both with one sample per pixel and with averaged
// samples.
TEST(Rasterizer, ClippedShapeShowsOnlyInsideItsMask) {
    for (int32_t aa : {1, 4}) {
        RenderScene s(12, 4, aa);
        RenderObject& content = s.NewObject();
        s.Box(content, s.Solid(content, 255, 0, 0), 0, 0, 12, 4);
        RenderObject& mask = s.NewObject();
        // The mask is built by hand because the fixture's Solid makes a paint that shows. The pool
        // hands out raw storage, so the whole struct is assigned before single fields are set.
        auto* maskFill = static_cast<FillStyle*>(PoolAlloc(s.pools.fillPool));
        *maskFill = FillStyle{};
        maskFill->owner = &s.rasterizer;
        maskFill->kind = FillKind::ClipMask;
        maskFill->transparent = 1;
        // Linking the fill into the object lets Queue pass it along with the edges, and lets the
        // scene's destructor release it together with the object.
        mask.fills = maskFill;
        PrepareFill(*maskFill);
        s.Box(mask, maskFill, 4, 0, 8, 4);
        // The content names its mask by the address of the fill, so it can be queued before the
        // mask itself. The mask has no enclosing mask and is queued with ClipRoot().
        s.Queue(content, maskFill);
        s.Queue(mask, ClipRoot());
        s.rasterizer.RenderQueued();
        EXPECT_EQ(s.Pixel(2, 1), 0u) << aa;
        EXPECT_EQ(s.Pixel(5, 1), OPAQUE_RED_PIXEL) << aa;
        EXPECT_EQ(s.Pixel(9, 1), 0u) << aa;
    }
}

TEST(Rasterizer, ClipChainNeedsEveryEnclosingMaskActive) {
    RenderScene s(12, 2, 1);
    // Makes a mask fill and hangs it on the given object, which then owns it. The caller still has
    // to add edges that use the fill and queue the object with the mask that encloses it.
    auto makeMask = [&](RenderObject& o) {
        auto* f = static_cast<FillStyle*>(PoolAlloc(s.pools.fillPool));
        *f = FillStyle{};
        f->owner = &s.rasterizer;
        f->kind = FillKind::ClipMask;
        f->transparent = 1;
        o.fills = f;
        PrepareFill(*f);
        return f;
    };
    RenderObject& content = s.NewObject();
    s.Box(content, s.Solid(content, 255, 0, 0), 0, 0, 12, 2);
    RenderObject& inner = s.NewObject();
    FillStyle* innerMask = makeMask(inner);
    s.Box(inner, innerMask, 2, 0, 8, 2);
    RenderObject& outer = s.NewObject();
    FillStyle* outerMask = makeMask(outer);
    s.Box(outer, outerMask, 5, 0, 11, 2);
    // The chain runs from content to inner mask to outer mask to root. Inner covers columns 2 to 7
    // and outer 5 to 10. Testing just the nearest mask would also show columns 2 to 4, where the
    // outer one is off.
    s.Queue(content, innerMask);
    s.Queue(inner, outerMask);
    s.Queue(outer, ClipRoot());
    s.rasterizer.RenderQueued();
    // Visible only where both masks cover: columns 5..7.
    for (int32_t x = 0; x < 12; ++x) {
        EXPECT_EQ(s.Pixel(x, 0), x >= 5 && x < 8 ? OPAQUE_RED_PIXEL : 0u) << x;
    }
}

TEST(Rasterizer, ManyTranslucentFillsKeepTopElevenAndBottomMost) {
    // Fourteen translucent layers over one sub-scanline at factor 2: the
    // run keeps layers 13..3 and, in the twelfth slot, layer 0.
    RenderScene s(4, 1, 2);
    for (int32_t i = 0; i < 14; ++i) {
        RenderObject& o = s.NewObject();
        // Red rises and blue falls by 18 per layer, reaching 234 and 21 at layer 13, so both stay
        // within a byte and no two layers share a colour. Keeping the wrong layers therefore
        // changes what is folded.
        s.Box(o, s.Solid(o, uint32_t(i * 18), 0, 255 - uint32_t(i * 18), 64), 0, 0, 4, 1);
    }
    s.QueueAllAndRender();
    // Reference: layers 0, 3, 4, ..., 13 folded bottom up, then blended over
    // white of alpha 0.
    SpanPixel c = s.objects[0].fills->color;
    for (int32_t i = 3; i < 14; ++i) c = BlendPixel(s.objects[size_t(i)].fills->color, c);
    SpanPixel over = BlendPixel(c, SpanPixel{255, 255, 255, 0});
    EXPECT_EQ(s.Pixel(1, 0), Bgra(over.blue, over.green, over.red, over.alpha));
}

// The pixel of a stack of solid fills given top first, as a stack keeps
// it: its top fills down to the first opaque one, and when there are more
// than `slots`, the top slots - 1 of them and that last one, folded bottom up.
uint32_t KeptStackPixel(const std::vector<const FillStyle*>& topFirst, int32_t slots) {
    std::vector<const FillStyle*> kept;
    for (const FillStyle* f : topFirst) {
        if (int32_t(kept.size()) == slots) kept.pop_back();
        kept.push_back(f);
        if (!f->transparent) break;
    }
    SpanPixel color = kept.back()->color;
    for (size_t k = kept.size() - 1; k-- > 0;) color = BlendPixel(kept[k]->color, color);
    return Bgra(color.blue, color.green, color.red, color.alpha);
}

// Three translucent fills of one object over two of another, with an
// opaque fill between them and ten translucent fills above, over forty
// hidden fills that make the list deep enough for its layer index from the
// second sub-scanline on: fills of one layer stack by style number below
// the head of the list, the opaque one hides only what lies below it, and a
// fill whose id names a layer beyond those queued (an edge borrowing a fill
// of an object not queued) is drawn on top.
TEST(Rasterizer, FillsOfOneLayerStackByStyleNumberBetweenOtherLayers) {
    for (int32_t aa : {1, 4}) {
        RenderScene s(6, 2, aa);
        for (int32_t k = 0; k < 40; ++k) {
            RenderObject& hidden = s.NewObject();
            s.Box(hidden, s.Solid(hidden, 200, 100, 0, 100), 0, 0, 6, 2);
        }
        RenderObject& floor = s.NewObject();
        FillStyle* cover = s.Solid(floor, 10, 20, 30);
        s.Box(floor, cover, 0, 0, 6, 2);
        RenderObject& low = s.NewObject();
        FillStyle* l1 = s.Solid(low, 0, 0, 255, 128, 1);
        FillStyle* l2 = s.Solid(low, 0, 255, 0, 128, 2);
        s.Box(low, l1, 0, 0, 6, 2);
        s.Box(low, l2, 0, 0, 6, 2);
        RenderObject& wall = s.NewObject();
        FillStyle* opaque = s.Solid(wall, 90, 90, 90);
        s.Box(wall, opaque, 2, 0, 6, 2);
        RenderObject& high = s.NewObject();
        FillStyle* h3 = s.Solid(high, 255, 0, 0, 64, 3);
        FillStyle* h1 = s.Solid(high, 0, 0, 255, 64, 1);
        FillStyle* h2 = s.Solid(high, 255, 255, 0, 64, 2);
        // Linked in the order 3, 1, 2, from pixel 1 on, under the ten above.
        s.Box(high, h3, 1, 0, 6, 2);
        s.Box(high, h1, 1, 0, 6, 2);
        s.Box(high, h2, 1, 0, 6, 2);
        std::vector<const FillStyle*> above;
        for (int32_t k = 0; k < 10; ++k) {
            RenderObject& o = s.NewObject();
            FillStyle* f = s.Solid(o, uint32_t(k * 25), 255 - uint32_t(k * 25), 60, 40);
            s.Box(o, f, 0, 0, 6, 2);
            above.insert(above.begin(), f);
        }
        RenderObject& stray = s.NewObject();
        FillStyle* borrowed = s.Solid(stray, 0, 255, 255, 100);
        s.Box(high, borrowed, 4, 0, 6, 2);
        for (RenderObject& o : s.objects) {
            if (&o != &stray) s.Queue(o);
        }
        borrowed->id = 0x7000'0001;
        s.rasterizer.RenderQueued();
        const int32_t slots = aa == 1 ? STACK_FILL_SLOTS : RUN_FILL_SLOTS;
        auto stack = [&](std::initializer_list<const FillStyle*> top, std::initializer_list<const FillStyle*> rest) {
            std::vector<const FillStyle*> all(top);
            all.insert(all.end(), above.begin(), above.end());
            all.insert(all.end(), rest);
            return KeptStackPixel(all, slots);
        };
        for (int32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(s.Pixel(0, y), stack({}, {l2, l1, cover})) << aa << " row " << y;
            EXPECT_EQ(s.Pixel(1, y), stack({}, {h3, h2, h1, l2, l1, cover})) << aa << " row " << y;
            EXPECT_EQ(s.Pixel(3, y), stack({}, {h3, h2, h1, opaque})) << aa << " row " << y;
            EXPECT_EQ(s.Pixel(5, y), stack({borrowed}, {h3, h2, h1, opaque})) << aa << " row " << y;
        }
    }
}

// Translucent boxes reaching the right edge from random columns, in queue
// order, with one opaque box among them, over an opaque background: more
// fills than a stack keeps (eleven and the bottom one with anti-aliasing,
// 254 and the bottom one without), entering at every depth. Every pixel
// shows the top fills it keeps folded over the first opaque one.
TEST(Rasterizer, DeepStacksKeepTheirTopFillsAndBottomAtEveryCrossing) {
    struct Case {
        int32_t aa, boxes, slots;
    };
    for (const Case& c : {Case{1, 300, STACK_FILL_SLOTS}, Case{2, 30, RUN_FILL_SLOTS}, Case{4, 30, RUN_FILL_SLOTS}}) {
        const int32_t W = 40;
        // The second row's list starts deep: it takes the layer index.
        RenderScene s(W, 2, c.aa);
        std::mt19937 rng(uint32_t(c.aa));
        RenderObject& back = s.NewObject();
        FillStyle* background = s.Solid(back, 20, 40, 60);
        s.Box(back, background, 0, 0, W, 2);
        std::vector<const FillStyle*> fills{background};
        std::vector<int32_t> starts{0};
        for (int32_t j = 1; j <= c.boxes; ++j) {
            RenderObject& o = s.NewObject();
            bool opaque = j == c.boxes / 2;
            FillStyle* f = s.Solid(o, rng() % 256, rng() % 256, rng() % 256, opaque ? 255 : 20 + rng() % 200);
            int32_t start = opaque ? W / 2 : int32_t(rng() % W);
            s.Box(o, f, start, 0, W, 2);
            fills.push_back(f);
            starts.push_back(start);
        }
        s.QueueAllAndRender();
        for (int32_t x = 0; x < W; ++x) {
            std::vector<const FillStyle*> covering;
            for (int32_t j = c.boxes; j >= 0; --j) {
                if (starts[size_t(j)] <= x) covering.push_back(fills[size_t(j)]);
            }
            for (int32_t y = 0; y < 2; ++y) {
                ASSERT_EQ(s.Pixel(x, y), KeptStackPixel(covering, c.slots))
                    << "factor " << c.aa << ", pixel " << x << "," << y;
            }
        }
    }
}

// The id holds the layer in the upper 16 bits and the style number in the lower 16. Without the
// mask, 0x12345 on layer 0 would read as layer 1, style 0x2345, and sort among the fills of
// another object. The id is stamped on queueing, so no render is needed.
TEST(Rasterizer, QueueingStampsLayerAboveMaskedStyleNumber) {
    RenderScene s(4, 4, 1);
    RenderObject& a = s.NewObject();
    RenderObject& b = s.NewObject();
    FillStyle* fa = s.Solid(a, 1, 1, 1, 255, 0x12345);  // style number beyond 16 bits
    FillStyle* fb = s.Solid(b, 2, 2, 2, 255, 7);
    s.Queue(a);
    s.Queue(b);
    EXPECT_EQ(fa->id, 0x00002345u);
    EXPECT_EQ(fb->id, 0x00010007u);
}

TEST(Rasterizer, LongFlatEdgesStepWithoutOverflow) {
    // Slopes of 2^31 and more and curves 64000 units wide and 8 high.
    for (int32_t aa : {1, 4}) {
        RenderScene s(16, 4, aa);
        RenderObject& o = s.NewObject();
        FillStyle* red = s.Solid(o, 255, 0, 0);
        EdgeBuilder b(s.pools, &o.edges, aa);
        b.fill0 = red;
        // The points form a triangle with its left side at x = -32000. At factor 1 the long edge
        // moves 16000 units per row: it crosses at -32000, -16000, 0 and 16000 in rows 0 to 3. Row
        // 0 is thus empty within the frame and row 3 is filled across it.
        const Point p0{-32000, 0}, p1{32000, 4 * aa}, p2{-32000, 4 * aa};
        AddFillEdge(b, MakeLine(p0, p1));
        AddFillEdge(b, MakeLine(p1, p2));
        // The control point has the same x as both ends, so the curve closes the triangle along a
        // vertical left side while still going through the curve path.
        AddFillEdge(b, MakeCurve(p2, {-32000, 2 * aa}, p0));
        s.QueueAllAndRender();
        // The sliver's right edge crosses x = 0 halfway down: the left half
        // of the frame is covered from there on, the top-right is not.
        EXPECT_EQ(s.Pixel(2, 3), OPAQUE_RED_PIXEL) << aa;
        EXPECT_EQ(s.Pixel(15, 0), 0u) << aa;
    }
}

TEST(Rasterizer, RenderingIntoAnUpdateRectLeavesOtherPixels) {
    RenderScene s(8, 8, 2);
    // The members come in the order left, right, top, bottom, with right and bottom exclusive:
    // columns 2 to 5 and rows 1 to 4.
    Rect update{2, 6, 1, 5};
    ASSERT_TRUE(s.rasterizer.AttachTarget(&s.bitmap, &update, 0));
    // Attaching a target leaves the rasterizer unable to queue until the frame is prepared for it,
    // so this call must come before the objects are queued.
    s.rasterizer.PrepareFrame();
    RenderObject& o = s.NewObject();
    // The box reaches past the bitmap on all four sides. Pixels that stay 0 are therefore kept out
    // by the update rectangle and not by the edge of the shape.
    s.Box(o, s.Solid(o, 255, 0, 0), -10, -10, 20, 20);
    s.QueueAllAndRender();
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
            EXPECT_EQ(s.Pixel(x, y), inside ? OPAQUE_RED_PIXEL : 0u) << x << "," << y;
        }
    }
}

TEST(Rasterizer, NothingIsQueuedBetweenAttachAndPrepare) {
    RenderScene s(4, 4, 4);
    DeviceBitmap larger;
    ASSERT_TRUE(CreateDeviceBitmap(larger, FORMAT_32, 64, 64, false));
    ASSERT_TRUE(s.rasterizer.AttachTarget(&larger, nullptr, 0));
    RenderObject& o = s.NewObject();
    s.Box(o, s.Solid(o, 255, 0, 0), 0, 0, 64, 64);
    // The first call must leave the new bitmap untouched, as PrepareFrame has not run since the
    // attach. The same object is then queued again after it, which shows that the refused attempt
    // did not spoil its edges. Both pixels read lie outside the old 4 by 4 target.
    s.QueueAllAndRender();  // buckets of the old size are not used
    EXPECT_EQ(PixelAt(larger, 30, 30), 0u);
    s.rasterizer.PrepareFrame();
    s.QueueAllAndRender();
    EXPECT_EQ(PixelAt(larger, 30, 30), OPAQUE_RED_PIXEL);
    EXPECT_EQ(PixelAt(larger, 63, 63), OPAQUE_RED_PIXEL);
}

TEST(Rasterizer, LongRendersCallTheServiceEvery32SubScanlines) {
    RenderScene s(4, 32, 4);  // 128 sub-scanlines
    int32_t calls = 0;
    // The lambda captures nothing, and the counter reaches it through the context pointer. 128
    // sub-scanlines at one call per 32 give the 4 calls expected below.
    s.rasterizer.service = [](void* context) { ++*static_cast<int32_t*>(context); };
    s.rasterizer.serviceContext = &calls;
    RenderObject& o = s.NewObject();
    s.Box(o, s.Solid(o, 255, 0, 0), 0, 0, 4, 32);
    s.QueueAllAndRender();
    EXPECT_EQ(calls, 4);
}

TEST(Rasterizer, FlushQueuedComposesLaterLayersOverEarlierPixels) {
    RenderScene s(4, 1, 1);
    RenderObject& a = s.NewObject();
    s.Box(a, s.Solid(a, 0, 0, 255), 0, 0, 4, 1);
    s.Queue(a);
    // The flush draws the blue layer before the red object exists. Red must then blend with what
    // was already drawn and give the same value as when both layers are rendered in one pass.
    // QueueAllAndRender would not do here, since it would queue the first object again.
    s.rasterizer.FlushQueued();
    RenderObject& b = s.NewObject();
    s.Box(b, s.Solid(b, 255, 0, 0, 128), 0, 0, 4, 1);
    s.Queue(b);
    s.rasterizer.RenderQueued();
    EXPECT_EQ(s.Pixel(0, 0), Bgra(127, 0, 128, 255));
}

// Per-sample reference: a sample (column c, sub-row y) is inside a polygon
// when an odd number of its edges cross sub-row y at or left of c, with the
// crossing computed as the edge stepper does.
struct RefPolygon {
    // Corners are in sub-pixels, and the last one joins back to the first.
    std::vector<Point> points;
    SpanPixel color;
};

bool SampleInside(const RefPolygon& p, int32_t c, int32_t y) {
    int32_t crossings = 0;
    size_t n = p.points.size();
    for (size_t i = 0; i < n; ++i) {
        Point a = p.points[i], b = p.points[(i + 1) % n];
        if (a.y > b.y) std::swap(a, b);
        // The row range is half open. A corner shared by an edge above and one below counts once,
        // and a horizontal edge is skipped, which also keeps the division below from having a zero
        // divisor.
        if (y < a.y || y >= b.y) continue;
        int64_t slope = ((int64_t(b.x) - a.x) * 65536) / (b.y - a.y);
        int64_t fx = int64_t(a.x) * 65536 + (int64_t(y) - a.y) * slope;
        // The crossing is rounded to the nearest column, halves going up. An edge from (0, 0) to
        // (3, 2) has slope 98304, so at row 1 it stands at 1.5, and (98304 + 32768) >> 16 = 2
        // makes column 2 the first one past it.
        if (int32_t((fx + 0x8000) >> 16) <= c) ++crossings;
    }
    return crossings & 1;
}

// Finds the topmost polygon at each of the aa * aa samples of a pixel, averages the colours and
// blends partial coverage over white of alpha 0. Samples that hit nothing add nothing.
uint32_t ReferencePixel(const std::vector<RefPolygon>& polys, int32_t px, int32_t py, int32_t aa) {
    uint32_t sum[4] = {};
    for (int32_t sy = 0; sy < aa; ++sy) {
        for (int32_t sx = 0; sx < aa; ++sx) {
            // Polygons are stored bottom to top, so the search runs from the end and stops at the
            // first hit. That holds for opaque colours alone; translucent ones would need the
            // layers below as well.
            for (size_t k = polys.size(); k-- > 0;) {
                if (SampleInside(polys[k], px * aa + sx, py * aa + sy)) {
                    sum[0] += polys[k].color.blue;
                    sum[1] += polys[k].color.green;
                    sum[2] += polys[k].color.red;
                    sum[3] += polys[k].color.alpha;
                    break;
                }
            }
        }
    }
    // The sum is over 16, 4 or 1 samples, hence the shift by 4, 2 or 0. Full cover gives (16 *
    // 255) >> 4 = 255, and a single sample at factor 4 still leaves alpha 15.
    int32_t shift = aa == 4 ? 4 : aa == 2 ? 2 : 0;
    SpanPixel c{uint16_t(sum[0] >> shift), uint16_t(sum[1] >> shift), uint16_t(sum[2] >> shift),
                uint16_t(sum[3] >> shift)};
    if (c.alpha == 0) return 0;
    if (c.alpha < 255) c = BlendPixel(c, SpanPixel{255, 255, 255, 0});
    return Bgra(c.blue, c.green, c.red, c.alpha);
}

// Compares channel by channel. A difference of the whole words would let a borrow in one byte
// spill into the next, and 0x0100 against 0x00FF would look like a difference of one.
bool WithinOne(uint32_t a, uint32_t b) {
    for (int32_t s = 0; s < 32; s += 8) {
        int32_t d = int32_t((a >> s) & 0xFF) - int32_t((b >> s) & 0xFF);
        if (d < -1 || d > 1) return false;
    }
    return true;
}

// Scenes of 5 polygons, and of 60 (a few hundred edges crossing each other,
// so that insertions find their place through the active list's index both
// while it stays sorted and after steps that unsorted it).
TEST(Rasterizer, AgreesWithPerSampleReferenceOnRandomOpaqueScenes) {
    std::mt19937 rng(12345);
    const int32_t W = 24, H = 20;
    for (int32_t aa : {1, 2, 4}) {
        for (int32_t scene = 0; scene < 8; ++scene) {
            RenderScene s(W, H, aa);
            std::vector<RefPolygon> polys;
            for (int32_t k = 0; k < (scene < 6 ? 5 : 60); ++k) {
                RefPolygon p;
                int32_t n = 3 + int32_t(rng() % 4);
                for (int32_t i = 0; i < n; ++i) {
                    // Coordinates run from 4 units before the bitmap to 3 past its far edge, so
                    // some corners fall outside and edges have to be clipped.
                    p.points.push_back(Point{int32_t(rng() % (W * aa + 8)) - 4,
                                             int32_t(rng() % (H * aa + 8)) - 4});
                }
                RenderObject& o = s.NewObject();
                FillStyle* f = s.Solid(o, rng() % 256, rng() % 256, rng() % 256);
                // The colour is read back from the fill rather than drawn twice. C++ does not fix
                // the order in which the arguments above are evaluated, so which random number
                // becomes red may differ between compilers.
                p.color = f->color;
                s.PolygonFrom(o, f, p.points);
                // Polygons are stored in the order in which their objects are created and queued,
                // so the index here matches the layer in the scene.
                polys.push_back(p);
            }
            s.QueueAllAndRender();
            int32_t mismatches = 0;
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    uint32_t want = ReferencePixel(polys, x, y, aa);
                    if (!WithinOne(s.Pixel(x, y), want)) {
                        ++mismatches;
                        ADD_FAILURE() << "aa " << aa << " scene " << scene << " pixel " << x << ","
                                      << y << " got " << std::hex << s.Pixel(x, y) << " want "
                                      << want;
                    }
                    // Gives up the whole test after the fourth wrong pixel of a scene, so a broken
                    // rasterizer does not flood the log.
                    if (mismatches > 3) return;
                }
            }
        }
    }
}

// A comb of spikes, two sub-pixels apart and all starting on one
// sub-scanline below the background's first, linked into the sorted active
// list in x order, in reverse and shuffled; every pixel is the exact
// per-sample reference.
TEST(Rasterizer, CombOfSpikesMatchesPerSampleReferenceInEveryLinkingOrder) {
    enum Order { LEFT_TO_RIGHT, RIGHT_TO_LEFT, SHUFFLED };
    const char* const names[] = {"left to right", "right to left", "shuffled"};
    const int32_t W = 40, H = 6;
    for (int32_t aa : {1, 4}) {
        const int32_t top = 3, bottom = H * aa - 2, spikes = W * aa / 2;
        for (Order order : {LEFT_TO_RIGHT, RIGHT_TO_LEFT, SHUFFLED}) {
            RenderScene s(W, H, aa);
            RenderObject& back = s.NewObject();
            FillStyle* black = s.Solid(back, 0, 0, 0);
            s.Box(back, black, 0, 0, W, H);
            RenderObject& comb = s.NewObject();
            FillStyle* red = s.Solid(comb, 255, 0, 0);
            std::vector<RefPolygon> polys{{{{0, 0}, {W * aa, 0}, {W * aa, H * aa}, {0, H * aa}}, black->color}};
            std::vector<int32_t> spikeOrder(static_cast<size_t>(spikes));
            for (int32_t k = 0; k < spikes; ++k) spikeOrder[size_t(k)] = order == RIGHT_TO_LEFT ? spikes - 1 - k : k;
            if (order == SHUFFLED) std::shuffle(spikeOrder.begin(), spikeOrder.end(), std::mt19937(31));
            for (int32_t k : spikeOrder) {
                RefPolygon spike{{{2 * k, top}, {2 * k + 2, top}, {2 * k + 1, bottom}}, red->color};
                s.PolygonFrom(comb, red, spike.points);
                polys.push_back(spike);
            }
            s.QueueAllAndRender();
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    ASSERT_EQ(s.Pixel(x, y), ReferencePixel(polys, x, y, aa))
                        << names[order] << " at factor " << aa << ": pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(Rasterizer, VectorAndScalarBlendGiveIdenticalPixels) {
    std::mt19937 rng(777);
    for (int32_t round = 0; round < 50; ++round) {
        // Lengths from 1 to 40 include ones that do not fill a whole vector, so the leftover
        // pixels at the end of a span are checked too.
        int32_t n = 1 + int32_t(rng() % 40);
        std::vector<SpanPixel> below(static_cast<size_t>(n)), top(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            uint16_t a = uint16_t(rng() % 256);
            // Colour channels are at most alpha, as premultiplied colours must be. Then source
            // plus scaled destination cannot exceed 255: with alpha 128 the most is 128 + ((255 *
            // 128) >> 8) = 255. The pixels below need no such limit.
            top[size_t(i)] = SpanPixel{uint16_t(rng() % (a + 1u)), uint16_t(rng() % (a + 1u)),
                                       uint16_t(rng() % (a + 1u)), a};
            below[size_t(i)] = SpanPixel{uint16_t(rng() % 256), uint16_t(rng() % 256),
                                         uint16_t(rng() % 256), uint16_t(rng() % 256)};
        }
        std::vector<SpanPixel> scalar = below, vector = below;
        ScalarBlendOps().blendSpanOver(scalar.data(), top.data(), n);
        VectorBlendOps().blendSpanOver(vector.data(), top.data(), n);
        // Runs on the results of the span blend above, so a difference from either step shows in
        // the packed bytes.
        ScalarBlendOps().blendColorOver(scalar.data(), n, top[0]);
        VectorBlendOps().blendColorOver(vector.data(), n, top[0]);
        std::vector<uint8_t> packedScalar(static_cast<size_t>(4 * n)), packedVector(static_cast<size_t>(4 * n));
        ScalarBlendOps().packSpan(scalar.data(), n, packedScalar.data());
        VectorBlendOps().packSpan(vector.data(), n, packedVector.data());
        ASSERT_EQ(packedScalar, packedVector) << "round " << round;
        std::vector<SpanPixel> unpackedScalar(static_cast<size_t>(n)), unpackedVector(static_cast<size_t>(n));
        ScalarBlendOps().unpackSpan(packedScalar.data(), n, unpackedScalar.data());
        // Both versions unpack the same bytes, so a mismatch here comes from unpacking alone.
        VectorBlendOps().unpackSpan(packedScalar.data(), n, unpackedVector.data());
        ASSERT_EQ(0, std::memcmp(unpackedScalar.data(), unpackedVector.data(), sizeof(SpanPixel) * size_t(n)));
    }
}

TEST(Rasterizer, ScenesRenderTheSameWithVectorBlendOnAndOff) {
    std::vector<uint32_t> images[2];
    for (int32_t pass = 0; pass < 2; ++pass) {
        RenderScene s(40, 30, 4, pass == 0);
        // Seeding inside the loop gives both passes the same scene; the blend setting is the one
        // thing that differs.
        std::mt19937 rng(99);
        for (int32_t k = 0; k < 12; ++k) {
            RenderObject& o = s.NewObject();
            std::vector<Point> p;
            for (int32_t i = 0; i < 4; ++i) p.push_back(Point{int32_t(rng() % 170), int32_t(rng() % 130)});
            // Alpha runs from 40 to 255, so layers mostly blend. Corners go up to 169 by 129 in a
            // frame of 160 by 120 sub-pixels, so shapes also run off the right and bottom.
            s.PolygonFrom(o, s.Solid(o, rng() % 256, rng() % 256, rng() % 256, 40 + rng() % 216), p);
        }
        s.QueueAllAndRender();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) images[pass].push_back(s.Pixel(x, y));
    }
    EXPECT_EQ(images[0], images[1]);
}

}  // namespace
}  // namespace qvz::test
