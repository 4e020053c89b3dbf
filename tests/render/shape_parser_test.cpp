// Shape definitions to render data: style reading, renumbering, fill-side
// rules, strokes, clipping layers, morphs, and definitions that end early.
#include <algorithm>
#include <cstring>
#include <set>

#include "render/bitmap_image.h"
#include "render/bitmap_source.h"
#include "render/shape_parser.h"
#include "render_fixture.h"
#include "shape_writer.h"

namespace qvz::test {
namespace {

// Follows the `next` links from the head, so the result is in list order, not style order. Tests
// with several fills should sort the result or look fills up through `FillAt`. The pointers are
// borrowed from the scene's pools and must not outlive the scene.
std::vector<FillStyle*> FillsOf(const RenderObject& o) {
    std::vector<FillStyle*> v;
    for (FillStyle* f = o.fills; f; f = f->next) v.push_back(f);
    return v;
}

// Collects the edges that the build linked into the object, again in list order. An object without
// edges gives an empty vector, so a loop over the result checks nothing unless the test asserts
// the size first.
std::vector<EdgeRecord*> EdgesOf(const RenderObject& o) {
    std::vector<EdgeRecord*> v;
    for (EdgeRecord* e = o.edges; e; e = e->next) v.push_back(e);
    return v;
}

// One solid fill (given colour) on the left of a 100 x 100 twip square.
ShapeWriter SquareShape(RGBA color, bool alpha, int32_t fill0, int32_t fill1) {
    // The `alpha` flag makes the writer store colours with alpha, so it has to agree with the
    // definition code that the test passes to `DefinitionOf`.
    ShapeWriter w(alpha);
    w.Count(1);
    w.Solid(color);
    w.Count(0);
    // One bit is enough for the fill indices 0 and 1. No line styles are written, so the line
    // index takes no bits.
    w.IndexBits(1, 0);
    w.Change(0, 0, true, fill0, fill1, -1);
    w.Rectangle(100, 100);
    w.End();
    return w;
}

// Translucent colours are scaled by (alpha + 1) / 256, rounded down: with alpha 128, red is 129 *
// 200 >> 8 = 100 and green is 129 * 100 >> 8 = 50. Alpha itself is stored unscaled. An opaque
// colour keeps its channels and leaves `transparent` at 0.
TEST(ShapeParser, SolidColoursArePremultipliedWhenTranslucent) {
    struct Case {
        RGBA color;
        RenderColor stored;
        uint8_t transparent;
    };
    // `RenderColor` lists blue first, so {0, 50, 100, 128} means red 100, green 50, blue 0.
    const Case cases[] = {
        {PackRGBA(200, 100, 0, 128), RenderColor{0, 50, 100, 128}, 1},
        {PackRGBA(200, 100, 0, 255), RenderColor{0, 100, 200, 255}, 0},
    };
    for (const Case& c : cases) {
        RenderScene s(8, 8, 1);
        RenderObject& o = s.NewObject();
        ShapeWriter w = SquareShape(c.color, true, 1, -1);
        ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 32), TwipsToDevice(1));
        // The parser links its fills and edges into `object`, so this has to be set before
        // `BuildShape` runs.
        p.object = &o;
        p.BuildShape(true, nullptr);
        std::vector<FillStyle*> fills = FillsOf(o);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0]->color.red, c.stored.red);
        EXPECT_EQ(fills[0]->color.green, c.stored.green);
        EXPECT_EQ(fills[0]->color.blue, c.stored.blue);
        EXPECT_EQ(fills[0]->color.alpha, c.stored.alpha);
        EXPECT_EQ(fills[0]->transparent, c.transparent);
    }
}

TEST(ShapeParser, SquareInTwipsRendersExactPixels) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    ShapeWriter w(false);
    w.Count(1);
    w.Solid(PackRGBA(255, 0, 0, 255));
    w.Count(0);
    w.IndexBits(1, 0);
    // Twenty twips make one pixel, so the start (40, 20) is pixel (2, 1). The 60 x 80 twip size
    // then covers 3 columns and 4 rows.
    w.Change(40, 20, true, 1, -1, -1);
    w.Rectangle(60, 80);  // pixels 2..4 x 1..4
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
    p.object = &o;
    p.BuildShape(true, nullptr);
    s.QueueAllAndRender();
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // The right and bottom limits are exclusive: the right side lies at (40 + 60) / 20 =
            // 5, so column 5 must stay unpainted.
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
            EXPECT_EQ(s.Pixel(x, y), inside ? OPAQUE_RED_PIXEL : 0u) << x << "," << y;
        }
    }
}

TEST(ShapeParser, FillOnTheRightOnlyMovesToFillZeroWithToggleRule) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    // Index 0 selects no fill for the first side, while index 1 puts the only style on the other
    // side.
    ShapeWriter w = SquareShape(PackRGBA(1, 2, 3, 255), false, 0, 1);
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
    p.object = &o;
    p.BuildShape(true, nullptr);
    std::vector<EdgeRecord*> edges = EdgesOf(o);
    ASSERT_EQ(edges.size(), 2u);  // the horizontal sides carry no crossing
    for (EdgeRecord* e : edges) {
        // There is a single style, so the list head is the very fill the edges must have received.
        EXPECT_EQ(e->fill0, o.fills);
        EXPECT_EQ(e->fill1, nullptr);
        EXPECT_EQ(e->rule, EDGE_TOGGLE);
    }
}

// Reads records one at a time through `NextShapeRecord` instead of building a shape, so the
// decoded segments can be compared before they become edges.
TEST(ShapeParser, StraightEdgeFormsAndCurveRecords) {
    ShapeWriter w(false);
    w.IndexBits(0, 0);
    w.LineTo(0, 40);    // vertical flag: y only
    w.LineTo(30, 0);    // horizontal
    w.LineTo(10, -20);  // general
    w.CurveTo(10, 0, 0, 10);
    w.End();
    RenderPools pools;
    // With a default matrix the expected points below are the raw record coordinates, with no twip
    // scaling.
    ShapeParser p(pools, DefinitionOf(w.Bytes(), 2), Matrix{});
    // `BuildShape` is not called here, so the test reads the two index widths itself, fill bits
    // before line bits. Without these steps the first record would be decoded from the wrong bit
    // position.
    p.reader.AlignBits();
    p.fillBits = p.reader.ReadBits(4);
    p.lineBits = p.reader.ReadBits(4);
    CurveSegment seg;
    struct Expect {
        Point start, control, end;
        bool straight;
    };
    // Each segment starts where the previous one ended. A straight edge gets its midpoint as
    // control point: from (30, 40) to (40, 20) that is (35, 30). The curve's deltas are chained:
    // (40, 20) plus (10, 0) gives the control (50, 20), and adding (0, 10) to that gives the end
    // (50, 30).
    const Expect expected[] = {
        {{0, 0}, {0, 20}, {0, 40}, true},
        {{0, 40}, {15, 40}, {30, 40}, true},
        {{30, 40}, {35, 30}, {40, 20}, true},
        {{40, 20}, {50, 20}, {50, 30}, false},
    };
    for (const Expect& e : expected) {
        ASSERT_EQ(p.NextShapeRecord(seg), 0);
        EXPECT_EQ((std::vector<int>{seg.start.x, seg.start.y, seg.control.x, seg.control.y, seg.end.x,
                                    seg.end.y, seg.straight}),
                  (std::vector<int>{e.start.x, e.start.y, e.control.x, e.control.y, e.end.x, e.end.y,
                                    e.straight}));
    }
    EXPECT_EQ(p.NextShapeRecord(seg), SHAPE_RECORDS_END);
}

TEST(ShapeParser, GlyphOutlinesUseTheGivenFillWithWindingRule) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    // This fill joins the object's list before parsing, which is why the list is expected to hold
    // one entry at the end.
    FillStyle* text = s.Solid(o, 0, 0, 0);
    ShapeWriter w(false);
    w.IndexBits(1, 0);
    w.Change(20, 20, true, 1, -1, -1);
    w.Rectangle(100, 100);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 10), TwipsToDevice(1));
    p.object = &o;
    p.glyph = true;
    p.SetGlyphFill(text);
    // The outline has no style tables, so the first argument is false. Passing true would make the
    // parser take the index widths and records for styles. Index 1 in the records resolves to the
    // fill set just above.
    p.BuildShape(false, nullptr);
    std::vector<EdgeRecord*> edges = EdgesOf(o);
    ASSERT_EQ(edges.size(), 2u);
    for (EdgeRecord* e : edges) {
        EXPECT_EQ(e->fill0, text);
        EXPECT_EQ(e->rule, EDGE_WINDING);
    }
    EXPECT_EQ(FillsOf(o).size(), 1u);  // no styles were read
}

TEST(ShapeParser, NewStylesRenumberSoIdsNeverRepeat) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    ShapeWriter w(false);
    w.Count(2);
    w.Solid(PackRGBA(255, 0, 0, 255));
    w.Solid(PackRGBA(0, 255, 0, 255));
    w.Count(1);
    w.Line(20, PackRGBA(0, 0, 255, 255));
    w.IndexBits(2, 1);
    w.Change(0, 0, true, 1, -1, -1);
    w.Rectangle(100, 100);
    // This record neither moves nor selects a style; it only announces new style tables. The
    // tables and a fresh pair of index widths must follow it directly.
    w.Change(0, 0, false, -1, -1, -1, true);
    w.Count(1);
    w.Solid(PackRGBA(9, 9, 9, 255));
    w.Count(1);
    w.Line(20, PackRGBA(8, 8, 8, 255));
    w.IndexBits(1, 1);
    // Index 1 now refers to the first entry of the new table, not to the red fill that had index 1
    // before.
    w.Change(0, 0, true, 1, -1, 1);
    w.Rectangle(50, 50);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
    p.object = &o;
    p.BuildShape(true, nullptr);
    std::vector<uint32_t> ids;
    for (FillStyle* f : FillsOf(o)) ids.push_back(f->id);
    std::sort(ids.begin(), ids.end());
    // Line styles also put a fill in the object's list, so the first tables give 2 + 1 ids and the
    // new ones 1 + 1, five in all. Restarting at 1 for the new tables would produce duplicates.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // The second square is drawn with the new fill (colour 9, 9, 9).
    bool usedNewFill = false;
    // Red 9 occurs in no other style of this shape, so it identifies the new fill. Edges may have
    // no `fill0`, hence the null check.
    for (EdgeRecord* e : EdgesOf(o)) usedNewFill |= e->fill0 && e->fill0->color.red == 9;
    EXPECT_TRUE(usedNewFill);
}

TEST(ShapeParser, ExtendedCountHoldsThreeHundredStyles) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    ShapeWriter w(false);
    w.Count(300);
    for (uint32_t i = 0; i < 300; ++i) w.Solid(PackRGBA(i & 0xFF, 0, 0, 255));
    w.Count(0);
    // Index 300 needs nine bits, since eight reach only 255.
    w.IndexBits(9, 0);
    w.Change(0, 0, true, 300, -1, -1);
    w.Rectangle(100, 100);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 22), TwipsToDevice(1));
    p.object = &o;
    p.BuildShape(true, nullptr);
    EXPECT_EQ(p.fillCount, 300u);
    ASSERT_NE(p.FillAt(300), nullptr);
    // Indices are one-based, so 300 is the last style and 301 must give null. The red value is 299
    // & 0xFF = 43, which style 44 has as well, so the id check is what tells the two apart.
    EXPECT_EQ(p.FillAt(300)->id, 300u);
    EXPECT_EQ(p.FillAt(300)->color.red, 299u & 0xFF);
    EXPECT_EQ(p.FillAt(301), nullptr);
    EXPECT_EQ(EdgesOf(o).front()->fill0, p.FillAt(300));
}

TEST(ShapeParser, FailedStyleAllocationKeepsTheCountStored) {
    ShapeWriter w(false);
    w.Count(300);
    for (uint32_t i = 0; i < 300; ++i) w.Solid(PackRGBA(i & 0xFF, 0, 0, 255));
    w.Count(0);
    w.IndexBits(9, 0);
    w.Change(0, 0, true, 300, -1, -1);
    w.Rectangle(100, 100);
    w.End();
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    // The budget is shared beyond this scene, so it is saved here and put back below. The checks
    // in between use EXPECT, which carries on after a failure, so the restore is still reached.
    size_t budget = MemoryBudget();
    SetMemoryBudget(PlatformBytesInUse());  // nothing more can be drawn
    {
        ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
        p.object = &o;
        p.BuildShape(true, nullptr);
        // The count must stay 0 although the definition announces 300 styles. Otherwise `FillAt`
        // would index a table that was never allocated.
        EXPECT_EQ(p.fillCount, 0u);
        EXPECT_EQ(p.FillAt(1), nullptr);
    }
    SetMemoryBudget(budget);
    EXPECT_EQ(o.edges, nullptr);
}

TEST(ShapeParser, LineWidthsScaleWithTheMatrixAndZeroStillStrokes) {
    RenderScene s(16, 16, 1);
    RenderObject& o = s.NewObject();
    ShapeWriter w(false);
    w.Count(0);
    w.Count(2);
    w.Line(20, PackRGBA(255, 0, 0, 255));
    w.Line(0, PackRGBA(255, 0, 0, 255));
    w.IndexBits(0, 2);
    // Selects line style 2, the one of width 0. The stroke runs from pixel (1, 10) to (11, 10), so
    // it must mark row 10 and leave row 9 alone.
    w.Change(20, 200, true, -1, -1, 2);
    w.LineTo(200, 0);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
    p.object = &o;
    p.BuildShape(true, nullptr);
    // A width of 20 twips becomes one device unit at this scale, while a width of 0 is stored as 0
    // and is not raised to 1.
    EXPECT_EQ(p.LineAt(1)->width, 1);
    EXPECT_EQ(p.LineAt(2)->width, 0);
    s.QueueAllAndRender();
    EXPECT_EQ(s.Pixel(5, 10), OPAQUE_RED_PIXEL);
    EXPECT_EQ(s.Pixel(5, 9), 0u);
}

TEST(ShapeParser, GradientEntriesBeyondEightAreReadAndDropped) {
    for (uint32_t entries : {0u, 10u}) {
        RenderScene s(8, 8, 1);
        RenderObject& o = s.NewObject();
        ShapeWriter w(false);
        std::vector<GradientEntry> list;
        for (uint32_t k = 0; k < entries; ++k) list.push_back({k * 20, PackRGBA(k, 0, 0, 255)});
        w.Count(2);
        w.Gradient(GRADIENT_LINEAR, Matrix{}, list);
        // This solid acts as a marker: if the parser stopped reading after eight gradient entries,
        // the leftover bytes would be taken for this style and green would not be 77.
        w.Solid(PackRGBA(0, 77, 0, 255));
        w.Count(0);
        w.IndexBits(2, 0);
        w.End();
        ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
        p.object = &o;
        p.BuildShape(true, nullptr);
        ASSERT_EQ(p.fillCount, 2u);
        const FillStyle& g = *p.FillAt(1);
        EXPECT_EQ(g.kind, FillKind::Gradient);
        // Ten entries are cut to eight. An empty gradient still gets one entry, colour 0, whose
        // alpha of 0 makes the fill transparent.
        EXPECT_EQ(g.gradient.count, entries == 0 ? 1 : 8);
        EXPECT_EQ(g.transparent, entries == 0 ? 1 : 0) << entries;
        if (entries == 0) {
            EXPECT_EQ(g.gradient.colors[0], 0u);
        }
        // The style after the gradient is read from the right place.
        EXPECT_EQ(p.FillAt(2)->color.green, 77);
    }
}

TEST(ShapeParser, ClippingLayerHasOneMaskFillAndNoStrokes) {
    RenderScene s(8, 8, 1);
    RenderObject& o = s.NewObject();
    ShapeWriter w(false);
    w.Count(2);
    w.Solid(PackRGBA(255, 0, 0, 255));
    w.Solid(PackRGBA(0, 255, 0, 255));
    w.Count(1);
    w.Line(40, PackRGBA(0, 0, 255, 255));
    w.IndexBits(2, 1);
    w.Change(0, 0, true, 2, -1, 1);
    w.Rectangle(100, 100);
    w.End();
    ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2), TwipsToDevice(1));
    p.object = &o;
    // Must be set before the build, because it changes which fill the edges receive and whether
    // strokes are made.
    p.clipLayer = true;
    p.BuildShape(true, nullptr);
    std::set<FillStyle*> used;
    for (EdgeRecord* e : EdgesOf(o)) {
        // The set collapses equal pointers, so a size of 1 proves that the edges share one mask
        // fill.
        used.insert(e->fill0);
        EXPECT_EQ(e->fill1, nullptr);
    }
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ((*used.begin())->kind, FillKind::ClipMask);
    // Two vertical sides only: no stroke outline was added.
    EXPECT_EQ(EdgesOf(o).size(), 2u);
}

TEST(ShapeParser, DefinitionsThatEndEarlyStopCleanly) {
    ShapeWriter w(false);
    w.Count(3);
    w.Solid(PackRGBA(255, 0, 0, 255));
    w.Gradient(GRADIENT_RADIAL, Matrix{}, {{0, PackRGBA(1, 1, 1, 255)}, {255, PackRGBA(2, 2, 2, 255)}});
    w.Solid(PackRGBA(0, 255, 0, 255));
    w.Count(1);
    w.Line(40, PackRGBA(0, 0, 255, 255));
    w.IndexBits(2, 1);
    w.Change(0, 0, true, 1, 2, 1);
    w.Rectangle(100, 100);
    w.CurveTo(50, 50, 50, -50);
    w.End();
    // Cuts the same definition at each byte, so the end falls inside the style tables, the index
    // widths and the edge records in turn. The full length is left out because it does not end
    // early.
    for (int32_t length = 0; length < int32_t(w.Size()); ++length) {
        RenderScene s(8, 8, 4);
        RenderObject& o = s.NewObject();
        ShapeParser p(s.pools, DefinitionOf(w.Bytes(), 2, length), TwipsToDevice(4));
        p.object = &o;
        p.BuildShape(true, nullptr);
        // The reader must either stay within the shortened length or have flagged the overrun.
        // Rendering afterwards checks that a partly built object still has usable lists.
        EXPECT_TRUE(p.reader.position <= length || p.reader.overrun) << length;
        s.QueueAllAndRender();
    }
}

// Morph shape body: offset, styles, start records, end records.
std::vector<uint8_t> MorphSquare(uint32_t offsetOverride, bool sameFillBothSides) {
    // Each part has its own writer so that its size is known when the offset is computed.
    ShapeWriter styles(true);
    styles.Count(1);
    styles.MorphSolid(PackRGBA(255, 0, 0, 255), PackRGBA(0, 0, 255, 255));
    styles.Count(0);
    ShapeWriter start(true);
    start.IndexBits(1, 0);
    start.Change(0, 0, true, 1, sameFillBothSides ? 1 : -1, -1);
    start.Rectangle(100, 100);
    start.End();
    ShapeWriter end(true);
    end.IndexBits(1, 0);
    // The end records carry only geometry; the fill selection comes from the start records. The
    // square begins 100 twips, or 5 pixels, further right.
    end.Change(100, 0, true, -1, -1, -1);
    end.Rectangle(100, 100);
    end.End();
    ShapeWriter all(true);
    // The offset counts from just after its own four bytes to the end records, so it is the size
    // of the styles plus the start records. An override of 0 means this computed value is used.
    uint32_t offset = uint32_t(styles.Size() + start.Size());
    all.U32(offsetOverride ? offsetOverride : offset);
    std::vector<uint8_t> bytes = all.Bytes();
    for (auto* part : {&styles, &start, &end}) bytes.insert(bytes.end(), part->Bytes().begin(), part->Bytes().end());
    return bytes;
}

TEST(ShapeParser, MorphInterpolatesPointsAndColours) {
    struct Case {
        Fixed ratio;
        int32_t leftX;  // device x of the left side
        uint16_t red;
    };
    // Ratios are 16.16 fixed point, so 0x8000 is halfway. The left side is then at 50 twips, or
    // 2.5 pixels, which rounds to 3, and red is halfway from 255 to 0, 127.5, which rounds to 128.
    for (const Case& c : {Case{0, 0, 255}, Case{0x8000, 3, 128}, Case{0x10000, 5, 0}}) {
        RenderScene s(16, 8, 1);
        RenderObject& o = s.NewObject();
        std::vector<uint8_t> bytes = MorphSquare(0, false);
        ShapeParser p(s.pools, DefinitionOf(bytes, 46), TwipsToDevice(1));
        p.object = &o;
        p.ratio = c.ratio;
        p.BuildMorphShape(nullptr);
        ASSERT_EQ(FillsOf(o).size(), 1u);
        EXPECT_EQ(o.fills->color.red, c.red);
        int32_t minX = INT32_MAX;
        for (EdgeRecord* e : EdgesOf(o)) minX = std::min<int32_t>(minX, e->x0);
        EXPECT_EQ(minX, c.leftX);
    }
}

TEST(ShapeParser, MorphWithTheSameFillOnBothSidesUsesToggleRule) {
    RenderScene s(16, 8, 1);
    RenderObject& o = s.NewObject();
    std::vector<uint8_t> bytes = MorphSquare(0, true);
    ShapeParser p(s.pools, DefinitionOf(bytes, 46), TwipsToDevice(1));
    p.object = &o;
    p.BuildMorphShape(nullptr);
    // Keeps the loop below from passing on an empty edge list.
    ASSERT_FALSE(EdgesOf(o).empty());
    for (EdgeRecord* e : EdgesOf(o)) {
        EXPECT_EQ(e->rule, EDGE_TOGGLE);
        EXPECT_EQ(e->fill1, nullptr);
    }
}

TEST(ShapeParser, MorphOffsetPastTheEndIsClamped) {
    RenderScene s(16, 8, 1);
    RenderObject& o = s.NewObject();
    // Read as a signed number this offset would be -16, so a signed comparison with the length
    // alone would not catch it.
    std::vector<uint8_t> bytes = MorphSquare(0xFFFFFFF0u, false);
    ShapeParser p(s.pools, DefinitionOf(bytes, 46), TwipsToDevice(1));
    p.object = &o;
    // With a readable end shape this ratio would move the left side, so the start edges are used
    // despite a ratio other than 0.
    p.ratio = 0x8000;
    p.BuildMorphShape(nullptr);
    // No end shape to read: the start edges are used as they are.
    EXPECT_EQ(EdgesOf(o).size(), 2u);
}

// Hands out one 2 x 2 image: blue, green / red, white.
class TwoByTwoImage : public BitmapSource {
public:
    TwoByTwoImage() {
        CreateBitmapImage(image_, IMAGE_BGRA32, 2, 2);
        const uint32_t texels[4] = {Bgra(255, 0, 0, 255), Bgra(0, 255, 0, 255), Bgra(0, 0, 255, 255),
                                    Bgra(255, 255, 255, 255)};
        // The rows are copied one by one because `rowStride` need not equal the 8 bytes that two
        // texels take.
        std::memcpy(image_.pixels, texels, 8);
        std::memcpy(image_.pixels + image_.rowStride, texels + 2, 8);
    }
    ~TwoByTwoImage() override { ReleaseBitmapImage(image_); }
    // The image stays owned by this object and callers only borrow the pointer. Other ids give
    // null.
    BitmapImage* ImageFor(uint32_t id) override { return id == 7 ? &image_ : nullptr; }

private:
    BitmapImage image_;
};

// A morph's bitmap fill keeps its start matrix at every ratio: a square
// that does not move, with a clipped bitmap whose end matrix is a quarter
// the size, renders the same pixels at every ratio.
TEST(ShapeParser, MorphBitmapFillKeepsTheStartMatrix) {
    const Matrix start{FIXED_ONE * 80, 0, 0, FIXED_ONE * 80, 0, 0};  // a texel is 4 x 4 pixels
    // If this matrix were blended in, the full ratio would give texels of one pixel starting at
    // pixel 2, so the colours would change at x = 3 instead of 4 and the comparison would fail.
    const Matrix end{FIXED_ONE * 20, 0, 0, FIXED_ONE * 20, 40, 40};
    ShapeWriter styles(true);
    styles.Count(1);
    styles.MorphBitmap(0x41, 7, start, end);
    styles.Count(0);
    ShapeWriter shapes[2] = {ShapeWriter(true), ShapeWriter(true)};
    shapes[0].IndexBits(1, 0);
    shapes[0].Change(0, 0, true, 1, -1, -1);
    // 160 twips are 8 pixels, so the square covers the whole bitmap and each pixel can be checked.
    shapes[0].Rectangle(160, 160);
    shapes[0].End();
    shapes[1].IndexBits(1, 0);
    shapes[1].Change(0, 0, true, -1, -1, -1);
    shapes[1].Rectangle(160, 160);
    shapes[1].End();
    ShapeWriter all(true);
    all.U32(uint32_t(styles.Size() + shapes[0].Size()));
    std::vector<uint8_t> bytes = all.Bytes();
    for (auto* part : {&styles, &shapes[0], &shapes[1]})
        bytes.insert(bytes.end(), part->Bytes().begin(), part->Bytes().end());

    // Declared outside the loop so that it outlives the scenes whose fills point to its image.
    TwoByTwoImage image;
    const uint32_t blue = Bgra(255, 0, 0, 255), green = Bgra(0, 255, 0, 255), red = Bgra(0, 0, 255, 255),
                   white = Bgra(255, 255, 255, 255);
    for (Fixed ratio : {Fixed(0), Fixed(0x4000), Fixed(0x8000), Fixed(0x10000)}) {
        RenderScene s(8, 8, 1);
        RenderObject& o = s.NewObject();
        ShapeParser p(s.pools, DefinitionOf(bytes, 46), TwipsToDevice(1));
        p.object = &o;
        p.ratio = ratio;
        // The source has to be in place before the build, which looks up the image with id 7 while
        // it reads the style.
        p.bitmaps = &image;
        p.BuildMorphShape(nullptr);
        s.QueueAllAndRender();
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(s.Pixel(x, y), y < 4 ? (x < 4 ? blue : green) : (x < 4 ? red : white))
                    << "ratio " << ratio << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace qvz::test
