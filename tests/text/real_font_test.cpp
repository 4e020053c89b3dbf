// Real glyph outlines from the private font set: exported, embedded in a
// font definition, drawn as static text (Latin and Shift-JIS codes) and as
// device-font text. Set QVZ_TEXT_LOOK_DIR to write the images as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "platform/font_outlines.h"
#include "platform/text_device_freetype.h"
#include "private_fonts.h"
#include "render/device_bitmap.h"
#include "render/png_writer.h"
#include "render/rasterizer.h"
#include "text/glyph_render.h"
#include "text/text_painter.h"

namespace qvz {
namespace {

// The outlines are exported straight from this font file, while the device-font tests find their
// fonts by family name through the private configuration.
const std::string SANS = std::string(test::PRIVATE_FONT_FOLDER) + "/DejaVuSans.ttf";

// The pixels of a 32-bit device bitmap, top row first whatever its row order.
PixelTarget PixelTargetOf(DeviceBitmap& bitmap) {
    // PixelTarget counts its stride in pixels and the bitmap in bytes, with four bytes to a 32-bit
    // pixel. For bottom-up rows the stride is negated, so that adding it to the top row still
    // leads to the row below.
    int32_t stride = bitmap.stride / 4;
    return PixelTarget{reinterpret_cast<uint32_t*>(RowAt(bitmap, 0)), bitmap.width, bitmap.height,
                       bitmap.bottomUp ? -stride : stride};
}

// The image is only for looking at: without the variable nothing is written, and a failed write
// does not fail the test.
void Look(const DeviceBitmap& bitmap, const char* name) {
    const char* folder = getenv("QVZ_TEXT_LOOK_DIR");
    if (folder) WritePng((std::string(folder) + "/" + name).c_str(), bitmap);
}

// The box of pixels that are not zero, in pixels.
Rect Ink(const DeviceBitmap& bitmap) {
    Rect r;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            if (PixelAt(bitmap, x, y) == 0) continue;
            // The first inked pixel must set the whole box, because the minimum and maximum below
            // would otherwise take in the corner of the empty box. The right and bottom edges are
            // exclusive: a single pixel at (3, 7) gives x 3 to 4 and y 7 to 8.
            if (r.IsEmpty()) r = Rect{x, x + 1, y, y + 1};
            r.xmin = std::min(r.xmin, x);
            r.xmax = std::max(r.xmax, x + 1);
            r.ymin = std::min(r.ymin, y);
            r.ymax = std::max(r.ymax, y + 1);
        }
    }
    // A blank bitmap gives the default, empty box, which the tests check for before they compare
    // edges.
    return r;
}

// Answers every id with the same font, so the id written into a text record does not matter here.
// It keeps only a pointer, and the font must outlive it.
class OneFont : public FontDirectory {
public:
    const FontDefinition* font = nullptr;
    bool FontById(uint16_t, FontDefinition* out) const override {
        if (!font) return false;
        *out = *font;
        return true;
    }
};

// A font made in memory from exported outlines. `font` reads the bytes held in `body`, so `body`
// must stay unchanged while `font` is in use, and `data` keeps the exported metrics for the tests
// to compare with.
struct EmbeddedFont {
    std::vector<uint8_t> body;
    FontDefinition font;
    OutlineFontData data;

    // Exports the glyphs, copies their outlines, codes and advances into a recipe in the same
    // order, and builds the definition from it. It fails only when the export fails. The Shift-JIS
    // choice goes both to the export and into the font's flags, since the two must agree on what
    // the codes mean.
    bool Make(const std::vector<uint16_t>& codes, bool shiftJis) {
        if (!ExportFontOutlines(SANS.c_str(), codes.data(), int32_t(codes.size()), shiftJis, &data)) {
            return false;
        }
        test::FontRecipe recipe;
        recipe.flags = FONT_WIDE_CODES | FONT_WIDE_OFFSETS | FONT_LAYOUT | (shiftJis ? FONT_SHIFT_JIS : 0);
        recipe.name = "Embedded";
        recipe.ascent = data.ascent;
        recipe.descent = data.descent;
        for (const OutlineGlyph& g : data.glyphs) {
            recipe.glyphs.push_back(g.records);
            recipe.codes.push_back(g.code);
            recipe.advances.push_back(g.advance);
        }
        body = test::FontForm2Body(recipe);
        font = test::FontView(body);
        return true;
    }
};

// Static text of `codes` at (x, y) twips, height `height`, with the
// embedded font's advances, drawn at anti-aliasing factor 4.
Rect DrawText(EmbeddedFont& embedded, const std::vector<uint16_t>& codes, int32_t height,
              DeviceBitmap& bitmap, int32_t* widthTwips) {
    BitWriter w;
    w.WriteMatrix(Matrix{});
    // These two bytes give the bit widths of a glyph index and of an advance, and must match the 8
    // and 16 bits written for each glyph below.
    w.WriteU8(8);
    w.WriteU8(16);
    w.WriteU8(0x0F);
    w.WriteU16(1);
    w.WriteRGBA(PackRGBA(20, 30, 160, 255), true);
    // Positions and sizes are in twips, twenty to a pixel: x is 100, or 5 pixels, and `height` is
    // written twice, as the baseline's y and as the letter height. A height of 600 thus puts
    // letters 30 pixels high on a baseline at 30 pixels.
    w.WriteU16(100);
    w.WriteU16(uint32_t(height));
    w.WriteU16(uint32_t(height));
    // The glyph count takes one byte, so `codes` may hold at most 255 entries.
    w.WriteU8(uint32_t(codes.size()));
    *widthTwips = 0;
    for (uint16_t code : codes) {
        uint16_t index = GlyphIndex(embedded.font, code);
        EXPECT_NE(index, NO_GLYPH) << code;
        // The font's advance is scaled to the text height, which makes the sum in *widthTwips
        // comparable with the ink found in the bitmap.
        int32_t advance = int32_t(ScaleGlyphAdvance(GlyphAdvance(embedded.font, index), height));
        w.WriteBits(index, 8);
        w.WriteSignedBits(advance, 16);
        *widthTwips += advance;
    }
    // The glyph entries are a run of bits, so the last byte is filled up before the zero byte that
    // ends the text records.
    w.FlushBits();
    w.WriteU8(0);
    std::vector<uint8_t> text = w.TakeBytes();

    OneFont fonts;
    fonts.font = &embedded.font;
    Rasterizer rasterizer;
    RenderPools pools;
    RenderObject object;
    EXPECT_TRUE(rasterizer.AttachTarget(&bitmap, nullptr, 4));
    pools.rasterizer = &rasterizer;
    // One twip is a twentieth of a pixel, and the factor 4 splits each pixel into four steps, so
    // the scale is 4/20. 600 twips become 120 steps, which are 30 pixels again. The 4 here must
    // match the factor given to AttachTarget.
    Matrix device{4 * FIXED_ONE / 20, 0, 0, 4 * FIXED_ONE / 20, 0, 0};
    StaticTextDefinition definition{text.data(), 0, int32_t(text.size()), true};
    DrawStaticText(pools, object, fonts, definition, device, ColorTransform{}, false, nullptr);
    rasterizer.PrepareFrame();
    rasterizer.QueueObject(object.edges, object.fills, nullptr);
    rasterizer.RenderQueued();
    // The object's edges and fills were handed to the rasterizer's queue, so they go back to the
    // pools only after the queue has been rendered.
    ReleaseRenderObject(pools, object);
    return Ink(bitmap);
}

TEST(RealFont, ExportedOutlinesDrawAsStaticText) {
    ASSERT_TRUE(test::UsePrivateFonts());
    const std::string word = "Quick Text";
    std::vector<uint16_t> codes(word.begin(), word.end());
    EmbeddedFont embedded;
    ASSERT_TRUE(embedded.Make(codes, false));
    // Ascent and descent are in units of 1024 to the letter height, as the pixel sums further down
    // use them.
    EXPECT_GT(embedded.data.ascent, 700);
    EXPECT_GT(embedded.data.descent, 150);
    DeviceBitmap bitmap;
    ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 240, 60, false));
    int32_t width = 0;
    Rect ink = DrawText(embedded, codes, 600, bitmap, &width);
    Look(bitmap, "static-latin.png");
    // Baseline at 30 px, 30 px high letters, from x = 5 px.
    ASSERT_FALSE(ink.IsEmpty());
    // The ink must start no further left than the pen and end close to the summed advances. The
    // four pixels of slack on the right allow for the blank space at the end of the last letter's
    // advance.
    EXPECT_GE(ink.xmin, 5);
    EXPECT_LE(ink.xmax, 5 + width / 20 + 1);
    EXPECT_GT(ink.xmax, 5 + width / 20 - 4);
    // The metrics are scaled from 1024 units to 30 pixels, with one pixel of slack for rounding.
    // An ascent of 950, for example, would allow ink from row 30 - 27 - 1 = 2 on.
    EXPECT_GE(ink.ymin, 30 - 30 * embedded.data.ascent / 1024 - 1);
    EXPECT_LE(ink.ymax, 30 + 30 * embedded.data.descent / 1024 + 1);
    EXPECT_LT(ink.ymin, 30 - 15);
    EXPECT_GT(ink.ymax, 31);  // the Q's tail
}

TEST(RealFont, ShiftJisCodesFindTheirGlyphs) {
    ASSERT_TRUE(test::UsePrivateFonts());
    // Greek capital alpha to gamma and Cyrillic capitals A, B as Shift-JIS codes.
    std::vector<uint16_t> codes = {0x839F, 0x83A0, 0x83A1, 0x8440, 0x8441};
    EmbeddedFont embedded;
    ASSERT_TRUE(embedded.Make(codes, true));
    // A code that found no glyph would show up here as an almost empty outline.
    for (const OutlineGlyph& g : embedded.data.glyphs) EXPECT_GT(g.records.size(), 4u) << g.code;
    // The codes are listed in ascending order, so the fourth of them has glyph index 3.
    EXPECT_EQ(GlyphIndex(embedded.font, 0x8440), 3);
    DeviceBitmap bitmap;
    ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 160, 60, false));
    int32_t width = 0;
    Rect ink = DrawText(embedded, codes, 600, bitmap, &width);
    Look(bitmap, "static-shift-jis.png");
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_LT(ink.ymin, 10);  // capitals reach near the ascent
    EXPECT_LE(ink.ymax, 31);  // and stand on the baseline
}

TEST(RealFont, DeviceFontTextThroughThePainter) {
    ASSERT_TRUE(test::UsePrivateFonts());
    DeviceBitmap bitmap;
    ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 240, 40, true));  // bottom-up rows
    // The device draws straight into the bitmap's pixels. It is declared after the bitmap and so
    // is destroyed before it.
    std::unique_ptr<TextDevice> device(
        FreeTypeTextBackend::Instance().CreateBitmapDevice(PixelTargetOf(bitmap)));
    TextFormat format;
    // The first name is not in the private font set, so the face must come from the second name of
    // the list.
    format.SetFontName("Missing Family,@sans");
    format.size = -360;  // 18 pixels at one twentieth
    PainterField field;
    field.displayed = true;
    field.verticalScale = FIXED_ONE / 20;
    // The field keeps a pointer to the format, which therefore has to outlive the painting.
    field.baseFormat = &format;
    TextPainter painter(&field);
    painter.BeginPaint(device.get());
    painter.DrawBox(0, 0, 239, 39);
    painter.SelectFormat(format);
    const std::string word = "Device text, 18px";
    std::vector<uint16_t> codes(word.begin(), word.end());
    // Measuring uses the selected format, so SelectFormat comes first, and the width is kept for
    // the check of where the ink ends.
    int32_t width = painter.MeasureChars(CharCodes::Of(codes.data(), int32_t(codes.size())));
    painter.DrawChars(6, 27, CharCodes::Of(codes.data(), int32_t(codes.size())), 0xFF802010);
    painter.EndPaint();
    Look(bitmap, "device-text.png");
    EXPECT_GT(width, 100);
    EXPECT_LT(width, 230);
    EXPECT_EQ(PixelAt(bitmap, 0, 20), 0xFF000000u);  // border
    EXPECT_EQ(PixelAt(bitmap, 120, 2), 0xFFFFFFFFu);  // box inside
    // Ink in the text colour, between the pen and the measured width.
    bool coloured = false;
    // The loops leave out the outermost pixels, where the box's black border would count as ink.
    for (int32_t x = 1; x < 238; ++x) {
        for (int32_t y = 1; y < 38; ++y) {
            uint32_t p = PixelAt(bitmap, x, y);
            if (p == 0xFFFFFFFFu) continue;
            EXPECT_GE(x, 6 - 1);
            EXPECT_LE(x, 6 + width + 1);
            // The text colour 0xFF802010 appears in the bitmap as 0xFF102080, with its first and
            // third colour bytes exchanged. One such pixel is enough, as pixels at a letter's edge
            // may be blends with the white box.
            coloured |= p == 0xFF102080u;
        }
    }
    EXPECT_TRUE(coloured);
    // The device font made for the format during the paint must be gone once EndPaint has run.
    EXPECT_EQ(format.deviceFont, nullptr);
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

TEST(RealFont, ShiftJisDeviceTextDecodesDoubleByteCells) {
    ASSERT_TRUE(test::UsePrivateFonts());
    DeviceBitmap bitmap;
    ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 120, 30, false));
    std::unique_ptr<TextDevice> device(
        FreeTypeTextBackend::Instance().CreateBitmapDevice(PixelTargetOf(bitmap)));
    TextFormat format;
    format.SetFontName("DejaVu Sans");
    format.flags = FMT_SHIFT_JIS;
    // At one twentieth this is a font of 20 pixels.
    format.size = -400;
    PainterField field;
    field.displayed = true;
    field.verticalScale = FIXED_ONE / 20;
    field.baseFormat = &format;
    TextPainter painter(&field);
    painter.BeginPaint(device.get());
    // A white ground lets the loop below take every pixel that is not white as ink.
    painter.FillRect(0, 0, 120, 30, 0xFFFFFFFF);
    painter.SelectFormat(format);
    const uint16_t greek[] = {0x839F, 0x83A0, 0x83A1};  // capital alpha, beta, gamma
    const uint16_t one[] = {0x839F};
    int32_t width = painter.MeasureChars(CharCodes::Of(greek, 3));
    int32_t alpha = painter.MeasureChars(CharCodes::Of(one, 1));
    painter.DrawChars(2, 24, CharCodes::Of(greek, 3), 0xFF000000);
    painter.EndPaint();
    Look(bitmap, "device-shift-jis.png");
    // Three glyphs of a 20-pixel font, not six byte-sized replacements.
    EXPECT_GT(alpha, 8);
    // The width of three capitals must lie between two and four alphas: with an alpha of 14
    // pixels, from 29 to 55.
    EXPECT_LT(width, 4 * alpha);
    EXPECT_GT(width, 2 * alpha);
    int32_t inked = 0;
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 120; ++x) {
            if (PixelAt(bitmap, x, y) == 0xFFFFFFFFu) continue;
            ++inked;
            EXPECT_GE(x, 2);
            EXPECT_LE(x, 2 + width);
        }
    }
    // Without this count a blank bitmap would pass, since the position checks run only for inked
    // pixels.
    EXPECT_GT(inked, 50);
}

}  // namespace
}  // namespace qvz
