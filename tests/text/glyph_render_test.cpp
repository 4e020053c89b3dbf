// Static text drawn through the shape parser and rasterized: exact pixels
// for glyphs on whole-pixel positions.
#include "text/glyph_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "font_fixture.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"

namespace qvz {
namespace {

// Draws static text bodies with a two-glyph font and checks the fills first, then the pixels. The
// fixture builds the font bytes, a view of them and a directory that answers only for id 1. Draw
// puts edges and fills into the render object, and Render sends them through the rasterizer to the
// bitmap. Tests can thus inspect the fills before anything is rendered.
class OneFont : public FontDirectory {
public:
    const FontDefinition* font = nullptr;
    bool FontById(uint16_t id, FontDefinition* out) const override {
        if (!font || id != 1) return false;
        *out = *font;
        return true;
    }
};

class GlyphRenderTest : public ::testing::Test {
protected:
    // Owns the bytes that the font view points into, so it must not change after SetUp.
    std::vector<uint8_t> fontBody;
    FontDefinition font;
    OneFont fonts;
    DeviceBitmap bitmap;
    Rasterizer rasterizer;
    RenderPools pools;
    RenderObject object;

    void SetUp() override {
        test::FontRecipe recipe;
        recipe.glyphs = {test::SquareGlyph(512), test::SquareGlyph(1024)};
        recipe.codes = {'a', 'b'};
        recipe.advances = {600, 1100};
        fontBody = test::FontForm2Body(recipe);
        font = test::FontView(fontBody);
        fonts.font = &font;
        ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 80, 40, false));
        ASSERT_TRUE(rasterizer.AttachTarget(&bitmap, nullptr, 1));
        pools.rasterizer = &rasterizer;
    }
    // Hands the edges and fills back to the pools, also when a test stops early.
    void TearDown() override { ReleaseRenderObject(pools, object); }

    // Height 40 twips, one twip per device unit: glyph units scale by 40/1024.
    std::vector<uint8_t> Text(RGBA color, std::initializer_list<std::pair<uint32_t, int32_t>> glyphs) {
        BitWriter w;
        // Starts at the matrix, without the id and bounds of a full record; Draw accordingly
        // passes 0 as the position.
        w.WriteMatrix(Matrix{});
        w.WriteU8(2);
        w.WriteU8(8);
        w.WriteU8(0x0F);
        w.WriteU16(1);
        w.WriteRGBA(color, true);
        // Start x 10, baseline 30 and height 40, in this order.
        w.WriteU16(10);
        w.WriteU16(30);
        w.WriteU16(40);
        w.WriteU8(uint32_t(glyphs.size()));
        for (auto [index, advance] : glyphs) {
            w.WriteBits(index, 2);
            w.WriteSignedBits(advance, 8);
        }
        w.FlushBits();
        w.WriteU8(0);
        return w.TakeBytes();
    }

    void Draw(const std::vector<uint8_t>& body, bool clipLayer = false) {
        // The final true says that colours carry alpha and has to agree with how Text writes them.
        StaticTextDefinition text{body.data(), 0, int32_t(body.size()), true};
        DrawStaticText(pools, object, fonts, text, Matrix{}, ColorTransform{}, clipLayer, nullptr);
    }
    void Render() {
        rasterizer.PrepareFrame();
        rasterizer.QueueObject(object.edges, object.fills, nullptr);
        rasterizer.RenderQueued();
    }
    int FillCount() const {
        int n = 0;
        for (FillStyle* f = object.fills; f; f = f->next) ++n;
        return n;
    }
};

TEST_F(GlyphRenderTest, GlyphsRasterizeToExactSquares) {
    // 'a' is 20 pixels square at (10, 10); 'b' 40 pixels, 24 pixels on.
    Draw(Text(PackRGBA(255, 0, 0, 255), {{0, 24}, {1, 0}}));
    // Both glyphs share one colour and so one fill.
    ASSERT_EQ(FillCount(), 1);
    Render();
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 80; ++x) {
            bool inA = x >= 10 && x < 30 && y >= 10 && y < 30;
            // The glyph is 40 pixels high on a baseline at 30, so its top 10 rows fall above the
            // bitmap and only the lower bound needs a test.
            bool inB = x >= 34 && x < 74 && y < 30;
            EXPECT_EQ(PixelAt(bitmap, x, y), inA || inB ? 0xFFFF0000u : 0u) << x << "," << y;
            // Stops at the first wrong pixel instead of reporting up to 3200.
            if (HasFailure()) return;
        }
    }
}

TEST_F(GlyphRenderTest, HalfAlphaTextIsPremultiplied) {
    Draw(Text(PackRGBA(0, 0, 255, 128), {{0, 0}}));
    ASSERT_EQ(FillCount(), 1);
    EXPECT_EQ(object.fills->transparent, 1);
    // Alpha 128 plus one gives the factor 129: 129 · 255 = 32895, shifted right by 8 is 128.
    EXPECT_EQ(object.fills->color.blue, (129 * 255) >> 8);
    EXPECT_EQ(object.fills->color.alpha, 128);
    Render();
    // Premultiplied blue 128 over nothing (white of alpha 0): 128 + 255 · 127 / 256.
    EXPECT_EQ(PixelAt(bitmap, 20, 20), 0x807F7FFFu);
    // Left of the glyph, which starts at x 10, the bitmap keeps its zero.
    EXPECT_EQ(PixelAt(bitmap, 5, 20), 0u);
}

TEST_F(GlyphRenderTest, ClipLayerTextMakesExactlyOneMaskFill) {
    auto body = Text(PackRGBA(255, 0, 0, 255), {{0, 24}, {1, 0}});
    Draw(body, true);
    ASSERT_EQ(FillCount(), 1);
    // The red of the text plays no part here: the single fill is a mask for both glyphs.
    EXPECT_EQ(object.fills->kind, FillKind::ClipMask);
    int edges = 0;
    for (EdgeRecord* e = object.edges; e; e = e->next) ++edges;
    EXPECT_GT(edges, 0);
}

}  // namespace
}  // namespace qvz
