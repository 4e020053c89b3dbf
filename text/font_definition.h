// Font definitions as views into the movie buffer: glyph lookup by code,
// glyph outline positions and layout values of the two font forms.
// Every read is bounded by the definition's end, so a damaged table yields
// "no glyph" or zero rather than bytes outside the record.
#pragma once

#include <cstdint>


namespace qvz {

constexpr uint32_t FONT_BOLD = 0x01;
constexpr uint32_t FONT_ITALIC = 0x02;
constexpr uint32_t FONT_WIDE_CODES = 0x04;
constexpr uint32_t FONT_WIDE_OFFSETS = 0x08;
constexpr uint32_t FONT_SHIFT_JIS = 0x40;
constexpr uint32_t FONT_LAYOUT = 0x80;
// The flag bits that make up a style key.
constexpr uint32_t FONT_STYLE_BITS = FONT_BOLD | FONT_ITALIC | FONT_SHIFT_JIS;

constexpr uint16_t NO_GLYPH = 0xFFFF;
// Glyph coordinates: 1024 units are the font height.
constexpr int32_t GLYPH_UNITS_PER_EM = 1024;

// What the glyph readers need of a font entry: its bytes and the fields its
// defining record stored (flags and glyph count of the second form; zero
// for the first).
struct FontDefinition {
    const uint8_t* data = nullptr;  // the movie buffer
    int32_t position = 0;           // first byte of the offset table
    int32_t end = 0;                // end of the defining record
    int32_t definingCode = 0;       // 10 or 48
    uint16_t fontFlags = 0;
    uint16_t glyphCount = 0;
};

// One glyph's shape records: [start, end) of the movie buffer.
struct GlyphOutline {
    int32_t start = 0;
    int32_t end = 0;
};

// Glyphs whose outlines can be located: the stored count for the second
// form; for the first, the first offset / 2, capped by what the record holds.
uint32_t OutlineGlyphCount(const FontDefinition& font);
// False when the index is at or past the count or its offset lies outside
// the definition.
bool FindGlyphOutline(const FontDefinition& font, uint32_t index, GlyphOutline* outline);

uint16_t GlyphIndex(const FontDefinition& font, uint32_t code);

bool FontHasLayout(const FontDefinition& font);
// Layout values in glyph units; 0 when the font has no layout block or the
// value lies outside the definition.
uint32_t FontAscent(const FontDefinition& font);
uint32_t FontDescent(const FontDefinition& font);
uint32_t GlyphAdvance(const FontDefinition& font, uint32_t glyph);

// A glyph value scaled to a font height of |size| twips.
constexpr uint32_t ScaleGlyphValue(uint32_t value, int32_t size) {
    uint64_t height = size < 0 ? uint64_t(-int64_t(size)) : uint64_t(size);
    return uint32_t(uint64_t(value) * height / GLYPH_UNITS_PER_EM);
}
// Advances are added up modulo 65536.
constexpr uint32_t ScaleGlyphAdvance(uint32_t advance, int32_t size) {
    return ScaleGlyphValue(advance, size) & 0xFFFF;
}

}  // namespace qvz
