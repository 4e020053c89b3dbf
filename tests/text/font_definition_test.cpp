// Font records: glyph lookup, outline positions, layout values, name table.
#include "text/font_definition.h"

#include <gtest/gtest.h>

#include <cstring>

#include "font_fixture.h"
#include "text/font_name_table.h"
#include "text/text_format.h"

namespace qvz {
namespace {

using test::DefineFont;
using test::FontForm2Body;
using test::FontSpec;

FontSpec ThreeGlyphFont() {
    FontSpec spec;
    spec.glyphs = {{0x10, 0x00}, {0x10, 0x00, 0x00}, {0x10}};
    spec.codes = {'A', 0x8260, 0x8261};
    spec.advances = {600, 700, 1024};
    return spec;
}

TEST(FontForm2, WideOffsetsWithLayoutGiveExactLookups) {
    auto body = FontForm2Body(ThreeGlyphFont());
    FontNameTable names;
    FontDefinition font;
    DefineFont(font, body, names);

    EXPECT_EQ(font.fontFlags, 0x8C);
    EXPECT_EQ(font.glyphCount, 3);
    EXPECT_EQ(font.nameOffset, 1u + 5 + 2);
    EXPECT_EQ(font.position, 2 + 2 + 1 + 5 + 2);
    EXPECT_EQ(GlyphIndex(font, 'A'), 0);
    EXPECT_EQ(GlyphIndex(font, 0x8260), 1);
    EXPECT_EQ(GlyphIndex(font, 0x8261), 2);
    EXPECT_EQ(GlyphIndex(font, 'B'), NO_GLYPH);
    EXPECT_EQ(GlyphIndex(font, 0), NO_GLYPH);

    // Four 32-bit offsets, then 2 + 3 + 1 outline bytes.
    GlyphOutline outline;
    ASSERT_TRUE(FindGlyphOutline(font, 1, &outline));
    EXPECT_EQ(outline.start, font.position + 16 + 2);
    EXPECT_EQ(outline.end, int32_t(body.size()));
    EXPECT_FALSE(FindGlyphOutline(font, 3, &outline));

    EXPECT_EQ(FontAscent(font), 800u);
    EXPECT_EQ(FontDescent(font), 200u);
    EXPECT_EQ(GlyphAdvance(font, 0), 600u);
    EXPECT_EQ(GlyphAdvance(font, 2), 1024u);
    EXPECT_EQ(GlyphAdvance(font, 3), 0u);
    EXPECT_EQ(ScaleGlyphAdvance(GlyphAdvance(font, 0), -240), 140u);
    EXPECT_EQ(ScaleGlyphValue(1024, 1024), 1024u);
}

TEST(FontForm2, NarrowCodesRejectWideCodesAndHalvingFindsEveryEntry) {
    FontSpec spec;
    spec.flags = FONT_LAYOUT;
    for (uint16_t c = 30; c < 60; c += 3) {
        spec.codes.push_back(c);
        spec.glyphs.push_back({0});
        spec.advances.push_back(c);
    }
    auto body = FontForm2Body(spec);
    FontNameTable names;
    FontDefinition font;
    DefineFont(font, body, names);
    for (size_t i = 0; i < spec.codes.size(); ++i) {
        EXPECT_EQ(GlyphIndex(font, spec.codes[i]), i);
        EXPECT_EQ(GlyphIndex(font, spec.codes[i] + 1u), NO_GLYPH);
        EXPECT_EQ(GlyphAdvance(font, uint32_t(i)), spec.codes[i]);
    }
    EXPECT_EQ(GlyphIndex(font, 256 + 30), NO_GLYPH);
}

TEST(FontForm2, TablesPointingOutsideTheRecordFindNothing) {
    auto body = FontForm2Body(ThreeGlyphFont());
    FontNameTable names;
    FontDefinition font;
    DefineFont(font, body, names);

    // Code table offset past the end.
    FontDefinition broken = font;
    std::vector<uint8_t> bad = body;
    bad[font.position + 12] = 0xFF;
    bad[font.position + 13] = 0xFF;
    broken.data = bad.data();
    EXPECT_EQ(GlyphIndex(broken, 'A'), NO_GLYPH);
    EXPECT_EQ(FontAscent(broken), 0u);

    // A glyph offset outside, and a record cut inside the layout block.
    bad = body;
    bad[font.position + 4 + 3] = 0x7F;
    broken.data = bad.data();
    GlyphOutline outline;
    EXPECT_FALSE(FindGlyphOutline(broken, 1, &outline));
    EXPECT_TRUE(FindGlyphOutline(broken, 0, &outline));

    broken = font;
    broken.end = int32_t(body.size()) - 3;
    EXPECT_EQ(GlyphIndex(broken, 0x8261), 2);
    EXPECT_EQ(GlyphAdvance(broken, 0), 600u);
    EXPECT_EQ(GlyphAdvance(broken, 2), 0u);
}

TEST(FontForm1, GlyphCountComesFromTheFirstOffsetCappedByTheRecord) {
    // id, offsets 6, 8, 9, outlines of 2, 1, 1 bytes.
    std::vector<uint8_t> body = {1, 0, 6, 0, 8, 0, 9, 0, 0x10, 0, 0x10, 0x10};
    FontNameTable names;
    FontDefinition font;
    DefineFont(font, body, names, 10);
    EXPECT_EQ(font.position, 2);
    EXPECT_EQ(OutlineGlyphCount(font), 3u);
    GlyphOutline outline;
    ASSERT_TRUE(FindGlyphOutline(font, 2, &outline));
    EXPECT_EQ(outline.start, 11);
    EXPECT_FALSE(FindGlyphOutline(font, 3, &outline));
    EXPECT_EQ(GlyphIndex(font, 0), NO_GLYPH);
    EXPECT_FALSE(FontHasLayout(font));

    // A first offset claiming far more entries than the record holds.
    std::vector<uint8_t> claims = {1, 0, 0xF0, 0xFF, 4, 0};
    DefineFont(font, claims, names, 10);
    EXPECT_EQ(OutlineGlyphCount(font), 2u);
    EXPECT_FALSE(FindGlyphOutline(font, 0, &outline));
    EXPECT_FALSE(FindGlyphOutline(font, 1, &outline));
}

TEST(FontNames, FirstFontKeepsItsKeyAndStylesHaveTheirOwn) {
    FontSpec spec = ThreeGlyphFont();
    auto first = FontForm2Body(spec);
    auto second = FontForm2Body(spec);
    spec.flags |= FONT_BOLD;
    auto bold = FontForm2Body(spec);
    FontNameTable names;
    FontDefinition a, b, c;
    DefineFont(a, first, names);
    DefineFont(b, second, names);
    DefineFont(c, bold, names);
    EXPECT_EQ(names.Count(), 2u);
    EXPECT_EQ(names.FindStyled("Serif", 0), &a);
    EXPECT_EQ(names.FindStyled("Serif", FONT_BOLD), &c);
    EXPECT_EQ(names.FindStyled("serif", 0), nullptr);
}

TEST(FontNames, NameStyleRecordSetsFontInfoOnceAndMapsStyleBits) {
    std::vector<uint8_t> form1 = {7, 0, 2, 0, 0x10};
    // id, name "Mono", style byte: bold (0x02) and Shift-JIS (0x20).
    std::vector<uint8_t> style = {7, 0, 4, 'M', 'o', 'n', 'o', 0x22};
    std::vector<uint8_t> again = {7, 0, 4, 'M', 'o', 'n', 'o', 0x04};
    FontNameTable names;
    FontDefinition font;
    DefineFont(font, form1, names, 10);
    auto apply = [&](const std::vector<uint8_t>& body, FontDefinition* target) {
        TagReader reader;
        reader.Attach(body.data(), int32_t(body.size()));
        reader.ReadU16();
        ApplyFontNameStyle(reader, target, names);
    };
    apply(style, nullptr);
    EXPECT_EQ(names.Count(), 0u);
    apply(style, &font);
    EXPECT_EQ(font.fontInfo, 2);
    EXPECT_EQ(names.FindStyled("Mono", FONT_BOLD | FONT_SHIFT_JIS), &font);
    font.fontInfo = 99;
    apply(again, &font);
    EXPECT_EQ(font.fontInfo, 99);
    EXPECT_EQ(names.FindStyled("Mono", FONT_ITALIC), &font);

    // A second-form font uses its own flags, not the record's style byte.
    FontSpec spec = ThreeGlyphFont();
    spec.flags |= FONT_ITALIC;
    auto body = FontForm2Body(spec);
    FontDefinition italic;
    DefineFont(italic, body, names);
    std::vector<uint8_t> sans = {1, 0, 4, 'S', 'a', 'n', 's', 0x22};
    apply(sans, &italic);
    EXPECT_EQ(names.FindStyled("Sans", FONT_ITALIC), &italic);
    EXPECT_EQ(names.FindStyled("Sans", FONT_BOLD | FONT_SHIFT_JIS), nullptr);
}

class ExportingCatalog : public TableFontCatalog {
public:
    const char* exported = nullptr;
    const FontDefinition* exportedFont = nullptr;
    bool FindExport(const char* name, FontDefinition* font, bool* isFont) const override {
        if (!exported || strcmp(name, exported) != 0) return false;
        *isFont = exportedFont != nullptr;
        if (exportedFont) *font = *exportedFont;
        return true;
    }
};

// The data position identifies the view a lookup returned; -1 for none.
int32_t Found(const FontCatalog& catalog, const TextFormat& format) {
    FontDefinition font;
    return FindFormatFont(catalog, format, &font) ? font.position : -1;
}

TEST(FindFormatFont, ExportsComeFirstAndOnlyLayoutFontsCount) {
    FontSpec spec = ThreeGlyphFont();
    auto withLayout = FontForm2Body(spec);
    spec.name = "Plainer";
    spec.flags &= ~FONT_LAYOUT;
    auto without = FontForm2Body(spec);
    ExportingCatalog catalog;
    FontDefinition serif, plain;
    DefineFont(serif, withLayout, catalog.names);
    DefineFont(plain, without, catalog.names);
    ASSERT_NE(serif.position, plain.position);

    TextFormat format;
    format.SetFontName("Serif");
    EXPECT_EQ(Found(catalog, format), serif.position);
    format.flags = FMT_BOLD;
    EXPECT_EQ(Found(catalog, format), -1);
    format.flags = FMT_UNDERLINE;
    EXPECT_EQ(Found(catalog, format), serif.position);

    format.SetFontName("Plainer");
    EXPECT_EQ(catalog.names.FindStyled("Plainer", 0), &plain);
    EXPECT_EQ(Found(catalog, format), -1);

    catalog.exported = "Plainer";
    catalog.exportedFont = &serif;
    EXPECT_EQ(Found(catalog, format), serif.position);
    catalog.exported = "Serif";
    catalog.exportedFont = nullptr;  // exported, but not a font
    format.SetFontName("Serif");
    EXPECT_EQ(Found(catalog, format), -1);
}

}  // namespace
}  // namespace qvz
