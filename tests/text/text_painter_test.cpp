// TextPainter in both modes: recorded device calls and recorded render data.
#include "text/text_painter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "recording_backend.h"

namespace qvz {
namespace {

using Log = std::vector<std::string>;

// Drives TextPainter between BeginPaint and EndPaint in its two modes. DevicePainterTest paints on
// a device of the recording back end and compares the log of device calls, where the order counts.
// OutlinePainterTest paints into a RecordingCanvas, which keeps the fills and calls it receives,
// and compares their layers, coordinates and fill handles. What a PainterField holds decides the
// mode: its outlines flag leads to the canvas, otherwise the device is used.
class DevicePainterTest : public test::RecordingBackendTest {
protected:
    PainterField field;
    TextFormat formats[2];
    TextFormat base;

    void SetUp() override {
        // Installs the recording back end, so it must run before any device is created.
        RecordingBackendTest::SetUp();
        backend.families = {"Sans", "Serif"};
        formats[0].SetFontName("Sans");
        // In twips: the field's scale of one twentieth turns -200 into the -10 seen in the log.
        formats[0].size = -200;
        formats[1].SetFontName("Serif");
        formats[1].size = -400;
        base.SetFontName("Sans");
        field.runFormats = formats;
        field.runFormatCount = 2;
        field.baseFormat = &base;
        field.displayed = true;
        field.verticalScale = FIXED_ONE / 20;  // twips to pixels
    }
};

TEST_F(DevicePainterTest, NestedPaintsSetUpAndRestoreOnlyOnce) {
    std::unique_ptr<TextDevice> device(backend.CreateDevice());
    // An unusual colour, so that its return at the end of the log proves the device's state was
    // restored.
    device->SetTextColor(0x123456);
    // Drops the set-up calls, leaving what the painter itself does.
    backend.log.clear();
    TextPainter painter(&field);
    painter.BeginPaint(device.get());
    painter.BeginPaint(device.get());
    EXPECT_EQ(painter.CurrentMode(), TextPainter::Mode::DEVICE);
    painter.SelectFormat(formats[0]);
    painter.ClipToRect(0, 0, 50, 20);
    painter.ClipToRect(5, 5, 40, 10);
    // Returns the number of paints still open. The inner end must leave the mode and the fonts
    // alone.
    EXPECT_EQ(painter.EndPaint(), 1);
    EXPECT_EQ(painter.CurrentMode(), TextPainter::Mode::DEVICE);
    EXPECT_NE(formats[0].deviceFont, nullptr);
    EXPECT_EQ(painter.EndPaint(), 0);
    // One call too many stays at 0 and adds nothing to the log.
    EXPECT_EQ(painter.EndPaint(), 0);
    EXPECT_EQ(painter.CurrentMode(), TextPainter::Mode::NONE);
    // The inner BeginPaint and EndPaint leave no trace. The outermost end deselects the font,
    // lifts the clip and puts the old colour back, in that order.
    EXPECT_EQ(backend.log, (Log{"font Sans -10 0 0 0", "select Sans", "intersect 0 0 50 20",
                                "intersect 5 5 40 10", "select none", "clip none",
                                "color 123456"}));
    EXPECT_EQ(formats[0].deviceFont, nullptr);
    EXPECT_EQ(backend.fontsAlive, 0);
}

TEST_F(DevicePainterTest, FormatsSelectOnceAndMetricsComeFromTheDevice) {
    TextPainter painter(&field);
    // With no device given, the painter opens a memory device and has to close it again, as the
    // log's first and last entries show.
    painter.BeginPaint(nullptr);
    painter.SelectFormat(formats[1]);
    TextFormat same = formats[1];
    same.flags |= FMT_METRICS_VALID;
    // Must not create or select a second font; the log holds one of each.
    painter.SelectFormat(same);  // differs only in the metrics flag
    painter.EnsureMetrics(formats[1]);
    EXPECT_EQ(formats[1].flags & FMT_METRICS_VALID, FMT_METRICS_VALID);
    EXPECT_EQ(formats[1].ascent, 16);  // 20 pixels: 4/5 and 1/5
    EXPECT_EQ(formats[1].descent, 4);
    EXPECT_EQ(formats[1].averageWidth, 10);
    const uint16_t codes[] = {'a', 0x82A0, 'b'};  // the double-byte code is two bytes
    // The recording device gives each byte 10 pixels, so 1 + 2 + 1 bytes measure 40.
    EXPECT_EQ(painter.MeasureChars(CharCodes::Of(codes, 3)), 4 * 10);
    painter.DrawChars(3, 17, CharCodes::Of(codes, 3), 0xFF336699);
    painter.EndPaint();
    EXPECT_EQ(backend.log, (Log{"open memory", "font Serif -20 0 0 0", "select Serif",
                                "color 336699", "text 3 17 a..b", "select none", "color 000000",
                                "close"}));
    EXPECT_EQ(backend.devicesAlive, 0);
}

TEST_F(DevicePainterTest, BoxIsAWhiteFillAndFourBlackLines) {
    std::unique_ptr<TextDevice> device(backend.CreateDevice());
    backend.log.clear();
    TextPainter painter(&field);
    painter.BeginPaint(device.get());
    painter.DrawBox(1, 2, 30, 40);
    // Device colours have no alpha, so the 0x80 is dropped and ff0000 is what arrives.
    painter.FillRect(0, 0, 5, 5, 0x80FF0000);
    painter.DrawLine(0, 9, 8, 9, 0xFF00FF00, true);
    painter.EndPaint();
    EXPECT_EQ(backend.log,
              (Log{"fill 1 2 30 40 ffffff", "line 1 2 30 2 000000", "line 1 40 30 40 000000",
                   "line 1 2 1 40 000000", "line 30 2 30 40 000000", "fill 0 0 5 5 ff0000",
                   "line 0 9 8 9 00ff00", "color 000000"}));
}

TEST_F(DevicePainterTest, DeviceColorFollowsTheFieldTransform) {
    TextPainter unattached(nullptr);
    // Without a field there is no transform to apply, and just the alpha byte is removed.
    EXPECT_EQ(unattached.DeviceColor(0xFF336699), 0x336699u);
    TextPainter painter(&field);
    EXPECT_EQ(painter.DeviceColor(0xFF336699), 0x336699u);
    field.transform.redAdd = 255;
    field.transform.flags = CXFORM_HAS_ADD;
    // Red is the low byte: 0x99 plus 255 is held at 0xFF, and the other channels stay.
    EXPECT_EQ(painter.DeviceColor(0xFF336699), 0x3366FFu);
}

struct CanvasCall {
    std::string what;
    TextLayer layer;
    Matrix matrix;
    // Rect lists xmin, xmax, ymin, ymax. For a line it holds the two end points in that layout,
    // not a sorted box.
    Rect rect;
    TextFill fill;
};

// Keeps what the painter asks for instead of building edges. Fill handles are the addresses of
// entries in fills, or of clipFills for the mask.
class RecordingCanvas : public OutlineCanvas {
public:
    struct Fill {
        TextLayer layer;
        RGBA color;
        RenderColor premultiplied;
        bool transparent;
        int32_t id;
    };
    std::vector<Fill> fills;
    std::vector<CanvasCall> calls;
    bool clipLayer = false;
    int clipFills = 0;
    int buildersMade = 0;
    int discards = 0;

    bool IsClipLayer() const override { return clipLayer; }
    TextFill FindFill(TextLayer layer, RGBA color) override {
        // Layer and colour must both match, so the same colour in two layers makes two fills.
        for (Fill& f : fills) {
            if (f.layer == layer && f.color == color) return &f;
        }
        return nullptr;
    }
    TextFill AddSolidFill(TextLayer layer, RGBA color, const RenderColor& premultiplied,
                          bool transparent) override {
        // Ids count from 1 within each layer: the next one is the highest so far in that layer
        // plus one.
        int32_t id = 1;
        for (const Fill& f : fills) {
            if (f.layer == layer && f.id >= id) id = f.id + 1;
        }
        // Handles point into the vector, so it must not move when it grows. Reserving 16 keeps
        // them valid for up to 16 fills.
        fills.reserve(16);
        fills.push_back({layer, color, premultiplied, transparent, id});
        return &fills.back();
    }
    TextFill MakeClipFill() override {
        ++clipFills;
        return &clipFills;
    }
    void BuildGlyph(const FontDefinition&, const GlyphOutline& outline, const Matrix& device,
                    const Rect& bounds, TextFill fill) override {
        // The call names no layer; glyphs are recorded under TEXT.
        calls.push_back({"glyph " + std::to_string(outline.start), TextLayer::TEXT, device, bounds, fill});
    }
    void AddRectEdges(TextLayer layer, const Rect& rect, const Matrix& matrix, TextFill fill,
                      bool stroked) override {
        calls.push_back({stroked ? "stroke-rect" : "rect", layer, matrix, rect, fill});
    }
    bool MakeBuilder(TextLayer) override {
        ++buildersMade;
        return true;
    }
    void StrokeLine(TextLayer layer, Point from, Point to, TextFill fill) override {
        // No matrix comes with a line, since its end points have already been through the field
        // matrix.
        calls.push_back({"line", layer, Matrix{}, Rect{from.x, to.x, from.y, to.y}, fill});
    }
    void DiscardBuilders() override { ++discards; }
};

class OutlinePainterTest : public ::testing::Test {
protected:
    std::vector<uint8_t> fontBody;
    FontDefinition font;
    test::NamedFonts catalog;
    RecordingCanvas canvas;
    PainterField field;
    TextFormat format;

    void SetUp() override {
        test::FontRecipe recipe;
        recipe.name = "Glyphs";
        recipe.glyphs = {{0x10, 0}, {0x10, 0}};
        recipe.codes = {'a', 'b'};
        recipe.ascent = 900;
        recipe.descent = 300;
        recipe.advances = {600, 1000};
        fontBody = test::FontForm2Body(recipe);
        font = test::FontView(fontBody);
        catalog.Add("Glyphs", 0, font);
        field.outlines = true;
        field.displayed = true;
        field.fonts = &catalog;
        field.canvas = &canvas;
        // Half scale plus an offset, so a missing or doubled transform shows in the expected
        // numbers: x 10 becomes 105.
        field.matrix = Matrix{0x8000, 0, 0, 0x8000, 100, 200};
        field.bounds = Rect{0, 2000, 0, 400};
        format.SetFontName("Glyphs");
        format.size = -240;
    }

    int32_t Start(uint32_t glyph) {
        GlyphOutline o;
        EXPECT_TRUE(FindGlyphOutline(font, glyph, &o));
        return o.start;
    }
};

TEST_F(OutlinePainterTest, MeasuresWithScaledAdvancesAndSkipsUnknownCodes) {
    TextPainter painter(&field);
    painter.BeginPaint(nullptr);
    EXPECT_EQ(painter.CurrentMode(), TextPainter::Mode::OUTLINE);
    // No SelectFormat comes before the measuring below, so this call must also leave the format
    // selected.
    painter.EnsureMetrics(format);
    EXPECT_EQ(format.ascent, 900 * 240 / 1024);
    EXPECT_EQ(format.descent, 300 * 240 / 1024);
    // The average width is half of ascent plus descent: 900 and 300 units scale to 210 and 70,
    // giving 140.
    EXPECT_EQ(format.averageWidth, (210 + 70) / 2);
    const uint16_t codes[] = {'a', 'z', 'b', 'a'};
    // The 'z' has no glyph and adds nothing. The others scale to 140, 234 and 140, and each is
    // rounded down before the sum of 514.
    EXPECT_EQ(painter.MeasureChars(CharCodes::Of(codes, 4)), 140 + 234 + 140);

    TextFormat missing = format;
    missing.SetFontName("Nothing");
    painter.SelectFormat(missing);
    // A font that cannot be found measures as zero and does not fail.
    EXPECT_EQ(painter.MeasureChars(CharCodes::Of(codes, 4)), 0);
    DeviceTextMetrics none = painter.FontMetrics();
    EXPECT_EQ(none.ascent + none.descent + none.averageWidth, 0);
    painter.EndPaint();
}

TEST_F(OutlinePainterTest, DrawsGlyphsThroughTheFieldMatrixWithOneSharedFill) {
    TextPainter painter(&field);
    painter.BeginPaint(nullptr);
    painter.SelectFormat(format);
    struct Cell {
        uint32_t attributes;
        uint16_t code;
    };
    const Cell cells[] = {{0, 'b'}, {7, 'z'}, {0, 'a'}};
    // The codes sit inside larger cells, so the member pointer makes the reader step over the
    // attributes.
    painter.DrawChars(10, 300, CharCodes::Of(cells, 3, &Cell::code), 0x80FF0000);
    painter.EndPaint();

    ASSERT_EQ(canvas.fills.size(), 1u);
    EXPECT_EQ(canvas.fills[0].id, 1);
    EXPECT_TRUE(canvas.fills[0].transparent);
    // Alpha 0x80 is 128, used as 129/256, so blue 255 becomes 128.
    EXPECT_EQ(canvas.fills[0].premultiplied.blue, (129 * 255) >> 8);
    ASSERT_EQ(canvas.calls.size(), 2u);
    EXPECT_EQ(canvas.calls[0].what, "glyph " + std::to_string(Start(1)));
    EXPECT_EQ(canvas.calls[1].what, "glyph " + std::to_string(Start(0)));
    // G = 240/1024 scale at (10, 300), then the field's half scale.
    EXPECT_EQ(canvas.calls[0].matrix.a, 240 * 64 / 2);
    EXPECT_EQ(canvas.calls[0].matrix.tx, 5 + 100);
    EXPECT_EQ(canvas.calls[0].matrix.ty, 150 + 200);
    // The 'z' moves the pen by nothing, so 'a' follows 'b' directly: (10 + 234) / 2 + 100 = 222.
    EXPECT_EQ(canvas.calls[1].matrix.tx, (10 + 234) / 2 + 100);
    Rect bounds = canvas.calls[0].rect;
    // The field's 0 to 2000 maps to 100 to 1100, and each side is then 20 further in, which is 40
    // in field units. Vertically 0 to 400 becomes 220 to 380 in the same way.
    EXPECT_EQ(bounds.xmin, 20 + 100);
    EXPECT_EQ(bounds.xmax, 980 + 100);
    EXPECT_EQ(bounds.ymin, 20 + 200);
    EXPECT_EQ(bounds.ymax, 180 + 200);
    EXPECT_EQ(canvas.calls[0].fill, &canvas.fills[0]);
}

TEST_F(OutlinePainterTest, BoxFillLineAndClipMakeTheirRenderData) {
    TextPainter painter(&field);
    painter.BeginPaint(nullptr);
    painter.DrawBox(0, 0, 100, 50);
    painter.FillRect(1, 2, 3, 4, 0xFFFFFFFF);  // shares the box's white
    painter.DrawLine(0, 10, 40, 10, 0xFF0000FF, false);
    painter.DrawLine(0, 12, 40, 12, 0xFF0000FF, false);
    painter.ClipToRect(5, 6, 7, 8);
    painter.EndPaint();

    struct Want {
        const char* what;
        TextLayer layer;
        Rect rect;
    };
    // Rectangles keep field coordinates, as the matrix is handed over beside them. Lines arrive
    // transformed: x 0 to 40 becomes 100 to 120, and y 10 becomes 205.
    const Want want[] = {
        {"rect", TextLayer::OVERLAY, {0, 100, 0, 50}},
        {"stroke-rect", TextLayer::OVERLAY, {0, 100, 0, 50}},
        {"rect", TextLayer::OVERLAY, {1, 3, 2, 4}},
        {"line", TextLayer::TEXT, {100, 120, 205, 205}},
        {"line", TextLayer::TEXT, {100, 120, 206, 206}},
        {"rect", TextLayer::CLIP, {5, 7, 6, 8}},
    };
    ASSERT_EQ(canvas.calls.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(canvas.calls[i].what, want[i].what);
        EXPECT_EQ(canvas.calls[i].layer, want[i].layer);
        EXPECT_EQ(canvas.calls[i].rect.xmin, want[i].rect.xmin);
        EXPECT_EQ(canvas.calls[i].rect.xmax, want[i].rect.xmax);
        EXPECT_EQ(canvas.calls[i].rect.ymin, want[i].rect.ymin);
        EXPECT_EQ(canvas.calls[i].rect.ymax, want[i].rect.ymax);
    }
    EXPECT_EQ(canvas.calls[5].fill, &canvas.clipFills);
    // White and black in the overlay, red in the text layer.
    ASSERT_EQ(canvas.fills.size(), 3u);
    EXPECT_EQ(canvas.fills[1].id, 2);
    EXPECT_EQ(canvas.fills[2].id, 1);
    EXPECT_EQ(canvas.buildersMade, 2);
    // Expected once for the whole paint, although two builders were made.
    EXPECT_EQ(canvas.discards, 1);
}

TEST_F(OutlinePainterTest, ClippingFieldsPaintNothingButTheirClip) {
    canvas.clipLayer = true;
    TextPainter painter(&field);
    painter.BeginPaint(nullptr);
    painter.SelectFormat(format);
    const uint16_t codes[] = {'a'};
    painter.DrawChars(0, 0, CharCodes::Of(codes, 1), 0xFF000000);
    painter.DrawBox(0, 0, 10, 10);
    painter.ClipToRect(0, 0, 10, 10);
    painter.EndPaint();
    ASSERT_EQ(canvas.calls.size(), 1u);
    EXPECT_EQ(canvas.calls[0].layer, TextLayer::CLIP);
    // The clip's own fill comes from MakeClipFill and is not listed here.
    EXPECT_TRUE(canvas.fills.empty());
}

}  // namespace
}  // namespace qvz
