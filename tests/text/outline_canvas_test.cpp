// Outline-mode painting into real render objects, rasterized.
#include "text/outline_canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "font_fixture.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"

namespace qvz {
namespace {

// Paints through TextPainter into a RenderOutlineCanvas and checks either the pixels or the render
// objects that come out. The fixture builds a two-glyph font and attaches a 60 by 40 bitmap to the
// rasterizer. A test then paints between BeginPaint and EndPaint, and Render turns the finished
// edges and fills into pixels. The three render objects share one set of pools, so they are
// released before the pools go away.
class OutlineCanvasTest : public ::testing::Test {
protected:
    std::vector<uint8_t> fontBody;
    FontDefinition font;
    test::NamedFonts catalog;
    DeviceBitmap bitmap;
    Rasterizer rasterizer;
    RenderPools pools;
    RenderObject text, overlay, clip;
    PainterField field;
    TextFormat format;

    void SetUp() override {
        test::FontRecipe recipe;
        recipe.name = "Squares";
        recipe.glyphs = {test::SquareGlyph(512), test::SquareGlyph(256)};
        recipe.codes = {'a', 'b'};
        recipe.advances = {768, 512};
        fontBody = test::FontForm2Body(recipe);
        font = test::FontView(fontBody);
        catalog.Add("Squares", 0, font);
        ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 60, 40, false));
        ASSERT_TRUE(rasterizer.AttachTarget(&bitmap, nullptr, 1));
        pools.rasterizer = &rasterizer;
        field.outlines = true;
        field.displayed = true;
        field.fonts = &catalog;
        field.bounds = Rect{0, 1200, 0, 800};
        format.SetFontName("Squares");
        // With 1024 units to the em, size 40 makes the 512-unit square 20 pixels wide and its
        // 768-unit advance 30 pixels.
        format.size = -40;
    }
    // Runs before the members are destroyed, while the pools that the objects are released into
    // still exist.
    void TearDown() override {
        ReleaseRenderObject(pools, text);
        ReleaseRenderObject(pools, overlay);
        ReleaseRenderObject(pools, clip);
    }
    // Call it after EndPaint. The clip object is not queued, so nothing in it can show in the
    // bitmap.
    void Render() {
        rasterizer.PrepareFrame();
        rasterizer.QueueObject(text.edges, text.fills, nullptr);
        rasterizer.QueueObject(overlay.edges, overlay.fills, nullptr);
        rasterizer.RenderQueued();
    }
    static int Count(const RenderObject& o) {
        int n = 0;
        for (FillStyle* f = o.fills; f; f = f->next) ++n;
        return n;
    }
};

TEST_F(OutlineCanvasTest, CharactersAndRectanglesRasterizeWherePlaced) {
    RenderOutlineCanvas canvas(pools, text, overlay, clip, false, 1);
    field.canvas = &canvas;
    TextPainter painter(&field);
    painter.BeginPaint(nullptr);
    painter.FillRect(0, 32, 60, 36, 0xFF00FF00);
    painter.SelectFormat(format);
    const uint16_t codes[] = {'a', 'b', 'a'};
    painter.DrawChars(4, 30, CharCodes::Of(codes, 3), 0xFF0000FF);
    // The third glyph runs past the right edge at 60, but measuring ignores the bitmap and still
    // adds its full advance.
    EXPECT_EQ(painter.MeasureChars(CharCodes::Of(codes, 3)), 30 + 20 + 30);
    painter.EndPaint();
    EXPECT_EQ(Count(text), 1);  // one fill shared by the three glyphs
    EXPECT_EQ(Count(overlay), 1);
    Render();
    // 'a' at x 4 (20 px), 'b' at 34 (10 px), 'a' at 54, cut by the bitmap.
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            bool glyph = (y >= 10 && y < 30 && x >= 4 && x < 24) ||
                         (y >= 20 && y < 30 && x >= 34 && x < 44) ||
                         (y >= 10 && y < 30 && x >= 54);
            bool bar = y >= 32 && y < 36;
            // Painter colours keep red in the low byte, while pixels keep it in bits 16 to 23, so
            // 0xFF0000FF is read back as 0xFFFF0000. Green sits in the same place in both.
            uint32_t want = glyph ? 0xFFFF0000u : bar ? 0xFF00FF00u : 0u;
            ASSERT_EQ(PixelAt(bitmap, x, y), want) << x << "," << y;
        }
    }
}

TEST_F(OutlineCanvasTest, ClippingFieldBuildsOnlyItsClip) {
    // The true argument makes this canvas a clipping one, so the characters and the box below must
    // leave no fills behind.
    RenderOutlineCanvas canvas(pools, text, overlay, clip, true, 1);
    field.canvas = &canvas;
    TextPainter painter(&field);
    painter.BeginPaint(nullptr);
    painter.SelectFormat(format);
    const uint16_t codes[] = {'a'};
    painter.DrawChars(4, 30, CharCodes::Of(codes, 1), 0xFF0000FF);
    painter.DrawBox(0, 0, 10, 10);
    painter.ClipToRect(0, 0, 30, 20);
    painter.EndPaint();
    EXPECT_EQ(Count(text) + Count(overlay), 0);
    EXPECT_EQ(text.edges, nullptr);
    // Has to be an ASSERT, because the next line dereferences the first fill.
    ASSERT_EQ(Count(clip), 1);
    EXPECT_EQ(clip.fills->kind, FillKind::ClipMask);
    EXPECT_NE(clip.edges, nullptr);
}

}  // namespace
}  // namespace qvz
