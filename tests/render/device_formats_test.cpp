// Rendering into every destination format: device bitmaps with their
// palettes, scenes whose pixels must equal the 32-bit render of the same
// scene mapped through the format (solid fills through their pattern blocks,
// gradients through the format's writer), error diffusion carried from row
// to row, and the format trials.
#include <gtest/gtest.h>

#include <vector>

#include "geom/matrix.h"
#include "render/bitmap_device_format.h"
#include "render/bitmap_pixel_formats.h"
#include "render/dither_pattern.h"
#include "render/palette_record.h"
#include "render_fixture.h"

namespace qvz::test {
namespace {

constexpr int32_t W = 23, H = 13;

// The raw value of pixel x of a row.
uint32_t RawPixel(const uint8_t* row, int32_t bitsPerPixel, int32_t x) {
    switch (bitsPerPixel) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> (4 - 4 * (x & 1))) & 15;
    case 8: return row[x];
    case 16: return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24: return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
    default:
        return uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16 |
               uint32_t(row[4 * x + 3]) << 24;
    }
}

RenderColor ColorAt(const DeviceBitmap& b32, int32_t x, int32_t y) {
    uint32_t p = PixelAt(b32, x, y);
    return {uint16_t(p & 0xFF), uint16_t(p >> 8 & 0xFF), uint16_t(p >> 16 & 0xFF), uint16_t(p >> 24)};
}

// The palette each palette format is tested with: black and white, four and
// sixteen greys, the 216-colour cube.
struct Palette {
    PaletteRecord* record = nullptr;
    explicit Palette(int32_t format) {
        uint32_t colors[256];
        uint32_t n = 0;
        if (format == DEVICE_INDEX2) {
            for (uint32_t i = 0; i < 4; ++i) colors[n++] = (i * 85) * 0x010101u;
        } else if (format <= DEVICE_INDEX8) {
            n = DefaultPaletteColors(format == DEVICE_INDEX1 ? 1 : format == DEVICE_INDEX4 ? 4 : 8, colors);
        }
        if (n) record = AcquirePaletteRecord(colors, n);
    }
    ~Palette() { ReleasePaletteRecord(record); }
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;
};

enum class Content { Solids, Gradient };

void Build(RenderScene& s, Content content) {
    int32_t k = s.rasterizer.aa;
    if (content == Content::Solids) {
        RenderObject& back = s.NewObject();
        s.Box(back, s.Solid(back, 200, 120, 40), 0, 0, W, H);
        RenderObject& shapes = s.NewObject();
        s.Polygon(shapes, s.Solid(shapes, 30, 200, 90, 255, 1), {{2 * k, 1 * k}, {20 * k, 4 * k}, {6 * k, 12 * k}});
        s.Polygon(shapes, s.Solid(shapes, 250, 10, 130, 255, 2), {{9 * k, 0}, {22 * k, 0}, {22 * k, 9 * k}});
        return;
    }
    RenderObject& o = s.NewObject();
    auto* f = static_cast<FillStyle*>(PoolAlloc(s.pools.fillPool));
    *f = FillStyle{};
    f->owner = &s.rasterizer;
    f->id = 1;
    f->kind = FillKind::Gradient;
    f->fillType = GRADIENT_LINEAR;
    f->color = RenderColor{0, 0, 255, 255};
    f->gradient.count = 3;
    f->gradient.ratios[1] = 128;
    f->gradient.ratios[2] = 255;
    f->gradient.colors[0] = PackRGBA(250, 30, 10, 255);
    f->gradient.colors[1] = PackRGBA(90, 160, 220, 255);
    f->gradient.colors[2] = PackRGBA(20, 240, 60, 255);
    // The gradient square's -16384..16384 across the frame, tilted.
    Matrix m;
    m.a = Fixed(W * 65536 / 32768);
    m.b = m.a / 3;
    m.c = -m.b;
    m.d = m.a;
    m.tx = W / 2 * 256;
    m.ty = H / 2 * 256;
    f->gradient.matrix = m;
    f->gradient.inverse = MatrixInvert(m);
    f->next = o.fills;
    o.fills = f;
    PrepareFill(*f);
    s.Box(o, f, 0, 0, W, H);
}

// What painting `color` at (x, y) into `format` gives: the colour's pattern
// block for solids, the format's writer for gradients.
uint32_t Expected(Content content, int32_t format, const PaletteRecord* palette, RenderColor color, int32_t x,
                  int32_t y) {
    std::vector<uint8_t> row(size_t(DeviceRowStride(format, W)), 0);
    SpanTarget t;
    t.row = row.data();
    t.pixelRow = y;
    t.palette = palette;
    t.spanMode = 1;
    if (content == Content::Solids) {
        PatternBlock block;
        BuildPatternBlock(format, color, palette, 0, block);
        SOLID_PAINTERS[format](block, t, x, x + 1);
    } else {
        PIXEL_FORMATS[format].write(t, x, x + 1, &color);
    }
    return RawPixel(row.data(), PIXEL_FORMATS[format].bitsPerPixel, x);
}

TEST(DeviceFormats, ScenesMatchThe32BitRenderMappedThroughTheFormat) {
    for (Content content : {Content::Solids, Content::Gradient}) {
        RenderScene reference(W, H, 1);
        Build(reference, content);
        reference.QueueAllAndRender();
        for (int32_t format = 0; format < 7; ++format) {
            Palette palette(format);
            bool bottomUp = format & 1;
            RenderScene s(W, H, 1, format, palette.record, bottomUp);
            ASSERT_EQ(s.bitmap.format, format);
            Build(s, content);
            s.QueueAllAndRender();
            int32_t wrong = 0;
            for (int32_t y = 0; y < H && wrong < 3; ++y) {
                for (int32_t x = 0; x < W && wrong < 3; ++x) {
                    uint32_t want = Expected(content, format, palette.record, ColorAt(reference.bitmap, x, y), x, y);
                    uint32_t got = RawPixel(RowAt(s.bitmap, y), s.bitmap.bitsPerPixel, x);
                    if (got != want) {
                        ++wrong;
                        ADD_FAILURE() << (content == Content::Solids ? "solids" : "gradient") << " format "
                                      << format << " pixel " << x << "," << y << " got " << got << " want "
                                      << want;
                    }
                }
            }
        }
    }
}

// At factor 4 palette targets diffuse the error: what a row leaves below
// reaches the next row, and the rows are gone when the pass ends.
TEST(DeviceFormats, ErrorDiffusionCarriesAcrossScanlines) {
    RenderScene reference(W, H, 4);
    Build(reference, Content::Gradient);
    reference.QueueAllAndRender();
    Palette palette(DEVICE_INDEX8);
    RenderScene s(W, H, 4, DEVICE_INDEX8, palette.record, false);
    Build(s, Content::Gradient);
    s.QueueAllAndRender();
    EXPECT_TRUE(s.rasterizer.diffusion.current.Empty());

    // The same conversion row after row, with the errors carried and without.
    auto convert = [&](bool carry) {
        std::vector<uint8_t> indices(size_t(W) * H);
        ErrorDiffusionRows rows;
        for (int32_t y = 0; y < H; ++y) {
            if (!carry) ReleaseErrorRows(rows);
            EXPECT_TRUE(PrepareErrorRows(rows, W + 2));
            if (carry && y > 0) AdvanceErrorRows(rows);
            std::vector<RenderColor> colors;
            for (int32_t x = 0; x < W; ++x) colors.push_back(ColorAt(reference.bitmap, x, y));
            IndexTarget target{palette.record->colors, &palette.record->cube, y, 0, &rows};
            ColorToIndexDiffused(target, 0, W, colors.data(), indices.data() + size_t(y) * W);
        }
        ReleaseErrorRows(rows);
        return indices;
    };
    std::vector<uint8_t> carried = convert(true), fresh = convert(false);
    ASSERT_NE(carried, fresh);  // the scene does carry error downwards
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            ASSERT_EQ(RowAt(s.bitmap, y)[x], carried[size_t(y) * W + size_t(x)]) << x << "," << y;
        }
    }
}

TEST(DeviceFormats, BitmapsHoldTheirPalettes) {
    int32_t before = PaletteRecordCount();
    struct Case {
        int32_t bits, format, stride, colors;
    } cases[] = {{1, 0, 4, 2}, {4, 2, 12, 16}, {8, 3, 24, 216}, {16, 4, 48, 0}, {24, 6, 72, 0}, {32, 7, 92, 0}};
    for (const Case& c : cases) {
        DeviceBitmap b;
        ASSERT_TRUE(CreateWithDepth(b, c.bits, nullptr, W, 2, true)) << c.bits;
        EXPECT_EQ(b.format, c.format);
        EXPECT_EQ(b.bitsPerPixel, c.bits);
        EXPECT_EQ(b.stride, c.stride) << c.bits;
        EXPECT_EQ(b.palette ? int32_t(b.palette->count) : 0, c.colors) << c.bits;
        if (b.palette) {
            EXPECT_EQ(b.palette->referenceCount, 1);
        }
    }
    EXPECT_EQ(PaletteRecordCount(), before);  // released with their bitmaps

    // A given palette is shared: the bitmap adds a reference and drops it.
    Palette given(DEVICE_INDEX8);
    {
        DeviceBitmap b;
        ASSERT_TRUE(CreateWithDepth(b, 8, given.record, 4, 4, false));
        EXPECT_EQ(b.palette, given.record);
        EXPECT_EQ(given.record->referenceCount, 2);
    }
    EXPECT_EQ(given.record->referenceCount, 1);
}

TEST(DeviceFormats, TrialsOnLinux) {
    ConversionTrial conversion;
    for (int32_t format = 0; format < PIXEL_FORMAT_COUNT; ++format) {
        EXPECT_GE(conversion.TimeCopy(format, true), 0) << format;
        EXPECT_GE(conversion.TimeCopy(format, false), 0) << format;
    }
    EXPECT_LT(conversion.TimeCopy(9, false), 0);

    // Headless: the fixed answer wins wherever it is a candidate.
    FixedFormatTrial fixed({7, false});
    struct Case {
        int32_t depth, format;
        bool bottomUp;
    } cases[] = {{32, 7, false}, {24, 7, false}, {16, 4, true}};
    for (const Case& c : cases) {
        DeviceFormatChoice got = ChooseDeviceFormat(c.depth, fixed);
        EXPECT_EQ(got.format, c.format) << c.depth;
        EXPECT_EQ(got.bottomUp, c.bottomUp) << c.depth;
    }
}

}  // namespace
}  // namespace qvz::test
