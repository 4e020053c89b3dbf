// Static text records decoded into fills and glyph placements.
#include "text/static_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "font_fixture.h"

namespace qvz {
namespace {

// Feeds hand-written text records to DrawStaticText and checks what reaches the target. TextHeader
// and Glyphs write the bit stream, the fixture's Draw wraps it in a definition, and
// RecordingTarget logs the fills and glyph placements instead of drawing. Its fill handles are
// made-up pointers, good only for comparing. Record flags in the tests are 0x01 for x, 0x02 for y,
// 0x04 for colour and 0x08 for font with height; a zero byte ends the records.
struct RecordedFill {
    int32_t id;
    RenderColor color;
    bool transparent;
};

struct RecordedGlyph {
    // Identifies the glyph. The fixture's outlines have identical contents, so only their position
    // in the font tells them apart; compare with Outline(index).start.
    int32_t start;
    Matrix device;
    TextFill fill;
};

// Stands in for the render side and records the requests. The public switches let a test choose
// clip, path output or exhausted fills before it draws.
class RecordingTarget : public StaticTextTarget {
public:
    const FontDefinition* font = nullptr;
    bool clipLayer = false;
    bool pathOutput = false;
    // Number of solid fills still to be granted; after that MakeSolidFill returns null, as if
    // memory had run out.
    int32_t fillRoom = 100;
    std::vector<RecordedFill> fills;
    std::vector<RecordedGlyph> glyphs;
    int clipFills = 0;
    std::vector<uint16_t> idsAsked;

    bool FontById(uint16_t id, FontDefinition* out) override {
        // Logged before the check, so failed lookups are recorded as well.
        idsAsked.push_back(id);
        if (id != 1 || !font) return false;
        *out = *font;
        return true;
    }
    bool IsClipLayer() const override { return clipLayer; }
    bool PathOutputMode() const override { return pathOutput; }
    TextFill MakeClipFill() override {
        ++clipFills;
        // The counter's address serves as a handle that is not null and cannot equal a solid
        // fill's number.
        return &clipFills;
    }
    TextFill MakeSolidFill(int32_t id, const RenderColor& color, bool transparent) override {
        if (fillRoom-- <= 0) return nullptr;
        fills.push_back({id, color, transparent});
        // The offset keeps the handle for id 0 from being null, which would read as a failed fill.
        // FillNumber must use the same formula.
        return reinterpret_cast<TextFill>(uintptr_t(0x1000 + id));
    }
    void BuildGlyph(const FontDefinition&, const GlyphOutline& outline, const Matrix& device,
                    TextFill fill) override {
        glyphs.push_back({outline.start, device, fill});
    }
};

TextFill FillNumber(int32_t id) { return reinterpret_cast<TextFill>(uintptr_t(0x1000 + id)); }

class StaticTextTest : public ::testing::Test {
protected:
    std::vector<uint8_t> fontBody;
    FontDefinition font;
    RecordingTarget target;

    void SetUp() override {
        test::FontRecipe recipe;
        recipe.glyphs = {{0x10, 0}, {0x10, 0}, {0x10, 0}};
        recipe.codes = {'a', 'b', 'c'};
        recipe.advances = {500, 500, 500};
        fontBody = test::FontForm2Body(recipe);
        font = test::FontView(fontBody);
        target.font = &font;
    }

    // Finds a glyph's outline in the fixture font, so that tests can compare its start with the
    // recorded one.
    GlyphOutline Outline(uint32_t index) {
        GlyphOutline o;
        EXPECT_TRUE(FindGlyphOutline(font, index, &o));
        return o;
    }

    // The withAlpha flag must match how the body's colours were written, since RGB and RGBA differ
    // in length.
    void Draw(const std::vector<uint8_t>& body, bool withAlpha, Matrix instance = Matrix{},
              ColorTransform transform = ColorTransform{}) {
        StaticTextDefinition text{body.data(), 0, int32_t(body.size()), withAlpha};
        DrawStaticText(target, text, instance, transform);
    }
};

// Text matrix identity, glyph bits 4, advance bits 12.
BitWriter TextHeader(uint32_t glyphBits = 4, uint32_t advanceBits = 12) {
    BitWriter w;
    w.WriteMatrix(Matrix{});
    w.WriteU8(glyphBits);
    w.WriteU8(advanceBits);
    return w;
}

// Writes a count byte and the entries, then pads to a byte for the next record. The widths must
// equal those given to TextHeader. With the defaults an index goes up to 15 and an advance from
// -2048 to 2047.
void Glyphs(BitWriter& w, std::initializer_list<std::pair<uint32_t, int32_t>> entries,
            uint32_t glyphBits = 4, uint32_t advanceBits = 12) {
    w.WriteU8(uint32_t(entries.size()));
    for (auto [index, advance] : entries) {
        w.WriteBits(index, glyphBits);
        w.WriteSignedBits(advance, advanceBits);
    }
    w.FlushBits();
}

TEST_F(StaticTextTest, RecordFieldsCarryOverAndPlaceEachGlyph) {
    BitWriter w = TextHeader();
    w.WriteU8(0x0F);
    w.WriteU16(1);
    w.WriteRGBA(PackRGBA(10, 20, 30, 255), false);
    w.WriteU16(100);
    // Stored as 0xFFD8, which the reader must take as signed to get -40 back.
    w.WriteU16(uint16_t(-40));
    w.WriteU16(1024);
    Glyphs(w, {{0, 300}, {2, -50}});
    w.WriteU8(0x08);  // font and height only: x, y and colour stay
    w.WriteU16(1);
    w.WriteU16(512);
    Glyphs(w, {{1, 10}});
    w.WriteU8(0x01);  // empty record, then a new x
    w.WriteU16(5);
    Glyphs(w, {});
    w.WriteU8(0x02);
    w.WriteU16(7);
    Glyphs(w, {{1, 0}});
    w.WriteU8(0);
    w.WriteU8(0x0F);  // after the end: never read
    Draw(w.TakeBytes(), false);

    ASSERT_EQ(target.fills.size(), 1u);
    EXPECT_EQ(target.fills[0].id, 0);
    EXPECT_EQ(target.fills[0].color.red, 10);
    EXPECT_EQ(target.fills[0].color.blue, 30);
    EXPECT_EQ(target.fills[0].color.alpha, 255);
    EXPECT_FALSE(target.fills[0].transparent);

    struct Want {
        uint32_t glyph;
        Fixed scale;
        int32_t tx, ty;
    };
    // The pen goes 100, then 100 + 300 = 400, then 400 - 50 = 350, where the second record goes on
    // because it sets no x. Its height 512 halves the scale to 0x8000. The last two records set x
    // to 5 and y to 7.
    const Want want[] = {{0, 0x10000, 100, -40}, {2, 0x10000, 400, -40},
                         {1, 0x8000, 350, -40}, {1, 0x8000, 5, 7}};
    ASSERT_EQ(target.glyphs.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.glyphs[i].start, Outline(want[i].glyph).start);
        EXPECT_EQ(target.glyphs[i].device.a, want[i].scale);
        EXPECT_EQ(target.glyphs[i].device.d, want[i].scale);
        EXPECT_EQ(target.glyphs[i].device.tx, want[i].tx);
        EXPECT_EQ(target.glyphs[i].device.ty, want[i].ty);
        EXPECT_EQ(target.glyphs[i].fill, FillNumber(0));
    }
    // The font is looked up once for each record with the font flag, and two of the records have
    // it.
    EXPECT_EQ(target.idsAsked, (std::vector<uint16_t>{1, 1}));
}

TEST_F(StaticTextTest, MatricesComposeTextGlyphAndInstance) {
    BitWriter w;
    Matrix textMatrix{0x20000, 0, 0, 0x20000, 1000, 0};
    w.WriteMatrix(textMatrix);
    w.WriteU8(4);
    w.WriteU8(0);  // advance bits 0: every glyph at the same x
    w.WriteU8(0x0D);
    w.WriteU16(1);
    w.WriteRGBA(0xFF000000, false);
    w.WriteU16(10);
    w.WriteU16(256);
    w.WriteU8(2);
    // Two 4-bit indexes fill exactly one byte, so no flush is needed before the end marker.
    w.WriteBits(0, 4);
    w.WriteBits(1, 4);
    w.WriteU8(0);
    Matrix instance{0x10000, 0, 0, 0x10000, 20, 40};
    Draw(w.TakeBytes(), false, instance);
    ASSERT_EQ(target.glyphs.size(), 2u);
    for (const auto& g : target.glyphs) {
        EXPECT_EQ(g.device.a, 0x8000);  // 256/1024 · 2
        // The order matters: x 10 is doubled and moved by the text matrix to 1020, then the
        // instance adds 20 for 1040. With the instance first, the result would be 1060.
        EXPECT_EQ(g.device.tx, 10 * 2 + 1000 + 20);
        EXPECT_EQ(g.device.ty, 40);
    }
}

TEST_F(StaticTextTest, FillsPremultiplyAlphaAndFollowTheColourTransform) {
    BitWriter w = TextHeader();
    w.WriteU8(0x0C);
    w.WriteU16(1);
    w.WriteRGBA(PackRGBA(200, 100, 255, 128), true);
    w.WriteU16(1024);
    Glyphs(w, {{0, 0}});
    // Colour only, so font and height carry over from the first record.
    w.WriteU8(0x04);
    w.WriteRGBA(PackRGBA(1, 2, 3, 255), true);
    Glyphs(w, {{1, 0}});
    w.WriteU8(0);
    Draw(w.TakeBytes(), true);
    ASSERT_EQ(target.fills.size(), 2u);
    EXPECT_TRUE(target.fills[0].transparent);
    // Alpha 128 becomes a factor of 129/256: red 200 gives 25800 >> 8 = 100, green 100 gives 50
    // and blue 255 gives 128. Alpha itself stays 128.
    EXPECT_EQ(target.fills[0].color.red, (129 * 200) >> 8);
    EXPECT_EQ(target.fills[0].color.green, (129 * 100) >> 8);
    EXPECT_EQ(target.fills[0].color.blue, (129 * 255) >> 8);
    EXPECT_EQ(target.fills[0].color.alpha, 128);
    EXPECT_EQ(target.fills[1].id, 1);
    EXPECT_FALSE(target.fills[1].transparent);
    EXPECT_EQ(target.glyphs[1].fill, FillNumber(1));

    // The first form reads RGB and is opaque; a transform adds to red.
    target.fills.clear();
    BitWriter rgb = TextHeader();
    rgb.WriteU8(0x04);
    rgb.WriteRGBA(PackRGBA(100, 0, 0, 0), false);
    // No glyphs here, yet the colour alone must still produce a fill.
    Glyphs(rgb, {});
    rgb.WriteU8(0);
    ColorTransform add;
    add.redAdd = 50;
    add.flags = CXFORM_HAS_ADD;
    Draw(rgb.TakeBytes(), false, Matrix{}, add);
    ASSERT_EQ(target.fills.size(), 1u);
    // Red 100 plus 50. The alpha of 0 passed to PackRGBA has no effect, because this form writes
    // no alpha.
    EXPECT_EQ(target.fills[0].color.red, 150);
    EXPECT_EQ(target.fills[0].color.alpha, 255);
}

TEST_F(StaticTextTest, ClipLayerMakesExactlyOneMaskFill) {
    target.clipLayer = true;
    BitWriter w = TextHeader();
    w.WriteU8(0x0C);
    w.WriteU16(1);
    w.WriteRGBA(0xFF0000FF, false);
    w.WriteU16(1024);
    Glyphs(w, {{0, 10}, {1, 10}});
    w.WriteU8(0x04);
    w.WriteRGBA(0xFF00FF00, false);
    Glyphs(w, {{2, 10}});
    w.WriteU8(0);
    Draw(w.TakeBytes(), false);
    // The second record brings a new colour, but a mask has none, so the first fill serves all
    // three glyphs.
    EXPECT_EQ(target.clipFills, 1);
    EXPECT_TRUE(target.fills.empty());
    ASSERT_EQ(target.glyphs.size(), 3u);
    for (const auto& g : target.glyphs) EXPECT_EQ(g.fill, &target.clipFills);
}

TEST_F(StaticTextTest, UnknownFontsUncolouredAndBadGlyphsDrawNothingButAdvance) {
    BitWriter w = TextHeader();
    w.WriteU8(0x08);  // font but no colour yet: nothing is painted
    w.WriteU16(1);
    w.WriteU16(1024);
    Glyphs(w, {{0, 100}});
    w.WriteU8(0x0C);  // a font id that names no font
    w.WriteU16(9);
    w.WriteRGBA(0xFF000000, false);
    w.WriteU16(1024);
    Glyphs(w, {{0, 100}});
    w.WriteU8(0x08);
    w.WriteU16(1);
    w.WriteU16(1024);
    Glyphs(w, {{15, 100}, {1, 0}});  // 15 is past the glyph count
    w.WriteU8(0);
    Draw(w.TakeBytes(), false);
    ASSERT_EQ(target.glyphs.size(), 1u);
    // Three glyphs that could not be drawn moved the pen by 100 each: one without a colour, one
    // without a font and one with a bad index. Glyph 1 is therefore placed at 300.
    EXPECT_EQ(target.glyphs[0].device.tx, 300);
    EXPECT_EQ(target.glyphs[0].start, Outline(1).start);
}

TEST_F(StaticTextTest, PathOutputGivesEveryRecordAFillAndExhaustionStops) {
    target.pathOutput = true;
    BitWriter w = TextHeader();
    w.WriteU8(0x08);
    w.WriteU16(1);
    w.WriteU16(1024);
    Glyphs(w, {{0, 0}});
    w.WriteU8(0x01);
    w.WriteU16(0);
    Glyphs(w, {{0, 0}});
    w.WriteU8(0x01);
    w.WriteU16(0);
    Glyphs(w, {{0, 0}});
    w.WriteU8(0);
    auto body = w.TakeBytes();
    Draw(body, false);
    // The second and third records set no colour, yet they get fills of their own.
    ASSERT_EQ(target.fills.size(), 3u);
    EXPECT_EQ(target.fills[0].color.alpha, 255);  // opaque black before any colour
    EXPECT_EQ(target.fills[0].color.red, 0);
    EXPECT_EQ(target.glyphs.size(), 3u);

    target.fills.clear();
    target.glyphs.clear();
    // The third record is refused a fill, so its glyph must not be drawn.
    target.fillRoom = 2;
    Draw(body, false);
    EXPECT_EQ(target.fills.size(), 2u);
    EXPECT_EQ(target.glyphs.size(), 2u);
}

TEST_F(StaticTextTest, TruncatedRecordsStopAtTheDefinitionEnd) {
    // With widths of 8 and 16 bits each entry is three whole bytes, so the glyphs can be written
    // with WriteU8 and WriteU16.
    BitWriter w = TextHeader(8, 16);
    w.WriteU8(0x0C);
    w.WriteU16(1);
    w.WriteRGBA(0xFF000000, false);
    w.WriteU16(1024);
    w.WriteU8(200);  // claims 200 glyphs, holds 2
    w.WriteU8(0);
    w.WriteU16(10);
    w.WriteU8(1);
    w.WriteU16(10);
    auto body = w.TakeBytes();
    // Tries every length from nothing at all, where data() may be null, up to the full body.
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        target.glyphs.clear();
        // A copy of exactly this length, so the bytes after the cut are not there to be read.
        std::vector<uint8_t> part(body.begin(), body.begin() + cut);
        Draw(part, false);
        EXPECT_LE(target.glyphs.size(), 2u);
    }
    // Looks at the last pass, the uncut body: both real glyphs are drawn although the count says
    // 200.
    EXPECT_EQ(target.glyphs.size(), 2u);
}

}  // namespace
}  // namespace qvz
