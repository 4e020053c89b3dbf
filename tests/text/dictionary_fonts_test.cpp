// Fonts and static texts defined in a movie, found through its dictionary
// and drawn.
#include "text/dictionary_fonts.h"

#include <gtest/gtest.h>

#include "core/core_fixture.h"
#include "font_fixture.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "text/text_format.h"

namespace qvz {
namespace {

// Loads one-frame movies with fonts, texts and export names, then finds fonts by id, by name and
// style, or by export name. The text body built here places two glyphs of font 1, and its colour
// has an alpha byte only in the second form. Drawing turns a text into edges and fills in a render
// object, which the rasterizer then queues and renders to pixels. The movie must have reached its
// frame before the dictionary is asked.
std::vector<uint8_t> TextBody(uint16_t id, bool withAlpha) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteRect(Rect{0, 400, 0, 400});
    w.WriteMatrix(Matrix{});
    // The widths of a glyph index and of an advance, in bits. The glyph entries below must be
    // written with the same 1 and 8.
    w.WriteU8(1);
    w.WriteU8(8);
    w.WriteU8(0x0F);
    w.WriteU16(1);
    w.WriteRGBA(PackRGBA(0, 255, 0, 255), withAlpha);
    w.WriteU16(4);
    w.WriteU16(16);
    w.WriteU16(20);  // 512 units: 10 pixels
    // Two glyphs follow, both index 0. The advance of 12 moves the second square from x 4 to x 16,
    // which leaves a gap of 2 pixels after the 10-pixel first one.
    w.WriteU8(2);
    w.WriteBits(0, 1);
    w.WriteSignedBits(12, 8);
    w.WriteBits(0, 1);
    w.WriteSignedBits(0, 8);
    // Pads the 18 glyph bits to a whole byte, so that the closing zero starts on a byte boundary.
    w.FlushBits();
    w.WriteU8(0);
    return w.TakeBytes();
}

TEST(DictionaryFonts, MovieFontsAndTextsDrawFromTheDictionary) {
    test::FontRecipe recipe;
    recipe.name = "Boxes";
    recipe.glyphs = {test::SquareGlyph(512)};
    recipe.codes = {'x'};
    recipe.advances = {512};
    std::vector<uint8_t> font = test::FontForm2Body(recipe);
    recipe.id = 3;
    recipe.name = "NoLayout";
    // Without this flag the body builder also leaves out ascent, descent and advances, so the
    // record stays consistent with its flags.
    recipe.flags &= ~FONT_LAYOUT;
    std::vector<uint8_t> plain = test::FontForm2Body(recipe);
    // One export entry: character 3, the font without layout, under a name that differs from its
    // own.
    BitWriter exports;
    exports.WriteU16(1);
    exports.WriteU16(3);
    exports.WriteString("shared");

    test::Stage stage;
    stage.Load(test::OneFrameMovie({{TAG_FONT_FORM2, font},
                                    {TAG_FONT_FORM2, plain},
                                    {TAG_TEXT_FORM2, TextBody(2, true)},
                                    {TAG_TEXT_FORM1, TextBody(4, false)},
                                    {TAG_EXPORT_NAMES, exports.TakeBytes()}}));
    ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
    const CharacterDictionary& d = stage.movie.dictionary;
    DictionaryFonts fonts(d);

    FontDefinition view;
    ASSERT_TRUE(fonts.FontById(1, &view));
    EXPECT_EQ(GlyphIndex(view, 'x'), 0);
    EXPECT_EQ(GlyphAdvance(view, 0), 512u);
    EXPECT_FALSE(fonts.FontById(2, &view));  // a text, not a font

    TextFormat format;
    format.SetFontName("Boxes");
    EXPECT_TRUE(FindFormatFont(fonts, format, &view));
    format.SetFontName("NoLayout");
    EXPECT_FALSE(FindFormatFont(fonts, format, &view));
    format.SetFontName("shared");  // exported, but without layout
    EXPECT_FALSE(FindFormatFont(fonts, format, &view));

    // Both forms must give the same pixels: the colour is opaque, so the missing alpha byte
    // changes only how the record is read.
    for (uint16_t id : {2, 4}) {
        SCOPED_TRACE(id);
        StaticTextDefinition text;
        ASSERT_TRUE(StaticTextOf(d.Find(id), &text));
        EXPECT_EQ(text.withAlpha, id == 2);
        DeviceBitmap bitmap;
        ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 40, 20, false));
        Rasterizer rasterizer;
        ASSERT_TRUE(rasterizer.AttachTarget(&bitmap, nullptr, 1));
        RenderPools pools;
        // Set before drawing, because the pools passed to the text code carry the rasterizer with
        // them.
        pools.rasterizer = &rasterizer;
        RenderObject object;
        DrawStaticText(pools, object, fonts, text, Matrix{}, ColorTransform{}, false, nullptr);
        rasterizer.PrepareFrame();
        rasterizer.QueueObject(object.edges, object.fills, nullptr);
        rasterizer.RenderQueued();
        // Released only after rendering, since the queued edges and fills belong to this object.
        ReleaseRenderObject(pools, object);
        // Two 10-pixel squares on the baseline at y 16, from x 4 and 16.
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                // The squares stand on the baseline, so their rows run from 16 - 10 = 6 up to, but
                // not including, 16.
                bool in = y >= 6 && y < 16 && ((x >= 4 && x < 14) || (x >= 16 && x < 26));
                ASSERT_EQ(PixelAt(bitmap, x, y), in ? 0xFF00FF00u : 0u) << x << "," << y;
            }
        }
    }
}

TEST(DictionaryFonts, FirstFontOfAKeyKeepsItAndExportsComeFirst) {
    test::FontRecipe recipe;
    recipe.name = "Serif";
    recipe.glyphs = {test::SquareGlyph(100)};
    recipe.codes = {'x'};
    recipe.advances = {100};
    std::vector<uint8_t> first = test::FontForm2Body(recipe);
    // Same name, style and glyphs as the first font; only the id differs, so a lookup by name has
    // two candidates.
    recipe.id = 2;
    std::vector<uint8_t> second = test::FontForm2Body(recipe);
    recipe.id = 3;
    // Added to the flags rather than replacing them, so the font keeps its layout and remains
    // usable for formats.
    recipe.flags |= FONT_BOLD;
    std::vector<uint8_t> bold = test::FontForm2Body(recipe);
    BitWriter exports;
    exports.WriteU16(2);
    exports.WriteU16(2);
    exports.WriteString("Other");
    exports.WriteU16(9);
    exports.WriteString("Shape");
    BitWriter shape;
    shape.WriteU16(9);
    shape.WriteRect(Rect{0, 10, 0, 10});
    shape.WriteU8(0);

    test::Stage stage;
    stage.Load(test::OneFrameMovie({{TAG_FONT_FORM2, first},
                                    {TAG_FONT_FORM2, second},
                                    {TAG_FONT_FORM2, bold},
                                    {TAG_SHAPE_FORM1, shape.TakeBytes()},
                                    {TAG_EXPORT_NAMES, exports.TakeBytes()}}));
    ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
    const CharacterDictionary& d = stage.movie.dictionary;
    DictionaryFonts fonts(d);
    // Fonts are told apart by the address of their record in the movie data, as fonts 1 and 2 have
    // equal names and glyphs.
    auto start = [&](uint16_t id) {
        return d.Find(id)->definition.start;
    };
    struct Case {
        const char* name;
        uint32_t flags;
        const uint8_t* font;
    };
    // Style must match exactly: italic finds nothing and does not fall back to the regular font.
    const Case cases[] = {
        {"Serif", 0, start(1)},
        {"Serif", FMT_UNDERLINE, start(1)},  // not part of the style key
        {"Serif", FMT_BOLD, start(3)},
        {"Serif", FMT_ITALIC, nullptr},
        {"Other", FMT_BOLD, start(2)},  // an export name, whatever the style
        {"Shape", 0, nullptr},          // exported, but not a font
    };
    for (const Case& c : cases) {
        TextFormat format;
        format.SetFontName(c.name);
        format.flags = c.flags;
        FontDefinition font;
        bool found = FindFormatFont(fonts, format, &font);
        // A null pointer stands for "not found", which lets one comparison cover hits and misses.
        EXPECT_EQ(found ? font.data : nullptr, c.font) << c.name << " " << c.flags;
    }
}

}  // namespace
}  // namespace qvz
