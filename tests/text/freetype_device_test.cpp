// The FreeType back end against the private font set: family answers,
// advances shared by measuring and drawing, bounds, colour, clipping and the
// code-page conversion. Glyph pixels are not compared exactly.
#include "platform/text_device_freetype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/font_codepage.h"
#include "platform/font_config.h"
#include "private_fonts.h"

namespace qvz {
namespace {

// Draws text, fills and lines into white 32-bit canvases through devices of the FreeType back end
// and looks at which pixels changed. A test creates a device on a canvas, creates a font from a
// description and selects it before measuring or drawing. The back end is one shared instance, so
// its caches outlive a single test and are judged by differences, not totals. Exact values are
// expected where the result does not depend on glyph shapes.
constexpr uint32_t WHITE = 0xFFFFFFFF;

struct Canvas {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), WHITE) {}
    // The target points into the pixel vector, with the width as row length. The canvas must
    // therefore outlive the device and must not be resized meanwhile.
    PixelTarget Target() { return {pixels.data(), width, height, width}; }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The box of pixels that are no longer white; empty when none changed.
    Rect Changed() const {
        Rect r;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if (At(x, y) == WHITE) continue;
                // The first changed pixel starts the box; growing the empty rectangle instead
                // would pull in the origin. A single pixel at (7, 3) gives x 7 to 8 and y 3 to 4,
                // upper bounds excluded.
                if (r.IsEmpty()) r = Rect{x, x + 1, y, y + 1};
                r.xmin = std::min(r.xmin, x);
                r.xmax = std::max(r.xmax, x + 1);
                r.ymin = std::min(r.ymin, y);
                r.ymax = std::max(r.ymax, y + 1);
            }
        }
        return r;
    }
};

class FreeTypeDeviceTest : public ::testing::Test {
protected:
    FreeTypeTextBackend& backend = FreeTypeTextBackend::Instance();

    // Runs before each test, so that family answers depend on the private set and not on the fonts
    // of the machine.
    void SetUp() override { ASSERT_TRUE(test::UsePrivateFonts()); }

    std::unique_ptr<DeviceFont> Font(TextDevice& device, const char* face, int32_t height,
                                     bool bold = false) {
        DeviceFontDesc desc;
        desc.height = height;
        desc.weight = bold ? FONT_WEIGHT_BOLD : FONT_WEIGHT_DEFAULT;
        // A name too long for the array is cut and still terminated.
        snprintf(desc.faceName, sizeof desc.faceName, "%s", face);
        return std::unique_ptr<DeviceFont>(device.CreateFont(desc));
    }

    static int32_t Extent(TextDevice& device, const char* text) {
        return device.TextExtent(reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)));
    }
    static void Draw(TextDevice& device, int32_t x, int32_t y, const char* text) {
        device.DrawText(x, y, reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)));
    }
};

TEST_F(FreeTypeDeviceTest, FamiliesAreAskedForThemselves) {
    EXPECT_TRUE(backend.FamilyExists("DejaVu Sans"));
    EXPECT_TRUE(backend.FamilyExists("DejaVu Serif"));
    // Font matching offers a substitute for nearly any name, so the answer has to be compared with
    // the name that was asked for.
    EXPECT_FALSE(backend.FamilyExists("No Such Family"));
    EXPECT_FALSE(backend.FamilyExists(""));
    // Pattern syntax in a name is part of the family value, not a property.
    EXPECT_FALSE(backend.FamilyExists("DejaVu Sans:weight=200"));
    // A generic name has a match but is no family itself; resolving it is the separate call below.
    EXPECT_FALSE(backend.FamilyExists("sans-serif"));
    char family[64];
    ASSERT_TRUE(backend.ResolveGenericFamily("monospace", family, sizeof family));
    EXPECT_STREQ(family, "DejaVu Sans Mono");
}

TEST_F(FreeTypeDeviceTest, MeasuringAndDrawingShareWholePixelAdvances) {
    Canvas whole(200, 40), pieces(200, 40);
    std::unique_ptr<TextDevice> a(backend.CreateBitmapDevice(whole.Target()));
    std::unique_ptr<TextDevice> b(backend.CreateBitmapDevice(pieces.Target()));
    auto fontA = Font(*a, "DejaVu Sans", -17);
    auto fontB = Font(*b, "DejaVu Sans", -17);
    ASSERT_TRUE(fontA && fontB);
    a->SelectFont(fontA.get());
    b->SelectFont(fontB.get());
    // Pairs such as "AV" and "Wo" are usual kerning candidates and "fi" a usual ligature, so
    // either would make the sum differ from the whole.
    const char* text = "AVATAR Wolf fiddle";
    int32_t width = Extent(*a, text);
    int32_t sum = 0;
    for (const char* p = text; *p; ++p) sum += Extent(*a, std::string(1, *p).c_str());
    EXPECT_EQ(width, sum);  // no kerning, integer advances
    // Guards against advances that are all zero, for which the sums would agree as well.
    EXPECT_GT(width, 17 * 6);

    Draw(*a, 5, 25, text);
    int32_t x = 5;
    for (const char* p = text; *p; ++p) {
        std::string one(1, *p);
        Draw(*b, x, 25, one.c_str());
        // Each piece starts where measuring says the last one ended. Equal pixels then prove that
        // drawing moves by the same advances.
        x += Extent(*b, one.c_str());
    }
    EXPECT_EQ(whole.pixels, pieces.pixels);

    Rect ink = whole.Changed();
    DeviceTextMetrics m = a->TextMetrics();
    // Two pixels of slack at the sides, as a glyph may reach slightly beyond its advance; above
    // and below, ascent and descent must hold exactly.
    EXPECT_GE(ink.xmin, 5 - 2);
    EXPECT_LE(ink.xmax, 5 + width + 2);
    EXPECT_GE(ink.ymin, 25 - m.ascent);
    EXPECT_LE(ink.ymax, 25 + m.descent);
    EXPECT_GT(m.ascent, m.descent);
    EXPECT_GT(m.averageWidth, 0);
}

TEST_F(FreeTypeDeviceTest, TextIsDrawnInTheTextColourInsideTheClip) {
    Canvas canvas(120, 40);
    std::unique_ptr<TextDevice> device(backend.CreateBitmapDevice(canvas.Target()));
    auto font = Font(*device, "DejaVu Sans", -30, true);
    ASSERT_TRUE(font);
    device->SelectFont(font.get());
    // Colours given to the device have red in the lowest byte, while canvas pixels have it above
    // green and blue, hence 0xFFFF0000 below.
    device->SetTextColor(0x0000FF);  // red
    device->IntersectClip(0, 0, 30, 40);
    Draw(*device, 2, 30, "HHHHHH");
    Rect ink = canvas.Changed();
    EXPECT_LE(ink.xmax, 30);
    bool solidRed = false;
    // At least one pixel must be fully covered, or a text blended too weakly would pass.
    for (uint32_t pixel : canvas.pixels) solidRed |= pixel == 0xFFFF0000;
    EXPECT_TRUE(solidRed);
    for (uint32_t pixel : canvas.pixels) {
        uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
        // Red over white leaves red at 255 and lowers green and blue alike. Unequal values would
        // mean colour fringes from subpixel rendering.
        EXPECT_EQ(red, 0xFFu);
        EXPECT_EQ(green, blue);
    }
    // A taller font measures wider: the request height reached the face.
    auto small = Font(*device, "DejaVu Sans", -10, true);
    // Measured while the large font is still selected; the next line replaces it.
    int32_t large = Extent(*device, "HHHH");
    device->SelectFont(small.get());
    EXPECT_LT(Extent(*device, "HHHH"), large);
}

TEST_F(FreeTypeDeviceTest, FillsAndLinesArePixelExactAndClipped) {
    Canvas canvas(10, 10);
    std::unique_ptr<TextDevice> device(backend.CreateBitmapDevice(canvas.Target()));
    // The right and bottom edges are excluded and the part left of the canvas is cut: columns 0 to
    // 2 and rows 2 to 3 are filled.
    device->FillRect(-5, 2, 3, 4, 0x00FF00);
    device->DrawLine(0, 8, 10, 8, 0x000000);
    // Set only after the fill and the first line, which reach columns left of 5.
    device->IntersectClip(5, 0, 20, 10);
    device->DrawLine(0, 0, 9, 9, 0xFF0000);  // blue, only the clipped half
    EXPECT_EQ(canvas.At(0, 2), 0xFF00FF00u);
    EXPECT_EQ(canvas.At(2, 3), 0xFF00FF00u);
    EXPECT_EQ(canvas.At(3, 3), WHITE);
    EXPECT_EQ(canvas.At(9, 8), 0xFF000000u);
    EXPECT_EQ(canvas.At(4, 4), WHITE);
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(9, 9), WHITE);  // the end point is not drawn
    // A default clip lifts the restriction. The white fill must then reach the green columns too,
    // or the canvas would not end up unchanged.
    device->SetClip(DeviceClip{});
    device->FillRect(0, 0, 1000000, 1000000, 0xFFFFFF);
    EXPECT_EQ(canvas.Changed().IsEmpty(), true);
}

TEST_F(FreeTypeDeviceTest, GlyphsAreRenderedOnceAndFacesShared) {
    Canvas canvas(100, 30);
    std::unique_ptr<TextDevice> device(backend.CreateBitmapDevice(canvas.Target()));
    auto font = Font(*device, "DejaVu Serif", -19);
    device->SelectFont(font.get());
    Draw(*device, 0, 20, "cache me");
    // Read after the first drawing, which may have had to render its glyphs.
    uint64_t rendered = backend.CacheStats().glyphsRendered;
    uint32_t faces = backend.CacheStats().faces;
    // A second font object with an equal description, while the first is still alive: the glyphs
    // must be shared between fonts, not kept per object.
    auto again = Font(*device, "DejaVu Serif", -19);
    device->SelectFont(again.get());
    Draw(*device, 0, 20, "cache me");
    EXPECT_EQ(backend.CacheStats().glyphsRendered, rendered);
    EXPECT_EQ(backend.CacheStats().faces, faces);
}

TEST(CodePages, BytesDecodeThroughTheirCodePage) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool shiftJis;
        std::u32string want;
    };
    // Results are counted in characters, not bytes: in the third case 0x82 and 0xA0 form one
    // character, so four bytes give three.
    const Case cases[] = {
        {{'A', 0x80, 0xE9}, false, U"A\u20AC\u00E9"},
        {{0x81}, false, U"\uFFFD"},  // undefined in Windows-1252
        {{0x82, 0xA0, 'x', 0xB1}, true, U"\u3042x\uFF71"},
        {{'a', 0x82}, true, U"a\uFFFD"},  // a lead byte without its trail
    };
    for (const Case& c : cases) {
        char32_t out[8] = {};
        int32_t n = DecodeCodePage(c.bytes.data(), int32_t(c.bytes.size()), c.shiftJis, out, 8);
        // Built from the returned count, as the output is not expected to carry a terminator.
        EXPECT_EQ(std::u32string(out, size_t(n)), c.want);
    }
    char32_t one[1];
    const uint8_t two[] = {'a', 'b'};
    // With room for one character the second byte is dropped, and the count reports only what was
    // written.
    EXPECT_EQ(DecodeCodePage(two, 2, false, one, 1), 1);
}

}  // namespace
}  // namespace qvz
