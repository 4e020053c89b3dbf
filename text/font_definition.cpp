// Bounded readers over a font's offset, code and layout tables.
#include "text/font_definition.h"

namespace qvz {

namespace {

// A little-endian value of `width` bytes at `at`, or false when it does not
// lie wholly inside [0, font.end).
bool ReadAt(const FontDefinition& font, int64_t at, uint32_t width, uint32_t* value) {
    // `at` is 64-bit, so adding the width cannot wrap, and a large offset from the data fails the
    // test. On failure *value is left unchanged.
    if (!font.data || at < 0 || at + width > font.end) return false;
    const uint8_t* p = font.data + at;
    *value = width == 1 ? p[0] : width == 2 ? uint32_t(p[0] | p[1] << 8)
                                            : uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                                  uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

// The first form stores no flags, so its zero flags select two-byte offsets here.
uint32_t OffsetWidth(const FontDefinition& font) {
    return font.fontFlags & FONT_WIDE_OFFSETS ? 4 : 2;
}
uint32_t CodeWidth(const FontDefinition& font) {
    return font.fontFlags & FONT_WIDE_CODES ? 2 : 1;
}

bool ReadOffset(const FontDefinition& font, uint32_t entry, uint32_t* offset) {
    uint32_t width = OffsetWidth(font);
    return ReadAt(font, int64_t(font.position) + int64_t(entry) * width, width, offset);
}

// Start of the code table (second form only), or -1.
int64_t CodeTableStart(const FontDefinition& font) {
    uint32_t offset = 0;
    // The offset table has one entry past the last glyph, and that entry locates the code table.
    // With 3 glyphs and two-byte offsets it lies at position + 6.
    if (font.definingCode != 48 || !ReadOffset(font, font.glyphCount, &offset)) return -1;
    return int64_t(font.position) + offset;
}

int64_t LayoutStart(const FontDefinition& font) {
    int64_t codes = CodeTableStart(font);
    if (codes < 0 || !(font.fontFlags & FONT_LAYOUT)) return -1;
    // The layout block directly follows the codes: 3 glyphs with two-byte codes put it 6 bytes
    // after the code table's start.
    return codes + int64_t(font.glyphCount) * CodeWidth(font);
}

// Values are read as unsigned 16-bit. A stored 0 and an unreadable value look the same to the
// caller.
uint32_t LayoutValue(const FontDefinition& font, int64_t offsetInBlock) {
    int64_t layout = LayoutStart(font);
    uint32_t value = 0;
    if (layout < 0 || !ReadAt(font, layout + offsetInBlock, 2, &value)) return 0;
    return value;
}

}  // namespace

uint32_t OutlineGlyphCount(const FontDefinition& font) {
    if (font.definingCode == 48) return font.glyphCount;
    uint32_t first = 0;
    if (!ReadOffset(font, 0, &first)) return 0;
    // The first form stores no glyph count, but its outlines follow the offset table, so the first
    // offset equals the table's size: 20 means 10 two-byte entries. The cap keeps a damaged first
    // offset from promising more entries than the record can hold.
    int64_t held = (int64_t(font.end) - font.position) / 2;
    return uint32_t(first / 2 < held ? first / 2 : held);
}

bool FindGlyphOutline(const FontDefinition& font, uint32_t index, GlyphOutline* outline) {
    uint32_t offset = 0;
    if (index >= OutlineGlyphCount(font) || !ReadOffset(font, index, &offset)) return false;
    int64_t start = int64_t(font.position) + offset;
    // Offsets are unsigned, so a start can be wrong only by lying past the end.
    if (start >= font.end) return false;
    outline->start = int32_t(start);
    // The outline is bounded by the whole definition, not by the next glyph's offset.
    outline->end = font.end;
    return true;
}

uint16_t GlyphIndex(const FontDefinition& font, uint32_t code) {
    int64_t table = CodeTableStart(font);
    if (table < 0 || font.glyphCount == 0) return NO_GLYPH;
    uint32_t width = CodeWidth(font);
    // A one-byte table cannot hold such a code, so the search is skipped.
    if (width == 1 && code > 0xFF) return NO_GLYPH;
    int64_t lo = 0;
    int64_t hi = int64_t(font.glyphCount) - 1;
    // Binary search, which relies on codes stored in ascending order. Signed bounds let `hi` reach
    // -1 when the code is below the first entry, which ends the loop.
    while (lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        uint32_t entry = 0;
        if (!ReadAt(font, table + mid * width, width, &entry)) return NO_GLYPH;
        if (code == entry) return uint16_t(mid);
        if (code < entry) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return NO_GLYPH;
}

// Only the form and the flag are tested; nothing is read. A damaged block can therefore pass here
// and still yield zero advances.
bool FontHasLayout(const FontDefinition& font) {
    return font.definingCode == 48 && (font.fontFlags & FONT_LAYOUT);
}

uint32_t FontAscent(const FontDefinition& font) { return LayoutValue(font, 0); }
uint32_t FontDescent(const FontDefinition& font) { return LayoutValue(font, 2); }
uint32_t GlyphAdvance(const FontDefinition& font, uint32_t glyph) {
    if (glyph >= font.glyphCount) return 0;
    // Advances start 6 bytes into the block, two bytes each, so glyph 4 is read at 6 + 8 = 14.
    return LayoutValue(font, 6 + int64_t(glyph) * 2);
}

}  // namespace qvz
